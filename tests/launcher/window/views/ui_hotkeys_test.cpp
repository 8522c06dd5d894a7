// Hotkeys panel rules and the hotkey chord store: columns and chip widths, the enabled hotkeys,
// chord comparison, and the [KeyMap] lines written by slot changes and resets.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <SDL.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <memory>
#include <string>
#include <vector>

#include "frontend/frame_loop/input/host_keymap.h"
#include "support/gui_context.h"
#include "tests/launcher/model/drawn_text_fixture.h"
#include "launcher/model/controller_ops.h"
#include "launcher/bindings/launcher_binds.h"
#include "launcher/model/launcher_model.h"
#include "launcher/window/launcher_theme.h"
#include "launcher/window/views/ui_hotkeys.h"
#include "support/files.h"
#include "support/scratch_dir.h"

namespace ui_hotkeys_test {

namespace {

using testsupport::ScratchDir;

TEST(LauncherHotkeyLayout, ColumnsAndChipWidths) {
    struct Columns {
        float width;
        int columns;
        float panel;
    };
    for (const Columns& c : {Columns{1000.0f, 3, 926.0f}, Columns{599.0f, 1, 326.0f}, Columns{600.0f, 2, 626.0f},
                             Columns{2000.0f, 3, 926.0f}, Columns{0.0f, 1, 326.0f}}) {
        EXPECT_EQ(launcher_hotkey_columns(c.width), c.columns) << c.width;
        EXPECT_EQ(launcher_hotkey_columns(c.width) * 300.0f + 26.0f, c.panel) << c.width;
    }
    struct Chip {
        int chords;
        float width;
    };
    for (const Chip& c : {Chip{0, 150.0f}, Chip{1, 150.0f}, Chip{2, 104.0f}, Chip{3, 232.0f / 3.0f}, Chip{4, 57.0f}}) {
        EXPECT_FLOAT_EQ(launcher_hotkey_chip_width(c.chords), c.width) << c.chords;
    }
}

class LauncherHotkeys : public ::testing::Test {
protected:
    void SetUp() override {
        // Key names resolve through SDL's key map, which its video subsystem sets up.
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        config_ = dir_.file("config.ini");
        ASSERT_TRUE(testsupport::write_text(config_, "[Video]\nscale=2\n\n[KeyMap]\nRewind = F8, Ctrl+R\n"));
        game_.system_name = "PLAYSTATION";
        game_.settings_path = config_.c_str();
        model_ = std::make_unique<LauncherModel>();
        launcher_model_init(model_.get(), nullptr, &game_, nullptr);
        launcher_binds_load(model_.get(), config_.c_str(), nullptr);
    }
    void TearDown() override {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    }
    int chords(int hotkey, char out[4][64]) { return launcher_binds_hotkey_slots(model_.get(), hotkey, out); }

