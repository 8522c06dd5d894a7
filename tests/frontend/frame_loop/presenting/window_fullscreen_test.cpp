// Fullscreen modes of the game window: the same mode again, refused modes, the way back to the
// saved windowed size, and the exclusive refresh PSX_EXCLUSIVE_REFRESH_HZ asks for.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "frontend/frame_loop/input/event_pump.h"
#include "frontend/frame_loop/presenting/frame_window.h"
#include "frontend/frame_loop/host_menus/host_osd.h"
#include "frontend/menu_host/runtime_menu_settings.h"
#include "frontend/frame_loop/presenting/presentation_state.h"
#include "frontend/frame_loop/presenting/window_fullscreen.h"

namespace window_fullscreen_test {

namespace {

TEST(ExclusiveRefresh, PicksTheDesktopSizesClosestRefreshWithinAFifthOfAPercent) {
    const PsxModeChoice desktop{2560, 1440, 60.0};
    const PsxModeChoice modes[] = {{2560, 1440, 60.0}, {2560, 1440, 143.85}, {1920, 1080, 144.0},
                                   {2560, 1440, 120.0}, {2560, 1440, 239.76}};
    struct Case {
        double asked;
        int want;
    };
    const Case cases[] = {
        {144.0, 1},   // 143.85 is within 0.2 % of 144
        {120.0, 3},   {60.0, 0},    {240.0, 4},
        {165.0, -1},  // closest is 143.85, too far
        {29.0, -1},   {1001.0, -1}, {0.0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        EXPECT_EQ(exclusive_refresh_pick(desktop, modes, 5, c.asked), c.want);
    }
    const PsxModeChoice other{1280, 720, 60.0};
    EXPECT_EQ(exclusive_refresh_pick(other, modes, 5, 144.0), -1);  // no mode of the desktop's size
    EXPECT_EQ(exclusive_refresh_pick(desktop, nullptr, 0, 144.0), -1);
}

class WindowFullscreen : public ::testing::Test {
protected:
    void SetUp() override {
        const char* driver = std::getenv("SDL_VIDEODRIVER");
        had_driver_ = driver != nullptr;
        if (had_driver_) saved_driver_ = driver;
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        psx_window_fullscreen_reset();
        window_ = SDL_CreateWindow("fullscreen", 640, 480, SDL_WINDOW_RESIZABLE);
        ASSERT_NE(window_, nullptr) << SDL_GetError();
    }
    void TearDown() override {
        frame_window_set(nullptr);
        if (window_) SDL_DestroyWindow(window_);
        psx_window_fullscreen_reset();
        event_pump_reset();
        host_osd_reset();
        presentation_state_reset();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        if (had_driver_) {
            setenv("SDL_VIDEODRIVER", saved_driver_.c_str(), 1);
        } else {
            unsetenv("SDL_VIDEODRIVER");
        }
    }
    // The fullscreen hot key (F11) through the event pump.
    static void press_fullscreen_key() {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = SDLK_F11;
        e.key.keysym.scancode = SDL_SCANCODE_F11;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
        ASSERT_EQ(drain_host_events(), 1);
    }
    SDL_Window* window_ = nullptr;
    bool had_driver_ = false;
    std::string saved_driver_;
};

TEST_F(WindowFullscreen, RefusedModesAndAMissingWindowChangeNothing) {
    EXPECT_EQ(psx_window_fullscreen_set(nullptr, nullptr, 1), -1);
    EXPECT_EQ(psx_window_fullscreen_set(window_, nullptr, 3), -1);
    EXPECT_EQ(psx_window_fullscreen_set(window_, nullptr, -1), -1);
    EXPECT_EQ(psx_window_fullscreen_record()->mode, 0);
    EXPECT_EQ(psx_window_fullscreen_set(window_, nullptr, 0), 0);  // already windowed
    EXPECT_EQ(psx_window_fullscreen_record()->width, 0);          // nothing saved
}

TEST_F(WindowFullscreen, DesktopFullscreenAndBackKeepTheWindowedGeometry) {
    SDL_SetWindowSize(window_, 800, 600);
    ASSERT_EQ(psx_window_fullscreen_set(window_, nullptr, 1), 0);
    const PsxWindowFullscreen* r = psx_window_fullscreen_record();
    EXPECT_EQ(r->mode, 1);
    EXPECT_EQ(r->width, 800);
    EXPECT_EQ(r->height, 600);
    EXPECT_EQ(r->resizable, 1);
    EXPECT_EQ(r->bordered, 1);
    EXPECT_NE(SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP, 0u);

    // The same mode again succeeds and touches nothing.
    PsxWindowFullscreen before = *r;
    EXPECT_EQ(psx_window_fullscreen_set(window_, nullptr, 1), 0);
    EXPECT_EQ(r->width, before.width);
    EXPECT_EQ(r->mode, 1);

    ASSERT_EQ(psx_window_fullscreen_set(window_, nullptr, 0), 0);
    EXPECT_EQ(r->mode, 0);
    EXPECT_EQ(SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN, 0u);
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);
}

TEST_F(WindowFullscreen, ACallersOwnRecordIsUsedInsteadOfTheWindowsOne) {
    PsxWindowFullscreen own{};
    ASSERT_EQ(psx_window_fullscreen_set(window_, &own, 1), 0);
    EXPECT_EQ(own.mode, 1);
    EXPECT_EQ(psx_window_fullscreen_record()->mode, 0);
    ASSERT_EQ(psx_window_fullscreen_set(window_, &own, 0), 0);
}

// A destroyed window's record does not carry over to the next window, even at the same address.
TEST_F(WindowFullscreen, ANewWindowStartsWindowedWithTheDefaultFlags) {
    PsxWindowFullscreen* r = psx_window_fullscreen_record();
    EXPECT_EQ(r->bordered, 1);
    EXPECT_EQ(r->resizable, 1);
    EXPECT_EQ(r->cursor_visible, 1);
    ASSERT_EQ(psx_window_fullscreen_set(window_, nullptr, 1), 0);
    frame_window_set(window_);
    frame_window_destroy();
    window_ = nullptr;
    EXPECT_EQ(r->mode, 0);
    EXPECT_EQ(r->width, 0);
    EXPECT_EQ(r->height, 0);
    EXPECT_EQ(r->maximized, 0);
    EXPECT_EQ(r->bordered, 1);
    EXPECT_EQ(r->resizable, 1);
    EXPECT_EQ(r->cursor_visible, 1);

    window_ = SDL_CreateWindow("fullscreen", 512, 384, SDL_WINDOW_RESIZABLE);
    ASSERT_NE(window_, nullptr) << SDL_GetError();
    ASSERT_EQ(psx_window_fullscreen_set(window_, nullptr, 1), 0);  // not taken for "already fullscreen"
    EXPECT_NE(SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN, 0u);
    EXPECT_EQ(r->width, 512);
    EXPECT_EQ(r->height, 384);
}

TEST_F(WindowFullscreen, ExclusiveFullscreenAndBack) {
    SDL_SetWindowSize(window_, 700, 500);
    ASSERT_EQ(psx_window_fullscreen_set(window_, nullptr, 2), 0);
    EXPECT_EQ(psx_window_fullscreen_record()->mode, 2);
    EXPECT_EQ(SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP, Uint32(SDL_WINDOW_FULLSCREEN));
    ASSERT_EQ(psx_window_fullscreen_set(window_, nullptr, 0), 0);
    EXPECT_EQ(SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN, 0u);
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    EXPECT_EQ(w, 700);
    EXPECT_EQ(h, 500);
}

// The hot key enters the configured fullscreen mode, which the menu's fullscreen setting sets.
TEST_F(WindowFullscreen, HotKeyEntersTheConfiguredModeAndLeavesIt) {
    frame_window_set(window_);
    press_fullscreen_key();
    EXPECT_STREQ(host_osd_message_text(), "Fullscreen");
    EXPECT_EQ(psx_window_fullscreen_record()->mode, 1);
    EXPECT_EQ(presentation_state().window_mode, 1);
    press_fullscreen_key();
    EXPECT_STREQ(host_osd_message_text(), "Windowed");
    EXPECT_EQ(psx_window_fullscreen_record()->mode, 0);
    EXPECT_EQ(presentation_state().window_mode, 0);

    ASSERT_EQ(runtime_menu_setting_set(nullptr, 0, 2), 1);
    ASSERT_EQ(runtime_menu_setting_set(nullptr, 0, 0), 1);
    press_fullscreen_key();
    EXPECT_EQ(psx_window_fullscreen_record()->mode, 2);
    EXPECT_EQ(presentation_state().window_mode, 2);
    press_fullscreen_key();
    EXPECT_EQ(presentation_state().window_mode, 0);
}

// SDL's own fullscreen flag counts as fullscreen even when the record says windowed.
TEST_F(WindowFullscreen, HotKeyLeavesAFullscreenTheRecordDoesNotKnow) {
    frame_window_set(window_);
    ASSERT_EQ(SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP), 0);
    press_fullscreen_key();
    EXPECT_STREQ(host_osd_message_text(), "Windowed");
    EXPECT_EQ(SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN, 0u);
    EXPECT_EQ(presentation_state().window_mode, 0);
}

}  // namespace

}  // namespace window_fullscreen_test
