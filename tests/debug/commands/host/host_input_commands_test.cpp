// Host input commands: keyboard, gamepad and mouse events pushed into SDL's queue for the game
// window, the window resize and the in-game menu host report.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "debug/debug_reply.h"
#include "debug/server/host_services.h"
#include "devices/input/pads/gamepad_map.h"
#include "devices/input/host_pause.h"
#include "devices/input/host_ui_capture.h"
#include "devices/input/input_host_hooks.h"
#include "devices/input/keybinds.h"
#include "devices/input/menu_provider.h"
#include "devices/input/pads/player_devices.h"
#include "frontend/disc_tray/disc_tray.h"
#include "frontend/frame_loop/presenting/frame_window.h"
#include "frontend/frame_loop/host_menus/host_osd.h"
#include "frontend/frame_loop/presenting/video_resolution.h"
#include "frontend/game_run/debug_services/debug_host_hooks.h"
#include "platform/sdl/sdl3.h"
#include "support/sdl_video.h"
#include "support/x_server.h"

namespace host_input_commands_test {

namespace {

std::string ok_reply(bool ok) { return std::string("{\"id\":3,\"ok\":") + (ok ? "true" : "false") + "}\n"; }

std::string error_reply(const std::string& text) { return "{\"id\":3,\"ok\":false,\"error\":\"" + text + "\"}\n"; }

class HostInputCommands : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        display_ = new testsupport::SuiteDisplay();
        ASSERT_EQ(testsupport::sdl_video_init_with_retry(), 0) << SDL_GetError();
        window_ = SDL_CreateWindow("psxzorv host input test", 0, 0, 320, 240, SDL_WINDOW_HIDDEN);
        ASSERT_NE(window_, nullptr) << SDL_GetError();
    }
    static void TearDownTestSuite() {
        if (window_ != nullptr) SDL_DestroyWindow(window_);
        window_ = nullptr;
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        delete display_;
        display_ = nullptr;
    }
    void SetUp() override {
        ASSERT_NE(window_, nullptr);
        saved_hooks_ = input_host_hooks();
        InputHostHooks hooks = saved_hooks_;
        hooks.game_window = [] { return window_; };
        input_set_host_hooks(&hooks);
        frame_window_set(window_);
        debug_host_hooks_register();
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    void TearDown() override {
        SDL_SetEventFilter(nullptr, nullptr);
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        debug_set_host_services(nullptr);
        frame_window_set(nullptr);
        input_set_host_hooks(&saved_hooks_);
        input_players_reset();
    }
    // The events queued so far, without pumping the window system's own.
    static std::vector<SDL_Event> queued() {
        std::vector<SDL_Event> events(16);
        const int n = SDL_PeepEvents(events.data(), int(events.size()), SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
        events.resize(size_t(n > 0 ? n : 0));
        return events;
    }
    static Uint32 window_id() { return SDL_GetWindowID(window_); }

    static testsupport::SuiteDisplay* display_;
    static SDL_Window* window_;
    InputHostHooks saved_hooks_{};
};

testsupport::SuiteDisplay* HostInputCommands::display_ = nullptr;
SDL_Window* HostInputCommands::window_ = nullptr;

TEST_F(HostInputCommands, KeyEventsForTheGameWindow) {
    struct Case {
        const char* line;
        bool ok;
        std::vector<Uint32> types;
    };
    const Case cases[] = {
        {R"({"cmd":"host_key","name":"Return","mod":1,"id":3})", true, {SDL_KEYDOWN, SDL_KEYUP}},
        {R"({"cmd":"host_key","name":"Return","down":5,"mod":1,"id":3})", true, {SDL_KEYDOWN}},
        {R"({"cmd":"host_key","name":"Return","down":0,"mod":65537,"id":3})", true, {SDL_KEYUP}},
        {R"({"cmd":"host_key","name":"NoSuchKey","mod":1,"id":3})", false, {}},
        {R"({"cmd":"host_key","mod":1,"id":3})", false, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run_debug_request(c.line), ok_reply(c.ok)) << c.line;
        const std::vector<SDL_Event> events = queued();
        ASSERT_EQ(events.size(), c.types.size()) << c.line;
        for (size_t i = 0; i < events.size(); ++i) {
            const SDL_KeyboardEvent& key = events[i].key;
            EXPECT_EQ(events[i].type, c.types[i]) << c.line;
            EXPECT_EQ(key.windowID, window_id());
            EXPECT_EQ(key.state, c.types[i] == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED);
            EXPECT_EQ(key.repeat, 0);
            EXPECT_EQ(key.keysym.scancode, SDL_SCANCODE_RETURN);
            EXPECT_EQ(key.keysym.sym, SDLK_RETURN);
            EXPECT_EQ(key.keysym.mod, 1) << c.line;
        }
    }
}

TEST_F(HostInputCommands, ButtonEventsForPlayerOnesGamepad) {
    input_players()[0].instance = 7;
    struct Case {
        const char* line;
        bool ok;
        std::vector<Uint32> types;
    };
    const Case cases[] = {
        {R"({"cmd":"host_button","name":"start","id":3})", true,
         {SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLERBUTTONUP}},
        {R"({"cmd":"host_button","name":"start","down":0,"id":3})", true, {SDL_CONTROLLERBUTTONUP}},
        {R"({"cmd":"host_button","name":"start","down":1,"id":3})", true, {SDL_CONTROLLERBUTTONDOWN}},
        {R"({"cmd":"host_button","name":"trigger","id":3})", false, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run_debug_request(c.line), ok_reply(c.ok)) << c.line;
        const std::vector<SDL_Event> events = queued();
        ASSERT_EQ(events.size(), c.types.size()) << c.line;
        for (size_t i = 0; i < events.size(); ++i) {
            EXPECT_EQ(events[i].type, c.types[i]) << c.line;
            EXPECT_EQ(events[i].cbutton.which, 7);
            EXPECT_EQ(events[i].cbutton.button, SDL_CONTROLLER_BUTTON_START);
            EXPECT_EQ(sdl_event_gamepad_button(events[i]), SDL_GAMEPAD_BUTTON_START);
        }
    }
    input_players()[0].instance = -1;  // player 1 without a gamepad
    EXPECT_EQ(run_debug_request(R"({"cmd":"host_button","name":"start","id":3})"), ok_reply(false));
    EXPECT_TRUE(queued().empty());
}

TEST_F(HostInputCommands, MouseClickOrWheelAfterAMotion) {
    EXPECT_EQ(run_debug_request(R"({"cmd":"host_mouse","x":100,"y":50,"id":3})"), ok_reply(true));
    std::vector<SDL_Event> events = queued();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].type, SDL_MOUSEMOTION);
    EXPECT_EQ(events[0].motion.windowID, window_id());
    EXPECT_EQ(events[0].motion.x * 1000 + events[0].motion.y, 100050);
    for (int i = 1; i < 3; ++i) {
        const SDL_MouseButtonEvent& b = events[size_t(i)].button;
        EXPECT_EQ(events[size_t(i)].type, i == 1 ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP);
        EXPECT_EQ(b.windowID, window_id());
        EXPECT_EQ(b.button, SDL_BUTTON_LEFT);
        EXPECT_EQ(b.state, i == 1 ? SDL_PRESSED : SDL_RELEASED);
        EXPECT_EQ(b.clicks, 1);
        EXPECT_EQ(b.x * 1000 + b.y, 100050);
    }

