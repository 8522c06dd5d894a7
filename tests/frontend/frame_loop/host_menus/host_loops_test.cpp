// The host loops: the host pause loop holds the vertical blank until the last reason is popped and
// puts audio, presentation and input right on the way out; the runtime menu loop's keys and the
// Back + left-stick chord; the save-state menu loop's opening key, slot stepping, replay delete and
// rename and its 160 ms step repeat; the rewind loop's key, its still presents and its headless
// sampling; the 90 ms input guard after a loop; gamepads removed while a loop runs; driven by
// events pushed turn by turn and a scripted millisecond tick.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "devices/input/host_input_reset.h"
#include "devices/input/host_pause.h"
#include "devices/input/pads/pad_convert.h"
#include "devices/input/pads/player_devices.h"
#include "devices/sio/sio.h"
#include "frontend/audio/audio_pump.h"
#include "frontend/frame_loop/presenting/dynres_host.h"
#include "frontend/frame_loop/input/event_pump.h"
#include "frontend/frame_loop/frame_loop.h"
#include "frontend/frame_loop/frame_services.h"
#include "frontend/frame_loop/input/host_keymap.h"
#include "frontend/frame_loop/host_menus/host_loops.h"
#include "frontend/frame_loop/host_menus/host_osd.h"
#include "frontend/frame_loop/host_menus/rewind_loop.h"
#include "frontend/frame_loop/host_menus/runtime_menu.h"
#include "frontend/frame_loop/host_menus/savestate_menu_loop.h"
#include "frontend/frame_loop/host_menus/savestate_menu_overlay.h"
#include "frontend/startup/reports/crash_trace.h"
#include "platform/sdl/sdl3.h"
#include "runtime/clock/clock.h"
#include "state/replays/replay_slots.h"
#include "state/rewind/rewind.h"
#include "state/rewind/rewind_config.h"
#include "state/savestates/savestate_slots.h"
#include "tests/state/replay_fixture.h"
#include "support/scratch_dir.h"
#include "devices/virtual_pad.h"

namespace host_loops_test {

namespace {

namespace fs = std::filesystem;

// What a turn of a loop does: the events pushed for the next turn.
std::map<int, std::vector<SDL_Event>> g_script;
std::function<void(int)> g_each_turn;
int g_turn = 0;
bool g_turn_on_gamepad = false;  // the runtime menu loop asks for the gamepad once a turn
std::vector<uint64_t> g_cycles;

SDL_Event key(SDL_Keycode code, bool down = true) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.sym = code;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(code);
    return e;
}

SDL_Event text(const char* s) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::snprintf(e.text.text, sizeof e.text.text, "%s", s);
    return e;
}

// Called once per turn by every loop (through the pad word or the gamepad query).
void turn() {
    if (g_each_turn) g_each_turn(g_turn);
    if (auto it = g_script.find(g_turn); it != g_script.end()) {
        for (SDL_Event& e : it->second) SDL_PushEvent(&e);
    }
    ++g_turn;
    ASSERT_LT(g_turn, 2000) << "the loop never closed";
}

class HostLoops : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        reset();
        host_keymap_load(nullptr);
        start(0);
    }
    void TearDown() override {
        while (psx_host_pause_depth() > 0) psx_host_pause_pop();
        psx_runtime_menu_close();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        SDL_QuitSubSystem(SDL_INIT_EVENTS);
        reset();
        savestate_slots_reset_for_test();
        savestate_input_guard_set_tick_source(nullptr);
        audio_flush_pending = 0;
    }
    static void reset() {
        frame_loop_reset();
        event_pump_reset();
        host_osd_reset();
        savestate_menu_loop_reset();
        savestate_menu_overlay_reset_for_test();
        g_script.clear();
        g_each_turn = nullptr;
        g_turn = 0;
        g_turn_on_gamepad = false;
        g_cycles.clear();
        dynres_host().hold_request_s = 0.0;
        input_players_reset();
    }
    static void start(int headless) {
        FrameLoopConfig config;
        config.headless = headless;
        frame_loop_init(&config);
        static FrameLoopServices s;
        s = FrameLoopServices{};
        s.player_device_kind = [] {
            if (!g_turn_on_gamepad) turn();
            return 0;
        };
        s.player_gamepad = []() -> SDL_Gamepad* {
            if (g_turn_on_gamepad) turn();
            return nullptr;
        };
        s.host_pause_depth = psx_host_pause_depth;
        s.host_pause_loop = host_pause_loop;
        s.host_pause_service = [] {
            g_cycles.push_back(psx_cycle_count);
            if (g_cycles.size() == 30) psx_host_pause_pop();
        };
        s.savestate_menu_sync_overlay = psx_savestate_menu_set_state;
        s.savestate_menu_set_replays = psx_savestate_menu_set_replays;
        frame_loop_set_services(&s);
    }
};