    ScratchDir dir_{"ui-hotkeys"};
    std::string config_;
    ZorvLauncherCGameInfo game_{};
    std::unique_ptr<LauncherModel> model_;
};

TEST_F(LauncherHotkeys, EnabledHotkeysFollowTheProfileAndTheGame) {
    LauncherModel* m = model_.get();
    EXPECT_EQ(launcher_hotkey_enabled_mask(m), 0xFFFC391u) << "PlayStation: 0, 4, 7, 8, 9 and 14 to 27";
    game_.solar_offered = 1;
    game_.open_launcher_hotkey_offered = 1;
    EXPECT_EQ(launcher_hotkey_enabled_mask(m), 0xFFFC391u | 0x3800u);
    const LauncherSystemProfile* profile = m->profile;
    m->profile = nullptr;
    game_.solar_offered = 0;
    game_.open_launcher_hotkey_offered = 0;
    EXPECT_EQ(launcher_hotkey_enabled_mask(m), 0x7FFu);
    game_.open_launcher_hotkey_offered = 1;
    EXPECT_EQ(launcher_hotkey_enabled_mask(m), 0x107FFu);
    m->profile = profile;
}

TEST_F(LauncherHotkeys, ChordsAreReadFromTheKeyMapOrTheDefaults) {
    char out[4][64];
    ASSERT_EQ(chords(14, out), 2);
    EXPECT_STREQ(out[0], "F8");
    EXPECT_STREQ(out[1], "Ctrl+R");
    ASSERT_EQ(chords(0, out), 3) << "Fullscreen keeps its default";
    EXPECT_STREQ(out[2], "Ctrl+F");
    EXPECT_EQ(chords(1, out), 0) << "Reset has no default";
    EXPECT_STREQ(launcher_hotkey_text(model_.get(), 1), "(unbound)");
    ASSERT_EQ(chords(27, out), 1) << "the run's screenshot key";
    EXPECT_STREQ(out[0], "PrintScreen");
    EXPECT_EQ(chords(28, out), 0);
    EXPECT_EQ(launcher_binds_hotkey_slots(nullptr, 0, out), 0);
}

TEST_F(LauncherHotkeys, AKeyMapChangedByTheGameIsReadAgain) {
    char out[4][64];
    ASSERT_EQ(chords(14, out), 2);
    ASSERT_TRUE(testsupport::write_text(config_, "[KeyMap]\nRewind = F4\n"));
    ASSERT_EQ(chords(14, out), 1);
    EXPECT_STREQ(out[0], "F4");
}

// The panel drawn by a GUI context without a screen inside a settings area of the given width.
// The hotkeys child's size after two frames in a settings area `area` wide and 800 high.
ImVec2 drawn_panel_size(LauncherModel* m, float area) {
    testsupport::create_gui_context(ImVec2(2200.0f, 900.0f));
    const LauncherTheme theme = launcher_theme_by_name("psx");
    ImVec2 size(-1.0f, -1.0f);
    for (int frame = 0; frame < 2; ++frame) {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
        ImGui::SetNextWindowSize(ImVec2(area + 2.0f * ImGui::GetStyle().WindowPadding.x, 800.0f));
        ImGui::Begin("settings", nullptr, ImGuiWindowFlags_NoDecoration);
        panel_hotkeys_draw(m, &theme);
        char name[64];
        std::snprintf(name, sizeof name, "settings/hotkeys_%08X", ImGui::GetID("hotkeys"));
        ImGui::End();
        ImGui::Render();
        const ImGuiWindow* child = ImGui::FindWindowByName(name);
        if (child != nullptr) size = child->Size;
    }
    ImGui::DestroyContext();
    return size;
}

TEST_F(LauncherHotkeys, PanelWidthFollowsTheColumns) {
    EXPECT_FLOAT_EQ(drawn_panel_size(model_.get(), 1000.0f).x, 926.0f);
    EXPECT_FLOAT_EQ(drawn_panel_size(model_.get(), 599.0f).x, 326.0f);
    const LauncherSystemProfile* profile = model_->profile;
    model_->profile = nullptr;  // other profiles take the whole width
    EXPECT_FLOAT_EQ(drawn_panel_size(model_.get(), 599.0f).x, 599.0f);
    model_->profile = profile;
}

// The panel is as high as its rows: three columns need less than the area, one column more.
TEST_F(LauncherHotkeys, PanelHeightFollowsItsRows) {
    const float three = drawn_panel_size(model_.get(), 1000.0f).y;
    const float one = drawn_panel_size(model_.get(), 599.0f).y;
    EXPECT_GT(three, 100.0f);
    EXPECT_LT(three, 700.0f);
    EXPECT_GT(one, 2.0f * three);
}

// The PlayStation panel as a player reads it, in the launcher's larger type.
class LauncherHotkeyPanel : public launcher_drawn_text::DrawnTextGui {
protected:
    void SetUp() override {
        DrawnTextGui::SetUp();
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        ImGui::GetIO().FontGlobalScale = 1.3f;
        config_ = dir_.file("config.ini");
        game_.system_name = "PLAYSTATION";
        game_.settings_path = config_.c_str();
        launcher_model_init(model_.get(), nullptr, &game_, nullptr);
        launcher_binds_load(model_.get(), config_.c_str(), nullptr);
    }
    void TearDown() override {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SDL_ResetHint(SDL_HINT_VIDEODRIVER);
        DrawnTextGui::TearDown();
    }
    std::string drawn(float area) {
        return frames(
            [&] {
                ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
                ImGui::SetNextWindowSize(ImVec2(area + 2.0f * ImGui::GetStyle().WindowPadding.x, 870.0f));
                ImGui::Begin("settings", nullptr, ImGuiWindowFlags_NoDecoration);
                panel_hotkeys_draw(model_.get(), &theme_);
                ImGui::End();
            },
            3);
    }