    EXPECT_EQ(run_debug_request(R"({"cmd":"host_mouse","wheel":-1,"x":5,"y":6,"id":3})"), ok_reply(true));
    events = queued();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].type, SDL_MOUSEMOTION);
    EXPECT_EQ(events[1].type, SDL_MOUSEWHEEL);
    EXPECT_EQ(events[1].wheel.windowID, window_id());
    EXPECT_EQ(events[1].wheel.y, -1);
    EXPECT_FLOAT_EQ(events[1].wheel.preciseY, -1.0f);
    EXPECT_EQ(events[1].wheel.mouseX * 1000 + events[1].wheel.mouseY, 5006);
}

// Lets the first `s_allowed` events through and drops the rest, counting every offer.
int s_allowed = 0;
int s_offered = 0;
int filter(void*, SDL_Event*) { return s_offered++ < s_allowed ? 1 : 0; }

TEST_F(HostInputCommands, AnEventSdlDropsStopsThePushes) {
    input_players()[0].instance = 7;
    struct Case {
        const char* line;
        int allowed;
        int offered;  // a refused press is followed by no release; a refused motion by nothing
        size_t queued;
    };
    const Case cases[] = {
        {R"({"cmd":"host_key","name":"Return","id":3})", 0, 1, 0},
        {R"({"cmd":"host_key","name":"Return","id":3})", 1, 2, 1},
        {R"({"cmd":"host_button","name":"a","id":3})", 0, 1, 0},
        {R"({"cmd":"host_mouse","x":1,"y":2,"id":3})", 0, 1, 0},
        {R"({"cmd":"host_mouse","x":1,"y":2,"id":3})", 1, 2, 1},
        {R"({"cmd":"host_mouse","wheel":3,"id":3})", 1, 2, 1},
    };
    for (const Case& c : cases) {
        s_allowed = c.allowed;
        s_offered = 0;
        SDL_SetEventFilter(filter, nullptr);
        EXPECT_EQ(run_debug_request(c.line), ok_reply(false)) << c.line;
        EXPECT_EQ(s_offered, c.offered) << c.line;
        EXPECT_EQ(queued().size(), c.queued) << c.line;
        SDL_SetEventFilter(nullptr, nullptr);  // SDL also empties its queue here
    }
}

