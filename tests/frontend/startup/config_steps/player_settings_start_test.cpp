// The player's settings.toml over the title's values at start: the broken-file notice, renderer,
// field of view, disc number, hotkeys, controllers, mod-owned options and environment overrides.
#include "frontend/startup/config_steps/player_settings_start.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>

#include "config/settings/player_settings_apply.h"
#include "devices/input/pads/pad_convert.h"
#include "devices/sio/sio.h"
#include "frontend/frame_loop/input/event_pump.h"
#include "frontend/frame_loop/frame_loop.h"
#include "frontend/frame_loop/pacing/frame_pacer.h"
#include "frontend/frame_loop/frame_services.h"
#include "frontend/frame_loop/host_menus/host_osd.h"
#include "frontend/frame_loop/input/hotkey_pads.h"
#include "frontend/frame_loop/presenting/present_cadence.h"
#include "frontend/game_run/game_run.h"
#include "frontend/startup/config_steps/game_config_apply.h"
#include "frontend/startup/config_steps/game_run_values.h"
#include "frontend/startup/config_steps/hotkey_bindings.h"
#include "frontend/startup/config_steps/title_widescreen_projection.h"
#include "gpu/gte/gte.h"
#include "gpu/gte/gte_projection.h"
#include "gpu/widescreen/ws_config.h"
#include "support/files.h"
#include "support/printed.h"
#include "support/scratch_dir.h"