    // Whether the drawn runs hold `runs` one after the other, each whole (runs split by '|').
    static bool in_runs(const std::string& seen, const std::string& runs) {
        return (seen + "|").find(squeeze("|" + runs + "|")) != std::string::npos;
    }

    ScratchDir dir_{"ui-hotkeys-panel"};
    std::string config_;
    ZorvLauncherCGameInfo game_{};
    std::unique_ptr<LauncherModel> model_ = std::make_unique<LauncherModel>();
};

TEST_F(LauncherHotkeyPanel, EveryKeyOfTheRunIsListedUnderWhatItDoes) {
    const std::string seen = drawn(1000.0f);
    EXPECT_TRUE(in_runs(seen, "Screenshot|PrintScreen")) << seen;
    EXPECT_TRUE(in_runs(seen, "In-game menu|Ctrl+L|F10")) << seen;
    EXPECT_FALSE(shows(seen, "Open launcher")) << "Ctrl+L and F10 open the in-game menu here";
    EXPECT_TRUE(in_runs(seen, "Runtime menu|F1")) << seen;
}

TEST_F(LauncherHotkeyPanel, LongChordsShowWhole) {
    ASSERT_TRUE(
        testsupport::write_text(config_, "[KeyMap]\nDisplayPerf = Ctrl+Alt+Shift+Keypad +,F,Ctrl+F2,Alt+Return\n"));
    for (const float area : {1000.0f, 599.0f}) {
        SCOPED_TRACE(area);
        const std::string seen = drawn(area);
        EXPECT_TRUE(in_runs(seen, "Fullscreen|F11|Alt+Return|Ctrl+F")) << seen;
        EXPECT_TRUE(in_runs(seen, "FPS readout|Ctrl+Alt+Shift+Keypad +|F|Ctrl+F2|Alt+Return")) << seen;
    }
}

TEST_F(LauncherHotkeyPanel, OtherProfilesKeepTheLauncherName) {
    const LauncherSystemProfile* profile = model_->profile;
    model_->profile = nullptr;
    game_.open_launcher_hotkey_offered = 1;
    const std::string seen = drawn(1000.0f);
    model_->profile = profile;
    EXPECT_TRUE(shows(seen, "Open launcher")) << seen;
    EXPECT_FALSE(shows(seen, "In-game menu")) << seen;
}

TEST_F(LauncherHotkeys, ChordComparison) {
    struct Case {
        const char* a;
        const char* b;
        bool equal;
    };
    const Case cases[] = {
        {"Ctrl+F", "ctrl+f", true},          {"Shift+F5", "SHIFT+F5", true}, {"Ctrl+Alt+L", "Alt+Ctrl+L", true},
        {"Ctrl+F", "F", false},              {"F8", "F9", false},            {"Nonsense", "Nonsense", false},
        {"Ctrl+Return", "Ctrl+Return", true},
    };
    for (const Case& c : cases) EXPECT_EQ(launcher_binds_hotkeys_equal(c.a, c.b), c.equal) << c.a << " / " << c.b;
}

TEST_F(LauncherHotkeys, SlotChangesRewriteTheHotkeyLine) {
    LauncherModel* m = model_.get();
    struct Case {
        const char* name;
        int slot, key, modifiers;
        const char* line;
    };
    const Case cases[] = {
        {"replace the first", 0, SDLK_F2, 0, "Rewind = F2,Ctrl+R\n"},
        {"add a third", 2, SDLK_g, KMOD_LALT, "Rewind = F2,Ctrl+R,Alt+G\n"},
        {"beyond the count is ignored", 4, SDLK_h, 0, "Rewind = F2,Ctrl+R,Alt+G\n"},
        {"remove the last", 2, 0, 0, "Rewind = F2,Ctrl+R\n"},
        {"remove the first", 0, 0, 0, "Rewind = Ctrl+R\n"},
        {"remove the only", 0, 0, 0, "Rewind = None\n"},
    };
    for (const Case& c : cases) {
        launcher_binds_set_hotkey_slot(m, 14, c.slot, c.key, c.modifiers);
        const std::string text = testsupport::read_text(config_);
        EXPECT_NE(text.find(std::string("[KeyMap]\n") + c.line), std::string::npos) << c.name << "\n" << text;
        EXPECT_EQ(text.rfind("[Video]\nscale=2\n", 0), 0u) << "other sections stay";
    }
    EXPECT_STREQ(m->hotkey_labels[14], "(unbound)");
}

TEST_F(LauncherHotkeys, ChordsAreWrittenInTheFormTheGameRunReads) {
    LauncherModel* m = model_.get();
    struct Case {
        const char* name;
        int slot, key, modifiers;
        const char* line;
        int32_t scancode;  // of the runtime's last binding of Rewind
        uint32_t runtime_modifiers;
    };
    const Case cases[] = {
        {"Ctrl, Alt and Shift in that order", 1, SDLK_s, KMOD_LSHIFT | KMOD_RCTRL, "Rewind = F8,Ctrl+Shift+S\n",
         SDL_SCANCODE_S, HOST_KEY_CTRL | HOST_KEY_SHIFT},
        {"the GUI key is no part of a chord", 1, SDLK_k, KMOD_LGUI, "Rewind = F8,K\n", SDL_SCANCODE_K, 0},
        {"a key SDL cannot name removes the slot", 1, 0x40000999, KMOD_LCTRL, "Rewind = F8\n", SDL_SCANCODE_F8, 0},
        {"a keypad key", 1, SDLK_KP_PLUS, KMOD_LALT, "Rewind = F8,Alt+Keypad +\n", SDL_SCANCODE_KP_PLUS, HOST_KEY_ALT},
    };
    struct Reset {
        ~Reset() { host_keymap_load(nullptr); }
    } reset;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(testsupport::write_text(config_, "[KeyMap]\nRewind = F8 # the default\n"));
        launcher_binds_set_hotkey_slot(m, 14, c.slot, c.key, c.modifiers);
        EXPECT_EQ(testsupport::read_text(config_), std::string("[KeyMap]\n") + c.line);
        EXPECT_EQ(launcher_binds_hotkeys_unsaved(), 0);
        host_keymap_load(config_.c_str());
        HostKeyBinding bindings[HOST_KEY_MAX_BINDINGS] = {};
        const int count = host_keymap_bindings(HOST_KEY_REWIND, bindings);
        ASSERT_GE(count, 1);
        EXPECT_EQ(bindings[count - 1].scancode, c.scancode);
        EXPECT_EQ(bindings[count - 1].modifiers, c.runtime_modifiers);
    }
}

// Every key SDL names on the keyboard, plain and with a modifier, beside chords of the comma key:
// one [KeyMap] line a key, each read back as four chords by the panel and the game run.
TEST_F(LauncherHotkeys, EveryKeyNameSurvivesAsAChordInBothReaders) {
    struct Reset {
        ~Reset() { host_keymap_load(nullptr); }
    } reset;
    // The [KeyMap] keys both read: the panel's hotkey and the game run's action.
    const struct {
        const char* name;
        int hotkey;
        int action;
    } lines[] = {{"Fullscreen", 0, HOST_KEY_FULLSCREEN},        {"Turbo", 4, HOST_KEY_TURBO},
                 {"VolumeUp", 7, HOST_KEY_VOLUME_UP},            {"VolumeDown", 8, HOST_KEY_VOLUME_DOWN},
                 {"DisplayPerf", 9, HOST_KEY_DISPLAY_PERF},      {"Rewind", 14, HOST_KEY_REWIND},
                 {"SaveStateMenu", 15, HOST_KEY_SAVE_STATE_MENU}, {"OpenLauncher", 16, HOST_KEY_OPEN_LAUNCHER},
                 {"TurboToggle", 17, HOST_KEY_TURBO_TOGGLE},     {"QuickSave", 18, HOST_KEY_QUICK_SAVE},
                 {"QuickLoad", 19, HOST_KEY_QUICK_LOAD},         {"Scanlines", 20, HOST_KEY_SCANLINES},
                 {"ReplayRecord", 21, HOST_KEY_REPLAY_RECORD},   {"AnalogMode", 22, HOST_KEY_ANALOG_MODE},
                 {"RuntimeMenu", 23, HOST_KEY_RUNTIME_MENU},     {"SwapControllerPorts", 24, HOST_KEY_SWAP_CONTROLLER_PORTS},
                 {"MouseCapture", 25, HOST_KEY_MOUSE_CAPTURE},   {"CaptureMark", 26, HOST_KEY_CAPTURE_MARK}};
    constexpr int kLines = int(sizeof lines / sizeof lines[0]);
    std::vector<SDL_Keycode> keys;
    for (int scancode = 1; scancode < SDL_NUM_SCANCODES; ++scancode) {
        const SDL_Keycode key = SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(scancode));
        const char* name = SDL_GetKeyName(key);
        if (key != SDLK_UNKNOWN && name[0] != '\0' && SDL_GetKeyFromName(name) == key) keys.push_back(key);
    }
    ASSERT_GT(keys.size(), 200u);
    for (size_t first = 0; first < keys.size(); first += kLines) {
        // key, Ctrl+comma, Alt+key, comma: each chord joined by "," as the panel writes them.
        std::string file = "[KeyMap]\n";
        for (int l = 0; l < kLines && first + l < keys.size(); ++l) {
            const std::string name = SDL_GetKeyName(keys[first + l]);
            file += std::string(lines[l].name) + " = " + name + ",Ctrl+,,Alt+" + name + ",,\n";
        }
        ASSERT_TRUE(testsupport::write_text(config_, file));
        host_keymap_load(config_.c_str());
        for (int l = 0; l < kLines && first + l < keys.size(); ++l) {
            const SDL_Keycode key = keys[first + l];
            SCOPED_TRACE(SDL_GetKeyName(key));
            const std::string name = SDL_GetKeyName(key);
            char out[4][64];
            ASSERT_EQ(chords(lines[l].hotkey, out), 4);
            const std::string panel[4] = {name, "Ctrl+,", "Alt+" + name, ","};
            HostKeyBinding bindings[HOST_KEY_MAX_BINDINGS] = {};
            ASSERT_EQ(host_keymap_bindings(lines[l].action, bindings), 4);
            const SDL_Keycode game_keys[4] = {key, SDLK_COMMA, key, SDLK_COMMA};
            const uint32_t game_modifiers[4] = {0, HOST_KEY_CTRL, HOST_KEY_ALT, 0};
            for (int slot = 0; slot < 4; ++slot) {
                EXPECT_EQ(out[slot], panel[slot]) << "panel slot " << slot;
                EXPECT_EQ(bindings[slot].keycode, game_keys[slot]) << "game slot " << slot;
                EXPECT_EQ(bindings[slot].modifiers, game_modifiers[slot]) << "game slot " << slot;
            }
        }
    }
}

