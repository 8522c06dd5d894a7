// Frame-loop steps beside the golden trace: the adaptive display aspect, the analog-mode input
// guard, the save-state menu's accept on replays, and the relaunch into the game.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "devices/input/pads/pad_convert.h"
#include "frontend/frame_loop/presenting/adaptive_aspect.h"
#include "frontend/frame_loop/input/event_pump.h"
#include "frontend/frame_loop/frame_loop.h"
#include "frontend/frame_loop/frame_services.h"
#include "frontend/frame_loop/host_menus/host_osd.h"
#include "frontend/frame_loop/relaunch.h"
#include "frontend/frame_loop/presenting/frame_window.h"
#include "gpu/opengl/gl_settings.h"
#include "platform/sdl/sdl3.h"

namespace frame_steps_test {

namespace {

TEST(FrameAdaptiveAspect, WindowShapesGiveTheirAspect) {
    struct Case {
        int w, h;
        unsigned limit_w, limit_h;
        int aw, ah;
    };
    const Case cases[] = {
        {3200, 900, 21, 9, 21, 9},    // 32:9 limited to 21:9
        {1680, 1050, 21, 9, 8, 5},    // 16:10 within the limit
        {1920, 1080, 0, 0, 16, 9},    // no limit
        {3440, 1440, 0, 0, 43, 18},   // reduced by the greatest common divisor
        {640, 480, 0, 0, 4, 3},       // exactly 4:3
        {641, 481, 0, 0, 4, 3},       // 4 x 481 is not below 3 x 640
        {642, 480, 0, 0, 107, 80},    // one point wider than 4:3 is still 4:3; two is not
        {500, 700, 0, 0, 4, 3},       // narrower
        {1920, 1080, 16, 9, 16, 9},   // at the limit: the limit
    };
    for (const Case& c : cases) {
        int aw = 0, ah = 0;
        adaptive_aspect_for_window(c.w, c.h, c.limit_w, c.limit_h, &aw, &ah);
        EXPECT_EQ(aw, c.aw) << c.w << "x" << c.h;
        EXPECT_EQ(ah, c.ah) << c.w << "x" << c.h;
    }
}

TEST(FrameAdaptiveAspect, ModRequestIsCheckedAndLogged) {
    struct Case {
        unsigned w, h;
        int accepted;
        const char* out;
        const char* err;
    };
    const Case cases[] = {
        {0, 0, 1, "psxzorv: mod selected adaptive display aspect (initial 4:3, fit to window, no upper aspect limit)\n",
         ""},
        {21, 9, 1, "psxzorv: mod selected adaptive display aspect (initial 4:3, range 4:3 through 21:9)\n", ""},
        {4, 3, 1, "psxzorv: mod selected adaptive display aspect (initial 4:3, range 4:3 through 4:3)\n", ""},
        {5, 4, 0, "", "psxzorv: mod rejected invalid adaptive display aspect 5:4\n"},
        {100, 9, 0, "", "psxzorv: mod rejected invalid adaptive display aspect 100:9\n"},
        {0, 9, 0, "", "psxzorv: mod rejected invalid adaptive display aspect 0:9\n"},
    };
    for (const Case& c : cases) {
        frame_adaptive_aspect_reset();
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_EQ(psx_mod_set_adaptive_display_aspect(c.w, c.h), c.accepted);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.out);
        EXPECT_EQ(err, c.err);
    }
    frame_adaptive_aspect_reset();
    int aw = 0, ah = 0;
    frame_display_aspect(&aw, &ah);
    EXPECT_EQ(aw * 10 + ah, 43);
}

// Each aspect the window gives reaches every presenter, the OpenGL renderer included.
TEST(FrameAdaptiveAspect, TheWindowsAspectReachesTheRenderers) {
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    const std::string saved = driver != nullptr ? driver : "";
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Window* window = SDL_CreateWindow("aspect", 1920, 1080, 0);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    frame_window_set(window);
    frame_adaptive_aspect_reset();
    testing::internal::CaptureStdout();
    ASSERT_EQ(psx_mod_set_adaptive_display_aspect(0, 0), 1);
    testing::internal::GetCapturedStdout();
    frame_adaptive_aspect_step();
    int aw = 0, ah = 0;
    frame_display_aspect(&aw, &ah);
    EXPECT_EQ(aw * 100 + ah, 1609);
    EXPECT_EQ(gl_renderer_settings().aspect_w * 100 + gl_renderer_settings().aspect_h, 1609);
    frame_window_set(nullptr);
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    frame_adaptive_aspect_reset();
    gl_renderer_set_display_aspect(4, 3);
    if (driver != nullptr) setenv("SDL_VIDEODRIVER", saved.c_str(), 1); else unsetenv("SDL_VIDEODRIVER");
}

// The analog-mode key and the save-state menu's accept, through recording services.
std::vector<std::string> g_calls;

class FrameMenuSteps : public testing::Test {
protected:
    void SetUp() override {
        frame_loop_reset();
        event_pump_reset();
        host_osd_reset();
        g_calls.clear();
    }
    void TearDown() override {
        frame_loop_reset();
        event_pump_reset();
        host_osd_reset();
        savestate_input_guard_arm(SDL_GetTicks() - 10000);  // long over
    }
};

TEST_F(FrameMenuSteps, AnalogModeWaitsForTheInputGuard) {
    FrameLoopServices s{};
    s.live_pad_mode = [](int) { return 1; };
    s.pad_connected = [](int) { return 1; };
    s.toggle_pad_mode = [](int) { return g_calls.push_back("toggle"), 1; };
    frame_loop_set_services(&s);
    savestate_input_guard_arm(SDL_GetTicks());
    toggle_live_pad_mode();
    EXPECT_TRUE(g_calls.empty()) << "the guard holds pad input back";
    EXPECT_STREQ(host_osd_message_text(), "");
    savestate_input_guard_arm(SDL_GetTicks() - 10000);
    toggle_live_pad_mode();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"toggle"}));
    EXPECT_STREQ(host_osd_message_text(), "Analog mode requested");
}

