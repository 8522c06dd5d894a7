// Player-adjustable game settings: validation, typed access, applying them to the run, and the
// launcher's player-settings pages.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "config/settings/player_settings.h"
#include "config/settings/player_settings_apply.h"
#include "mods/package_store/selection/player_settings_mod.h"
#include "gpu/gp0/gp0_intake.h"
#include "support/files.h"
#include "support/scratch_dir.h"

namespace player_settings_test {

namespace {

namespace fs = std::filesystem;
using PSXZorvV4::UserSettings;

TEST(PlayerSettings, Validation) {
    struct Case {
        const char* id;
        std::string text;
        bool valid;
    } const cases[] = {
        {"video.pgxp_depth_buffer", "true", true},   {"video.pgxp_depth_buffer", "false", true},
        {"video.pgxp_depth_buffer", "True", false},  {"video.pgxp_depth_buffer", "1", false},
        {"video.pgxp_depth_buffer", "yes", false},   {"video.dithering", "off", true},
        {"video.dithering", "", false},              {"video.dithering", "OFF", false},
        {"video.dithering", "off ", false},          {"video.dithering", "off,on", false},
        {"video.dynamic_resolution_min", "720p", true}, {"video.dynamic_resolution_min", "720P", true},
        {"video.dynamic_resolution_min", "display", true}, {"video.dynamic_resolution_min", "2x", true},
        {"video.dynamic_resolution_min", "auto", false}, {"video.dynamic_resolution_min", "2", true},
        {"video.dynamic_resolution_min", "8640", true}, {"video.dynamic_resolution_min", "0", false},
        {"video.dynamic_resolution_min", "1", false},  {"video.dynamic_resolution_min", "8641", false},
        {"video.dynamic_resolution_min", "-5", false}, {"video.dynamic_resolution_min", "720 ", false},
        {"video.dynamic_resolution_min", "0720", true}, {"video.dynamic_resolution_min", "", false},
        {"video.match_display_max_lines", "0", true},  {"video.match_display_max_lines", "240", true},
        {"video.match_display_max_lines", "8640", true}, {"video.match_display_max_lines", "100", false},
        {"video.match_display_max_lines", "239", false}, {"video.match_display_max_lines", "8641", false},
        {"video.match_display_max_lines", "240.5", false},
        // Integer settings take plain decimal texts only: other forms would apply as another number.
        {"video.match_display_max_lines", "2.4e2", false}, {"video.anisotropic_filtering", "0x10", false},
        {"audio.buffer_ms", "1e2", false},             {"video.anisotropic_filtering", "16", true},
        {"video.anisotropic_filtering", "16.0", true}, {"video.anisotropic_filtering", "17", false},
        {"video.anisotropic_filtering", "0", false},   {"video.anisotropic_filtering", "1.5", false},
        {"video.bloom", "0", true},                    {"video.bloom", "2", true},
        {"video.bloom", "1.25", true},                 {"video.bloom", "2.01", false},
        {"video.bloom", "-0.1", false},                {"video.bloom", "nan", false},
        {"video.bloom", "inf", false},                 {"video.bloom", "1e0", true},
        {"video.fov_scale", "0", false},               {"video.fov_scale", "8", true},
        {"video.post_shader", std::string(255, 'a'), true},
        {"video.post_shader", std::string(256, 'a'), false},
        {"video.post_shader", "a\nb", false},          {"video.post_shader", "a\rb", false},
    };
    for (const Case& c : cases) {
        const PSXZorvV4::PlayerSettingSpec* spec = player_setting_named(c.id);
        ASSERT_NE(spec, nullptr) << c.id;
        EXPECT_EQ(PSXZorvV4::player_setting_valid(*spec, c.text), c.valid) << c.id << " = '" << c.text << "'";
    }
    EXPECT_EQ(player_setting_named("video.Bloom"), nullptr);
    EXPECT_EQ(player_setting_named("bloom"), nullptr);
    EXPECT_EQ(player_setting_named(nullptr), nullptr);
}

TEST(PlayerSettings, TypedAccess) {
    UserSettings s;
    std::string text = "untouched";
    EXPECT_FALSE(player_setting_typed_get(s, "video.fast_boot", text));
    EXPECT_EQ(text, "untouched");
    player_setting_typed_set(s, "video.fast_boot", "true");
    EXPECT_TRUE(s.has_fast_boot && s.fast_boot);
    player_setting_typed_set(s, "controller.mouse_sensitivity", "0.5");
    ASSERT_TRUE(player_setting_typed_get(s, "controller.mouse_sensitivity", text));
    EXPECT_EQ(text, "0.5");
    player_setting_typed_set(s, "memcard.dir", "/cards");
    ASSERT_TRUE(player_setting_typed_get(s, "memcard.dir", text));
    EXPECT_EQ(text, "/cards");
    player_setting_typed_set(s, "controller.select_shortcuts", "true");
    player_setting_typed_set(s, "controller.select_shortcuts", "false");
    EXPECT_EQ(s.player_setting_values.size(), 1u);
    ASSERT_TRUE(player_setting_typed_get(s, "controller.select_shortcuts", text));
    EXPECT_EQ(text, "false");
    EXPECT_EQ(player_setting_text(0.1), "0.10000000000000001");
    EXPECT_EQ(player_setting_text(1.0), "1");
    EXPECT_EQ(player_setting_text(int32_t{-7}), "-7");
}

class PlayerSettingsRun : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset() {
        player_settings_run_values_reset();
        gpu_set_draw_timing(0);
    }
};

TEST_F(PlayerSettingsRun, ValidValuesReplaceTheTitlesAndInvalidOnesAreSkipped) {
    bool keep_intro = false;
    int32_t buffer = 77;
    UserSettings s;
    apply_extra_player_settings(s, keep_intro, buffer);
    EXPECT_EQ(buffer, 77);
    EXPECT_EQ(player_settings_run_values().dithering, 1);

    player_settings_run_values().bloom = 0.75f;
    player_settings_run_values().dynamic_resolution_min = 900;
    s.player_setting_values = {
        {"video.dithering", "fine"},          {"video.supersample", "1.2345"},
        {"video.dynamic_resolution_min", "auto"}, {"video.bloom", "3"},
        {"audio.buffer_ms", "29"},            {"video.pgxp_seam", "wide"},
        {"video.geometry_correction", "false"}, {"runtime.bios_hle_keep_intro", "true"},
        {"video.anisotropic_filtering", "0x10"}, {"runtime.gpu_draw_timing", "true"},
    };
    apply_extra_player_settings(s, keep_intro, buffer);
    const PlayerSettingsRunValues& v = player_settings_run_values();
    EXPECT_EQ(v.dithering, 2);
    EXPECT_EQ(v.supersample_milli, 1235);
    EXPECT_EQ(v.dynamic_resolution_min, 900);
    EXPECT_EQ(v.bloom, 0.75f);
    EXPECT_EQ(buffer, 77);
    EXPECT_EQ(v.pgxp_seam, 2);
    EXPECT_TRUE(v.geometry_correction_from_player);
    EXPECT_FALSE(v.geometry_correction);
    EXPECT_TRUE(keep_intro);
    EXPECT_EQ(v.anisotropic_filtering, 1);
    EXPECT_EQ(gpu_draw_timing(), 1);

    struct Case {
        const char* text;
        int32_t floor;
    } floors[] = {{"4K", 2160}, {"2x", -102}, {"display", -1}, {"480", 480}};
    for (const Case& c : floors) {
        s.player_setting_values = {{"video.dynamic_resolution_min", c.text}, {"audio.buffer_ms", "30"}};
        apply_extra_player_settings(s, keep_intro, buffer);
        EXPECT_EQ(player_settings_run_values().dynamic_resolution_min, c.floor) << c.text;
    }
    EXPECT_EQ(buffer, 30);
    s.player_setting_values = {{"video.supersample", "2"}, {"runtime.gpu_draw_timing", "false"}};
    apply_extra_player_settings(s, keep_intro, buffer);
    apply_extra_player_settings(s, keep_intro, buffer);
    EXPECT_EQ(player_settings_run_values().supersample_milli, 2000);
    EXPECT_EQ(gpu_draw_timing(), 0);
}

TEST_F(PlayerSettingsRun, SelectShortcutsFollowTheTitlesGate) {
    struct Case {
        bool gate;
        const char* choice;
        bool result;
    } cases[] = {{false, "true", false}, {true, "false", false}, {true, "true", true}};
    for (const Case& c : cases) {
        player_settings_run_values_reset();
        player_settings_run_values().select_shortcuts_gate = c.gate;
        player_settings_run_values().select_shortcuts = c.gate;
        UserSettings s;
        s.player_setting_values["controller.select_shortcuts"] = c.choice;
        bool keep = false;
        int32_t buffer = 0;
        apply_extra_player_settings(s, keep, buffer);
        EXPECT_EQ(player_settings_run_values().select_shortcuts, c.result) << c.gate << " " << c.choice;
    }
}

// An inner provider with four features that records what reaches it.
int g_inner_sets = 0;
const char* inner_error(void*) { return "inner error"; }
int inner_count(void*) { return 4; }
int inner_feature(void*, int index, ZorvLauncherCModFeature* out) {
    std::snprintf(out->id, sizeof out->id, "inner%d", index);
    return 1;
}
int inner_option(void*, const char*, const char*, int, ZorvLauncherCModOption*) { return 7; }
int inner_enable(void*, const char*, const char*, int) { return 5; }
int inner_set(void*, const char*, const char*, const char*, const char*) { return ++g_inner_sets, 1; }

ZorvLauncherCModProvider inner_provider() {
    ZorvLauncherCModProvider p{};
    p.error = inner_error;
    p.feature_count = inner_count;
    p.feature_get = inner_feature;
    p.feature_option_get = inner_option;
    p.feature_enable = inner_enable;
    p.feature_set_option = inner_set;
    return p;
}

class PlayerSettingsPages : public ::testing::Test {
protected:
    void SetUp() override {
        player_settings_mod_reset();
        player_settings_run_values_reset();
        PSXZorvV4::clear_user_settings_run_overrides();
        inner = inner_provider();
        table = player_settings_wrap_provider(&inner);
        player_settings_configure(path, player_settings_baseline(false, false, false, 180, "/cards"));
    }
    void TearDown() override {
        player_settings_mod_reset();
        player_settings_run_values_reset();
    }
    int set(const char* feature, const char* option, const char* value) {
        return table->feature_set_option(nullptr, "psx.runtime.settings", feature, option, value);
    }
    testsupport::ScratchDir dir{"player_pages"};
    std::string path = dir.file("settings.toml");
    ZorvLauncherCModProvider inner{};
    const ZorvLauncherCModProvider* table = nullptr;
};

TEST_F(PlayerSettingsPages, FeaturesOptionsAndChoices) {
    ASSERT_NE(table, &inner);
    EXPECT_EQ(table->feature_count(nullptr), 7);
    ZorvLauncherCModFeature feature{};
    ASSERT_EQ(table->feature_get(nullptr, 1, &feature), 1);
    EXPECT_STREQ(feature.id, "inner1");
    ASSERT_EQ(table->feature_get(nullptr, 4, &feature), 1);
    EXPECT_STREQ(feature.id, "general");
    EXPECT_STREQ(feature.package_id, "psx.runtime.settings");
    EXPECT_EQ(feature.option_count, 11);
    EXPECT_EQ(feature.enabled, 1);
    ASSERT_EQ(table->feature_get(nullptr, 6, &feature), 1);
    EXPECT_STREQ(feature.group, "Advanced");
    EXPECT_EQ(feature.option_count, 1);
    EXPECT_EQ(table->feature_get(nullptr, 7, &feature), 0);

    ZorvLauncherCModOption option{};
    const char* pkg = "psx.runtime.settings";
    ASSERT_EQ(table->feature_option_get(nullptr, pkg, "display", 0, &option), 1);
    EXPECT_STREQ(option.id, "video.fov_scale");
    EXPECT_STREQ(option.value, "1");
    ASSERT_EQ(table->feature_option_get(nullptr, pkg, "display", 1, &option), 1);
    EXPECT_STREQ(option.id, "video.antialiasing_mode");
    EXPECT_EQ(table->feature_option_get(nullptr, pkg, "general", 11, &option), 0);
    EXPECT_EQ(table->feature_option_get(nullptr, "other.mod", "general", 0, &option), 7);
    ASSERT_EQ(table->feature_option_get(nullptr, pkg, "display", 12, &option), 1);
    EXPECT_STREQ(option.id, "video.anisotropic_filtering");
    EXPECT_EQ(option.kind, 2);
    EXPECT_EQ(option.minimum, 1);
    EXPECT_EQ(option.maximum, 16);
    EXPECT_EQ(option.step, 1);
    ASSERT_EQ(table->feature_option_get(nullptr, pkg, "display", 2, &option), 1);
    EXPECT_STREQ(option.id, "video.bloom");
    EXPECT_EQ(option.kind, 3);
    EXPECT_STREQ(option.help, "Saved to [video] bloom. Applies next launch. Explicit command-line/environment overrides win.");
    ASSERT_EQ(table->feature_option_get(nullptr, pkg, "display", 14, &option), 1);
    EXPECT_STREQ(option.id, "video.dithering");
    EXPECT_EQ(option.kind, 1);
    EXPECT_EQ(option.choice_count, 3);

    ZorvLauncherCModChoice choice{};
    ASSERT_EQ(table->feature_choice_get(nullptr, pkg, "display", "video.pgxp_seam", 2, &choice), 1);
    EXPECT_STREQ(choice.value, "wide");
    EXPECT_STREQ(choice.label, "Wide");
    // The choices are named as words while their values stay the setting's own.
    ASSERT_EQ(table->feature_choice_get(nullptr, pkg, "display", "video.antialiasing_mode", 2, &choice), 1);
    EXPECT_STREQ(choice.value, "fxaa_hq");
    EXPECT_STREQ(choice.label, "FXAA (high quality)");
    EXPECT_EQ(table->feature_choice_get(nullptr, pkg, "display", "video.pgxp_seam", 3, &choice), 0);
    EXPECT_EQ(table->feature_choice_get(nullptr, pkg, "display", "video.bloom", 0, &choice), 0);
    EXPECT_EQ(table->feature_enable(nullptr, pkg, "display", 0), 0);
    EXPECT_EQ(table->feature_enable(nullptr, pkg, "display", 1), 1);
}

// The two settings whose labels speak in engineers' words explain themselves in the player's.
TEST_F(PlayerSettingsPages, HleAndTheToleranceSayWhatTheyDo) {
    const struct {
        const char* id;
        const char* sentence;
    } cases[] = {
        {"video.bios_hle", "The program answers the game's event calls to the BIOS kernel itself"},
        {"video.pgxp_tolerance", "How far, in pixels, a precise vertex may lie from the console's own whole-pixel vertex"},
    };
    const auto help_of = [&](const char* id) {
        ZorvLauncherCModFeature feature{};
        for (int f = 0; table->feature_get(nullptr, f, &feature) != 0; ++f) {
            if (std::strcmp(feature.package_id, "psx.runtime.settings") != 0) continue;
            ZorvLauncherCModOption option{};
            for (int i = 0; table->feature_option_get(nullptr, feature.package_id, feature.id, i, &option) == 1; ++i) {
                if (std::strcmp(option.id, id) == 0) return std::string(option.help);
            }
        }
        return std::string();
    };
    for (const auto& c : cases) {
        const std::string help = help_of(c.id);
        EXPECT_NE(help.find(c.sentence), std::string::npos) << c.id << ": " << help;
        EXPECT_EQ(help.rfind("Saved to [", 0), 0u) << c.id << ": " << help;
    }
}

// A value the setting does not take is refused with what the setting takes.
TEST_F(PlayerSettingsPages, ARefusedValueSaysWhatTheSettingTakes) {
    ASSERT_TRUE(testsupport::write_text(path, "[video]\n"));
    const struct {
        const char* feature;
        const char* option;
        const char* value;
        const char* error;
    } cases[] = {
        {"display", "video.bloom", "7",
         "That setting value is not valid. Bloom strength (0-2) takes a number from 0 to 2."},
        {"display", "video.anisotropic_filtering", "2.5",
         "That setting value is not valid. Anisotropic filtering (1-16) takes a whole number from 1 to 16."},
        {"display", "video.pgxp_depth_threshold", "-3",
         "That setting value is not valid. PGXP depth threshold takes a number of at least 0."},
        {"display", "video.antialiasing_mode", "msaa",
         "That setting value is not valid. Post-process antialiasing is one of Off, FXAA or FXAA (high quality)."},
        {"display", "video.accurate_blending", "maybe",
         "That setting value is not valid. Accurate blending is on or off."},
        // Another page's setting: nothing to say about its values.
        {"general", "video.bloom", "1", "That setting value is not valid."},
    };
    const std::string before = testsupport::read_text(path);
    for (const auto& c : cases) {
        EXPECT_EQ(set(c.feature, c.option, c.value), 0) << c.option;
        EXPECT_STREQ(table->error(nullptr), c.error) << c.option;
    }
    EXPECT_EQ(testsupport::read_text(path), before);
}

TEST_F(PlayerSettingsPages, ChangesAreValidatedAndSavedAtOnce) {
    ASSERT_TRUE(testsupport::write_text(path, "[video]\nwindow_width = 1600\n"));
    EXPECT_EQ(set("display", "video.bloom", "1.5"), 1);
    EXPECT_EQ(PSXZorvV4::load_user_settings(path).player_setting_values.at("video.bloom"), "1.5");
    EXPECT_EQ(PSXZorvV4::load_user_settings(path).window_width, 1600);
    ZorvLauncherCModOption option{};
    table->feature_option_get(nullptr, "psx.runtime.settings", "display", 2, &option);
    EXPECT_STREQ(option.value, "1.5");

    const std::string before = testsupport::read_text(path);
    EXPECT_EQ(set("general", "video.bloom", "1.0"), 0);
    EXPECT_STREQ(table->error(nullptr), "That setting value is not valid.");
    EXPECT_EQ(set("general", "controller.anti_deadzone", "40000"), 0);
    EXPECT_EQ(testsupport::read_text(path), before);

    EXPECT_EQ(table->feature_set_option(nullptr, "other.mod", "f", "o", "v"), 1);
    EXPECT_STREQ(table->error(nullptr), "inner error") << "a forwarded call still empties our error first";

    ASSERT_TRUE(testsupport::write_text(path, "[video\n"));
    EXPECT_EQ(set("general", "video.fast_boot", "true"), 0);
    EXPECT_STREQ(table->error(nullptr), "Settings file changed and is invalid. Fix it before saving.");
    EXPECT_EQ(testsupport::read_text(path), "[video\n");
}

// A number as a player types it is saved in the form TOML reads back, and the field then shows that.
TEST_F(PlayerSettingsPages, NumbersAreSavedAsTomlReadsThem) {
    const struct {
        const char* option;
        const char* typed;
        const char* saved;
    } kCases[] = {
        {"video.bloom", "01.5", "1.5"},  {"video.bloom", ".5", "0.5"},           {"video.bloom", "2.", "2"},
        {"video.bloom", "00", "0"},      {"video.supersample", "1e0", "1"},      {"video.bloom", "+1.25", "1.25"},
        {"video.anisotropic_filtering", "08", "8"}, {"video.anisotropic_filtering", "4.0", "4"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.option) + " = " + c.typed);
        ASSERT_EQ(set("display", c.option, c.typed), 1) << table->error(nullptr);
        const PSXZorvV4::UserSettings read = PSXZorvV4::load_user_settings(path);
        ASSERT_FALSE(read.parse_failed);
        EXPECT_EQ(read.player_setting_values.at(c.option), c.saved);
        ZorvLauncherCModOption option{};
        for (int i = 0; table->feature_option_get(nullptr, "psx.runtime.settings", "display", i, &option) == 1; ++i) {
            if (std::string(option.id) == c.option) break;
        }
        EXPECT_STREQ(option.value, c.saved);
    }
}