TEST_F(HostLoops, HostPauseHoldsTheVblankUntilTheReasonIsPopped) {
    start(1);
    psx_cycle_count = 123456;
    *frame_loop_pacer() = 99;
    ASSERT_EQ(psx_host_pause_push("menu"), 1);
    sdl_vblank_present();  // returns only once the pause is popped
    ASSERT_EQ(g_cycles.size(), 30u);
    for (uint64_t c : g_cycles) EXPECT_EQ(c, 123456u) << "guest time stands still while paused";
    EXPECT_EQ(psx_host_pause_depth(), 0);
    EXPECT_EQ(audio_flush_pending, 1) << "the sound of the pause is dropped";
    EXPECT_EQ(*frame_loop_pacer(), 0u) << "the pacer starts a new schedule";
    EXPECT_EQ(savestate_input_guard_active(), 1) << "the game receives no pad input just after";
    EXPECT_EQ(dynres_host().hold_request_s, 2.0) << "dynamic resolution holds while the game settles";
    g_cycles.clear();
    sdl_vblank_present();
    EXPECT_TRUE(g_cycles.empty()) << "without a reason the vblank is not held";
    psx_cycle_count = 0;
}

// The debug server pushes a pause of its own; only its next request can pop it, so the loop
// answers requests every turn, as many times as it serves the in-game menu.
TEST_F(HostLoops, TheDebugServerIsAnsweredEveryTurnOfAHostPause) {
    start(1);
    static int served = 0;
    served = 0;
    FrameLoopServices s = *frame_services();
    s.host_pause_service = [] { g_cycles.push_back(psx_cycle_count); };
    s.debug_server_serve = [] {
        if (++served == 30) psx_host_pause_pop();
    };
    frame_loop_set_services(&s);
    ASSERT_EQ(psx_host_pause_push("debug"), 1);
    sdl_vblank_present();  // returns only once a request popped the pause
    EXPECT_EQ(served, 30);
    EXPECT_EQ(g_cycles.size(), 30u) << "one answer per turn";
    EXPECT_EQ(psx_host_pause_depth(), 0);
}

// A stop (a debug "quit" while the debug server holds the pause) is taken at the next turn of the
// pause, before the server is served again; the run leaves with status 0. In a copy of this
// program: status 2 when the loop never left, 3 when the server was served after the stop.
TEST_F(HostLoops, AStopRequestDuringAHostPauseLeavesTheLoop) {
    start(1);
    FrameLoopServices s = *frame_services();
    s.host_pause_service = [] {
        static int turns = 0;
        if (++turns > 50) std::_Exit(2);
    };
    s.debug_server_serve = [] {
        static int served = 0;
        if (++served > 5) std::_Exit(3);
        if (served == 5) psx_request_stop("debug quit");
    };
    frame_loop_set_services(&s);
    ASSERT_EQ(psx_host_pause_push("debug"), 1);
    EXPECT_EXIT(host_pause_loop(), testing::ExitedWithCode(0), "");
}

