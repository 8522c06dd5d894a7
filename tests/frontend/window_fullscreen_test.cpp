// Fullscreen modes of the game window: the same mode again, refused modes, the way back to the
// saved windowed size, and the exclusive refresh PSX_EXCLUSIVE_REFRESH_HZ asks for.
#include <gtest/gtest.h>

#include <cstdlib>

#include "frontend/frame_loop/window_fullscreen.h"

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
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        psx_window_fullscreen_reset();
        window_ = SDL_CreateWindow("fullscreen", 640, 480, SDL_WINDOW_RESIZABLE);
        ASSERT_NE(window_, nullptr) << SDL_GetError();
    }
    void TearDown() override {
        if (window_) SDL_DestroyWindow(window_);
        psx_window_fullscreen_reset();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        unsetenv("SDL_VIDEODRIVER");
    }
    SDL_Window* window_ = nullptr;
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

}  // namespace