// A post-effect file that is not there is refused with its path and leaves settings.toml as it was;
// a file that is there, or none, is saved.
TEST_F(PlayerSettingsPages, APostEffectFileMustExist) {
    const std::string missing = dir.file("none.pfx");
    EXPECT_EQ(set("display", "video.post_shader", missing.c_str()), 0);
    EXPECT_EQ(std::string(table->error(nullptr)), "Not saved: there is no post-effect file at " + missing + ".");
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(set("display", "video.post_shader", dir.path().c_str()), 0) << "a folder is no post-effect file";
    const std::string chain = dir.file("look.pfx");
    ASSERT_TRUE(testsupport::write_text(chain, "shader builtin:fxaa\n"));
    EXPECT_EQ(set("display", "video.post_shader", chain.c_str()), 1) << table->error(nullptr);
    EXPECT_EQ(PSXZorvV4::load_user_settings(path).player_setting_values.at("video.post_shader"), chain);
    EXPECT_EQ(set("display", "video.post_shader", ""), 1) << table->error(nullptr);
}

// A page change settings.toml cannot keep is refused with the write's reason, which the launcher
// shows on the page: a data folder that is a file (refused for root too), or a read-only data
// folder (root writes there anyway).
TEST_F(PlayerSettingsPages, AChangeThatCannotBeSavedIsRefusedWithTheReason) {
    ASSERT_TRUE(testsupport::write_text(dir.file("plain"), "a file, not a folder"));
    player_settings_configure(dir.file("plain") + "/settings.toml",
                              player_settings_baseline(false, false, false, 180, "/cards"));
    EXPECT_EQ(set("display", "video.bloom", "1.5"), 0);
    EXPECT_STREQ(table->error(nullptr),
                 "Not saved: settings.toml could not be written: cannot create a file in its folder: Not a directory");
    EXPECT_EQ(testsupport::read_text(dir.file("plain")), "a file, not a folder");
    ZorvLauncherCModOption option{};
    table->feature_option_get(nullptr, "psx.runtime.settings", "display", 2, &option);
    EXPECT_STRNE(option.value, "1.5") << "the page keeps showing what the file holds";
}