TEST_F(HostLoops, RuntimeMenuKeysDriveTheMenuAndItsOwnKeyClosesIt) {
    ASSERT_NE(psx_runtime_menu_init(), nullptr);
    g_turn_on_gamepad = true;
    const struct {
        std::vector<SDL_Event> events;
        bool open_after;
    } cases[] = {
        {{key(SDLK_DOWN), key(SDLK_RETURN)}, true},   // into the Game section
        {{key(SDLK_F1)}, false},                      // the runtime menu key
        {{key(SDLK_F10)}, false},                     // the launcher key
        {{key(SDLK_ESCAPE)}, false},                  // back at the top
        {{key(SDLK_UP), key(SDLK_RETURN), key(SDLK_RETURN)}, false},  // Game (wrapped up), Resume
        {{key(SDLK_a), key(SDLK_BACKSPACE)}, false},  // other keys ignored, Backspace is back
    };
    for (const auto& c : cases) {
        ASSERT_NE(psx_runtime_menu_init(), nullptr);  // the menu keeps its section between openings
        ASSERT_EQ(psx_runtime_menu_open(), 1);
        g_turn = 0;
        g_script = {{0, c.events}};
        bool open_at_turn_3 = false;
        g_each_turn = [&](int t) {
            if (t == 3) open_at_turn_3 = psx_runtime_menu_is_open() != 0;
            if (t == 6 && psx_runtime_menu_is_open()) psx_runtime_menu_close();
        };
        runtime_menu_host_loop();
        EXPECT_EQ(open_at_turn_3, c.open_after) << SDL_GetKeyName(c.events[0].key.keysym.sym);
        EXPECT_EQ(psx_runtime_menu_is_open(), 0);
        EXPECT_EQ(savestate_input_guard_active(), 1);
        EXPECT_EQ(dynres_host().hold_request_s, 2.0);
        dynres_host().hold_request_s = 0.0;
    }
}

// The Back + left-stick chord closes the runtime menu on its rising edge only: a chord held while
// the menu opens must be released and pressed again.
TEST_F(HostLoops, TheGamepadChordClosesTheRuntimeMenuOnlyWhenPressedAnew) {
    testsupport::GamepadSubsystem subsystem;
    ASSERT_TRUE(subsystem.ok()) << SDL_GetError();
    testsupport::VirtualPad virtual_pad("host loop pad");
    ASSERT_TRUE(virtual_pad.ok()) << SDL_GetError();
    static SDL_Gamepad* pad = nullptr;
    pad = SDL_OpenGamepad(virtual_pad.instance());
    ASSERT_NE(pad, nullptr) << SDL_GetError();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    constexpr int kBack = 4, kLeftStick = 7;
    static FrameLoopServices s;
    s = FrameLoopServices{};
    s.player_device_kind = [] { return 2; };
    s.player_gamepad = []() -> SDL_Gamepad* {
        turn();
        return pad;
    };
    frame_loop_set_services(&s);
    ASSERT_NE(psx_runtime_menu_init(), nullptr);
    const struct {
        bool held_on_entry;
        int release_turn, press_turn, closed_at;  // the loop reads the pad right after each turn
    } cases[] = {
        {true, 3, 5, 5},     // held on entry: ignored until released and pressed again
        {true, -1, -1, 12},  // held throughout: open until the test closes it at turn 12
        {false, -1, 2, 2},   // pressed while open: closes at once
    };
    for (const auto& c : cases) {
        virtual_pad.button(kBack, true);
        virtual_pad.button(kLeftStick, c.held_on_entry);
        ASSERT_EQ(psx_runtime_menu_open(), 1);
        g_turn = 0;
        g_each_turn = [&](int t) {
            if (t == c.release_turn) virtual_pad.button(kLeftStick, false);
            if (t == c.press_turn) virtual_pad.button(kLeftStick, true);
            if (t == 12 && psx_runtime_menu_is_open()) psx_runtime_menu_close();
        };
        runtime_menu_host_loop();
        EXPECT_EQ(g_turn - 2, c.closed_at) << c.held_on_entry << " " << c.press_turn;
        EXPECT_EQ(psx_runtime_menu_is_open(), 0);
        virtual_pad.button(kBack, false);
        virtual_pad.button(kLeftStick, false);
    }
    SDL_CloseGamepad(pad);
    pad = nullptr;
}

