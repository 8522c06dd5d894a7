// Host key map (config.ini [KeyMap]) and the hot-key actions of pushed key events.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "frontend/frame_loop/input/event_pump.h"
#include "frontend/frame_loop/frame_loop.h"
#include "frontend/frame_loop/frame_services.h"
#include "frontend/frame_loop/input/host_keymap.h"
#include "frontend/frame_loop/host_menus/host_osd.h"
#include "gpu/backend.h"
#include "platform/sdl/sdl3.h"

namespace frame_keys_test {

namespace fs = std::filesystem;

namespace {

class ScratchFolder {
public:
    ScratchFolder() {
        path_ = fs::path(PSXZORV_TEST_TMP) / ("frame_keys_" + std::to_string(::getpid()) + "_" +
                                              testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~ScratchFolder() { fs::remove_all(path_); }
    std::string file(const std::string& name, const std::string& text) const {
        const fs::path p = path_ / name;
        std::ofstream(p) << text;
        return p.string();
    }

private:
    fs::path path_;
};

class FrameKeyMap : public testing::Test {
protected:
    void TearDown() override { host_keymap_load(nullptr); }
    static std::string label(int action) {
        char buffer[32];
        return host_keymap_label(action, buffer, sizeof buffer);
    }
};

TEST_F(FrameKeyMap, DefaultsWithoutAFileOrSection) {
    ScratchFolder dir;
    for (const char* path : {static_cast<const char*>(nullptr), "/nonexistent/config.ini"}) {
        host_keymap_load(path);
        EXPECT_EQ(host_keymap_bindings(HOST_KEY_FULLSCREEN, nullptr), 3);
        EXPECT_TRUE(host_keymap_match_event(HOST_KEY_FULLSCREEN, SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LALT));
        EXPECT_EQ(label(HOST_KEY_QUICK_LOAD), "Shift+F5");
        EXPECT_EQ(label(HOST_KEY_MOUSE_CAPTURE), "Ctrl+F10");
    }
    host_keymap_load(dir.file("config.ini", "[Video]\nFullscreen = F2\n").c_str());
    EXPECT_EQ(label(HOST_KEY_FULLSCREEN), "F11") << "entries outside [KeyMap] are not read";
}

TEST_F(FrameKeyMap, FileEntriesReplaceDefaultsAndUnboundActionsStayEmpty) {
    ScratchFolder dir;
    testing::internal::CaptureStderr();
    host_keymap_load(dir.file("config.ini",
                              "; comment\n[keymap]\n  fullscreen = F2\nQuickSave = ctrl+shift+S, F5\nRewind = None\n"
                              "Turbo = NoSuchKey\nScanlines=A,B,C,D,E,F\nSaveStateMenu = /\n# x\n[Other]\nRewind=F4\n")
                         .c_str());
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(errors, "host_keymap: unknown key 'NoSuchKey'\n");
    EXPECT_EQ(label(HOST_KEY_FULLSCREEN), "F2");
    EXPECT_EQ(host_keymap_bindings(HOST_KEY_FULLSCREEN, nullptr), 1);
    EXPECT_EQ(host_keymap_bindings(HOST_KEY_QUICK_SAVE, nullptr), 2);
    EXPECT_EQ(label(HOST_KEY_QUICK_SAVE), "Ctrl+Shift+S");
    EXPECT_EQ(host_keymap_bindings(HOST_KEY_REWIND, nullptr), 0);
    EXPECT_EQ(label(HOST_KEY_REWIND), "") << "an unbound action has no label";
    EXPECT_EQ(host_keymap_bindings(HOST_KEY_TURBO, nullptr), 0) << "unknown keys leave it unbound, no default";
    EXPECT_EQ(host_keymap_bindings(HOST_KEY_SCANLINES, nullptr), 4);
    EXPECT_EQ(label(HOST_KEY_SAVE_STATE_MENU), "SLASH");
    EXPECT_EQ(label(HOST_KEY_VOLUME_UP), "KEYPAD +") << "untouched actions keep their defaults";
}

TEST_F(FrameKeyMap, ModifiersMustMatchExactlyButLockKeysAreIgnored) {
    host_keymap_load(nullptr);
    EXPECT_TRUE(host_keymap_match_event(HOST_KEY_QUICK_LOAD, SDLK_F5, SDL_SCANCODE_F5, KMOD_LSHIFT));
    EXPECT_FALSE(host_keymap_match_event(HOST_KEY_QUICK_SAVE, SDLK_F5, SDL_SCANCODE_F5, KMOD_LSHIFT));
    EXPECT_TRUE(host_keymap_match_event(HOST_KEY_QUICK_SAVE, SDLK_F5, SDL_SCANCODE_F5, KMOD_CAPS | KMOD_NUM));
    EXPECT_TRUE(host_keymap_match_event(HOST_KEY_QUICK_SAVE, SDLK_F5, 0, 0)) << "scancode 0: keycode only";
    EXPECT_TRUE(host_keymap_match_event(HOST_KEY_QUICK_SAVE, SDLK_a, SDL_SCANCODE_F5, 0)) << "scancode matches";
    EXPECT_FALSE(host_keymap_match_event(18, SDLK_F5, SDL_SCANCODE_F5, 0));
    uint8_t keys[512] = {};
    keys[SDL_SCANCODE_TAB] = 1;
    EXPECT_TRUE(host_keymap_down(HOST_KEY_TURBO, keys, 0));
    EXPECT_FALSE(host_keymap_down(HOST_KEY_TURBO, keys, KMOD_RCTRL));
    EXPECT_FALSE(host_keymap_down(HOST_KEY_TURBO, nullptr, 0));
}

// Pushed key events through the event pump.
int g_slot_exists = 0;
std::vector<std::string> g_calls;

class FrameHotKeys : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        host_keymap_load(nullptr);
        host_osd_reset();
        event_pump_reset();
        frame_loop_reset();
        g_slot_exists = 0;
        g_calls.clear();
        FrameLoopServices s{};
        s.savestate_slot_exists = [](int) { return g_slot_exists; };
        s.savestate_request_load = [](int slot) { return g_calls.push_back("load " + std::to_string(slot)), 1; };
        s.savestate_request_save = [](int slot) { return g_calls.push_back("save " + std::to_string(slot)), 1; };
        s.savestate_input_guard_arm = [] { g_calls.push_back("guard"); };
        s.set_pads_swapped = [](int on) { g_calls.push_back("swapped " + std::to_string(on)); };
        frame_loop_set_services(&s);
    }
    void TearDown() override {
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        SDL_QuitSubSystem(SDL_INIT_EVENTS);
        host_osd_reset();
        event_pump_reset();
        frame_loop_reset();
        unsetenv("PSX_FAST_FORWARD_SPEED");
    }
    static void press(SDL_Keycode key, SDL_Scancode scancode, Uint16 mod = 0, bool repeat = false) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = key;
        e.key.keysym.scancode = scancode;
        e.key.keysym.mod = mod;
        e.key.repeat = repeat ? 1 : 0;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
        ASSERT_EQ(drain_host_events(), 1);
    }
};

TEST_F(FrameHotKeys, ActionsAndTheirExactMessages) {
    struct Case {
        SDL_Keycode key;
        SDL_Scancode scancode;
        Uint16 mod;
        const char* message;
    };
    setenv("PSX_FAST_FORWARD_SPEED", "2.5", 1);
    const Case cases[] = {
        {SDLK_F9, SDL_SCANCODE_F9, 0, "Fast forward: 2.5x (locked)"},
        {SDLK_F9, SDL_SCANCODE_F9, 0, "Fast forward: off"},
        {SDLK_F6, SDL_SCANCODE_F6, 0, "Scanlines need the OpenGL renderer"},
        {SDLK_m, SDL_SCANCODE_M, KMOD_LCTRL, "Capture mark needs a debug-tools build"},
        {SDLK_f, SDL_SCANCODE_F, 0, "FPS readout on"},
        {SDLK_f, SDL_SCANCODE_F, 0, "FPS readout off"},
        {SDLK_F5, SDL_SCANCODE_F5, KMOD_LSHIFT, "No quick save exists"},
        {SDLK_F6, SDL_SCANCODE_F6, KMOD_RCTRL, "Controller 1 is in console port 2"},
        {SDLK_F6, SDL_SCANCODE_F6, KMOD_RCTRL, "Controller 1 is in console port 1"},
        {SDLK_c, SDL_SCANCODE_C, KMOD_LCTRL, "Disc changes are not part of this build"},
        {SDLK_F7, SDL_SCANCODE_F7, 0, ""},
        {SDLK_F7, SDL_SCANCODE_F7, 0, "Save states closed"},
        {SDLK_F11, SDL_SCANCODE_F11, 0, "Fullscreen change failed"},
    };
    for (const Case& c : cases) {
        host_osd_reset();
        press(c.key, c.scancode, c.mod);
        EXPECT_STREQ(host_osd_message_text(), c.message) << SDL_GetKeyName(c.key) << " mod " << c.mod;
    }
    EXPECT_EQ(g_calls, (std::vector<std::string>{"swapped 1", "guard", "swapped 0", "guard"}));
}

// The software renderer draws no scanlines: the key says so and changes nothing.
TEST_F(FrameHotKeys, ScanlinesKeyWithoutARendererThatDrawsThem) {
    ASSERT_NE(gr_backend(), GR_BACKEND_OPENGL);
    press(SDLK_F6, SDL_SCANCODE_F6);
    EXPECT_STREQ(host_osd_message_text(), "Scanlines need the OpenGL renderer");
    EXPECT_EQ(scanlines_on(), 0);
}

int g_tray_result = 0;

// Each result of the disc tray gets its own message; only netplay speaks of the game mode.
TEST_F(FrameHotKeys, DiscReinsertSaysWhyItCannot) {
    FrameLoopServices s{};
    s.disc_tray_cycle = [](int, int) { return g_tray_result; };
    frame_loop_set_services(&s);
    const std::pair<int, const char*> cases[] = {{0, "CD reinsert"},
                                                 {1, "This game has no other disc to change to"},
                                                 {2, "This game has no other disc to change to"},
                                                 {3, "Disc changes are unavailable in this game mode."},
                                                 {4, "The disc could not be opened"}};
    for (const auto& [result, message] : cases) {
        host_osd_reset();
        g_tray_result = result;
        press(SDLK_c, SDL_SCANCODE_C, KMOD_LCTRL);
        EXPECT_STREQ(host_osd_message_text(), message) << result;
    }
}

TEST_F(FrameHotKeys, QuickStatesAndSlotMessages) {
    press(SDLK_F5, SDL_SCANCODE_F5);
    g_slot_exists = 1;
    press(SDLK_F5, SDL_SCANCODE_F5, KMOD_LSHIFT);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"save 12", "guard", "load 12"}));
    g_slot_exists = 0;
    EXPECT_EQ(savestate_submit_slot(3, 0), 0);
    EXPECT_STREQ(host_osd_message_text(), "Slot 4 is empty");
}