// What the panel writes of the keys named with a comma or "#" is what it and the game run read.
TEST_F(LauncherHotkeys, CommaAndHashKeysAreWrittenAndReadBack) {
    LauncherModel* m = model_.get();
    struct Reset {
        ~Reset() { host_keymap_load(nullptr); }
    } reset;
    ASSERT_TRUE(testsupport::write_text(config_, "[KeyMap]\nRewind = None\n"));
    const struct {
        SDL_Keycode key;
        int modifiers;
        uint32_t runtime_modifiers;
    } set[] = {{SDLK_COMMA, 0, 0}, {SDLK_KP_COMMA, KMOD_LSHIFT, HOST_KEY_SHIFT}, {SDLK_HASH, 0, 0},
               {SDLK_KP_HASH, KMOD_LCTRL, HOST_KEY_CTRL}};
    for (int slot = 0; slot < 4; ++slot) launcher_binds_set_hotkey_slot(m, 14, slot, set[slot].key, set[slot].modifiers);
    EXPECT_EQ(testsupport::read_text(config_), "[KeyMap]\nRewind = ,,Shift+Keypad ,,#,Ctrl+Keypad #\n");
    char out[4][64];
    ASSERT_TRUE(testsupport::write_text(config_, testsupport::read_text(config_) + "# a later edit\n"));
    ASSERT_EQ(chords(14, out), 4);
    host_keymap_load(config_.c_str());
    HostKeyBinding bindings[HOST_KEY_MAX_BINDINGS] = {};
    ASSERT_EQ(host_keymap_bindings(HOST_KEY_REWIND, bindings), 4);
    const char* panel[4] = {",", "Shift+Keypad ,", "#", "Ctrl+Keypad #"};
    for (int slot = 0; slot < 4; ++slot) {
        EXPECT_STREQ(out[slot], panel[slot]);
        EXPECT_EQ(bindings[slot].keycode, set[slot].key) << slot;
        EXPECT_EQ(bindings[slot].modifiers, set[slot].runtime_modifiers) << slot;
    }
    // A comment after the chords still ends them.
    ASSERT_TRUE(testsupport::write_text(config_, "[KeyMap]\nRewind = F2 # mine\nTurbo = # none yet\n"));
    ASSERT_EQ(chords(14, out), 1);
    EXPECT_STREQ(out[0], "F2");
    EXPECT_EQ(chords(4, out), 0);
}