// Removing any gamepad while a loop runs closes the player's pad and binds one that is still
// connected: the player's own pad gives way to the other one, and removing a pad the player does
// not use opens the player's pad again.
TEST_F(HostLoops, RemovingAnyGamepadClosesAndRebindsThePlayersPad) {
    testsupport::GamepadSubsystem subsystem;
    ASSERT_TRUE(subsystem.ok()) << SDL_GetError();
    host_input_reset();
    sio_init();
    testsupport::VirtualPad first("first pad");
    testsupport::VirtualPad second("second pad");
    testsupport::VirtualPad third("third pad");
    ASSERT_TRUE(first.ok() && second.ok() && third.ok()) << SDL_GetError();
    set_player_device("gamepad", PAD_MODE_ANALOG);
    refresh_player_devices();
    PlayerInput& player = input_players()[0];
    ASSERT_NE(player.gamepad, nullptr);
    const int bound_first = player.instance;
    testsupport::VirtualPad* pads[] = {&first, &second, &third};
    // Every pad open as a gamepad, as the input guard opens them: each removal is reported.
    std::vector<SDL_Gamepad*> held;
    for (testsupport::VirtualPad* pad : pads) held.push_back(SDL_OpenGamepad(pad->instance()));
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    static FrameLoopServices s;
    s = FrameLoopServices{};
    s.host_pause_depth = psx_host_pause_depth;
    s.refresh_player_devices = refresh_player_devices;
    s.close_player = close_player;
    s.host_pause_service = [] {
        turn();
        if (g_turn == 30) psx_host_pause_pop();
    };
    frame_loop_set_services(&s);
    int after_own = -1, after_other = -1;
    g_each_turn = [&](int t) {
        if (t == 5) {
            for (testsupport::VirtualPad* pad : pads) {
                if (int(pad->instance()) == bound_first) pad->unplug();
            }
        }
        if (t == 12) {
            after_own = player.instance;
            for (testsupport::VirtualPad* pad : pads) {
                if (pad->ok() && int(pad->instance()) != after_own) {
                    pad->unplug();
                    break;
                }
            }
        }
        if (t == 20) after_other = player.instance;
    };
    ASSERT_EQ(psx_host_pause_push("menu"), 1);
    testing::internal::CaptureStdout();
    host_pause_loop();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(after_own, -1) << "a connected pad is bound again";
    EXPECT_NE(after_own, bound_first);
    EXPECT_EQ(after_other, after_own) << "the player keeps the pad still connected";
    size_t opened = 0;
    for (size_t at = out.find("opened controller"); at != std::string::npos; at = out.find("opened controller", at + 1)) {
        ++opened;
    }
    EXPECT_EQ(opened, 2u) << "opened again after each removal: " << out;
    host_input_reset();
    for (SDL_Gamepad* pad : held) {
        if (pad != nullptr) SDL_CloseGamepad(pad);
    }
}

class SavestateMenuLoop : public HostLoops {
protected:
    void SetUp() override {
        HostLoops::SetUp();
        savestate_slots_reset_for_test();
        savestate_configure(dir.path().c_str(), 0x1234u, 0x80010000u, "scph1001", 0);
        fs::create_directories(dir.path() / "scph1001");
    }
    // Opens the menu as its key does and runs the loop; `slots` gets the selection at each turn.
    void run(std::map<int, std::vector<SDL_Event>> script, std::vector<int>* slots = nullptr) {
        savestate_menu_toggle(SDLK_F7);
        ASSERT_EQ(savestate_menu_is_open(), 1);
        g_turn = 0;
        g_script = std::move(script);
        g_each_turn = [slots](int) {
            if (slots != nullptr) slots->push_back(savestate_menu_slot());
        };
        savestate_menu_host_pause_loop();
    }
    std::string replay_path(int slot) {
        char path[1024];
        EXPECT_EQ(replay_session_slot_path(slot, path, sizeof path), 1);
        return path;
    }
    void make_replay(int slot) {
        ASSERT_EQ(statetest::write_test_replay(replay_path(slot), 60, "Castle", 0, nullptr), nullptr);
    }
    testsupport::ScratchDir dir{"savestate_menu_loop"};
};

