// Gamepad hot keys of the frame loop: the buttons hidden from the console, the fast-forward hot key
// in hold and toggle modes, the lock and save-state menu keys, and the mod rumble request.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "devices/input/host_input_reset.h"
#include "devices/input/input_host_hooks.h"
#include "devices/input/pads/player_devices.h"
#include "devices/sio/sio.h"
#include "devices/virtual_pad.h"
#include "frontend/frame_loop/input/event_pump.h"
#include "frontend/frame_loop/frame_loop.h"
#include "frontend/frame_loop/frame_services.h"
#include "frontend/frame_loop/host_menus/host_osd.h"
#include "frontend/frame_loop/input/hotkey_pads.h"
#include "frontend/frame_loop/input/input_step.h"
#include "frontend/frame_loop/presenting/present_cadence.h"
#include "runtime/clock/host_frame.h"

namespace frame_gamepad_test {

namespace {

// SDL gamepad buttons of the virtual pad.
enum { A = 0, BACK = 4, LEFT_STICK = 7, LEFT_SHOULDER = 9, RIGHT_SHOULDER = 10 };

constexpr int chord(int button) { return 1000 + (1 << button); }

std::vector<std::string> g_trace;
int g_rewind_enabled = 0;
int g_rewind_blocked = 0;

class FrameGamepad : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sdl_.ok()) << SDL_GetError();
        host_input_reset();
        sio_init();
        frame_loop_reset();
        event_pump_reset();
        present_cadence_reset();
        host_osd_reset();
        g_trace.clear();
        g_rewind_enabled = g_rewind_blocked = 0;
        pad_ = std::make_unique<testsupport::VirtualPad>("Hotkey Pad");
        ASSERT_TRUE(pad_->ok());
        set_player_device("gamepad", PAD_MODE_ANALOG);
        refresh_player_devices();
        ASSERT_NE(input_players()[0].gamepad, nullptr);
        InputHostHooks hooks{};
        hooks.direct_shortcut = frame_hotkey_direct;
        hooks.suppressed_gamepad_buttons = frame_hotkey_hidden_mask;
        input_set_host_hooks(&hooks);
    }
    void TearDown() override {
        pad_.reset();
        input_set_host_hooks(nullptr);
        host_input_reset();
        frame_loop_reset();
        event_pump_reset();
        present_cadence_reset();
        host_osd_reset();
        psx_host_frame_counter_register(nullptr);
    }
    // A windowed frame loop whose drain, pacer and present are recorded.
    static void start(int fast_forward_toggle = 0) {
        FrameLoopConfig config;
        config.fast_forward_toggle = fast_forward_toggle;
        frame_loop_init(&config);
        FrameLoopServices s{};
        s.player_gamepad = [] { return input_players()[0].gamepad; };
        s.player_device_kind = [] { return 2; };
        s.drain_events = [] { return 1; };
        s.pace = [](double period) { return g_trace.push_back("pace " + std::to_string(int(period * 100))), uint64_t(0); };
        s.present = [](int) { g_trace.push_back("present"); };
        s.rewind_enabled = [] { return g_rewind_enabled; };
        s.rewind_title_blocked = [] { return g_rewind_blocked; };
        s.rewind_toggle = [] { g_trace.push_back("rewind"); };
        s.savestate_menu_sync_overlay = [](int open, int) { g_trace.push_back("menu " + std::to_string(open)); };
        frame_loop_set_services(&s);
    }
    void hold(std::initializer_list<int> buttons) {
        for (int b = 0; b < 15; ++b) pad_->button(b, false);
        for (int b : buttons) pad_->button(b, true);
    }
    // One vblank; the message on screen after it.
    std::string vblank() {
        host_osd_reset();
        sdl_vblank_present();
        return host_osd_message_text();
    }

    testsupport::GamepadSubsystem sdl_;
    std::unique_ptr<testsupport::VirtualPad> pad_;
};