namespace player_settings_start_test {

namespace {

namespace fs = std::filesystem;
using testsupport::ScopedEnv;

using testsupport::Printed;

class PlayerSettingsStart : public ::testing::Test {
protected:
    void SetUp() override {
        reset();
        program = folder.file("psxzorv");
        argv[0] = program.data();
        state.argc = 1;
        state.argv = argv;
        state.settings_path = folder.file("settings.toml");
    }
    void TearDown() override { reset(); }
    static void reset() {
        game_run_values_reset();
        player_settings_run_values_reset();
        sio_set_multitap_analog(1);
        psx_smooth_60fps_set(0);
        present_cadence_reset();
        pad_convert_reset();
        event_pump_reset();
        frame_loop_reset();
        host_osd_reset();
    }
    // Applies game.toml's values (quietly), then settings.toml with `text`.
    Printed run(const std::string& text) {
        testsupport::write_text(state.settings_path, text);
        testsupport::printed_by([&] {
            if (state.config) apply_game_config(state);
        });
        return testsupport::printed_by([&] { load_and_apply_settings(state); });
    }
    PSXZorvV4::GameConfig& config() {
        if (!state.config) state.config.emplace();
        return *state.config;
    }
    testsupport::ScratchDir folder{"player_settings_start"};
    std::string program;
    char* argv[2] = {nullptr, nullptr};
    StartupState state;
};

TEST_F(PlayerSettingsStart, ABrokenFileIsKeptBesideOlderBadFilesAndAnnounced) {
    testsupport::write_text(state.settings_path + ".bad", "old broken file");
    const Printed p = run("[video\nrenderer = \"software\"\n");
    EXPECT_EQ(testsupport::read_text(state.settings_path + ".bad"), "old broken file")
        << "a kept copy is never replaced";
    EXPECT_EQ(testsupport::read_text(state.settings_path + ".bad.2"), "[video\nrenderer = \"software\"\n");
    EXPECT_FALSE(fs::exists(state.settings_path));
    EXPECT_NE(p.err.find("Settings file ignored: settings.toml has a TOML syntax error, so ALL settings in it were "
                         "ignored this run (renderer, BIOS/disc paths, everything).\n\nThe broken file was preserved "
                         "as:\n" + state.settings_path + ".bad.2\n\nFix the syntax error"),
              std::string::npos)
        << p.err;
    EXPECT_EQ(state.renderer, -1);
    EXPECT_NE(p.err.find("psxzorv: settings.toml cannot be read: toml::parse_key: an invalid key appeared. (" +
                         state.settings_path + " line 1: is not a valid key)"),
              std::string::npos)
        << p.err;

    run("a = [\n");
    EXPECT_EQ(testsupport::read_text(state.settings_path + ".bad.3"), "a = [\n");
    EXPECT_EQ(testsupport::read_text(state.settings_path + ".bad.2"), "[video\nrenderer = \"software\"\n");
}

TEST_F(PlayerSettingsStart, TemporariesOfEndedWritersGoBeforeTheFileIsRead) {
    const pid_t ended = fork();
    if (ended == 0) _exit(0);
    int status = 0;
    waitpid(ended, &status, 0);
    const std::string stale = state.settings_path + "." + std::to_string(ended) + ".tmp";
    const std::string running = state.settings_path + "." + std::to_string(getppid()) + ".tmp";
    testsupport::write_text(stale, "[video]\n");
    testsupport::write_text(running, "[video]\n");
    run("[video]\nrenderer = \"software\"\n");
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(running));
}

TEST_F(PlayerSettingsStart, TheFirstBrokenFileTakesThePlainBadName) {
    run("[video\n");
    EXPECT_EQ(testsupport::read_text(state.settings_path + ".bad"), "[video\n");
    EXPECT_FALSE(fs::exists(state.settings_path + ".bad.2"));
}

TEST_F(PlayerSettingsStart, AFileTooLargeToReadSaysSo) {
    const Printed p = run("[netplay]\nplayer_name = \"" + std::string(9 << 20, 'a') + "\"\n");
    EXPECT_NE(p.err.find("psxzorv: settings.toml cannot be read: " + state.settings_path +
                         ": file is larger than 8 MiB; a configuration file cannot be this large\n"),
              std::string::npos)
        << p.err.substr(0, 300);
}

TEST_F(PlayerSettingsStart, AValueOutsideItsKeysRangeIsRefusedWithTheKeysMessage) {
    const Printed p = run("[audio]\nvolume = 4294967296\n");
    EXPECT_NE(p.err.find("psxzorv: settings.toml [audio] volume must be an integer from 0 to 100, got '4294967296'; "
                         "ignored\n"),
              std::string::npos)
        << p.err;
    EXPECT_FALSE(state.settings.has_volume);
    EXPECT_TRUE(fs::exists(state.settings_path)) << "one refused value does not set the file aside";
}

// A device the run does not know is refused like any other value, and the player is told.
TEST_F(PlayerSettingsStart, AnUnknownPlayerDeviceIsRefusedAndShown) {
    struct Case {
        const char* device;
        bool kept;
    } const cases[] = {
        {"toaster", false}, {"keyboard", true}, {"Gamepad", true}, {"none", true},
        {"030000005e0400008e02000014010000", true}, {"030000005e0400008e0200001401000", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        reset();
        const Printed p = run(std::string("[controller]\np1_device = \"") + c.device + "\"\n");
        EXPECT_EQ(state.settings.has_pad_device[0], c.kept);
        const std::string line = std::string("[controller] p1_device must be \"none\", \"keyboard\", \"mouse\", "
                                             "\"guncon\", \"auto\", \"gamepad\" or a gamepad's 32-digit GUID, got '") +
                                 c.device + "'";
        EXPECT_EQ(p.err.find("psxzorv: settings.toml " + line + "; ignored\n") != std::string::npos, !c.kept) << p.err;
        EXPECT_EQ(p.err.find("Settings ignored: These values in settings.toml cannot be used, so their defaults "
                             "apply:\n\n" + line + "\n") != std::string::npos,
                  !c.kept)
            << p.err;
    }
}

TEST_F(PlayerSettingsStart, VulkanOnlyWhereTheTitleOffersIt) {
    const std::string line =
        "psxzorv: settings requested Vulkan, but this game does not offer Vulkan in the launcher; using OpenGL.\n";
    for (const auto& [offers, text, renderer, printed] : std::vector<std::tuple<bool, const char*, int, bool>>{
             {false, "vulkan", 1, true}, {true, "vulkan", 2, false}, {false, "software", 0, false}}) {
        reset();
        config().offer_vulkan = offers;
        state.renderer = -1;
        const Printed p = run(std::string("[video]\nrenderer = \"") + text + "\"\n");
        EXPECT_EQ(state.renderer, renderer) << text << offers;
        EXPECT_EQ(p.out.find(line) != std::string::npos, printed) << p.out;
    }
}

TEST_F(PlayerSettingsStart, FieldOfViewFromTheSettingsAndTheEnvironment) {
    struct Case {
        const char* setting;  // null: none
        const char* env;      // null: unset
        double scale;
        std::string err;
    };
    const std::string env_refused = " ignored (must be a number > 0 and <= 8)\n";
    for (const Case& c : std::vector<Case>{
             {"8", nullptr, 8.0, ""},
             {"0", nullptr, 1.0, "psxzorv: settings.toml [video] fov_scale 0 ignored (must be > 0 and <= 8)\n"},
             {"9", nullptr, 1.0, "psxzorv: settings.toml [video] fov_scale 9 ignored (must be > 0 and <= 8)\n"},
             {"2", "1.5 ", 1.5, ""},
             {"2", " 1.5", 1.5, ""},
             {"2", "1.5x", 2.0, "psxzorv: PSX_GTE_FOV_SCALE=\"1.5x\"" + env_refused},
             {nullptr, "", 1.0, "psxzorv: PSX_GTE_FOV_SCALE=\"\"" + env_refused},
             {nullptr, "-1", 1.0, "psxzorv: PSX_GTE_FOV_SCALE=\"-1\"" + env_refused},
             {nullptr, "1e400", 1.0, "psxzorv: PSX_GTE_FOV_SCALE=\"1e400\"" + env_refused}}) {
        reset();
        ScopedEnv env("PSX_GTE_FOV_SCALE", c.env);
        const Printed p = run(c.setting ? std::string("[video]\nfov_scale = ") + c.setting + "\n" : "");
        EXPECT_DOUBLE_EQ(player_settings_run_values().fov_scale, c.scale) << (c.setting ? c.setting : "-") << " "
                                                                          << (c.env ? c.env : "-");
        EXPECT_EQ(p.err, c.err);
    }
}

// SX of RTPS with H 1000 at x 500 and depth 2000 (H / 4 unscaled), as the GTE now stands.
int32_t projected_x() {
    CPUState cpu{};
    gte_write_ctrl(&cpu, 0, 0x1000);
    gte_write_ctrl(&cpu, 2, 0x1000);
    gte_write_ctrl(&cpu, 4, 0x1000);
    gte_write_ctrl(&cpu, 26, 1000);
    gte_write_data(&cpu, 0, 500);
    gte_write_data(&cpu, 1, 2000);
    psx_hle_gte_execute(&cpu, 0x01u | 1u << 19);
    return int16_t(gte_read_data(&cpu, 14) & 0xFFFF);
}

// SX with the field-of-view scale given straight to the GTE as start-up would pass it.
int32_t projected_x_at(int32_t d) {
    gte_set_fov_scale(1000, d);
    const int32_t x = projected_x();
    gte_set_fov_scale(1, 1);
    return x;
}

TEST_F(PlayerSettingsStart, FieldOfViewFromGameTomlSettingsAndEnvironmentReachesTheGte) {
    struct Case {
        const char* title;    // game.toml [video] fov_scale; null: none
        const char* setting;  // settings.toml [video] fov_scale; null: none
        const char* env;      // PSX_GTE_FOV_SCALE; null: unset
        int32_t d;            // the GTE's denominator over 1000; 1000 = unscaled
    } cases[] = {
        {"2", nullptr, nullptr, 2000},
        {"2", "1.25", nullptr, 1250},
        {"2", "1.25", "1.5", 1500},
        {"2", nullptr, "1.5", 1500},
        {"2", "9", nullptr, 2000},      // a refused setting keeps the title's scale
        {"2", "1.25", "x", 1250},       // a refused environment value keeps the setting's
        {"9", nullptr, nullptr, 1000},  // a refused title value is 1.0
        {nullptr, nullptr, nullptr, 1000},
        {nullptr, "0.5", nullptr, 500},
    };
    const std::string game = folder.file("game.toml");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.title ? c.title : "-") << " " << (c.setting ? c.setting : "-") << " "
                                        << (c.env ? c.env : "-"));
        reset();
        testsupport::write_text(game, c.title ? std::string("[video]\nfov_scale = ") + c.title + "\n" : "");
        config();
        state.active_config_path = game;
        ScopedEnv env("PSX_GTE_FOV_SCALE", c.env);
        run(c.setting ? std::string("[video]\nfov_scale = ") + c.setting + "\n" : "");
        widescreen_projection_reset();
        refresh_widescreen_projection();
        const int32_t x = projected_x();
        gte_set_fov_scale(1, 1);
        EXPECT_EQ(x, projected_x_at(c.d));
        EXPECT_EQ(c.d == 1000, x == projected_x());
    }
    widescreen_projection_reset();
    gpu_ws_reset();
}

