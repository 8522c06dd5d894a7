// Launcher hand-over: the record conversions, what each launcher result does to the run, and the
// files written afterwards.
#include "frontend/game_run/launcher_services/launcher_handover.h"
#include "frontend/game_run/launcher_services/launcher_game_info.h"
#include "frontend/game_run/launcher_services/launcher_bios_check.h"
#include "launcher/model/launcher_card_check.h"
#include "frontend/game_run/launcher_services/launcher_disc_check.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <tuple>

#include "config/folders.h"
#include "config/settings/player_settings_apply.h"
#include "mods/package_store/selection/player_settings_mod.h"
#include "config/settings/user_settings.h"
#include "devices/input/keybinds.h"
#include "devices/input/pads/pad_convert.h"
#include "devices/sio/sio.h"
#include "frontend/frame_loop/input/event_pump.h"
#include "frontend/frame_loop/input/host_keymap.h"
#include "frontend/frame_loop/host_menus/host_osd.h"
#include "frontend/game_run/launcher_services/launcher_disc_prepare.h"
#include "frontend/frame_loop/frame_loop.h"
#include "frontend/frame_loop/input/hotkey_pads.h"
#include "frontend/frame_loop/presenting/present_cadence.h"
#include "frontend/game_run/launcher_services/launcher_values.h"
#include "frontend/startup/reports/crash_trace.h"
#include "frontend/startup/config_steps/game_run_values.h"
#include "frontend/startup/config_steps/hotkey_bindings.h"
#include "frontend/startup/config_steps/player_settings_start.h"
#include "frontend/startup/config_steps/regional.h"
#include "gpu/gp0/gp0_intake.h"
#include "launcher/bindings/launcher_binds.h"
#include "platform/sdl/sdl3.h"
#include "launcher/window/launcher_window.h"
#include "tests/frontend/program_runner.h"
#include "setup/host_state.h"
#include "setup/launcher_slots.h"

