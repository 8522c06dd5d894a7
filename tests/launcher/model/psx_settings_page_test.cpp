// The PS1 settings page and its picture presets over an in-memory mod provider: option grouping,
// resolution choice texts and listing, the presets' availability, application and recognition,
// refusals, and that drawing every tab switches no feature on and changes no option.
#include <gtest/gtest.h>

#include <imgui.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "launcher/model/launcher_model.h"
#include "launcher/window/launcher_theme.h"
#include "launcher/settings_pages/psx_cards.h"
#include "launcher/settings_pages/psx_feature_rows.h"
#include "launcher/settings_pages/psx_page.h"
#include "launcher/settings_pages/psx_presets.h"
#include "launcher/settings_pages/settings_rows.h"
#include "mods/package_store/selection/launcher_provider.h"
#include "support/gui_context.h"
#include "tests/launcher/model/model_fixture.h"

namespace psx_settings_page_test {

namespace {

struct FakeOption {
    std::string id;
    int kind;  // 0 boolean, 1 choice, 2 integer
    std::string value;
    std::vector<std::string> choices = {};
    bool disabled = false;
};

struct FakeFeature {
    std::string package;
    std::string id;
    bool enabled;
    std::vector<FakeOption> options;
};

// A provider over a list of features; writes are counted and can be refused from the n-th on.
struct FakeProvider {
    std::vector<FakeFeature> features;
    int writes = 0;  // every write asked for, refused or not
    int refuse_from = -1;  // the write index from which every write is refused
    std::string error = "refused by the fake";
    ZorvLauncherCModProvider table{};

    static FakeProvider* self(void* c) { return static_cast<FakeProvider*>(c); }
    FakeFeature* feature(const char* package, const char* id) {
        for (FakeFeature& f : features) {
            if (f.package == package && f.id == id) return &f;
        }
        return nullptr;
    }
    FakeOption* option(const char* package, const char* feature_id, const char* id) {
        FakeFeature* f = feature(package, feature_id);
        if (f == nullptr) return nullptr;
        for (FakeOption& o : f->options) {
            if (o.id == id) return &o;
        }
        return nullptr;
    }
    bool allow() {
        const bool ok = refuse_from < 0 || writes < refuse_from;
        ++writes;
        return ok;
    }