TEST_F(LauncherHotkeys, TheScreenshotKeyIsTheOneTheGameRunReads) {
    LauncherModel* m = model_.get();
    struct Reset {
        ~Reset() { host_keymap_load(nullptr); }
    } reset;
    launcher_binds_reset_hotkeys(m, 1u << 27);
    EXPECT_NE(testsupport::read_text(config_).find("Screenshot = PrintScreen\n"), std::string::npos);
    HostKeyBinding bindings[HOST_KEY_MAX_BINDINGS] = {};
    host_keymap_load(config_.c_str());
    ASSERT_EQ(host_keymap_bindings(HOST_KEY_SCREENSHOT, bindings), 1);
    EXPECT_EQ(bindings[0].scancode, SDL_SCANCODE_PRINTSCREEN);
    launcher_binds_set_hotkey_slot(m, 27, 0, SDLK_F2, KMOD_LCTRL);
    host_keymap_load(config_.c_str());
    ASSERT_EQ(host_keymap_bindings(HOST_KEY_SCREENSHOT, bindings), 1);
    EXPECT_EQ(bindings[0].scancode, SDL_SCANCODE_F2);
    EXPECT_EQ(bindings[0].modifiers, uint32_t(HOST_KEY_CTRL));
}

TEST_F(LauncherHotkeys, AtMostFourChordsAndAnUnwritableFileIsReported) {
    LauncherModel* m = model_.get();
    ASSERT_TRUE(testsupport::write_text(config_, "[KeyMap]\nRewind = A, None, B,C,D,E\n"));
    char out[4][64];
    ASSERT_EQ(chords(14, out), 4);
    EXPECT_STREQ(out[3], "D");
    launcher_binds_set_hotkey_slot(m, 14, 4, SDLK_F2, 0);
    EXPECT_EQ(testsupport::read_text(config_), "[KeyMap]\nRewind = A, None, B,C,D,E\n") << "no fifth slot";

    testsupport::ScratchDir other{"hotkeys_unwritable"};
    const std::string folder = other.file("config.ini");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    launcher_binds_load(m, folder.c_str(), nullptr);
    launcher_binds_set_hotkey_slot(m, 14, 0, SDLK_F2, 0);
    EXPECT_EQ(launcher_binds_hotkeys_unsaved(), 1);
    // A folder that is a file: the line is read as missing and the write says why it failed.
    ASSERT_TRUE(testsupport::write_text(other.file("plain"), "a file, not a folder"));
    launcher_binds_load(m, (other.file("plain") + "/config.ini").c_str(), nullptr);
    launcher_binds_set_hotkey_slot(m, 14, 0, SDLK_F2, 0);
    EXPECT_EQ(launcher_binds_hotkeys_unsaved(), 1);
    EXPECT_STREQ(launcher_binds_hotkeys_unsaved_reason(), "cannot create a file in its folder: Not a directory");
    launcher_binds_load(m, config_.c_str(), nullptr);
    launcher_binds_set_hotkey_slot(m, 14, 0, SDLK_F2, 0);
    EXPECT_EQ(launcher_binds_hotkeys_unsaved(), 0);
    EXPECT_STREQ(launcher_binds_hotkeys_unsaved_reason(), "");
}