namespace launcher_handover_test {

namespace fs = std::filesystem;

namespace {

TEST(LauncherValues, RecordConversions) {
    struct Scale {
        int32_t width, scale;
    };
    for (const Scale& c : {Scale{960, 3}, Scale{1000, 3}, Scale{1279, 3}, Scale{1280, 4}, Scale{3840, 4}, Scale{300, 1}}) {
        EXPECT_EQ(launcher_window_scale(c.width), c.scale) << c.width;
    }
    EXPECT_EQ(launcher_deadzone_percent(3277), 10);
    EXPECT_EQ(launcher_deadzone_from_percent(10), 3276);
    EXPECT_EQ(launcher_deadzone_percent(0), 0);
    EXPECT_EQ(launcher_deadzone_percent(32767), 100);

    struct Vsync {
        int32_t run, code, back;
    };
    for (const Vsync& c : {Vsync{-1, 3, -1}, Vsync{0, 2, 0}, Vsync{1, 1, 1}, Vsync{2, 4, 2}, Vsync{7, 1, 1}}) {
        EXPECT_EQ(launcher_vsync_code(c.run), c.code) << c.run;
        EXPECT_EQ(launcher_vsync_from_code(c.code), c.back) << c.run;
    }

    struct Aspect {
        int32_t w, h, code, back_w, back_h;
    };
    for (const Aspect& c : {Aspect{21, 9, 2, 21, 9}, Aspect{16, 9, 1, 16, 9}, Aspect{4, 3, 0, 4, 3}, Aspect{5, 4, 0, 4, 3}}) {
        EXPECT_EQ(launcher_aspect_code(c.w, c.h), c.code);
        int32_t w = 0, h = 0;
        launcher_aspect_from_code(c.code, &w, &h);
        EXPECT_EQ(w, c.back_w);
        EXPECT_EQ(h, c.back_h);
    }
    int32_t w = 0, h = 0;
    launcher_aspect_from_code(9, &w, &h);
    EXPECT_EQ(w * 10 + h, 43);

    struct Renderer {
        int32_t run;
        bool vulkan, chosen;
        int32_t shown;
    };
    for (const Renderer& c : {Renderer{2, false, true, 1}, Renderer{2, true, false, 2}, Renderer{0, false, true, 0},
                              Renderer{0, false, false, 1}, Renderer{1, false, false, 1}, Renderer{5, true, true, 1}}) {
        EXPECT_EQ(launcher_renderer(c.run, c.vulkan, c.chosen), c.shown) << c.run << c.vulkan << c.chosen;
    }

    EXPECT_EQ(launcher_fast_forward_tenths(4.0), 40);
    EXPECT_EQ(launcher_fast_forward_tenths(2.25), 23);
    struct Speed {
        double in, out;
    };
    for (const Speed& c : {Speed{2.26, 2.3}, Speed{7.3, 5.0}, Speed{0.5, 1.0}, Speed{NAN, 4.0}, Speed{INFINITY, 4.0}}) {
        EXPECT_DOUBLE_EQ(launcher_fast_forward_speed(c.in), c.out) << c.in;
    }

    struct Hotkey {
        int32_t code, kept;
    };
    for (const Hotkey& c : {Hotkey{0, 0}, Hotkey{1, 1}, Hotkey{26, 26}, Hotkey{27, -1}, Hotkey{99, -1}, Hotkey{100, 100},
                            Hotkey{111, 111}, Hotkey{112, -1}, Hotkey{1000, -1}, Hotkey{1001, 1001}, Hotkey{-5, -1}}) {
        EXPECT_EQ(launcher_hotkey_code(c.code, -1), c.kept) << c.code;
    }
}

TEST(LauncherValues, InputSourceOfADevice) {
    struct Case {
        const char* device;
        bool allowed;
        int source;
    };
    const Case cases[] = {{"", true, 0},         {"none", true, 0},     {" keyboard\n", true, 1}, {"gamepad", true, 2},
                          {"Pad Pro 2", true, 2}, {"mouse", true, 3},    {"guncon", true, 4},      {"mouse", false, 0},
                          {"guncon", false, 0},   {"auto", false, 2},        {" \tKeyboard ", false, 1},
                          {"GUNCON", false, 0},   {"GunCon", true, 4},       {"MOUSE", true, 3},
                          {" \n\v ", true, 0},    {"NONE", true, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(PSXZorvV4::launcher_source_from_device(c.device, c.allowed, c.allowed), c.source) << c.device;
    }
}

// Where the setup host looks first for the title's project.
constexpr const char* kProjectRootVariable = "QUARRELMOOR_THE_PROJECT_ROOT";

// What the stand-in for the player does and what it saw.
struct Player {
    int result = ZORV_LAUNCHER_GO_ON;
    int volume = -1;               // -1 leaves it
    std::string chosen_image;      // copied into the chosen-image buffer
    int multitap_analog = -1;      // -1 leaves it
    std::array<int32_t, 4> hotkey_pads{-1, -1, -1, -1};  // -1 leaves one
    int fast_forward_tenths = -1;  // -1 leaves it
    int fast_forward_toggle = -1;  // -1 leaves it
    std::string card1;             // empty leaves it
    std::string player2_gamepad;   // empty leaves player 2's source; else chosen as its gamepad
    std::function<void()> act;     // what the player does on the settings pages
    ZorvLauncherCSettings seen{};  // the record as the launcher received it
    bool prepare_disc_offered = false;
    ZorvLauncherCGameInfo seen_info{};
    std::string disc_path;
};
Player g_player;

// Printed lines without the binding store's own log ("[Keybinds] Loaded ..." when the launcher opens).
std::string without_binding_log(const std::string& text) {
    std::string kept;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        const size_t next = end == std::string::npos ? text.size() : end + 1;
        if (text.compare(start, 11, "[Keybinds] ") != 0) kept += text.substr(start, next - start);
        start = next;
    }
    return kept;
}

int stand_in(ZorvLauncherCSettings* settings, const ZorvLauncherCGameInfo* info, const char* disc_path, char* chosen,
             size_t size) {
    g_player.seen = *settings;
    g_player.seen_info = *info;
    g_player.prepare_disc_offered = info->prepare_disc != nullptr;
    g_player.disc_path = disc_path;
    if (g_player.volume >= 0) settings->volume = g_player.volume;
    if (g_player.multitap_analog >= 0) settings->multitap_analog = g_player.multitap_analog;
    for (size_t i = 0; i < g_player.hotkey_pads.size(); ++i) {
        if (g_player.hotkey_pads[i] >= 0) settings->assist_pads[i] = g_player.hotkey_pads[i];
    }
    if (g_player.fast_forward_tenths >= 0) settings->fastforward_speed = g_player.fast_forward_tenths;
    if (g_player.fast_forward_toggle >= 0) settings->fastforward_toggle = g_player.fast_forward_toggle;
    if (!g_player.card1.empty()) std::snprintf(settings->memcard_path[0], sizeof settings->memcard_path[0], "%s",
                                               g_player.card1.c_str());
    if (!g_player.player2_gamepad.empty()) {
        settings->source[1] = 2;
        std::snprintf(settings->gamepad_guid[1], sizeof settings->gamepad_guid[1], "%s", g_player.player2_gamepad.c_str());
    }
    if (g_player.act) g_player.act();
    std::snprintf(chosen, size, "%s", g_player.chosen_image.c_str());
    return g_player.result;
}

class LauncherHandover : public ::testing::Test {
protected:
    void SetUp() override {
        g_player = Player{};
        host_state_reset();
        unsetenv(kProjectRootVariable);
        psx_set_data_dir({});
        zorv_launcher_set_stand_in(stand_in);
        saved_origin_ = psx_crash_trace_exit_origin();
        saved_volume_ = host_volume_get();
        saved_multitap_analog_ = sio_get_multitap_analog();
        saved_vsync_ = present_vsync_setting();
        saved_draw_timing_ = gpu_draw_timing();
        fs::create_directories(install());
        argv0_ = (install() / "psxzorv").string();
        argv_[0] = argv0_.data();
        state.argc = 1;
        state.argv = argv_;
        state.memcard_dir = (install() / "memcards").string();
    }
    void TearDown() override {
        unsetenv(kProjectRootVariable);
        host_state_reset();
        zorv_launcher_set_stand_in(nullptr);
        keybinds_reset();
        player_settings_mod_reset();
        if (saved_origin_) psx_crash_trace_set_exit_origin(saved_origin_);
        host_volume_set(saved_volume_);
        sio_set_multitap_analog(saved_multitap_analog_);
        present_set_vsync_setting(saved_vsync_);
        gpu_set_draw_timing(saved_draw_timing_);
        mouse_capture_set_wanted(1);
        psx_crash_trace_note_settings(0, 0, 0);
        frame_set_fast_forward_setting(4.0);
        frame_hotkey_pads_reset();
        PSXZorvV4::clear_user_settings_run_overrides();
        game_run_values_reset();
        player_settings_run_values_reset();
        pad_convert_reset();
    }
    // A start from the saved files, as the start-up reads them before the launcher opens.
    void start_from_files() {
        state.settings_path = (install() / "settings.toml").string();
        game_run_values_reset();
        player_settings_run_values_reset();
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        load_and_apply_settings(state);
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
    }
    fs::path install() const { return folder / "install"; }
    int hand_over(std::string* out = nullptr) {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int status = launcher_handover(state);
        const std::string printed = testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        if (out) *out = without_binding_log(printed);
        return status;
    }
    void with_game_toml(const std::string& controller) {
        write_file(install() / "game.toml", "[game]\nname = \"T\"\n" + controller);
        state.active_config_path = (install() / "game.toml").string();
        PSXZorvV4::GameConfig config;
        config.name = "T";
        config.id = "SLUS-00001";
        state.config = config;
    }
    TempFolder folder;
    StartupState state;
    std::string argv0_;
    char* argv_[2] = {nullptr, nullptr};
    const char* saved_origin_ = nullptr;
    int saved_volume_ = 100;
    int saved_multitap_analog_ = 1;
    int saved_vsync_ = 1;
    int saved_draw_timing_ = 0;
};

// A page change saved at once, as the launcher's settings pages make it.
std::function<void()> page_changes(std::vector<std::array<const char*, 3>> changes) {
    return [changes] {
        for (const auto& [page, option, value] : changes) {
            EXPECT_EQ(player_settings_set(nullptr, "psx.runtime.settings", page, option, value), 1) << option;
        }
    };
}

TEST_F(LauncherHandover, ResultsEndOrContinueTheStart) {
    struct Case {
        const char* name;
        int result;
        int status;
        std::string line;
        const char* origin;  // null: unchanged
        bool settings_written;
    };
    const std::vector<Case> cases = {
        {"quit at once", ZORV_LAUNCHER_QUIT, 1, "", nullptr, false},
        {"closed", ZORV_LAUNCHER_CLOSED, 0, "psxzorv: launcher closed; exiting.\n", "launcher_closed", true},
        {"go on", ZORV_LAUNCHER_GO_ON, -1, "", nullptr, false},
        {"unknown result", 9, -1, "", nullptr, false},
        {"play", ZORV_LAUNCHER_PLAY, -1, "", nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(install() / "settings.toml");
        psx_crash_trace_set_exit_origin("before");
        g_player.result = c.result;
        std::string out;
        EXPECT_EQ(hand_over(&out), c.status);
        EXPECT_EQ(out, c.line);
        EXPECT_STREQ(psx_crash_trace_exit_origin(), c.origin ? c.origin : "before");
        EXPECT_EQ(fs::exists(install() / "settings.toml"), c.settings_written);
    }
}

// The relaunch replaces or ends the process, so the hand-over runs in a forked child. The stand-in
// launcher records no rebuilt program: the relaunch has nothing to start.
TEST_F(LauncherHandover, RelaunchWithoutARebuiltProgramEndsWithStatusOne) {
    g_player.result = ZORV_LAUNCHER_RELAUNCH;
    const fs::path out = folder / "stdout.txt";
    const fs::path err = folder / "stderr.txt";
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        std::freopen(out.c_str(), "w", stdout);
        std::freopen(err.c_str(), "w", stderr);
        launcher_handover(state);
        _exit(99);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(without_binding_log(read_file(out)), "psxzorv: relaunch after generate/rebuild\n");
    EXPECT_NE(read_file(err).find("psxzorv-codegen: relaunch requested but no path\n"), std::string::npos)
        << read_file(err);
    EXPECT_FALSE(fs::exists(install() / "settings.toml"));
}

// The setup host adds its slots before the window opens; without a project it adds none and the
// start-up's own disc check stays in place.
TEST_F(LauncherHandover, SetupHostSlotsOnlyWithAProject) {
    const fs::path project = folder / "project";
    write_file(project / "game.toml", "[game]\nname = \"T\"\n");
    write_file(project / "tools/codegen/psxzorv_cli.py", "");
    for (const fs::path& path : {project, project / "tools", project / "tools/codegen"}) {
        fs::permissions(path, fs::perms::group_write | fs::perms::others_write, fs::perm_options::remove);
    }
    fs::permissions(project / "tools/codegen/psxzorv_cli.py", fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    struct Case {
        const char* name;
        bool with_project;
        bool forced;
        bool generate_offered;
        ZorvLauncherCDiscVerifyFn verifier;
        int sources_missing;
    };
    // The project holds no generated sources. This program plays a disc without them, so they
    // stand in the way only where the title forces setup.
    const Case cases[] = {{"no project", false, false, false, &ae_disc_verify, 0},
                          {"project", true, false, true, &host_disc_verify, 0},
                          {"project, setup forced", true, true, true, &host_disc_verify, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host_state_reset();
        if (c.with_project) setenv(kProjectRootVariable, project.c_str(), 1);
        if (c.forced) setenv("QUARRELMOOR_THE_FORCE_SETUP", "1", 1);
        g_player.result = ZORV_LAUNCHER_GO_ON;
        EXPECT_EQ(hand_over(), -1);
        const ZorvLauncherCGameInfo& g = g_player.seen_info;
        EXPECT_EQ(g.setup_host, 1);
        EXPECT_EQ(g.generate_offered, c.generate_offered ? 1 : 0);
        EXPECT_EQ(g.prepare_disc_progress != nullptr, c.generate_offered);
        EXPECT_EQ(g.rebuild != nullptr, c.generate_offered);
        EXPECT_EQ(g.sources_missing, c.sources_missing);
        EXPECT_EQ(g.disc_verify, c.verifier);
        EXPECT_EQ(g_host.project_root, c.with_project ? project.string() : "");
        unsetenv(kProjectRootVariable);
        unsetenv("QUARRELMOOR_THE_FORCE_SETUP");
    }
}

TEST_F(LauncherHandover, RecordCarriesTheRunValues) {
    state.settings.window_width = 960;
    state.settings.vsync = -1;
    state.settings.has_pad_deadzone[0] = true;
    state.settings.pad_deadzone[0] = 3277;
    state.settings.enable2 = false;
    state.settings.pad_device[0] = "Pad Pro 2";
    state.settings.rewind_pad = 27;  // not a valid code: the Select chord
    state.renderer = 2;              // no Vulkan offered: OpenGL
    host_volume_set(35);
    hand_over();
    const ZorvLauncherCSettings& r = g_player.seen;
    EXPECT_EQ(r.window_scale, 3);
    EXPECT_EQ(r.vsync, 3);
    EXPECT_EQ(r.deadzone[0], 10);
    EXPECT_EQ(r.volume, 35);
    EXPECT_EQ(r.source[0], 2);
    EXPECT_STREQ(r.gamepad_guid[0], "Pad Pro 2");
    EXPECT_EQ(r.assist_pads[0], 1272);
    EXPECT_EQ(r.renderer_index, 1);
    EXPECT_EQ(r.memcard_enabled[0], 1);
    EXPECT_EQ(r.memcard_enabled[1], -1);
    EXPECT_EQ(r.audio_freq, 44100);
    EXPECT_EQ(fs::path(r.memcard_path[0]), install() / "memcards/card1.mcd");
    EXPECT_EQ(fs::path(r.memcard_path[1]), install() / "memcards/card2.mcd");
}

// The shortcut rows show the keys the run's key map holds: its defaults, or config.ini's [KeyMap].
TEST_F(LauncherHandover, RecordShowsTheRunsShortcutKeys) {
    struct KeymapReset {
        ~KeymapReset() { host_keymap_load(nullptr); }
    } reset;
    const struct {
        const char* name;
        const char* config;  // null: no config.ini
        std::array<int32_t, 4> keys;
    } cases[] = {
        {"defaults", nullptr, {SDL_SCANCODE_F8, SDL_SCANCODE_F7, SDL_SCANCODE_TAB, SDL_SCANCODE_F9}},
        {"the file's keys", "[KeyMap]\nRewind = F2\nTurbo = None\n", {SDL_SCANCODE_F2, SDL_SCANCODE_F7, 0, SDL_SCANCODE_F9}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(install() / "config.ini");
        if (c.config != nullptr) write_file(install() / "config.ini", c.config);
        g_player = Player{};
        hand_over();
        const ZorvLauncherCSettings& r = g_player.seen;
        EXPECT_EQ((std::array<int32_t, 4>{r.assist_keys[0], r.assist_keys[1], r.assist_keys[2], r.assist_keys[3]}),
                  c.keys);
    }
}

TEST_F(LauncherHandover, ClosingKeepsTheNewVolume) {
    host_volume_set(80);
    g_player.result = ZORV_LAUNCHER_CLOSED;
    g_player.volume = 40;
    EXPECT_EQ(hand_over(), 0);
    EXPECT_EQ(host_volume_get(), 40);
    const PSXZorvV4::UserSettings saved = PSXZorvV4::load_user_settings(install() / "settings.toml");
    EXPECT_TRUE(saved.has_volume);
    EXPECT_EQ(saved.volume, 40);
}

TEST_F(LauncherHandover, PlayingAPickedDiscWithoutBios) {
    write_file(install() / "bios.cfg", "old.bin\n");
    g_player.result = ZORV_LAUNCHER_PLAY;
    g_player.chosen_image = (folder / "picked.cue").string();
    write_file(folder / "picked.cue", "x");
    EXPECT_EQ(hand_over(), -1);
    EXPECT_EQ(state.chosen_disc, g_player.chosen_image);
    EXPECT_EQ(read_file(install() / "disc.cfg"), g_player.chosen_image + "\n");
    EXPECT_NE(read_file(install() / "settings.toml").find("picked.cue"), std::string::npos);
    EXPECT_EQ(read_file(install() / "bios.cfg"), "\n");
    EXPECT_EQ(state.options.bios_path, "bios/openbios.bin");
    EXPECT_FALSE(state.options.bios_given);
}

TEST_F(LauncherHandover, PlayHandsThePlayersInputValuesToTheRun) {
    struct Case {
        const char* select;
        int anti_deadzone;
    };
    for (const Case& c : {Case{"false", 700}, Case{"true", 0}}) {
        SCOPED_TRACE(c.select);
        fs::remove(install() / "settings.toml");  // the values come from the run's settings alone
        game_run_values_reset();
        player_settings_run_values_reset();
        pad_convert_reset();
        state.settings = {};
        state.settings.player_setting_values["controller.select_shortcuts"] = c.select;
        state.settings.player_setting_values["controller.anti_deadzone"] = std::to_string(c.anti_deadzone);
        g_player = Player{};
        g_player.result = ZORV_LAUNCHER_PLAY;
        EXPECT_EQ(hand_over(), -1);
        const bool select = std::strcmp(c.select, "true") == 0;
        EXPECT_EQ(input_anti_deadzone(), c.anti_deadzone);
        const HotkeyPadValues& h = game_run_values().hotkeys;
        EXPECT_EQ(h.select_shortcuts, select);
        EXPECT_EQ(h.rewind_pad, select ? 1272 : 0);
    }
    game_run_values_reset();
    player_settings_run_values_reset();
    pad_convert_reset();
}

// The run after PLAY holds the hotkeys a fresh start from the files PLAY saved would give it.
TEST_F(LauncherHandover, PlayHandsThePlayersHotkeysToTheRun) {
    const auto select_shortcuts = [](const char* value) {
        return [value] {
            EXPECT_EQ(player_settings_set(nullptr, "psx.runtime.settings", "general", "controller.select_shortcuts", value),
                      1);
        };
    };
    struct Case {
        const char* name;
        std::string saved_before;              // settings.toml the run started from
        std::array<int32_t, 4> pads;           // the launcher's choices, -1 leaves one
        int tenths, toggle;                    // fast forward, -1 leaves it
        std::function<void()> act;
        std::array<int32_t, 4> run;            // rewind, save-state menu, fast forward, its lock
        double speed;
        bool toggle_mode, select;
    };
    const Case cases[] = {
        {"rebound", "", {5, 1000 + 0x11, 104, 7}, 25, 1, nullptr, {5, 1017, 104, 7}, 2.5, true, true},
        {"unbound", "[hotkeys]\nrewind_pad = 9\n", {0, 0, -1, -1}, -1, -1, nullptr, {0, 0, 1528, 0}, 4.0, false, true},
        {"Select chords turned off", "", {-1, -1, -1, 12}, 50, 0, select_shortcuts("false"), {0, 0, 0, 12}, 5.0, false,
         false},
        {"Select chords turned on", "[controller]\nselect_shortcuts = false\n", {1272, 2040, 1528, -1}, -1, -1,
         select_shortcuts("true"), {1272, 2040, 1528, 0}, 4.0, false, true},
    };
    const auto run_hotkeys = [] {
        const HotkeyPadValues& h = game_run_values().hotkeys;
        return std::make_tuple(h.rewind_pad, h.save_state_menu_pad, h.fast_forward_pad, h.fast_forward_toggle_pad,
                               h.fast_forward_speed, h.fast_forward_toggle, h.select_shortcuts);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(install() / "settings.toml", c.saved_before);
        start_from_files();
        g_player = Player{};
        g_player.result = ZORV_LAUNCHER_PLAY;
        g_player.hotkey_pads = c.pads;
        g_player.fast_forward_tenths = c.tenths;
        g_player.fast_forward_toggle = c.toggle;
        g_player.act = c.act;
        EXPECT_EQ(hand_over(), -1);
        const auto after_play = run_hotkeys();
        EXPECT_EQ(after_play, std::make_tuple(c.run[0], c.run[1], c.run[2], c.run[3], c.speed, c.toggle_mode, c.select));
        FrameLoopConfig config;
        hand_hotkeys_to_frame_loop(&config);
        for (int i = 0; i < HOTKEY_PAD_COUNT; ++i) EXPECT_EQ(frame_hotkey_pad(i), c.run[size_t(i)]) << i;
        EXPECT_EQ(config.fast_forward_toggle, c.toggle_mode ? 1 : 0);
        frame_hotkey_pads_reset();

        start_from_files();
        EXPECT_EQ(run_hotkeys(), after_play);
    }
}

// Hotkeys settings.toml leaves alone show, and keep after PLAY, the run's values: the title's
// direct shortcut, its fast-forward speed, or nothing while the Select shortcuts are off.
TEST_F(LauncherHandover, RecordShowsTheRunsHotkeysTheFileLeaves) {
    struct Case {
        const char* name;
        std::string saved;
        bool direct_shortcut;      // the title binds the left stick button to rewind
        std::array<int32_t, 4> pads;
        int tenths;
    };
    const int32_t stick = 1000 + (1 << 7);
    const Case cases[] = {
        {"title's direct shortcut", "", true, {stick, 2040, 1528, 0}, 25},
        {"Select shortcuts off", "[controller]\nselect_shortcuts = false\n", false, {0, 0, 0, 0}, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(install() / "settings.toml", c.saved);
        start_from_files();
        if (c.direct_shortcut) {
            apply_title_direct_shortcut("rewind", "leftstick");
            game_run_values().hotkeys.fast_forward_speed = 2.5;
        }
        g_player = Player{};
        g_player.result = ZORV_LAUNCHER_PLAY;
        EXPECT_EQ(hand_over(), -1);
        const ZorvLauncherCSettings& r = g_player.seen;
        EXPECT_EQ((std::array<int32_t, 4>{r.assist_pads[0], r.assist_pads[1], r.assist_pads[2], r.assist_pads[3]}),
                  c.pads);
        EXPECT_EQ(r.fastforward_speed, c.tenths);
        const HotkeyPadValues& h = game_run_values().hotkeys;
        EXPECT_EQ((std::array<int32_t, 4>{h.rewind_pad, h.save_state_menu_pad, h.fast_forward_pad,
                                          h.fast_forward_toggle_pad}),
                  c.pads);
        EXPECT_DOUBLE_EQ(h.fast_forward_speed, c.tenths / 10.0);
    }
}

// Page changes to the projection scale, low latency input and mouse sensitivity hold for the PLAY
// run; PSX_GTE_FOV_SCALE still wins over the scale.
TEST_F(LauncherHandover, PlayTakesThePagesViewAndInputChanges) {
    struct Case {
        const char* environment;  // PSX_GTE_FOV_SCALE, null: unset
        double fov_scale;
    };
    const char* before = std::getenv("PSX_GTE_FOV_SCALE");
    const std::string kept = before ? before : "";
    for (const Case& c : {Case{nullptr, 1.5}, Case{"3", 3.0}}) {
        SCOPED_TRACE(c.environment ? c.environment : "unset");
        unsetenv("PSX_GTE_FOV_SCALE");
        write_file(install() / "settings.toml", "");
        start_from_files();
        if (c.environment) setenv("PSX_GTE_FOV_SCALE", c.environment, 1);
        g_player = Player{};
        g_player.result = ZORV_LAUNCHER_PLAY;
        g_player.act = page_changes({{{"display", "video.fov_scale", "1.5"},
                                      {"general", "video.low_latency_input", "false"},
                                      {"general", "controller.mouse_sensitivity", "2.5"}}});
        EXPECT_EQ(hand_over(), -1);
        EXPECT_DOUBLE_EQ(player_settings_run_values().fov_scale, c.fov_scale);
        EXPECT_FALSE(game_run_values().low_latency_input);
        EXPECT_FALSE(player_settings_run_values().low_latency_input);
        EXPECT_DOUBLE_EQ(player_settings_run_values().mouse_sensitivity, 2.5);
        EXPECT_TRUE(game_run_values().mouse_sensitivity_set);
    }
    if (before) {
        setenv("PSX_GTE_FOV_SCALE", kept.c_str(), 1);
    } else {
        unsetenv("PSX_GTE_FOV_SCALE");
    }
}

// Run-only overrides (--set) hold for the run and never reach settings.toml, not even through the
// values the reader derives from them; a page change to an overridden key is saved all the same.
TEST_F(LauncherHandover, RunOverridesStayOutOfTheSavedFile) {
    const fs::path file = install() / "settings.toml";
    for (const int result : {ZORV_LAUNCHER_PLAY, ZORV_LAUNCHER_CLOSED}) {
        SCOPED_TRACE(result);
        write_file(file, "[controller]\ndeadzone = 1000\n\n[video]\nfov_scale = 1.25\n");
        PSXZorvV4::clear_user_settings_run_overrides();
        for (const char* text : {"controller.deadzone=5000", "controller.p1_analog=false", "video.fov_scale=2"}) {
            ASSERT_TRUE(PSXZorvV4::add_user_settings_run_override(text, nullptr)) << text;
        }
        PSXZorvV4::set_user_settings_run_override_path(file);
        start_from_files();
        g_player = Player{};
        g_player.result = result;
        g_player.act = page_changes({{{"display", "video.fov_scale", "1.5"},
                                      {"general", "controller.mouse_sensitivity", "2.5"}}});
        hand_over();
        const std::string text = read_file(file);
        EXPECT_EQ(text.find("5000"), std::string::npos) << text;
        EXPECT_EQ(text.find("p1_mode"), std::string::npos) << text;
        EXPECT_EQ(text.find("p1_analog"), std::string::npos) << text;
        const PSXZorvV4::UserSettings saved = PSXZorvV4::load_user_settings(file, false);
        EXPECT_EQ(saved.deadzone, 1000);
        for (int p = 0; p < 5; ++p) EXPECT_EQ(saved.pad_deadzone[p], 1000) << p;
        EXPECT_FALSE(saved.has_pad_mode[0]);
        EXPECT_DOUBLE_EQ(saved.fov_scale, 1.5);
        EXPECT_DOUBLE_EQ(saved.mouse_sensitivity, 2.5);
        if (result == ZORV_LAUNCHER_PLAY) {
            EXPECT_DOUBLE_EQ(player_settings_run_values().fov_scale, 2.0);  // the override wins for this run
            EXPECT_DOUBLE_EQ(player_settings_run_values().mouse_sensitivity, 2.5);
        }
    }
}

// Card paths shown from a run-only memory-card folder are not saved; a path the player changed is.
TEST_F(LauncherHandover, CardPathsFromTheFolderAreNotSaved) {
    struct Case {
        const char* name;
        int result;
        std::string card1;  // the player's change, empty: none
    };
    const std::string picked = (folder / "mine.mcd").string();
    const Case cases[] = {{"play", ZORV_LAUNCHER_PLAY, ""},
                          {"closed", ZORV_LAUNCHER_CLOSED, ""},
                          {"play with a picked card", ZORV_LAUNCHER_PLAY, picked}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(install() / "settings.toml");
        state.settings = {};
        state.card1.clear();
        state.card2.clear();
        state.memcard_dir = (folder / "run-only").string();
        g_player = Player{};
        g_player.result = c.result;
        g_player.card1 = c.card1;
        hand_over();
        const PSXZorvV4::UserSettings saved = PSXZorvV4::load_user_settings(install() / "settings.toml");
        EXPECT_EQ(saved.has_card1, !c.card1.empty());
        if (!c.card1.empty()) {
            EXPECT_EQ(saved.card1, fs::path(picked));
        }
        EXPECT_FALSE(saved.has_card2);
        const std::string text = read_file(install() / "settings.toml");
        EXPECT_EQ(text.find("run-only"), std::string::npos) << text;
    }
}

// The choice is kept in settings.toml; the title's game.toml stays as it was.
TEST_F(LauncherHandover, MultitapAnalogChoiceIsKeptInTheSettingsNotInGameToml) {
    struct Case {
        const char* name;
        std::string controller;
        bool lock_mode;
        int32_t pad_mode;
        int player_choice;
        bool kept;
    };
    const std::vector<Case> cases = {
        {"free choice", "[controller]\nx = 1\n", false, 1, 0, false},
        {"free choice on", "[controller]\nx = 1\n", false, 1, 1, true},
        {"locked to digital pads", "[controller]\nlock_mode = true\n", true, 2, 1, false},
        {"locked to analog pads", "[controller]\nlock_mode = true\n", true, 1, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        with_game_toml(c.controller);
        state.config->runtime.lock_mode = c.lock_mode;
        state.config->runtime.p1_pad_mode = c.pad_mode;
        const std::string before = read_file(install() / "game.toml");
        g_player.result = ZORV_LAUNCHER_PLAY;
        g_player.multitap_analog = c.player_choice;
        hand_over();
        EXPECT_EQ(read_file(install() / "game.toml"), before);
        const PSXZorvV4::UserSettings saved = PSXZorvV4::load_user_settings(install() / "settings.toml");
        EXPECT_TRUE(saved.has_multitap_analog);
        EXPECT_EQ(saved.multitap_analog, c.kept);
    }
}

// The converter script is offered from the install folder, or from a folder above it, when no other
// user could have planted it in or changed it.
TEST_F(LauncherHandover, DiscPreparationOfferedFromFoldersOthersCannotWrite) {
    fs::permissions(folder.path(), fs::perms(0755));
    fs::permissions(install(), fs::perms(0755));
    write_file(folder / "tools/prepare_disc.py", "");
    fs::permissions(folder / "tools/prepare_disc.py", fs::perms(0644));
    const struct {
        fs::path changed;
        unsigned mode;
        bool offered;
    } cases[] = {{folder / "tools", 0777, false}, {folder / "tools/prepare_disc.py", 0666, false},
                 {folder.path(), 0775, false}, {folder / "tools", 0755, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.changed.string() + " " + std::to_string(c.mode));
        const fs::perms before = fs::status(c.changed).permissions();
        fs::permissions(c.changed, fs::perms(c.mode));
        g_player = Player{};
        hand_over();
        EXPECT_EQ(g_player.prepare_disc_offered, c.offered);
        fs::permissions(c.changed, before);
    }
    fs::remove_all(folder / "tools");
    write_file(install() / "tools/prepare_disc.py", "");
    fs::permissions(install() / "tools", fs::perms(0777));
    g_player = Player{};
    hand_over();
    EXPECT_FALSE(g_player.prepare_disc_offered) << "the install folder's own script is held to the same rules";
    fs::permissions(install() / "tools", fs::perms(0755));
    g_player = Player{};
    hand_over();
    EXPECT_TRUE(g_player.prepare_disc_offered) << "the install folder's own script";
    char error[80] = {};
    char out[80] = {};
    EXPECT_EQ(ae_prepare_disc("x.img", out, sizeof out, error, sizeof error), 0);
    EXPECT_STRNE(error, "");
}

TEST_F(LauncherHandover, ADiscThatFailsItsCheckIsNotHandedOver) {
    state.chosen_disc = (folder / "missing.cue").string();
    hand_over();
    EXPECT_EQ(g_player.disc_path, "");
}

// The launcher offers the players the run serves: one for a one-player title, at most two.
TEST_F(LauncherHandover, TheLauncherOffersThePlayersTheRunServes) {
    const struct {
        int32_t title;
        int32_t offered;
    } cases[] = {{1, 1}, {2, 2}, {8, 2}, {0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        with_game_toml("");
        state.config->players = c.title;
        g_player = Player{};
        hand_over();
        EXPECT_EQ(g_player.seen_info.player_count, c.offered);
    }
}

// Player 2's device goes to the launcher from settings.toml and back from PLAY to the run and the file.
TEST_F(LauncherHandover, PlayerTwosDeviceGoesBothWays) {
    write_file(install() / "settings.toml", "[controller]\np2_device = \"keyboard\"\n");
    start_from_files();
    EXPECT_EQ(game_run_values().player2_device, "keyboard");
    g_player = Player{};
    g_player.result = ZORV_LAUNCHER_PLAY;
    g_player.player2_gamepad = "03000000deadbeef";
    EXPECT_EQ(hand_over(), -1);
    EXPECT_EQ(g_player.seen.source[1], 1);
    EXPECT_EQ(game_run_values().player2_device, "03000000deadbeef");
    EXPECT_NE(read_file(install() / "settings.toml").find("p2_device = \"03000000deadbeef\""), std::string::npos)
        << read_file(install() / "settings.toml");
    game_run_values_reset();
}

// The title's pad mode reaches the record, so a title that fixes the mode shows its own.
TEST_F(LauncherHandover, TheTitlesPadModeReachesTheRecord) {
    for (const int32_t mode : {1, 2, 3}) {
        SCOPED_TRACE(mode);
        with_game_toml("");
        state.config->runtime.lock_mode = true;
        state.config->runtime.p1_pad_mode = mode;
        g_player = Player{};
        hand_over();
        EXPECT_EQ(g_player.seen_info.analog_policy, mode);
        EXPECT_EQ(g_player.seen_info.pad_modes_offered, 0);
    }
}

// A --disc naming no file reaches the launcher as its disc, where the player is told it is missing;
// the run keeps no disc from it.
TEST_F(LauncherHandover, AMissingDiscOptionIsShownToThePlayer) {
    const std::string missing = (folder / "gone.cue").string();
    state.options.disc = missing;
    testing::internal::CaptureStderr();
    launcher_handover(state);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(g_player.disc_path, missing);
    EXPECT_EQ(state.chosen_disc, "");
    EXPECT_NE(err.find("psxzorv: disc image not found: " + missing), std::string::npos) << err;
}

// Protected files (the refusal holds for root too) stand for any write that fails: each is said on
// standard error with the reason, the last on screen, and the old files stay.
TEST_F(LauncherHandover, FilesThatCannotBeSavedAreReported) {
    const fs::path settings = install() / "settings.toml";
    const fs::path bios = install() / "bios.cfg";
    write_file(settings, "");
    write_file(bios, "old.bin\n");
    ASSERT_EQ(chmod(settings.c_str(), 0444), 0);
    ASSERT_EQ(chmod(bios.c_str(), 0444), 0);
    g_player.result = ZORV_LAUNCHER_PLAY;
    host_osd_reset();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(launcher_handover(state), -1);
    testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    for (const fs::path& file : {settings, bios}) {
        const std::string line = "psxzorv: could not save " + file.string() +
                                 ": destination is write-protected; the choice applies to this run only\n";
        EXPECT_NE(err.find(line), std::string::npos) << err;
    }
    EXPECT_STREQ(host_osd_message_text(),
                 "Settings not saved: settings.toml could not be written: destination is write-protected");
    EXPECT_EQ(read_file(bios), "old.bin\n");
    EXPECT_EQ(read_file(settings), "");
    host_osd_reset();
}

// A settings.toml that is a folder (as root can be refused too) cannot be replaced: the launcher's
// close and PLAY both say why, and the folder stays.
TEST_F(LauncherHandover, ASettingsFileThatIsAFolderIsReportedWithTheReason) {
    const fs::path settings = install() / "settings.toml";
    fs::create_directories(settings / "inside");
    for (const int result : {ZORV_LAUNCHER_CLOSED, ZORV_LAUNCHER_PLAY}) {
        SCOPED_TRACE(result);
        g_player = Player{};
        g_player.result = result;
        host_osd_reset();
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        launcher_handover(state);
        testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("psxzorv: could not save " + settings.string() + ": Is a directory;"), std::string::npos)
            << err;
        EXPECT_STREQ(host_osd_message_text(), "Settings not saved: settings.toml could not be written: Is a directory");
        EXPECT_TRUE(fs::is_directory(settings / "inside"));
    }
    host_osd_reset();
}

// The start-up hands the launcher its own disc, BIOS and card checks and the binding files' paths.
TEST_F(LauncherHandover, GameInfoCarriesTheChecksAndPaths) {
    hand_over();
    const ZorvLauncherCGameInfo& g = g_player.seen_info;
    EXPECT_EQ(g.disc_verify, &ae_disc_verify);
    EXPECT_EQ(g.bios_verify, &ae_bios_verify);
    EXPECT_EQ(g.memcard_inspect, &ae_memcard_inspect);
    EXPECT_STREQ(g.system_name, "PLAYSTATION");
    ASSERT_NE(g.settings_path, nullptr);
    EXPECT_EQ(fs::path(g.settings_path), install() / "config.ini");
    EXPECT_EQ(fs::path(g.keybinds_path), install() / "keybinds.ini");
    // Select chords on and no direct shortcut: the launcher keeps the player's own assignments.
    EXPECT_EQ(g.assist_pad_defaults, nullptr);
    EXPECT_EQ(g.assist_key_defaults, nullptr);
}

TEST(LauncherGameInfo, EmptyTextsAndListsAreNotHandedOver) {
    ae_fill_psx_launcher_game_info(nullptr, "t", "r", 1, 1, 0, 0, 1, nullptr, 0);  // must not crash
    const char* const languages[] = {"en", "fr"};
    struct Case {
        const char* title;
        const char* const* list;
        int32_t count;
        bool title_set;
        int32_t expected_count;
    };
    const Case cases[] = {{"", languages, 2, false, 2}, {"Quarrelmoor", languages, 0, true, 0},
                          {"Quarrelmoor", nullptr, 2, true, 0}, {"Quarrelmoor", languages, -1, true, 0}};
    for (const Case& c : cases) {
        ZorvLauncherCGameInfo g{};
        ae_fill_psx_launcher_game_info(&g, c.title, "", 0, 1, 1, 0, 1, c.list, c.count);
        EXPECT_EQ(g.title != nullptr, c.title_set);
        EXPECT_EQ(g.region_label, nullptr);
        EXPECT_EQ(g.language_count, c.expected_count);
        EXPECT_EQ(g.languages != nullptr, c.expected_count > 0);
        EXPECT_EQ(g.renderer_count, 3);
        EXPECT_EQ(g.pad_modes_offered, 0);
    }
}

// The regional package's lock and artwork folder reach the launcher; without one neither is set.
TEST(LauncherGameInfo, RegionalLockAndArtworkFolder) {
    struct RegionalReset {
        RegionalReset() { PSXZorvV4::regional::reset(); }
        ~RegionalReset() { PSXZorvV4::regional::reset(); }
    } reset;
    ZorvLauncherCGameInfo g{};
    ae_fill_psx_launcher_game_info(&g, "t", "", 1, 0, 0, 0, 1, nullptr, 0);
    EXPECT_EQ(g.artwork_dir, nullptr);
    EXPECT_EQ(g.disc_selection_locked, 0);

    TempFolder dir;
    write_file(dir / "psxzorv", "");
    write_file(dir / "regional-launch.toml", "disc_selection_locked = true\n[[profile]]\nid = \"SLES-00001\"\nsha256 = \"" +
                                                 std::string(64, 'a') + "\"\nsize = 1\nbackend = \"psxzorv\"\n");
    PSXZorvV4::regional::load((dir / "psxzorv").string());
    g = ZorvLauncherCGameInfo{};
    ae_fill_psx_launcher_game_info(&g, "t", "", 1, 0, 0, 0, 1, nullptr, 0);
    ASSERT_NE(g.artwork_dir, nullptr);
    EXPECT_EQ(fs::path(g.artwork_dir), fs::weakly_canonical(dir.path()) / "artwork");
    EXPECT_EQ(g.disc_selection_locked, 1);
}

// This build carries no netplay: whatever the record held, the netplay group is cleared, and the
// lobby-view notice is wired to the mod runtime.
TEST(LauncherGameInfo, NetplayGroupClearedAndLobbyViewForwarded) {
    const int table = 0;
    ZorvLauncherCGameInfo g{};
    g.netplay_enabled = 1;
    g.netplay = reinterpret_cast<const ZorvLauncherCNetplayCallbacks*>(&table);
    g.netplay_autostart = 1;
    g.netplay_join_text = "join";
    ae_fill_psx_launcher_game_info(&g, "t", "", 1, 0, 0, 0, 1, nullptr, 0);
    EXPECT_EQ(g.netplay_enabled, 0);
    EXPECT_EQ(g.netplay, nullptr);
    EXPECT_EQ(g.netplay_autostart, 0);
    EXPECT_EQ(g.netplay_join_text, nullptr);
    ASSERT_NE(g.netplay_screen_changed, nullptr);
    g.netplay_screen_changed(1);
    g.netplay_screen_changed(0);
}

// The shortcuts' default pad bindings from the title's direct shortcut and the Select-chord setting.
TEST(LauncherGameInfo, ShortcutPadDefaults) {
    const struct {
        const char* name;
        bool select;
        int32_t action, button;
        bool supplied;
        int32_t pads[4];
        int32_t slot;
    } cases[] = {
        {"chords on, no direct shortcut", true, -1, -1, false, {}, 0},
        {"chords on, fast forward on A", true, 2, 0, true, {1272, 2040, 1001, 0}, 3},
        {"chords off, rewind on Y", false, 0, 3, true, {1008, 0, 0, 0}, 1},
        {"chords off, no direct shortcut", false, -1, -1, true, {0, 0, 0, 0}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        game_run_values_reset();
        player_settings_run_values_reset();
        player_settings_run_values().select_shortcuts = c.select;
        game_run_values().hotkeys.direct_action = c.action;
        game_run_values().hotkeys.direct_button = c.button;
        ZorvLauncherCGameInfo g{};
        ae_fill_psx_launcher_game_info(&g, "t", "", 1, 0, 0, 0, 1, nullptr, 0);
        EXPECT_EQ(g.assist_modifier, c.slot);
        ASSERT_EQ(g.assist_pad_defaults != nullptr, c.supplied);
        EXPECT_EQ(g.assist_key_defaults != nullptr, c.supplied);
        if (!c.supplied) continue;
        for (int i = 0; i < 4; ++i) EXPECT_EQ(g.assist_pad_defaults[i], c.pads[i]) << i;
        const int32_t keys[4] = {SDL_SCANCODE_F8, SDL_SCANCODE_F7, SDL_SCANCODE_TAB, SDL_SCANCODE_F9};
        for (int i = 0; i < 16; ++i) EXPECT_EQ(g.assist_key_defaults[i], i < 4 ? keys[i] : 0) << i;
    }
    game_run_values_reset();
    player_settings_run_values_reset();
}

}  // namespace

}  // namespace launcher_handover_test
