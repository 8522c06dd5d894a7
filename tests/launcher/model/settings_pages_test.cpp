// The settings pages: the row widgets' rules (fit widths, the buffer slider's 33 positions, label
// help), the row layouts and the slider in a headless GUI context, the display card's layout
// choices and edges, the shader preset scan, the SYSTEM card's texts and BIOS request, and that
// drawing the cards never changes a setting.
#include <gtest/gtest.h>

#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "launcher/model/launcher_model.h"
#include "launcher/window/launcher_theme.h"
#include "launcher/settings_pages/audio_page.h"
#include "launcher/settings_pages/display_page.h"
#include "launcher/settings_pages/settings_rows.h"
#include "launcher/settings_pages/shader_row.h"
#include "launcher/settings_pages/system_page.h"
#include "launcher/window/ui_browser.h"
#include "mods/package_store/selection/launcher_provider.h"
#include "support/files.h"
#include "support/gui_context.h"
#include "support/scratch_dir.h"
#include "drawn_text_fixture.h"

namespace settings_pages_test {

namespace {

TEST(SettingsRows, FitWidthRule) {
    struct Case {
        const char* name;
        bool compact;
        float available, label, content;
        bool arrow;
        float width;
    };
    // Frame padding 4, frame height 19, gap_md 16.
    const Case cases[] = {
        {"wants its content and padding", false, 600, 80, 200, false, 208},
        {"the arrow adds a frame height", false, 600, 80, 200, true, 227},
        {"never below 150", false, 600, 80, 20, true, 150},
        {"too wide: the room left", false, 400, 80, 300, false, 304},
        {"too wide and no room: 150", false, 200, 80, 300, false, 150},
        {"compact: 48 % of a narrow card", true, 300, 999, 999, true, 156},
        {"compact: label column at most 190", true, 600, 0, 0, false, 230},
        {"compact: control at most 230", true, 400, 0, 0, false, 210},
        {"compact: wider content grows past 230", true, 600, 0, 240, true, 267},
        {"compact: wider content stops at the room", true, 400, 0, 300, true, 210},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(settings_fit_width(c.compact, c.available, c.label, 4, 19, c.content, c.arrow, 16), c.width)
            << c.name;
    }
}

TEST(SettingsRows, AudioBufferSliderHas33PositionsAndStateWords) {
    struct Case {
        int value, position;
        const char* text;
    };
    const Case cases[] = {
        {20, 0, "20 ms - Experimental / Unstable"},
        {25, 1, "25 ms - Experimental"},
        {65, 9, "65 ms - Experimental"},
        {70, 10, "70 ms - Recommended"},
        {72, 10, "72 ms - More reserve"},
        {180, 32, "180 ms - More reserve"},
        {10, 0, "10 ms - Experimental"},
        {400, 32, "400 ms - More reserve"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(audio_buffer_position(c.value), c.position) << c.value;
        char text[96];
        audio_buffer_text(c.value, text, sizeof text);
        EXPECT_STREQ(text, c.text) << c.value;
    }
    for (int p = 0; p <= 32; ++p) {
        EXPECT_EQ(audio_buffer_position(audio_buffer_value(p)), p);
        EXPECT_EQ(audio_buffer_value(p) % 5, 0);
    }
    EXPECT_EQ(audio_buffer_value(0), 20);
    EXPECT_EQ(audio_buffer_value(32), 180);
    EXPECT_EQ(audio_buffer_value(33), 180);
}

TEST(SettingsRows, LabelHelpIsLookedUpByTheExactUntranslatedLabel) {
    EXPECT_STREQ(settings_row_help("VSync"),
                 "Synchronize presentation with the display to reduce tearing. This does not increase game simulation "
                 "speed.");
    EXPECT_STREQ(settings_row_help("Language"),
                 "Select the launcher interface language. The game's own language may be selected separately.");
    for (const char* none : {"vsync", "Volume ", "Window scale", "", static_cast<const char*>(nullptr)}) {
        EXPECT_EQ(settings_row_help(none), nullptr) << (none != nullptr ? none : "(null)");
    }
}

TEST(DisplayPage, HdFolderNames) {
    struct Case {
        const char* folder;
        const char* shown;
    };
    const Case cases[] = {
        {"", "(none selected)"},
        {"/packs/quarrel/", "quarrel/"},
        {"/packs/quarrel", "quarrel"},
        {"C:\\packs\\hires", "hires"},
        {"packs", "packs"},
        {"/", "/"},
    };
    for (const Case& c : cases) EXPECT_STREQ(display_hd_folder_name(c.folder), c.shown) << c.folder;
    EXPECT_STREQ(display_hd_folder_name(nullptr), "(none selected)");
}

TEST(SystemPage, BiosPlaceholders) {
    EXPECT_STREQ(system_bios_placeholder("gba", true), "Retail GBA BIOS required");
    EXPECT_STREQ(system_bios_placeholder("psx", true), "OpenBIOS");
    EXPECT_STREQ(system_bios_placeholder("psx", false), "(none selected)");
    EXPECT_STREQ(system_bios_placeholder(nullptr, false), "(none selected)");
}

TEST(AudioPage, VolumeBoxWidth) {
    EXPECT_FLOAT_EQ(audio_volume_box_width(0), 58);
    EXPECT_FLOAT_EQ(audio_volume_box_width(134), 58);
    EXPECT_FLOAT_EQ(audio_volume_box_width(135), 59);
    EXPECT_FLOAT_EQ(audio_volume_box_width(230), 154);
    EXPECT_FLOAT_EQ(audio_volume_box_width(-10), 58);
}

TEST(AudioPage, OnlyTheTwentyToOneEightyTargetIsTheBufferRow) {
    struct Case {
        const char* id;
        int64_t minimum, maximum, step;
        bool buffer;
    };
    const Case cases[] = {
        {"target_ms", 20, 180, 5, true},  {"target_ms", 10, 180, 5, false}, {"target_ms", 20, 200, 5, false},
        {"target_ms", 20, 180, 1, false}, {"buffer_ms", 20, 180, 5, false},
    };
    for (const Case& c : cases) {
        ZorvLauncherCModOption o{};
        std::snprintf(o.id, sizeof o.id, "%s", c.id);
        o.minimum = c.minimum;
        o.maximum = c.maximum;
        o.step = c.step;
        EXPECT_EQ(audio_buffer_option(o), c.buffer) << c.id << " " << c.minimum << ".." << c.maximum << "/" << c.step;
    }
}

// A model over a game record the test fills.
struct GameModel {
    ZorvLauncherCGameInfo game{};
    std::unique_ptr<LauncherModel> model = std::make_unique<LauncherModel>();
    void init() { launcher_model_init(model.get(), nullptr, &game, nullptr); }
};

TEST(DisplayPage, LayoutChoiceAndGrowth) {
    using Flag = int32_t ZorvLauncherCGameInfo::*;
    struct Case {
        const char* name;
        Flag flag;
        bool full, grows;
    };
    const Case cases[] = {
        {"window size", &ZorvLauncherCGameInfo::window_size_offered, true, true},
        {"automatic quality", &ZorvLauncherCGameInfo::automatic_quality_offered, true, true},
        {"rewind", &ZorvLauncherCGameInfo::rewind_offered, true, true},
        {"skip movies", &ZorvLauncherCGameInfo::skip_fmv_offered, true, true},
        {"movie filter", &ZorvLauncherCGameInfo::fmv_filter_offered, true, true},
        {"vsync only", &ZorvLauncherCGameInfo::vsync_offered, false, true},
        {"shaders only", &ZorvLauncherCGameInfo::shader_offered, false, true},
        {"HD pack only", &ZorvLauncherCGameInfo::hdpack_offered, false, true},
        {"integer scaling only", &ZorvLauncherCGameInfo::integer_scale_offered, false, true},
        {"run-ahead only", &ZorvLauncherCGameInfo::run_ahead_offered, false, true},
        {"nothing", nullptr, false, false},
    };
    for (const Case& c : cases) {
        GameModel g;
        g.game.system_name = "SUPER NINTENDO";
        if (c.flag != nullptr) g.game.*c.flag = 1;
        g.init();
        EXPECT_EQ(display_card_full_layout(g.model.get()), c.full) << c.name;
        EXPECT_EQ(video_card_grows(g.model.get()), c.grows) << c.name;
    }
    GameModel vrr;
    vrr.game.system_name = "SUPER NINTENDO";
    vrr.init();
    EXPECT_EQ(display_vsync_choice_count(vrr.model.get()), 3);
    vrr.game.vrr_offered = 1;
    EXPECT_EQ(display_vsync_choice_count(vrr.model.get()), 4);
}

TEST(SystemPage, BiosRequestFiltersAndStart) {
    GameModel g;
    g.init();
    {
        const PickRequest r = bios_pick_request(g.model.get(), nullptr, false);
        EXPECT_EQ(r.title, "Select BIOS file");
        EXPECT_EQ(r.patterns, (std::vector<std::string>{"*.bin", "*.rom"}));
        EXPECT_EQ(r.description, "BIOS image (.bin .rom)");
        EXPECT_TRUE(r.start_path.empty());
        EXPECT_EQ(r.kind, 0);
    }
    const char* patterns[] = {"*.bin", nullptr, "scph*.rom"};
    g.game.bios_patterns = patterns;
    g.game.bios_pattern_count = 3;
    std::strcpy(g.model->settings.bios_path, "/bios/scph1001.bin");
    {
        const PickRequest r = bios_pick_request(g.model.get(), "", true);
        EXPECT_EQ(r.title, "Select BIOS file");
        EXPECT_EQ(r.patterns, (std::vector<std::string>{"*.bin", "scph*.rom"}));
        EXPECT_EQ(r.description, "BIOS image");
        EXPECT_EQ(r.start_path, "/bios/scph1001.bin");
        EXPECT_TRUE(r.in_wizard);
    }
    g.game.bios_picker_title = "Console BIOS";
    EXPECT_EQ(bios_pick_request(g.model.get(), "Pick", false).description, "Console BIOS");
    EXPECT_EQ(bios_pick_request(g.model.get(), "Pick", false).title, "Pick");
}

TEST(SystemPage, FmvOptimizeNeedsAReadableImageAndNoJob) {
    GameModel g;
    g.init();
    struct Case {
        const char* path;
        const char* size;
        bool busy, enabled;
        const char* tip;
    };
    const Case cases[] = {
        {"/d/game.cue", "650 MB", false, true, nullptr},
        {"", "650 MB", false, false, "Select a disc image first."},
        {"/d/game.cue", "--", false, false, "Select a disc image first."},
        {"/d/game.cue", "650 MB", true, false, "A build job is already running."},
    };
    for (const Case& c : cases) {
        std::strcpy(g.model->image_path, c.path);
        std::strcpy(g.model->image_size_text, c.size);
        g.model->job_busy = c.busy;
        const char* tip = nullptr;
        EXPECT_EQ(system_fmv_optimize_enabled(g.model.get(), &tip), c.enabled) << c.path << c.size << c.busy;
        if (c.tip != nullptr) { EXPECT_STREQ(tip, c.tip); }
    }
}

// The shader folder of one test; the folder goes back to assets/shaders afterwards.
class ShaderPresets : public ::testing::Test {
protected:
    void SetUp() override { shader_presets_set_folder(dir_.file("shaders").c_str()); }
    void TearDown() override { shader_presets_set_folder(""); }
    void add(const std::string& relative) {
        const std::filesystem::path p = dir_.path() / "shaders" / relative;
        std::filesystem::create_directories(p.parent_path());
        ASSERT_TRUE(testsupport::write_text(p.string(), "void main() {}\n"));
    }
    testsupport::ScratchDir dir_{"shader_presets"};
};

TEST_F(ShaderPresets, NoFolderListsNothing) {
    refresh_shader_presets();
    EXPECT_TRUE(shader_presets().empty());
}

TEST_F(ShaderPresets, ScanKeepsGlslFilesNamedAndSorted) {
    for (const char* f : {"crt/easy-mode.glslp", "Sharp_bilinear.GLSL", "lcd.glsl", "notes.txt", ".hidden.glsl",
                          "_draft.glsl", "_wip/x.glsl", ".git/y.glslp", "crt/_part.glsl", "aa.glslp"}) {
        add(f);
    }
    std::filesystem::create_directories(dir_.path() / "shaders" / "empty.glsl");  // a folder, not a file
    refresh_shader_presets();
    std::vector<std::string> names;
    for (const ShaderPresetEntry& e : shader_presets()) names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Aa", "Crt Easy Mode", "Lcd", "Sharp Bilinear"}));
    refresh_shader_presets();
    EXPECT_EQ(shader_presets().size(), 4u);  // a rescan replaces the list
}

TEST_F(ShaderPresets, NamesAndByteOrder) {
    EXPECT_EQ(shader_preset_name("crt/easy-mode.glslp"), "Crt Easy Mode");
    EXPECT_EQ(shader_preset_name("a_b-c.glsl"), "A B C");
    EXPECT_EQ(shader_preset_name("x.y.glsl"), "X.y");
    add("zed.glsl");
    add("crt/lcd.glsl");
    add("CRT/lcd.glsl");
    refresh_shader_presets();
    ASSERT_EQ(shader_presets().size(), 3u);
    EXPECT_EQ(shader_presets()[0].name, "CRT Lcd");  // differing only in case: upper case first
    EXPECT_EQ(shader_presets()[1].name, "Crt Lcd");
    EXPECT_EQ(shader_presets()[2].name, "Zed");
}

TEST_F(ShaderPresets, StoredPathsMatchTheSameFileInAnyForm) {
    add("crt/easy.glslp");
    refresh_shader_presets();
    ASSERT_EQ(shader_presets().size(), 1u);
    const std::string preset = shader_presets()[0].path;
    testsupport::ScopedChdir here(dir_.path());
    EXPECT_TRUE(shader_path_matches(preset.c_str(), preset.c_str()));
    EXPECT_TRUE(shader_path_matches(preset.c_str(), "shaders/crt/easy.glslp"));
    EXPECT_TRUE(shader_path_matches(preset.c_str(), "shaders/crt/../crt/easy.glslp"));
    EXPECT_FALSE(shader_path_matches(preset.c_str(), ""));
    EXPECT_FALSE(shader_path_matches(preset.c_str(), nullptr));
    EXPECT_FALSE(shader_path_matches(preset.c_str(), "shaders/other.glsl"));
}

// The row walks the folder when it comes into view or the folder itself changes, not every frame.
TEST_F(ShaderPresets, TheRowWalksTheFolderOnOpeningAndOnChangesOnly) {
    add("crt/easy.glslp");
    add("lcd.glsl");
    GameModel g;
    g.game.system_name = "SUPER NINTENDO";
    g.game.shader_offered = 1;
    g.init();
    ImGuiContext* context = testsupport::create_gui_context(ImVec2(800, 600));
    const LauncherTheme theme = launcher_theme_by_name("snes");
    const auto frame = [&](bool row) {
        ImGui::NewFrame();
        ImGui::Begin("t");
        if (row) draw_shader_row(g.model.get(), &theme);
        ImGui::End();
        ImGui::EndFrame();
    };
    frame(true);
    EXPECT_EQ(shader_presets().size(), 2u);
    // A file added inside a subfolder changes that folder's time stamp: the next frame walks again.
    const std::filesystem::path crt = dir_.path() / "shaders" / "crt";
    const std::filesystem::file_time_type crt_before = std::filesystem::last_write_time(crt);
    add("crt/royale.glslp");
    std::filesystem::last_write_time(crt, crt_before + std::chrono::seconds(2));
    frame(true);
    EXPECT_EQ(shader_presets().size(), 3u);
    // A file removed inside a subfolder likewise.
    std::filesystem::remove(crt / "royale.glslp");
    std::filesystem::remove(crt / "easy.glslp");
    std::filesystem::last_write_time(crt, crt_before + std::chrono::seconds(4));
    frame(true);
    EXPECT_EQ(shader_presets().size(), 1u);
    // A file added to the folder itself changes it.
    std::filesystem::file_time_type before = std::filesystem::last_write_time(dir_.path() / "shaders");
    add("sharp.glsl");
    std::filesystem::last_write_time(dir_.path() / "shaders", before + std::chrono::seconds(2));
    frame(true);
    EXPECT_EQ(shader_presets().size(), 2u);  // lcd and sharp; easy is gone
    // The row out of view for a frame: coming back walks again.
    std::filesystem::remove(dir_.path() / "shaders" / "lcd.glsl");
    std::filesystem::last_write_time(dir_.path() / "shaders", before + std::chrono::seconds(2));
    frame(true);
    EXPECT_EQ(shader_presets().size(), 2u);
    frame(false);
    frame(true);
    EXPECT_EQ(shader_presets().size(), 1u);
    ImGui::DestroyContext(context);
}

// A GUI context without a window: fixed-size frames, the default font, the mouse set by hand.
class SettingsCardsGui : public launcher_drawn_text::ThemedGui {
protected:
    SettingsCardsGui() : ThemedGui(ImVec2(800, 600)) {}
    void SetUp() override {
        ThemedGui::SetUp();
        g_psx_compact_settings = false;
    }
    void TearDown() override {
        g_psx_compact_settings = false;
        ThemedGui::TearDown();
    }
    void begin(ImVec2 mouse = ImVec2(-1, -1), bool down = false, float width = 800) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = mouse;
        io.MouseDown[0] = down;
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(width, 600));
        ImGui::Begin("t", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
    }
    void end() {
        ImGui::End();
        ImGui::EndFrame();
    }
};

// A hyphenated word too wide for the label column breaks after its hyphen, never inside its letters.
TEST_F(SettingsCardsGui, AHyphenatedWordTooWideForTheColumnBreaksAfterItsHyphen) {
    begin();
    const float word = ImGui::CalcTextSize("Perspective-correct").x;
    EXPECT_EQ(settings_label_with_breaks("Perspective-correct textures", word - 1), "Perspective-\ncorrect textures");
    EXPECT_EQ(settings_label_with_breaks("Perspective-correct textures", word), "Perspective-correct textures");
    EXPECT_EQ(settings_label_with_breaks("Geometry correction", 1), "Geometry correction");
    EXPECT_EQ(settings_label_with_breaks("Trailing- hyphen", 1), "Trailing- hyphen");
    EXPECT_EQ(settings_label_with_breaks("", 1), "");
    end();
}

TEST_F(SettingsCardsGui, CompactLabelsWrapInTheirColumnAndTheControlStaysOnTheFirstLine) {
    g_psx_compact_settings = true;
    begin(ImVec2(-1, -1), false, 300);
    const ImVec2 start = ImGui::GetCursorPos();
    const float column = std::min(0.48f * ImGui::GetContentRegionAvail().x, 190.0f);
    row_label_right("A label far too long to stay on one line of its narrow column", &theme_, 100);
    const ImVec2 after = ImGui::GetCursorPos();
    EXPECT_FLOAT_EQ(after.x, start.x + column);
    EXPECT_FLOAT_EQ(after.y, start.y);
    ImGui::Button("control", ImVec2(50, 20));
    ImGui::Dummy(ImVec2(1, 1));
    EXPECT_GT(ImGui::GetCursorPosY() - start.y, 2.5f * ImGui::GetTextLineHeight());  // the label wrapped
    end();
}

TEST_F(SettingsCardsGui, FullLayoutControlsEndAtTheRightEdgeOrStartAGapAfterTheLabel) {
    begin();
    const float right = ImGui::GetWindowContentRegionMax().x;
    row_label_right("Renderer", &theme_, 200);
    EXPECT_FLOAT_EQ(ImGui::GetCursorPosX() + 200, right);
    ImGui::NewLine();
    const float label_end = ImGui::GetCursorPosX() + ImGui::CalcTextSize("Renderer").x;
    row_label_right("Renderer", &theme_, 5000);
    EXPECT_FLOAT_EQ(ImGui::GetCursorPosX(), label_end + theme_.gap_md);
    end();
}

TEST_F(SettingsCardsGui, ComboRowKeepsAValueNoEntryHas) {
    begin();
    EXPECT_EQ(settings_combo_row("Window scale", &theme_, "##window_scale", kScaleChoices, 6, 9), 9);
    EXPECT_EQ(settings_combo_row("Run-ahead", &theme_, "##run_ahead", kRunAheadChoices, 5, 2), 2);
    end();
}

TEST_F(SettingsCardsGui, ResetSetsSeventyEvenWhenAlreadyThere) {
    int value = 70;
    ImVec2 reset;
    begin();
    EXPECT_FALSE(draw_audio_buffer_slider("##buffer", &value));
    reset = ImVec2((ImGui::GetItemRectMin().x + ImGui::GetItemRectMax().x) / 2,
                   (ImGui::GetItemRectMin().y + ImGui::GetItemRectMax().y) / 2);
    end();
    bool changed = false;
    for (bool down : {false, true, false}) {
        begin(reset, down);
        changed = draw_audio_buffer_slider("##buffer", &value) || changed;
        end();
    }
    EXPECT_TRUE(changed);
    EXPECT_EQ(value, 70);
    value = 133;
    for (bool down : {false, true, false}) {
        begin(reset, down);
        draw_audio_buffer_slider("##buffer", &value);
        end();
    }
    EXPECT_EQ(value, 70);
}

// Drawing the cards over a game that offers every row, with no input, leaves the settings as they were.
TEST_F(SettingsCardsGui, DrawingTheCardsChangesNoSetting) {
    for (const char* system : {"SUPER NINTENDO", "GAME BOY ADVANCE", static_cast<const char*>(nullptr)}) {
        GameModel g;
        ZorvLauncherCGameInfo& game = g.game;
        game.system_name = system;
        for (int32_t ZorvLauncherCGameInfo::*flag :
             {&ZorvLauncherCGameInfo::window_size_offered, &ZorvLauncherCGameInfo::renderer_offered,
              &ZorvLauncherCGameInfo::scanlines_offered, &ZorvLauncherCGameInfo::rewind_offered,
              &ZorvLauncherCGameInfo::vsync_offered, &ZorvLauncherCGameInfo::frame_interp_offered,
              &ZorvLauncherCGameInfo::render_pipeline_offered, &ZorvLauncherCGameInfo::hdpack_offered,
              &ZorvLauncherCGameInfo::run_ahead_offered, &ZorvLauncherCGameInfo::spu_hq_offered,
              &ZorvLauncherCGameInfo::msu1_offered, &ZorvLauncherCGameInfo::fmv_filter_offered,
              &ZorvLauncherCGameInfo::integer_scale_offered, &ZorvLauncherCGameInfo::frame_blend_offered}) {
            game.*flag = 1;
        }
        game.aspect_choices = 3;
        g.init();
        g.model->settings.scanlines = 1;
        g.model->settings.renderer_index = 1;
        g.model->settings.frame_interp = 1;
        const ZorvLauncherCSettings before = g.model->settings;
        for (int frame = 0; frame < 3; ++frame) {
            for (bool compact : {false, true}) {
                begin();
                g_psx_compact_settings = compact;
                draw_display_controls(g.model.get(), &theme_);
                draw_audio_controls(g.model.get(), &theme_);
                draw_system_controls(g.model.get(), &theme_);
                draw_input_controls(g.model.get(), &theme_);
                g_psx_compact_settings = false;
                end();
            }
        }
        EXPECT_EQ(std::memcmp(&before, &g.model->settings, sizeof before), 0) << (system != nullptr ? system : "psx");
    }
}

}  // namespace

}  // namespace settings_pages_test