TEST_F(LauncherHotkeys, ResetWritesTheDefaultsOfTheMaskAndEndsACapture) {
    LauncherModel* m = model_.get();
    launcher_model_begin_hk_capture(m, 14);
    launcher_binds_reset_hotkeys(m, (1u << 0) | (1u << 14) | (1u << 1));
    EXPECT_FALSE(m->hotkey_capture);
    const std::string text = testsupport::read_text(config_);
    for (const char* line : {"Rewind = F8\n", "Fullscreen = F11,Alt+Return,Ctrl+F\n", "Reset = None\n"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    }
    EXPECT_EQ(text.find("OpenLauncher"), std::string::npos) << "outside the mask";
}

}  // namespace

namespace {

// The controller view's tabs drawn for a game record of n players.
class LauncherControllerTabsDrawn : public launcher_drawn_text::DrawnTextGui {
protected:
    void SetUp() override {
        DrawnTextGui::SetUp();
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        config_ = dir_.file("config.ini");
        keybinds_ = dir_.file("keybinds.ini");
        game_.system_name = "PLAYSTATION";
        game_.settings_path = config_.c_str();
        game_.keybinds_path = keybinds_.c_str();
    }
    void TearDown() override {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SDL_ResetHint(SDL_HINT_VIDEODRIVER);
        DrawnTextGui::TearDown();
    }
    std::string tabs_drawn(int players) {
        game_.player_count = players;
        launcher_model_init(model_.get(), nullptr, &game_, nullptr);
        launcher_binds_load(model_.get(), config_.c_str(), keybinds_.c_str());
        return frames(
            [&] {
                ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
                ImGui::SetNextWindowSize(ImVec2(1060.0f, 870.0f));
                ImGui::Begin("controller", nullptr, ImGuiWindowFlags_NoDecoration);
                panel_controller_config_draw(model_.get(), &theme_);
                ImGui::End();
            },
            3);
    }