TEST_F(SavestateMenuLoop, TheOpeningKeyActsAgainOnlyAfterItWasReleased) {
    std::vector<int> slots;
    run({{0, {key(SDLK_F7), key(SDLK_3)}}, {2, {key(SDLK_F7, false)}}, {4, {key(SDLK_F7)}}}, &slots);
    EXPECT_EQ(savestate_menu_is_open(), 0);
    EXPECT_GE(g_turn, 5) << "the held opening key did not close the menu";
    EXPECT_EQ(savestate_menu_slot(), 2);
    EXPECT_STREQ(host_osd_message_text(), "Save states closed");
}

TEST_F(SavestateMenuLoop, AJogconEffectStopsAndTheResumeIsLight) {
    JogconFfbState& ffb = input_players()[0].ffb;
    ffb.active = true;
    ffb.last = PsxJogconFfb{1200, 300};
    run({{0, {key(SDLK_ESCAPE)}}});
    EXPECT_FALSE(ffb.active) << "no force feedback while the game is frozen";
    EXPECT_EQ(ffb.last.constant, 0);
    EXPECT_EQ(ffb.last.spring, 0);
    EXPECT_EQ(dynres_host().hold_request_s, 0.0) << "the light resume holds no resolution";
    EXPECT_EQ(audio_flush_pending, 0) << "nor drops sound";
    EXPECT_EQ(savestate_input_guard_active(), 1);
}

TEST_F(SavestateMenuLoop, SlotKeysAndStepsWrapOverTwelveSlots) {
    std::vector<int> slots;
    run({{0, {key(SDLK_EQUALS)}},
         {1, {key(SDLK_RIGHT)}},
         {3, {key(SDLK_LEFT)}},
         {5, {key(SDLK_0)}},
         {6, {key(SDLK_MINUS)}},
         {7, {key(SDLK_ESCAPE)}}},
        &slots);
    // A turn records the selection after its keys and before its step: an arrow shows one turn
    // later.
    ASSERT_GE(slots.size(), 8u);
    EXPECT_EQ(std::vector<int>(slots.begin() + 1, slots.begin() + 8), (std::vector<int>{11, 11, 0, 0, 11, 9, 10}));
    EXPECT_EQ(savestate_menu_is_open(), 0);
}

// The scripted millisecond tick of the loops and the input guard.
uint32_t g_tick = 0;
uint32_t scripted_tick() { return g_tick; }