TEST_F(PlayerSettingsStart, SelectedDiscIsLimitedToThisProgramsRoster) {
    for (const auto& [selected, number] : std::vector<std::pair<int, int>>{{0, 1}, {2, 2}, {7, 2}}) {
        reset();
        config().discs = {"/d/one.cue", "/d/two.cue"};
        run("[disc]\nselected = " + std::to_string(selected) + "\n");
        EXPECT_EQ(game_run_values().selected_disc, number) << selected;
    }
}

TEST_F(PlayerSettingsStart, FrameInterpolationRateFromTheEnvironment) {
    for (const auto& [text, fps] : std::vector<std::pair<const char*, int>>{{"60", 144}, {"0", 0}, {"120", 120},
                                                                            {"89", 144}}) {
        reset();
        ScopedEnv env("PSX_FRAME_INTERPOLATION_FPS", text);
        run("[video]\nframe_interpolation_fps = 144\n");
        EXPECT_EQ(game_run_values().frame_interpolation_fps, fps) << text;
    }
}

TEST_F(PlayerSettingsStart, PresentationEnvironmentOverridesTheSettings) {
    ScopedEnv latency("PSX_LOW_LATENCY_INPUT", "0");
    ScopedEnv vsync("PSX_VSYNC", "-1");
    ScopedEnv smooth("PSX_SMOOTH_60FPS", "3");
    ScopedEnv interpolation("PSX_FRAME_INTERPOLATION", "1");
    run("[video]\nlow_latency_input = true\nvsync = \"on\"\nframe_interpolation = false\n");
    EXPECT_FALSE(game_run_values().low_latency_input);
    EXPECT_FALSE(player_settings_run_values().low_latency_input);
    EXPECT_EQ(game_run_values().vsync, -1);
    EXPECT_EQ(psx_smooth_60fps_enabled(), 1);
    EXPECT_TRUE(game_run_values().frame_interpolation);
}