TEST_F(FrameGamepad, DirectSingleButtonHotKeysAreHiddenFromTheConsole) {
    start();
    struct Case {
        const char* what;
        int index, binding, allow, rewind_enabled, rewind_blocked;
        uint32_t hidden;
    };
    const Case cases[] = {
        {"direct single button", HOTKEY_PAD_SAVE_STATE_MENU, chord(LEFT_SHOULDER), 1, 0, 0, 1u << LEFT_SHOULDER},
        {"not allowed without BACK", HOTKEY_PAD_SAVE_STATE_MENU, chord(LEFT_SHOULDER), 0, 0, 0, 0},
        {"a chord of two buttons", HOTKEY_PAD_FAST_FORWARD, 1000 + 3, 1, 0, 0, 0},
        {"a button with BACK", HOTKEY_PAD_FAST_FORWARD, 1, 1, 0, 0, 0},
        {"rewind while disabled", HOTKEY_PAD_REWIND, chord(A), 1, 0, 0, 0},
        {"rewind enabled", HOTKEY_PAD_REWIND, chord(A), 1, 1, 0, 1u << A},
        {"rewind blocked for the title", HOTKEY_PAD_REWIND, chord(A), 1, 1, 1, 0},
    };
    for (const Case& c : cases) {
        frame_hotkey_pads_reset();
        frame_set_hotkey_pad(c.index, c.binding);
        if (c.allow) { EXPECT_EQ(psx_mod_allow_direct_shortcut(c.index), 1); }
        g_rewind_enabled = c.rewind_enabled;
        g_rewind_blocked = c.rewind_blocked;
        frame_hotkey_masks_step();
        EXPECT_EQ(frame_hotkey_hidden_mask(), c.hidden) << c.what;
    }
    EXPECT_EQ(psx_mod_allow_direct_shortcut(4), 0);
    EXPECT_EQ(psx_mod_allow_direct_shortcut(-1), 0);
}

TEST_F(FrameGamepad, AHeldHotKeyButtonStaysHiddenUntilReleased) {
    start();
    frame_set_hotkey_pad(HOTKEY_PAD_FAST_FORWARD, chord(RIGHT_SHOULDER));
    psx_mod_allow_direct_shortcut(HOTKEY_PAD_FAST_FORWARD);
    hold({RIGHT_SHOULDER, A});
    frame_hotkey_masks_step();
    EXPECT_EQ(frame_hotkey_hidden_mask(), 1u << RIGHT_SHOULDER) << "A is no hot key and reaches the console";
    frame_set_hotkey_pad(HOTKEY_PAD_FAST_FORWARD, 0);  // rebound while still held
    frame_hotkey_masks_step();
    EXPECT_EQ(frame_hotkey_hidden_mask(), 1u << RIGHT_SHOULDER);
    hold({A});
    frame_hotkey_masks_step();
    EXPECT_EQ(frame_hotkey_hidden_mask(), 0u);
    hold({RIGHT_SHOULDER});
    frame_hotkey_masks_step();
    EXPECT_EQ(frame_hotkey_hidden_mask(), 0u) << "pressed again after the rebinding it is a plain button";
}

TEST_F(FrameGamepad, HeldFastForwardHotKeyRunsFastWhileHeld) {
    start();
    frame_set_hotkey_pad(HOTKEY_PAD_FAST_FORWARD, chord(RIGHT_SHOULDER));
    psx_mod_allow_direct_shortcut(HOTKEY_PAD_FAST_FORWARD);
    setenv("PSX_FAST_FORWARD_SPEED", "2", 1);
    EXPECT_EQ(vblank(), "");
    EXPECT_EQ(g_trace, (std::vector<std::string>{"pace 1668", "present"}));
    g_trace.clear();
    hold({RIGHT_SHOULDER});
    EXPECT_EQ(vblank(), "Fast forward: 2.0x");
    EXPECT_EQ(vblank(), "") << "the message shows once per hold";
    hold({});
    vblank();
    unsetenv("PSX_FAST_FORWARD_SPEED");
    EXPECT_EQ(g_trace, (std::vector<std::string>{"pace 834", "pace 834", "present", "pace 1668", "present"}));
    EXPECT_EQ(fast_forward_locked(), 0);
}