// A direction held on the stick steps at once, then again only once 160 ms have passed since the
// last step; letting go and pushing again steps at once. After the loop the pad stays neutral for
// 90 ms of the tick.
TEST_F(SavestateMenuLoop, AHeldDirectionRepeatsEvery160MsAndTheGuardHolds90Ms) {
    testsupport::GamepadSubsystem subsystem;
    ASSERT_TRUE(subsystem.ok()) << SDL_GetError();
    testsupport::VirtualPad virtual_pad("menu pad");
    ASSERT_TRUE(virtual_pad.ok()) << SDL_GetError();
    static SDL_Gamepad* pad = nullptr;
    pad = SDL_OpenGamepad(virtual_pad.instance());
    ASSERT_NE(pad, nullptr) << SDL_GetError();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    static FrameLoopServices s;
    s = FrameLoopServices{};
    s.player_device_kind = [] {
        turn();
        return 0;
    };
    s.player_gamepad = []() -> SDL_Gamepad* { return pad; };
    s.savestate_menu_sync_overlay = psx_savestate_menu_set_state;
    s.savestate_menu_set_replays = psx_savestate_menu_set_replays;
    frame_loop_set_services(&s);
    savestate_input_guard_set_tick_source(scripted_tick);
    // The tick of each turn, and the stick: held, let go at turn 5, pushed again at turn 6.
    const uint32_t ticks[] = {1000, 1159, 1160, 1319, 1320, 1321, 1322, 1323, 1324};
    virtual_pad.axis(0, 30000);
    std::vector<int> slots;
    savestate_menu_toggle(SDLK_F7);
    ASSERT_EQ(savestate_menu_is_open(), 1);
    g_turn = 0;
    g_script = {{8, {key(SDLK_ESCAPE)}}};
    g_each_turn = [&](int t) {
        g_tick = ticks[std::min(t, 8)];
        if (t == 5) virtual_pad.axis(0, 0);
        if (t == 6) virtual_pad.axis(0, 30000);
        slots.push_back(savestate_menu_slot());
    };
    savestate_menu_host_pause_loop();
    virtual_pad.axis(0, 0);
    // A turn records the selection before its own step.
    ASSERT_GE(slots.size(), 9u);
    EXPECT_EQ(std::vector<int>(slots.begin(), slots.begin() + 9), (std::vector<int>{0, 1, 1, 2, 2, 3, 3, 4, 4}));
    EXPECT_EQ(savestate_menu_is_open(), 0);
    const uint32_t left = g_tick;
    g_tick = left + 89;
    EXPECT_EQ(savestate_input_guard_active(), 1) << "89 ms after the loop";
    g_tick = left + 90;
    EXPECT_EQ(savestate_input_guard_active(), 0) << "nothing held: over at 90 ms";
    savestate_input_guard_set_tick_source(nullptr);
    SDL_CloseGamepad(pad);
    pad = nullptr;
}

TEST_F(SavestateMenuLoop, DeleteArmsThenDeletesAndAnotherKeyDisarms) {
    make_replay(4);
    const SDL_Event del = key(SDLK_DELETE);
    run({{0, {key(SDLK_TAB), key(SDLK_5)}},
         {1, {del}},
         {2, {key(SDLK_q)}},  // any other key disarms
         {3, {del}},
         {4, {}},
         {5, {del}},
         {7, {key(SDLK_ESCAPE)}}});
    EXPECT_FALSE(fs::exists(replay_path(4))) << "armed, disarmed, armed again, deleted";
    EXPECT_EQ(savestate_menu_replays(), 1);
}

TEST_F(SavestateMenuLoop, ASingleDeleteOnlyArms) {
    make_replay(0);
    run({{0, {key(SDLK_TAB)}}, {1, {key(SDLK_DELETE)}}, {2, {key(SDLK_1)}}, {3, {key(SDLK_DELETE)}}, {4, {key(SDLK_ESCAPE)}}});
    EXPECT_TRUE(fs::exists(replay_path(0)));
}

TEST_F(SavestateMenuLoop, RenamingKeeps96BytesAndErasesWholeCharacters) {
    make_replay(2);
    std::vector<SDL_Event> clear(120, key(SDLK_BACKSPACE));
    const std::string xs(31, 'x');  // an input event carries at most 31 bytes
    run({{0, {key(SDLK_TAB), key(SDLK_3)}},
         {1, {key(SDLK_F2)}},
         {2, clear},
         {3, {text("Caf"), text("\xC3\xA9"), key(SDLK_BACKSPACE), text("e!"), text(xs.c_str()), text(xs.c_str()),
              text(xs.c_str()), text("12345678901234567890123456789"), text("z")}},
         {4, {key(SDLK_RETURN)}},
         {5, {key(SDLK_ESCAPE)}}});
    char name[97] = {};
    ASSERT_EQ(replay_session_slot_info(2, name, sizeof name, nullptr), 1);
    // 5 + 31 + 31 bytes; 31 more would pass 96, the 29 digits reach it exactly, "z" would pass it.
    EXPECT_EQ(std::string(name), "Cafe!" + xs + xs + "12345678901234567890123456789");
}