// The run values reach the code that uses them: the cadence's vsync setting and the frame loop's
// low-latency input step.
TEST_F(PlayerSettingsStart, VsyncAndLowLatencyInputReachTheCadenceAndTheFrameLoop) {
    struct Case {
        const char* settings;
        const char* vsync_env;    // nullptr: unset
        const char* latency_env;  // nullptr: unset
        int vsync;
        int low_latency;
    };
    const Case cases[] = {
        {"", nullptr, nullptr, 1, 1},
        {"[video]\nvsync = \"off\"\nlow_latency_input = false\n", nullptr, nullptr, 0, 0},
        {"[video]\nvsync = \"adaptive\"\n", nullptr, "0", -1, 0},
        {"[video]\nvsync = \"off\"\nlow_latency_input = false\n", "1", "7", 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        reset();
        ScopedEnv vsync("PSX_VSYNC", c.vsync_env);
        ScopedEnv latency("PSX_LOW_LATENCY_INPUT", c.latency_env);
        run(c.settings);
        EXPECT_EQ(present_vsync_setting(), c.vsync);
        EXPECT_EQ(frame_loop_config_for_run(state).low_latency_input, c.low_latency);
    }
}

TEST_F(PlayerSettingsStart, SkipFmvsIsModOwned) {
    const std::string line = "psxzorv: Skip FMVs is mod-owned on PSX; ignoring the legacy Settings value\n";
    for (const auto& [title, setting, printed] : std::vector<std::tuple<bool, const char*, bool>>{
             {true, "", true}, {false, "[video]\nauto_skip_fmv = true\n", true},
             {true, "[video]\nauto_skip_fmv = false\n", false}, {false, "", false}}) {
        reset();
        config().runtime.auto_skip_fmv = title;
        const Printed p = run(setting);
        EXPECT_EQ(p.out.find(line) != std::string::npos, printed) << title << setting;
        EXPECT_FALSE(game_run_values().fmv_skip);
    }
}

TEST_F(PlayerSettingsStart, ATitleThatLocksADigitalPadForcesMultitapAnalogOff) {
    config().runtime.lock_mode = true;
    config().runtime.pad_mode_set = true;
    config().runtime.p1_pad_mode = 2;
    run("[controller]\nmultitap_analog = true\np1_mode = \"analog\"\n");
    EXPECT_EQ(game_run_values().pad_mode, 2);
    EXPECT_FALSE(game_run_values().multitap_analog);
    EXPECT_TRUE(game_run_values().multitap_analog_locked_off);
    EXPECT_EQ(sio_get_multitap_analog(), 0);
}

TEST_F(PlayerSettingsStart, ThePlayersPadValuesWithoutALock) {
    config().runtime.deadzone_set = true;
    config().runtime.deadzone = 500;
    run("[controller]\nmultitap_analog = false\nmultitap = false\np1_mode = \"digital\"\np1_device = \"gamepad\"\n"
        "p1_deadzone = 2000\n[localization]\nlanguage = \"de\"\n");
    const GameRunValues& g = game_run_values();
    EXPECT_EQ(g.pad_mode, 2);
    EXPECT_EQ(g.player_device, "gamepad");
    EXPECT_EQ(g.p1_deadzone, 2000);
    EXPECT_EQ(g.deadzone, 500);
    EXPECT_FALSE(g.multitap);
    EXPECT_FALSE(g.multitap_analog);
    EXPECT_EQ(sio_get_multitap_analog(), 0);
    EXPECT_EQ(g.language, "de");
}

// What the Ctrl+F10 toggle announces for a PS1 Mouse player: the state it flipped to.
std::string mouse_capture_after_toggle() {
    FrameLoopServices services{};
    services.player_device_kind = [] { return 3; };
    frame_loop_set_services(&services);
    mouse_capture_toggle();
    frame_loop_set_services(nullptr);
    return host_osd_message_text();
}

TEST_F(PlayerSettingsStart, ThePlayersInputValuesReachTheInputCodeAndTheHotkeys) {
    struct Case {
        const char* text;
        int anti_deadzone;
        bool select;
        const char* toggled;
    };
    const Case cases[] = {
        {"", 0, true, "Mouse released"},
        {"[controller]\nanti_deadzone = 1200\nselect_shortcuts = false\nmouse_capture = false\n", 1200, false,
         "Mouse captured"},
        {"[controller]\nanti_deadzone = 32767\nselect_shortcuts = true\nmouse_capture = true\n", 32767, true,
         "Mouse released"},
    };
    for (const Case& c : cases) {
        reset();
        run(c.text);
        EXPECT_EQ(input_anti_deadzone(), c.anti_deadzone) << c.text;
        const HotkeyPadValues& h = game_run_values().hotkeys;
        EXPECT_EQ(h.select_shortcuts, c.select) << c.text;
        EXPECT_EQ(h.rewind_pad, c.select ? 1272 : 0) << c.text;
        EXPECT_EQ(h.save_state_menu_pad, c.select ? 2040 : 0) << c.text;
        EXPECT_EQ(h.fast_forward_pad, c.select ? 1528 : 0) << c.text;
        EXPECT_EQ(mouse_capture_after_toggle().rfind(c.toggled, 0), 0u) << c.text;
    }
}

TEST_F(PlayerSettingsStart, TheTitlesAntiDeadzoneHoldsUntilThePlayerSetsOne) {
    config().runtime.anti_deadzone_set = true;
    config().runtime.anti_deadzone = 900;
    run("");
    EXPECT_EQ(input_anti_deadzone(), 900);
    run("[controller]\nanti_deadzone = 300\n");
    EXPECT_EQ(input_anti_deadzone(), 300);
}

TEST_F(PlayerSettingsStart, SelectShortcutsOffKeepsTheHotkeysThePlayerBound) {
    run("[controller]\nselect_shortcuts = false\n[hotkeys]\nrewind_pad = 5\n");
    const HotkeyPadValues& h = game_run_values().hotkeys;
    EXPECT_EQ(h.rewind_pad, 5);
    EXPECT_EQ(h.save_state_menu_pad, 0);
    EXPECT_EQ(h.fast_forward_pad, 0);
}

TEST_F(PlayerSettingsStart, JogConPlayerSettingIsAnnouncedWhenItChangesTheValue) {
    for (const auto& [title, setting, line] : std::vector<std::tuple<bool, bool, std::string>>{
             {false, true, "psxzorv: EXPERIMENTAL JogCon wheel force feedback on (player setting)\n"},
             {true, false, "psxzorv: EXPERIMENTAL JogCon wheel force feedback off (player setting)\n"},
             {true, true, ""}}) {
        reset();
        config().runtime.experimental_jogcon_force_feedback = title;
        const Printed p = run(std::string("[controller]\njogcon_force_feedback = ") + (setting ? "true" : "false") + "\n");
        EXPECT_EQ(game_run_values().jogcon_force_feedback, setting);
        EXPECT_EQ(p.out.find("(player setting)") != std::string::npos, !line.empty()) << p.out;
        if (!line.empty()) {
            EXPECT_NE(p.out.find(line), std::string::npos) << p.out;
        }
    }
}

TEST_F(PlayerSettingsStart, BootKeysWithoutTheFormatLineAreIgnoredWithANotice) {
    const std::string notice = "psxzorv: settings.toml has fast_boot or bios_hle lines but no settings_format = 2 line.";
    config().runtime.fast_boot = false;
    Printed p = run("[video]\nfast_boot = true\n");
    EXPECT_NE(p.out.find(notice), std::string::npos);
    EXPECT_FALSE(game_run_values().fast_boot);

    reset();
    p = run("settings_format = 2\n[video]\nfast_boot = true\nbios_hle = false\n");
    EXPECT_EQ(p.out.find(notice), std::string::npos);
    EXPECT_TRUE(game_run_values().fast_boot);
    EXPECT_FALSE(game_run_values().bios_hle);
}

TEST_F(PlayerSettingsStart, DeprecatedTurboLoadsSettingIsAnnounced) {
    const Printed p = run("[video]\nturbo_loads = true\n");
    EXPECT_NE(p.out.find("psxzorv: settings.toml [video] turbo_loads = true is DEPRECATED and ignored; enable the "
                         "\"Fast Loading (host pacing)\" mod instead. The stale key is dropped on the next settings "
                         "save.\n"),
              std::string::npos);
}

TEST_F(PlayerSettingsStart, BiosAndDiscPathsOnlyWithoutCommandLineValues) {
    run("[bios]\npath = \"bios/scph.bin\"\n[disc]\npath = \"/discs/game.cue\"\n");
    EXPECT_TRUE(state.options.bios_given);
    EXPECT_EQ(state.options.bios_path, (folder.path() / "bios/scph.bin").string());
    EXPECT_EQ(state.chosen_disc, "/discs/game.cue");

    state.options.bios_path = "/cli/bios.bin";
    state.options.disc = "/cli/disc.cue";
    state.chosen_disc.clear();
    run("[bios]\npath = \"other.bin\"\n[disc]\npath = \"/discs/game.cue\"\n");
    EXPECT_EQ(state.options.bios_path, "/cli/bios.bin");
    EXPECT_EQ(state.chosen_disc, "");
}

// Hotkey bindings checked against the record directly: the reader already refuses some values.
class HotkeySettings : public ::testing::Test {
protected:
    void SetUp() override { game_run_values_reset(); }
    void TearDown() override { game_run_values_reset(); }
};

TEST_F(HotkeySettings, PadCodeRanges) {
    for (const auto& [code, valid] : std::vector<std::pair<int32_t, bool>>{
             {0, true}, {1, true}, {26, true}, {27, false}, {99, false}, {100, true}, {111, true}, {112, false},
             {1000, false}, {1001, true}, {-1, false}}) {
        EXPECT_EQ(hotkey_pad_code_valid(code), valid) << code;
    }
}

TEST_F(HotkeySettings, InvalidCodesFallBackToTheHotkeysDefault) {
    PSXZorvV4::UserSettings s;
    s.has_rewind_pad = s.has_save_state_menu_pad = s.has_fast_forward_pad = s.has_fast_forward_toggle_pad = true;
    s.rewind_pad = s.save_state_menu_pad = s.fast_forward_pad = s.fast_forward_toggle_pad = 50;
    apply_hotkey_settings(s);
    const HotkeyPadValues& h = game_run_values().hotkeys;
    EXPECT_EQ(h.rewind_pad, 1272);
    EXPECT_EQ(h.save_state_menu_pad, 2040);
    EXPECT_EQ(h.fast_forward_pad, 1528);
    EXPECT_EQ(h.fast_forward_toggle_pad, 0);

    game_run_values_reset();
    game_run_values().hotkeys.select_shortcuts = false;
    apply_title_direct_shortcut("save_state_menu", "y");
    apply_hotkey_settings(s);
    EXPECT_EQ(h.rewind_pad, 0);
    EXPECT_EQ(h.save_state_menu_pad, 1000 + (1 << 3));
    EXPECT_EQ(h.fast_forward_pad, 0);

    s.rewind_pad = 5;
    apply_hotkey_settings(s);
    EXPECT_EQ(h.rewind_pad, 5);
}

TEST_F(HotkeySettings, FastForwardSpeedIsLimitedAndRoundedToOneDecimal) {
    for (const auto& [speed, applied] : std::vector<std::pair<double, double>>{
             {0.2, 1.0}, {2.26, 2.3}, {2.24, 2.2}, {9.0, 5.0}, {NAN, 4.0}, {INFINITY, 4.0}}) {
        game_run_values_reset();
        PSXZorvV4::UserSettings s;
        s.has_fast_forward_speed = true;
        s.fast_forward_speed = speed;
        s.has_fast_forward_mode = true;
        s.fast_forward_toggle = true;
        apply_hotkey_settings(s);
        EXPECT_DOUBLE_EQ(game_run_values().hotkeys.fast_forward_speed, applied) << speed;
        EXPECT_TRUE(game_run_values().hotkeys.fast_forward_toggle);
    }
}

TEST_F(HotkeySettings, TheFrameLoopGetsTheRunsBindingsSpeedAndMode) {
    PSXZorvV4::UserSettings s;
    s.has_rewind_pad = s.has_fast_forward_toggle_pad = true;
    s.rewind_pad = 7;
    s.fast_forward_toggle_pad = 104;
    s.has_fast_forward_speed = s.has_fast_forward_mode = true;
    s.fast_forward_speed = 2.5;
    s.fast_forward_toggle = true;
    apply_hotkey_settings(s);
    FrameLoopConfig config;
    hand_hotkeys_to_frame_loop(&config);
    EXPECT_EQ(frame_hotkey_pad(HOTKEY_PAD_REWIND), 7);
    EXPECT_EQ(frame_hotkey_pad(HOTKEY_PAD_SAVE_STATE_MENU), 2040);
    EXPECT_EQ(frame_hotkey_pad(HOTKEY_PAD_FAST_FORWARD), 1528);
    EXPECT_EQ(frame_hotkey_pad(HOTKEY_PAD_FAST_FORWARD_LOCK), 104);
    EXPECT_EQ(config.fast_forward_toggle, 1);
    unsetenv("PSX_FAST_FORWARD_SPEED");
    EXPECT_DOUBLE_EQ(manual_fast_forward_multiplier(), 2.5);
    frame_hotkey_pads_reset();
    frame_set_fast_forward_setting(4.0);
}

}  // namespace

}  // namespace player_settings_start_test