TEST_F(HostInputCommands, WindowSizeWithinItsLimits) {
    const std::string refused = error_reply("need a window and 64<=w,h<=16384");
    EXPECT_EQ(run_debug_request(R"({"cmd":"window_size","w":640,"h":480,"id":3})"),
              "{\"id\":3,\"ok\":true,\"w\":640,\"h\":480}\n");
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    EXPECT_EQ(w * 10000 + h, 6400480);
    const char* bad[] = {
        R"({"cmd":"window_size","w":63,"h":480,"id":3})",
        R"({"cmd":"window_size","w":640,"h":16385,"id":3})",
        R"({"cmd":"window_size","w":"wide","h":480,"id":3})",
        R"({"cmd":"window_size","h":480,"id":3})",
        R"({"cmd":"window_size","w":4294967936,"h":480,"id":3})",
    };
    for (const char* line : bad) EXPECT_EQ(run_debug_request(line), refused) << line;
    SDL_GetWindowSize(window_, &w, &h);
    EXPECT_EQ(w * 10000 + h, 6400480);

    EXPECT_EQ(run_debug_request(R"({"cmd":"window_size","w":64,"h":16384,"id":3})"),
              "{\"id\":3,\"ok\":true,\"w\":64,\"h\":16384}\n");
    frame_window_set(nullptr);
    EXPECT_EQ(run_debug_request(R"({"cmd":"window_size","w":320,"h":240,"id":3})"), refused);
    frame_window_set(window_);
    debug_set_host_services(nullptr);
    EXPECT_EQ(run_debug_request(R"({"cmd":"window_size","w":320,"h":240,"id":3})"), refused);
    SDL_SetWindowSize(window_, 320, 240);
}