class RewindLoop : public HostLoops {
protected:
    void SetUp() override {
        HostLoops::SetUp();
        setenv("PSX_REWIND", "1", 1);
        psx_rewind_reset_for_test();
        psx_rewind_configure(0x1234u, 0x80010000u);
        ASSERT_EQ(psx_rewind_enabled(), 1);
    }
    void TearDown() override {
        psx_rewind_reset_for_test();
        unsetenv("PSX_REWIND");
        rewind_config_reset();
        HostLoops::TearDown();
    }
};

// In a window the loop presents every turn (the strip slides fully in) until the Rewind key
// closes the browser; the resume is the light one.
TEST_F(RewindLoop, TheRewindKeyClosesTheBrowserAfterTheStripSlidIn) {
    ASSERT_EQ(psx_rewind_toggle(), 1);
    float slide = 0.0f;
    g_script = {{40, {key(SDLK_F8)}}};
    g_each_turn = [&](int t) {
        if (t == 40) slide = psx_rewind_slide();
    };
    rewind_host_pause_loop();
    EXPECT_EQ(psx_rewind_is_open(), 0);
    EXPECT_GT(g_turn, 40) << "the browser closed before its key";
    EXPECT_EQ(slide, 1.0f) << "40 turns of at least 8 ms outlast the 180 ms slide";
    EXPECT_EQ(savestate_input_guard_active(), 1);
    EXPECT_EQ(dynres_host().hold_request_s, 0.0) << "the rewind loop's resume is the light one";
}

// Headless, the loop samples navigation every turn but never presents, so the strip never moves
// and pushed keys are not read.
TEST_F(RewindLoop, HeadlessTheLoopSamplesButNeverPresents) {
    start(1);
    ASSERT_EQ(psx_rewind_toggle(), 1);
    g_script = {{2, {key(SDLK_F8)}}};
    float slide = -1.0f;
    g_each_turn = [&](int t) {
        if (t == 30) {
            slide = psx_rewind_slide();
            psx_rewind_cancel();
        }
    };
    rewind_host_pause_loop();
    EXPECT_EQ(psx_rewind_is_open(), 0);
    EXPECT_EQ(g_turn, 31) << "one navigation sample per turn, until the cancel";
    EXPECT_EQ(slide, 0.0f);
}

// A debug client is answered every turn while the browser is open, as in a host pause, and a
// request can close the browser.
TEST_F(RewindLoop, TheDebugServerIsAnsweredEveryTurnWhileTheBrowserIsOpen) {
    start(1);
    static int served = 0;
    served = 0;
    FrameLoopServices s = *frame_services();
    s.debug_server_serve = [] {
        if (++served == 30) psx_rewind_cancel();
    };
    frame_loop_set_services(&s);
    ASSERT_EQ(psx_rewind_toggle(), 1);
    g_each_turn = [](int t) {
        if (t == 100) psx_rewind_cancel();
    };
    rewind_host_pause_loop();
    EXPECT_EQ(psx_rewind_is_open(), 0);
    EXPECT_EQ(served, 30);
    EXPECT_LT(g_turn, 100) << "a request closed the browser";
}

// A stop requested through the debug server while the browser is open leaves the loop before the
// server is served again. In a copy of this program: status 2 when the loop never left, 3 when the
// server was served after the stop.
TEST_F(RewindLoop, AStopRequestWhileTheBrowserIsOpenLeavesTheLoop) {
    start(1);
    FrameLoopServices s = *frame_services();
    s.debug_server_serve = [] {
        static int served = 0;
        if (++served > 5) std::_Exit(3);
        if (served == 5) psx_request_stop("debug quit");
    };
    frame_loop_set_services(&s);
    ASSERT_EQ(psx_rewind_toggle(), 1);
    g_each_turn = [](int t) {
        if (t > 50) std::_Exit(2);
    };
    EXPECT_EXIT(rewind_host_pause_loop(), testing::ExitedWithCode(0), "");
}

}  // namespace

}  // namespace host_loops_test