TEST_F(FrameMenuSteps, ReplayListAnswersWithoutAReplaySession) {
    FrameLoopServices s{};
    s.savestate_menu_set_replays = [](int on) { g_calls.push_back("replays " + std::to_string(on)); };
    s.savestate_menu_set_unavailable = [](const char* line) { g_calls.push_back(line ? line : "none"); };
    frame_loop_set_services(&s);
    savestate_menu_toggle(0);
    savestate_menu_select(2, 1);
    EXPECT_EQ(savestate_menu_submit(1), 0);
    EXPECT_STREQ(host_osd_message_text(), "Could not export replay");
    EXPECT_EQ(savestate_menu_submit(0), 0);
    EXPECT_STREQ(host_osd_message_text(), "Replay could not start; see its reported error");
    EXPECT_EQ(savestate_menu_is_open(), 1) << "the menu stays";
    EXPECT_EQ(g_calls, (std::vector<std::string>{"none", "replays 0"}));
}

TEST_F(FrameMenuSteps, ReplayThatStartsClosesTheMenu) {
    FrameLoopServices s{};
    s.replay_play_slot = [](int slot) { return g_calls.push_back("play " + std::to_string(slot)), 1; };
    s.replay_export_slot = [](int slot) { return g_calls.push_back("export " + std::to_string(slot)), 1; };
    frame_loop_set_services(&s);
    savestate_menu_toggle(0);
    savestate_menu_select(4, 1);
    EXPECT_EQ(savestate_menu_submit(1), 1);
    EXPECT_STREQ(host_osd_message_text(), "Replay exported to the saves/replays folder");
    EXPECT_EQ(savestate_menu_submit(0), 1);
    EXPECT_STREQ(host_osd_message_text(), "Save states closed");
    EXPECT_EQ(savestate_menu_is_open(), 0);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"export 4", "play 4"}));
}