TEST_F(FrameGamepad, ToggleModeAndLockKeyFlipTheLockOncePerPress) {
    start(1);
    frame_set_hotkey_pad(HOTKEY_PAD_FAST_FORWARD, chord(RIGHT_SHOULDER));
    frame_set_hotkey_pad(HOTKEY_PAD_FAST_FORWARD_LOCK, chord(LEFT_SHOULDER));
    psx_mod_allow_direct_shortcut(HOTKEY_PAD_FAST_FORWARD);
    psx_mod_allow_direct_shortcut(HOTKEY_PAD_FAST_FORWARD_LOCK);
    setenv("PSX_FAST_FORWARD_SPEED", "max", 1);
    hold({RIGHT_SHOULDER});
    EXPECT_EQ(vblank(), "Fast forward: max (locked)");
    EXPECT_EQ(vblank(), "") << "holding the key does not toggle again";
    EXPECT_EQ(fast_forward_locked(), 1);
    hold({});
    vblank();
    hold({LEFT_SHOULDER});
    EXPECT_EQ(vblank(), "Fast forward: off");
    EXPECT_EQ(fast_forward_locked(), 0);
    hold({});
    vblank();
    hold({LEFT_SHOULDER});
    EXPECT_EQ(vblank(), "Fast forward: max (locked)");
    unsetenv("PSX_FAST_FORWARD_SPEED");
}

TEST_F(FrameGamepad, ToggleModeNeverFastForwardsWhileTheKeyIsHeld) {
    start(1);
    frame_set_hotkey_pad(HOTKEY_PAD_FAST_FORWARD, chord(RIGHT_SHOULDER));
    psx_mod_allow_direct_shortcut(HOTKEY_PAD_FAST_FORWARD);
    hold({RIGHT_SHOULDER});
    vblank();  // locks
    hold({});
    vblank();
    hold({RIGHT_SHOULDER});
    vblank();  // unlocks
    g_trace.clear();
    EXPECT_EQ(vblank(), "");
    EXPECT_EQ(g_trace, (std::vector<std::string>{"pace 1668", "present"}));
}

TEST_F(FrameGamepad, SaveStateMenuAndRewindKeysActOnNewPresses) {
    start();
    frame_set_hotkey_pad(HOTKEY_PAD_SAVE_STATE_MENU, 1 + LEFT_SHOULDER);  // LEFT_SHOULDER with BACK
    frame_set_hotkey_pad(HOTKEY_PAD_REWIND, 1 + A);
    hold({LEFT_SHOULDER});
    vblank();
    EXPECT_EQ(savestate_menu_is_open(), 0) << "without BACK";
    hold({BACK, LEFT_SHOULDER});
    vblank();
    vblank();
    EXPECT_EQ(savestate_menu_is_open(), 1) << "held for two vblanks, toggled once";
    hold({BACK});
    vblank();
    hold({BACK, LEFT_SHOULDER});
    EXPECT_EQ(vblank(), "Save states closed");
    hold({BACK, A});
    vblank();
    vblank();
    std::vector<std::string> actions;
    for (const std::string& step : g_trace) {
        if (step.rfind("pace", 0) != 0 && step != "present") actions.push_back(step);
    }
    EXPECT_EQ(actions, (std::vector<std::string>{"menu 1", "menu 0", "rewind"}));
}

TEST_F(FrameGamepad, BackAndLeftStickNeedAFocusedWindow) {
    start();
    int opened = 0;
    static int* s_opened = &opened;
    FrameLoopServices s = *frame_services();
    s.runtime_menu_open = [] { return ++*s_opened, 1; };
    frame_loop_set_services(&s);
    hold({BACK, LEFT_STICK});
    vblank();
    EXPECT_EQ(opened, 0) << "no game window has input focus";
}

TEST_F(FrameGamepad, ModRumbleRequestMergesForSevenVblanks) {
    frame_loop_init(nullptr);
    FrameLoopServices s{};
    s.pad_rumble = [](uint32_t* small, uint32_t* large) { *small = 0, *large = 10; };
    frame_loop_set_services(&s);
    setenv("PSX_RUMBLE_TRACE", "1", 1);
    EXPECT_EQ(psx_mod_set_host_rumble(1, 1, 50), 0) << "only player 0";
    testing::internal::CaptureStdout();
    frame_rumble_step();
    EXPECT_EQ(psx_mod_set_host_rumble(0, 1, 900), 1);
    for (int i = 0; i < 8; ++i) frame_rumble_step();
    const std::string lines = testing::internal::GetCapturedStdout();
    unsetenv("PSX_RUMBLE_TRACE");
    EXPECT_EQ(lines,
              "psxzorv rumble: slot=1 small=0 large=10 host=none\n"
              "psxzorv rumble: slot=1 small=255 large=255 host=none\n"
              "psxzorv rumble: slot=1 small=0 large=10 host=none\n");
}

}  // namespace

}  // namespace frame_gamepad_test