    FakeProvider() {
        table.context = this;
        table.error = [](void* c) { return self(c)->error.c_str(); };
        table.feature_count = [](void* c) { return static_cast<int>(self(c)->features.size()); };
        table.feature_get = [](void* c, int i, ZorvLauncherCModFeature* out) {
            const FakeFeature& f = self(c)->features.at(static_cast<size_t>(i));
            std::snprintf(out->package_id, sizeof out->package_id, "%s", f.package.c_str());
            std::snprintf(out->id, sizeof out->id, "%s", f.id.c_str());
            out->enabled = f.enabled ? 1 : 0;
            out->option_count = static_cast<int32_t>(f.options.size());
            return 1;
        };
        table.feature_option_get = [](void* c, const char* p, const char* f, int i, ZorvLauncherCModOption* out) {
            FakeFeature* feature = self(c)->feature(p, f);
            if (feature == nullptr || i < 0 || i >= static_cast<int>(feature->options.size())) return 0;
            const FakeOption& o = feature->options[static_cast<size_t>(i)];
            std::snprintf(out->id, sizeof out->id, "%s", o.id.c_str());
            std::snprintf(out->label, sizeof out->label, "%s", o.id.c_str());
            std::snprintf(out->value, sizeof out->value, "%s", o.value.c_str());
            out->kind = o.kind;
            out->choice_count = static_cast<int32_t>(o.choices.size());
            out->disabled = o.disabled ? 1 : 0;
            out->maximum = 100;
            out->step = 1;
            return 1;
        };
        table.feature_choice_get = [](void* c, const char* p, const char* f, const char* o, int i,
                                      ZorvLauncherCModChoice* out) {
            FakeOption* option = self(c)->option(p, f, o);
            if (option == nullptr || i < 0 || i >= static_cast<int>(option->choices.size())) return 0;
            std::snprintf(out->value, sizeof out->value, "%s", option->choices[static_cast<size_t>(i)].c_str());
            return 1;
        };
        table.feature_enable = [](void* c, const char* p, const char* f, int on) {
            FakeFeature* feature = self(c)->feature(p, f);
            if (feature == nullptr || !self(c)->allow()) return 0;
            feature->enabled = on != 0;
            return 1;
        };
        table.feature_set_option = [](void* c, const char* p, const char* f, const char* o, const char* v) {
            FakeOption* option = self(c)->option(p, f, o);
            if (option == nullptr || !self(c)->allow()) return 0;
            option->value = v;
            return 1;
        };
    }
};

// Every feature and option the presets name, at the Faithful values, with the features as Faithful
// leaves them.
void fill_psx(FakeProvider& p) {
    p.features = {
        {"psx.enhancement.internal-resolution", "internal-resolution", true,
         {{"resolution", 1, "1x", {"1x", "2x", "4x", "6x", "1080p"}}}},
        {"psx.enhancement.image-filtering", "image-filtering", true,
         {{"smoothing", 1, "sharp", {"sharp", "smooth"}},
          {"texture_filtering", 1, "nearest", {"nearest", "bilinear"}},
          {"fmv_filtering", 1, "nearest", {"nearest", "bicubic"}}}},
        {"psx.enhancement.pgxp", "pgxp", false, {}},
        {"psx.enhancement.crt-filter", "crt-filter", false, {}},
        {"psx.runtime.settings", "display", true,
         {{"video.geometry_correction", 0, "false"},
          {"video.perspective_texturing", 0, "false"},
          {"video.antialiasing_mode", 1, "off", {"off", "fxaa", "fxaa_hq"}},
          {"video.dithering", 1, "on", {"off", "on", "fine"}},
          {"video.texture_lod", 1, "off", {"off", "mipmap"}},
          {"video.anisotropic_filtering", 2, "1"},
          {"video.fmv_chroma_smoothing", 0, "false"},
          {"video.accurate_blending", 0, "true"},
          {"video.bloom", 2, "0"},
          {"video.post_shader", 3, "crt.glsl"},
          {"video.supersample", 2, "1"},
          {"video.pgxp_tolerance", 2, "0"}}},
        {"psx.runtime.settings", "general", true, {{"video.fast_boot", 0, "false"}, {"audio.buffer_ms", 2, "70"}}},
    };
}

struct PsxModel {
    FakeProvider provider;
    ZorvLauncherCGameInfo game{};
    std::unique_ptr<LauncherModel> model = std::make_unique<LauncherModel>();
    PsxModel() {
        fill_psx(provider);
        game.mod_provider = &provider.table;
        launcher_model_fixture::init_offering_all(model.get(), &game);
    }
    LauncherModel* m() { return model.get(); }
};

TEST(PsxSettingsPage, OptionGroupsAndAdvancedRows) {
    struct Case {
        const char* id;
        const char* group;
        bool advanced;
    };
    const Case cases[] = {
        {"audio.buffer_ms", "Audio", false},
        {"controller.select_shortcuts", "Input", false},
        {"video.geometry_correction", "Picture", false},
        {"video.perspective_texturing", "Picture", false},
        {"video.pgxp_tolerance", "Display", false},
        {"video.fast_boot", "System", false},
        {"video.bios_hle", "System", true},
        {"video.low_latency_input", "System", true},
        {"runtime.bios_hle_keep_intro", "System", true},
        {"memcard.dir", "System", false},
        {"video.dithering", "Image", false},
        {"video.fov_scale", "Image", true},
        {"video.accurate_blending", "Image", true},
        {"video.bloom", "Effects", false},
        {"video.pgxp", "Effects", false},
        {"", "Effects", false},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(psx_option_group(c.id), c.group) << c.id;
        EXPECT_EQ(psx_option_advanced(c.id), c.advanced) << c.id;
    }
}

TEST(PsxSettingsPage, ResolutionChoiceTextsAndListing) {
    struct Case {
        const char* value;
        const char* label;
        const char* text;
    };
    const Case cases[] = {
        {"6x", "", "6x (1440p)"}, {"2x", "", "2x"}, {"3x", "Triple", "Triple (720p)"},
        {"18x", "", "18x (8K)"},  {"native", "Native", "Native"},
    };
    for (const Case& c : cases) {
        ZorvLauncherCModChoice choice{};
        std::snprintf(choice.value, sizeof choice.value, "%s", c.value);
        std::snprintf(choice.label, sizeof choice.label, "%s", c.label);
        char text[160];
        psx_ir_choice_text(&choice, text, sizeof text);
        EXPECT_STREQ(text, c.text) << c.value;
    }
    EXPECT_TRUE(psx_ir_choice_listed("1080p", "1080p"));
    EXPECT_FALSE(psx_ir_choice_listed("720p", "1080p"));
    EXPECT_FALSE(psx_ir_choice_listed("1080p", "3x"));
    EXPECT_TRUE(psx_ir_choice_listed("3x", "1080p"));
    EXPECT_EQ(psx_general_columns(759, true), 1);
    EXPECT_EQ(psx_general_columns(1000, true), 2);
    EXPECT_EQ(psx_general_columns(1180, true), 4);
    EXPECT_EQ(psx_general_columns(1180, false), 3);
}

TEST(PsxPresets, BestThenFaithfulAreAppliedAndRecognised) {
    PsxModel s;
    ASSERT_TRUE(psx_preset_available(s.m()));
    EXPECT_EQ(psx_preset_state(s.m()), PsxPresetState::Custom);  // the post shader is set
    psx_apply_preset(s.m(), true);
    EXPECT_EQ(psx_preset_state(s.m()), PsxPresetState::Best);
    EXPECT_EQ(s.provider.option("psx.enhancement.internal-resolution", "internal-resolution", "resolution")->value,
              "4x");
    EXPECT_EQ(s.provider.option("psx.runtime.settings", "display", "video.post_shader")->value, "");
    EXPECT_EQ(s.m()->settings.renderer_index, 1);
    s.m()->settings.renderer_index = 0;  // the software renderer: Custom, no option changed
    EXPECT_EQ(psx_preset_state(s.m()), PsxPresetState::Custom);
    psx_apply_preset(s.m(), false);
    EXPECT_EQ(psx_preset_state(s.m()), PsxPresetState::Faithful);
    s.provider.feature("psx.enhancement.pgxp", "pgxp")->enabled = true;
    EXPECT_EQ(psx_preset_state(s.m()), PsxPresetState::Custom);
}

// A preset switches PGXP and the CRT filter off; when the player had them on, the row says so, and
// it stops saying so once they are on again.
TEST(PsxPresets, AFeatureThePlayerHadOnIsSaidWhenThePresetSwitchesItOff) {
    struct Case {
        const char* name;
        bool pgxp, crt;
        const char* note;
    };
    const Case cases[] = {
        {"neither on", false, false, ""},
        {"PGXP on", true, false,
         "The preset switched off PGXP, which you had on: switch it on again on the PGXP tab."},
        {"CRT filter on", false, true,
         "The preset switched off the CRT filter, which you had on: switch it on again on the Presentation tab."},
        {"both on", true, true,
         "The preset switched off PGXP and the CRT filter, which you had on: switch them on again on the PGXP and "
         "Presentation tabs."},
    };
    for (const Case& c : cases) {
        for (const bool best : {true, false}) {
            PsxModel s;
            s.provider.feature("psx.enhancement.pgxp", "pgxp")->enabled = c.pgxp;
            s.provider.feature("psx.enhancement.crt-filter", "crt-filter")->enabled = c.crt;
            psx_apply_preset(s.m(), best);
            EXPECT_FALSE(s.provider.feature("psx.enhancement.pgxp", "pgxp")->enabled) << c.name;
            EXPECT_EQ(psx_preset_note(s.m()), c.note) << c.name;
            s.provider.feature("psx.enhancement.pgxp", "pgxp")->enabled = true;
            s.provider.feature("psx.enhancement.crt-filter", "crt-filter")->enabled = true;
            EXPECT_EQ(psx_preset_note(s.m()), "") << c.name << ": on again";
        }
    }
}

TEST(PsxPresets, UnavailableCases) {
    struct Case {
        const char* name;
        void (*spoil)(PsxModel&);
    };
    const Case cases[] = {
        {"a resolution list without 4x",
         [](PsxModel& s) {
             s.provider.option("psx.enhancement.internal-resolution", "internal-resolution", "resolution")->choices = {
                 "1x", "2x"};
         }},
        {"a disabled row",
         [](PsxModel& s) { s.provider.option("psx.runtime.settings", "display", "video.bloom")->disabled = true; }},
        {"a missing feature", [](PsxModel& s) { s.provider.features.erase(s.provider.features.begin() + 3); }},
        {"no frame interpolation offered", [](PsxModel& s) { s.game.frame_interp_offered = 0; }},
        {"mods not editable now", [](PsxModel& s) { s.m()->job_busy = true; }},
    };
    for (const Case& c : cases) {
        PsxModel s;
        c.spoil(s);
        EXPECT_FALSE(psx_preset_available(s.m())) << c.name;
        psx_apply_preset(s.m(), true);
        EXPECT_EQ(s.provider.option("psx.runtime.settings", "display", "video.dithering")->value, "on") << c.name;
        EXPECT_EQ(psx_preset_state(s.m()), PsxPresetState::Custom) << c.name;
    }
}

TEST(PsxPresets, ARefusalStopsKeepsEarlierWritesAndLeavesTheLauncherSettings) {
    PsxModel s;
    s.m()->settings.renderer_index = 0;
    s.m()->settings.aspect = 1;
    s.provider.refuse_from = 3;
    psx_apply_preset(s.m(), true);
    EXPECT_STREQ(s.m()->mod_status, "refused by the fake");
    EXPECT_EQ(s.provider.option("psx.enhancement.image-filtering", "image-filtering", "texture_filtering")->value,
              "bilinear");  // the third write went through
    EXPECT_EQ(s.provider.option("psx.enhancement.image-filtering", "image-filtering", "fmv_filtering")->value,
              "nearest");
    EXPECT_EQ(s.provider.option("psx.runtime.settings", "display", "video.geometry_correction")->value, "false");
    EXPECT_EQ(s.m()->settings.renderer_index, 0);
    EXPECT_EQ(s.m()->settings.aspect, 1);
    s.provider.error.clear();
    psx_apply_preset(s.m(), true);
    EXPECT_STREQ(s.m()->mod_status, "The mod operation failed.");
}

TEST(PsxSettingsPage, ResolutionSwitchOnSetsOneXThenEnables) {
    struct Case {
        const char* name;
        bool enabled, busy;
        int refuse_from;
        const char* value;
        bool on;
        const char* status;
    };
    const Case cases[] = {
        {"off: 1x, then on", false, false, -1, "1x", true, ""},
        {"already on: untouched", true, false, -1, "4x", true, ""},
        {"mods not editable: untouched", false, true, -1, "4x", false, ""},
        {"the option refused: stays off", false, false, 0, "4x", false, "refused by the fake"},
        {"the switch refused: 1x stays, off", false, false, 1, "1x", false, "refused by the fake"},
    };
    for (const Case& c : cases) {
        PsxModel s;
        FakeFeature* ir = s.provider.feature("psx.enhancement.internal-resolution", "internal-resolution");
        ir->enabled = c.enabled;
        ir->options[0].value = "4x";
        s.m()->job_busy = c.busy;
        s.provider.refuse_from = c.refuse_from;
        ZorvLauncherCModFeature f{};
        std::snprintf(f.package_id, sizeof f.package_id, "%s", ir->package.c_str());
        std::snprintf(f.id, sizeof f.id, "%s", ir->id.c_str());
        f.enabled = c.enabled ? 1 : 0;
        psx_ir_switch_on(s.m(), &f);
        EXPECT_EQ(ir->options[0].value, c.value) << c.name;
        EXPECT_EQ(ir->enabled, c.on) << c.name;
        EXPECT_EQ(f.enabled != 0, c.on) << c.name;
        EXPECT_STREQ(s.m()->mod_status, c.status) << c.name;
    }
}

// Drawing the General tab switches nothing; drawing the Display tab, while mods can be edited,
// switches internal resolution on at 1x and image filtering on.
TEST(PsxSettingsPage, TheDisplayTabKeepsResolutionAndFilteringOn) {
    const struct {
        const char* name;
        int tab;
        bool busy;
        bool on;
    } cases[] = {{"General tab", 0, false, false}, {"Display tab while a job runs", 1, true, false},
                 {"Display tab", 1, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PsxModel s;
        FakeFeature* ir = s.provider.feature("psx.enhancement.internal-resolution", "internal-resolution");
        ir->enabled = false;
        ir->options[0].value = "4x";
        s.provider.feature("psx.enhancement.image-filtering", "image-filtering")->enabled = false;
        s.m()->job_busy = c.busy;
        ImGuiContext* context = testsupport::create_gui_context(ImVec2(1280, 720));
        ImGuiIO& io = ImGui::GetIO();
        const LauncherTheme theme = launcher_theme_by_name("psx");
        const LauncherTheme* previous = g_th;
        g_th = &theme;
        for (int frame = 0; frame < 4; ++frame) {
            ImGui::NewFrame();
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(io.DisplaySize);
            ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration);
            draw_psx_settings_page(s.m(), &theme, c.tab);
            EXPECT_FALSE(g_psx_compact_settings);
            ImGui::End();
            ImGui::EndFrame();
        }
        g_th = previous;
        ImGui::DestroyContext(context);
        ir = s.provider.feature("psx.enhancement.internal-resolution", "internal-resolution");
        EXPECT_EQ(ir->enabled, c.on);
        EXPECT_EQ(ir->options[0].value, c.on ? "1x" : "4x");
        EXPECT_EQ(s.provider.feature("psx.enhancement.image-filtering", "image-filtering")->enabled, c.on);
        if (!c.on) { EXPECT_EQ(s.provider.writes, 0); }
    }
}

}  // namespace

}  // namespace psx_settings_page_test