TEST_F(FrameMenuSteps, SaveStateAcceptClosesTheMenuSilentlyOnSuccess) {
    FrameLoopServices s{};
    s.savestate_request_save = [](int slot) { return g_calls.push_back("save " + std::to_string(slot)), 1; };
    s.savestate_title_blocked = [] { return 0; };
    frame_loop_set_services(&s);
    savestate_menu_toggle(0);
    savestate_menu_select(5, 0);
    host_osd_reset();
    EXPECT_EQ(savestate_menu_submit(1), 1);
    EXPECT_EQ(savestate_menu_is_open(), 0);
    EXPECT_STREQ(host_osd_message_text(), "");
    EXPECT_EQ(g_calls, (std::vector<std::string>{"save 5"}));
}

TEST_F(FrameMenuSteps, BlockedTitleShowsTheUnavailableLine) {
    FrameLoopServices s{};
    s.savestate_title_blocked = [] { return 1; };
    s.savestate_menu_set_unavailable = [](const char* line) { g_calls.push_back(line ? line : "none"); };
    frame_loop_set_services(&s);
    savestate_menu_toggle(0);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"SAVE STATES ARE UNAVAILABLE IN THIS GAME MODE"}));
    EXPECT_EQ(savestate_submit_slot(3, 1), 0);
    EXPECT_STREQ(host_osd_message_text(), "Save states are unavailable in this game mode");
}

// The relaunched process is this test binary again, running only RelaunchedChild, which checks the
// environment and the arguments it was given.
std::string read_proc(const char* name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(FrameRelaunch, RelaunchedChild) {
    const char* tail = std::getenv("FRAME_RELAUNCH_TAIL");
    if (!tail) GTEST_SKIP() << "runs only as the relaunched process";
    const std::string cmdline = read_proc("/proc/self/cmdline");
    std::string expected = tail;
    for (char& c : expected) c = c == '|' ? '\0' : c;
    ASSERT_GE(cmdline.size(), expected.size());
    EXPECT_EQ(cmdline.substr(cmdline.size() - expected.size()), expected);
    // The environment the process started with (the test harness clears PSX_ variables per test).
    const std::string environment = '\0' + read_proc("/proc/self/environ");
    const size_t at = environment.find(std::string(1, '\0') + "PSX_LOAD_SLOT=");
    const std::string slot = at == std::string::npos ? "none" : environment.c_str() + at + 15;
    EXPECT_EQ(slot, std::getenv("FRAME_RELAUNCH_SLOT"));
}

void relaunch(const char* disc, bool clean, const char* tail, const char* slot) {
    static char program[] = "/proc/self/exe";
    static char filter[] = "--gtest_filter=FrameRelaunch.RelaunchedChild";
    static char* args[] = {program, filter, nullptr};
    setenv("FRAME_RELAUNCH_TAIL", tail, 1);
    setenv("FRAME_RELAUNCH_SLOT", slot, 1);
    setenv("PSX_LOAD_SLOT", "3", 1);
    ovl_relaunch_set_run(2, args, disc);
    if (clean) ovl_relaunch_request_clean_start();
    ovl_relaunch_into_game();
    std::_Exit(9);
}

TEST(FrameRelaunch, ReplacesTheProcessWithTheGameAndItsDisc) {
    EXPECT_EXIT(relaunch("/discs/game one.cue", true, "|--no-launcher|--disc|/discs/game one.cue|", "none"),
                testing::ExitedWithCode(0), "");
    EXPECT_EXIT(relaunch("", false, "RelaunchedChild|--no-launcher|", "3"), testing::ExitedWithCode(0), "");
    ovl_relaunch_reset();
}

}  // namespace

}  // namespace frame_steps_test