const PsxMenuProvider kProvider = {2, "Menu \"X\"", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

TEST_F(HostInputCommands, MenuHostReportsTheLiveState) {
    const int volume = host_volume_get();
    const std::vector<MapSource> cross = gamepad_default_map()[4].sources;
    ASSERT_EQ(psx_menu_set_provider(&kProvider), 1);
    ASSERT_EQ(psx_host_pause_push("debug"), 1);
    psx_host_set_ui_capture(1);
    host_volume_set(37);
    input_players()[0].deadzone = 1234;
    input_players()[1].device = PLAYER_DEVICE_MOUSE;
    gamepad_default_map()[4].sources = {{1, 2}, {1, 0}};

    PsxHostVideoSettings video{};
    psx_video_current(&video);
    const std::string expected =
        "{\"id\":3,\"ok\":true,\"provider\":\"Menu \\\"X\\\"\",\"attached\":0,\"default_selection\":0,\"open\":0,"
        "\"paused\":0,\"pause_depth\":1,\"ui_capture\":1,\"netplay\":0,\"internal_resolution\":" +
        std::to_string(video.internal_resolution) + ",\"fullscreen\":" + std::to_string(video.fullscreen) +
        ",\"render_thread\":" + std::to_string(video.render_thread) +
        ",\"frame_generation\":" + std::to_string(video.frame_generation) +
        ",\"disc_count\":" + std::to_string(psx_disc_tray_disc_count()) +
        ",\"disc_mounted\":" + std::to_string(psx_disc_tray_mounted_disc()) +
        ",\"volume\":37,\"p1_deadzone\":1234,\"p2_device\":3,\"p1_cross_scancode\":" +
        std::to_string(psx_keybinds_get()[4]) + ",\"p1_cross_button\":2}\n";
    EXPECT_EQ(run_debug_request(R"({"cmd":"menu_host","id":3})"), expected);

    // A cross bound first to an axis has no button.
    gamepad_default_map()[4].sources = {{2, 1}, {1, 0}};
    EXPECT_NE(run_debug_request(R"({"cmd":"menu_host","id":3})").find(",\"p1_cross_button\":-1}"), std::string::npos);

    debug_set_host_services(nullptr);
    EXPECT_EQ(run_debug_request(R"({"cmd":"menu_host","id":3})"), "{\"id\":3,\"ok\":true}\n");

    gamepad_default_map()[4].sources = cross;
    host_volume_set(volume);
    psx_host_set_ui_capture(0);
    psx_host_pause_pop();
    psx_menu_set_provider(nullptr);
}

std::string key_reply(bool ok, const std::string& state) {
    return std::string("{\"id\":3,\"ok\":") + (ok ? "true" : "false") + ",\"state\":\"" + state + "\"}\n";
}

TEST_F(HostInputCommands, DebugKeysReachTheFrontEndsToggle) {
    // This program's toggle: nothing is built, so every key answers so.
    const std::string unavailable = key_reply(false, "unavailable (debug tools not built)");
    EXPECT_EQ(run_debug_request(R"({"cmd":"debug_key","key":5,"id":3})"), unavailable);
    EXPECT_EQ(run_debug_request(R"({"cmd":"debug_key","key":111,"id":3})"), unavailable);

    // Which key a request names, through a toggle that says which it got.
    static std::vector<char> toggled;
    toggled.clear();
    DebugHostServices services{};
    services.toggle_key = [](char key, char* buffer, size_t size) {
        toggled.push_back(key);
        std::snprintf(buffer, size, "key \"%c\" at C:\\x\tnow", key);
        return 1;
    };
    debug_set_host_services(&services);
    const struct {
        const char* line;
        char key;  // 0: no toggle
    } cases[] = {
        {R"({"cmd":"debug_key","key":0,"id":3})", '0'},   {R"({"cmd":"debug_key","key":9,"id":3})", '9'},
        {R"({"cmd":"debug_key","key":110,"id":3})", 'b'}, {R"({"cmd":"debug_key","key":112,"id":3})", 'd'},
        {R"({"cmd":"debug_key","key":10,"id":3})", 0},    {R"({"cmd":"debug_key","key":109,"id":3})", 0},
        {R"({"cmd":"debug_key","key":113,"id":3})", 0},   {R"({"cmd":"debug_key","key":-1,"id":3})", 0},
        {R"({"cmd":"debug_key","key":48,"id":3})", 0},    {R"({"cmd":"debug_key","id":3})", 0},
    };
    for (const auto& c : cases) {
        toggled.clear();
        const std::string expected =
            c.key != 0 ? key_reply(true, std::string("key '") + c.key + "' at C:'x'now") : key_reply(false, "");
        EXPECT_EQ(run_debug_request(c.line), expected) << c.line;
        EXPECT_EQ(toggled, c.key != 0 ? std::vector<char>{c.key} : std::vector<char>{}) << c.line;
    }

    // Without the front end's services nothing toggles.
    debug_set_host_services(nullptr);
    EXPECT_EQ(run_debug_request(R"({"cmd":"debug_key","key":5,"id":3})"), key_reply(false, ""));
}

}  // namespace

}  // namespace host_input_commands_test