    ScratchDir dir_{"controller-tabs"};
    std::string config_;
    std::string keybinds_;
    ZorvLauncherCGameInfo game_{};
    std::unique_ptr<LauncherModel> model_ = std::make_unique<LauncherModel>();
};

TEST_F(LauncherControllerTabsDrawn, OnlyTheGamesSeatsHaveTabs) {
    struct Case {
        int players;
        int tabs;  // tabs drawn: the game record's seats
    };
    for (const Case& c : {Case{1, 1}, Case{2, 2}, Case{4, 4}, Case{8, 8}}) {
        SCOPED_TRACE(c.players);
        const std::string seen = tabs_drawn(c.players);
        for (int p = 1; p <= 8; ++p) {
            const std::string tab = "|Player " + std::to_string(p) + "|";
            EXPECT_EQ(seen.find(squeeze(tab)) != std::string::npos, p <= c.tabs) << p << "\n" << seen;
        }
    }
}

TEST(LauncherControllerTabs, WidthAndRows) {
    struct Case {
        float available, width;
        bool two_rows;
    };
    for (const Case& c : {Case{1028.0f, 125.0f, false}, Case{732.0f, 88.0f, false}, Case{731.0f, 179.75f, true},
                          Case{400.0f, 97.0f, true}}) {
        bool two_rows = false;
        EXPECT_FLOAT_EQ(launcher_cfg_tab_width(c.available, &two_rows), c.width) << c.available;
        EXPECT_EQ(two_rows, c.two_rows) << c.available;
    }
}

}  // namespace

}  // namespace ui_hotkeys_test