TEST_F(FrameHotKeys, VolumeKeysRepeatAndOtherKeysDoNot) {
    host_volume_set(50);
    press(SDLK_KP_PLUS, SDL_SCANCODE_KP_PLUS);
    press(SDLK_KP_PLUS, SDL_SCANCODE_KP_PLUS, 0, true);
    EXPECT_EQ(host_volume_get(), 60);
    press(SDLK_KP_MINUS, SDL_SCANCODE_KP_MINUS, 0, true);
    EXPECT_EQ(host_volume_get(), 55);
    host_osd_reset();
    press(SDLK_F9, SDL_SCANCODE_F9, 0, true);
    EXPECT_STREQ(host_osd_message_text(), "") << "a held toggle key acts once";
    EXPECT_EQ(fast_forward_locked(), 0);
}

TEST_F(FrameHotKeys, MenuAndQuickStateOnOneKeyIsAConflict) {
    ScratchFolder dir;
    host_keymap_load(dir.file("config.ini", "[KeyMap]\nRuntimeMenu = F5\n").c_str());
    press(SDLK_F5, SDL_SCANCODE_F5);
    EXPECT_STREQ(host_osd_message_text(), "Hotkey conflict: change the menu or quick-state binding in Settings");
    host_osd_reset();
    press(SDLK_F5, SDL_SCANCODE_F5, 0, true);
    EXPECT_STREQ(host_osd_message_text(), "") << "repeats are silent";
    EXPECT_TRUE(g_calls.empty()) << "and nothing else happens";
}

TEST_F(FrameHotKeys, UnlimitedFastForwardLockMessage) {
    setenv("PSX_FAST_FORWARD_SPEED", "MAX", 1);
    press(SDLK_F9, SDL_SCANCODE_F9);
    EXPECT_STREQ(host_osd_message_text(), "Fast forward: max (locked)");
}

TEST_F(FrameHotKeys, ClosingTheWindowEndsTheProcessWithStatusZero) {
    EXPECT_EXIT(
        {
            SDL_Event e{};
            e.type = SDL_QUIT;
            SDL_PushEvent(&e);
            drain_host_events();
            std::exit(3);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace

}  // namespace frame_keys_test