TEST_F(PlayerSettingsPages, AChangeInAReadOnlyFolderIsRefusedWithTheReason) {
    if (geteuid() == 0) GTEST_SKIP() << "root writes into a read-only folder";
    const fs::path locked = dir.path() / "locked";
    fs::create_directories(locked);
    ASSERT_EQ(chmod(locked.c_str(), 0555), 0);
    player_settings_configure(locked / "settings.toml", player_settings_baseline(false, false, false, 180, "/cards"));
    EXPECT_EQ(set("display", "video.bloom", "1.5"), 0);
    EXPECT_STREQ(table->error(nullptr),
                 "Not saved: settings.toml could not be written: cannot create a file in its folder: "
                 "Permission denied");
    chmod(locked.c_str(), 0755);
}

TEST_F(PlayerSettingsPages, MergeBringsSavedValuesIntoTheLiveRecord) {
    ASSERT_TRUE(testsupport::write_text(path, "settings_format = 2\n[video]\nfast_boot = true\ndithering = \"off\"\n"
                                              "[tembrel_timing]\nextra_late = 9\n"));
    UserSettings live;
    live.has_adaptive_view = true;
    live.player_setting_values["video.bloom"] = "0.5";
    player_settings_merge(live);
    EXPECT_FALSE(live.has_adaptive_view);
    EXPECT_TRUE(live.has_fast_boot && live.fast_boot);
    EXPECT_EQ(live.player_setting_values.at("video.dithering"), "off");
    EXPECT_EQ(live.player_setting_values.at("video.bloom"), "0.5");
    EXPECT_EQ(live.extra_late, 9);
}

TEST(PlayerSettingsWrap, AnIncompleteTableIsHandedOnUnchanged) {
    player_settings_mod_reset();
    ZorvLauncherCModProvider inner = inner_provider();
    inner.feature_set_option = nullptr;
    EXPECT_EQ(player_settings_wrap_provider(&inner), &inner);
    EXPECT_EQ(player_settings_wrap_provider(nullptr), nullptr);
    player_settings_mod_reset();
}

}  // namespace

}  // namespace player_settings_test
