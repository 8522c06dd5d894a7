// The fallback runtime menu's host table on a real window: the window-size scale read from the
// width, sizing the window at the 4:3 aspect, the window mode and the volume, the scale row
// disabled while fullscreen; the menu's display and audio rows driving it; the fallback switch.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "frontend/frame_loop/input/event_pump.h"
#include "frontend/frame_loop/presenting/frame_window.h"
#include "frontend/frame_loop/host_menus/host_osd.h"
#include "frontend/menu_host/menu_host.h"
#include "frontend/menu_host/runtime_menu_settings.h"
#include "frontend/frame_loop/presenting/presentation_state.h"
#include "frontend/frame_loop/host_menus/runtime_menu.h"
#include "frontend/frame_loop/presenting/window_fullscreen.h"
#include "tests/frontend/menu_text.h"
#include "support/product_window.h"
#include "support/sdl_video.h"
#include "support/x_server.h"

namespace runtime_menu_host_test {

namespace {

enum { FULLSCREEN = 0, SCALE = 1, VOLUME = 2 };
enum { BACK = 1, UP = 2, DOWN = 3, LEFT = 4, RIGHT = 5, ACCEPT = 6 };

testsupport::SuiteDisplay* g_display = nullptr;

class RuntimeMenuHost : public testing::Test {
protected:
    static void SetUpTestSuite() { g_display = new testsupport::SuiteDisplay; }
    static void TearDownTestSuite() {
        delete g_display;
        g_display = nullptr;
    }
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "x11", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        const int rc = testsupport::sdl_video_init_with_retry();
        ASSERT_EQ(rc, 0) << "no X display: " << SDL_GetError();
        presentation_state_reset();
        host_osd_reset();
        menu_host_reset();
        testing::internal::CaptureStdout();
        const int status = testsupport::open_product_window(640, 480, true);
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(status, -1) << SDL_GetError();
        window = frame_window_get();
    }
    void TearDown() override {
        psx_runtime_menu_close();
        psx_runtime_menu_set_host(nullptr);
        psx_runtime_menu_init();
        testsupport::close_product_window();
        psx_window_fullscreen_reset();
        frame_set_fullscreen_mode(1);
        host_osd_reset();
        menu_host_reset();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        unsetenv("SDL_VIDEODRIVER");
        unsetenv("SDL_AUDIODRIVER");
    }
    static int get(int code) {
        int value = -1;
        EXPECT_EQ(runtime_menu_setting_get(nullptr, code, &value), 1) << code;
        return value;
    }
    static bool menu_shows(int x, int y, const char* text, uint32_t colour) {
        const uint32_t* pixels = nullptr;
        int w = 0, h = 0;
        EXPECT_EQ(psx_runtime_menu_overlay_image(&pixels, &w, &h), 1);
        return pixels != nullptr && menutest::shows(pixels, x, y, text, colour);
    }

    SDL_Window* window = nullptr;
};

TEST_F(RuntimeMenuHost, WindowScaleFollowsTheWidthUntilTheMenuSetsIt) {
    const struct {
        int width, scale;
    } cases[] = {{300, 1}, {479, 1}, {480, 2}, {1100, 3}, {1119, 3}, {1120, 4}, {2560, 4}};
    for (const auto& c : cases) {
        SDL_SetWindowSize(window, c.width, 480);
        EXPECT_EQ(get(SCALE), c.scale) << c.width;
    }
    ASSERT_EQ(runtime_menu_setting_set(nullptr, SCALE, 2), 1);
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480) << "the window aspect, 4:3";
    SDL_SetWindowSize(window, 1280, 960);
    EXPECT_EQ(get(SCALE), 2) << "the width the menu set is remembered";
    presentation_state().aspect_w = 16;
    presentation_state().aspect_h = 9;
    ASSERT_EQ(runtime_menu_setting_set(nullptr, SCALE, 3), 1);
    SDL_GetWindowSize(window, &w, &h);
    EXPECT_EQ(w, 960);
    EXPECT_EQ(h, 540);
}

TEST_F(RuntimeMenuHost, RefusedCodesAndValuesChangeNothing) {
    host_volume_set(70);
    const struct {
        int code, value;
    } refused[] = {{FULLSCREEN, -1}, {FULLSCREEN, 3}, {SCALE, 0}, {SCALE, 5}, {VOLUME, -1}, {VOLUME, 101}, {3, 1}, {-1, 0}};
    for (const auto& r : refused) EXPECT_EQ(runtime_menu_setting_set(nullptr, r.code, r.value), 0) << r.code << " " << r.value;
    int value = 0;
    EXPECT_EQ(runtime_menu_setting_get(nullptr, 3, &value), 0);
    EXPECT_EQ(get(VOLUME), 70);
    EXPECT_EQ(get(FULLSCREEN), 0);
    int w = 0;
    SDL_GetWindowSize(window, &w, nullptr);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(runtime_menu_setting_set(nullptr, VOLUME, 0), 1);
    EXPECT_EQ(host_volume_get(), 0);
}

// A maximised window leaves fullscreen maximised again.
TEST_F(RuntimeMenuHost, AMaximisedWindowComesBackMaximised) {
    SDL_MaximizeWindow(window);
    for (int i = 0; i < 50 && (SDL_GetWindowFlags(window) & SDL_WINDOW_MAXIMIZED) == 0; ++i) {
        SDL_PumpEvents();
        SDL_Delay(10);
    }
    ASSERT_NE(SDL_GetWindowFlags(window) & SDL_WINDOW_MAXIMIZED, 0u) << "the X server kept it unmaximised";
    ASSERT_EQ(runtime_menu_setting_set(nullptr, FULLSCREEN, 1), 1);
    EXPECT_EQ(psx_window_fullscreen_record()->maximized, 1);
    ASSERT_EQ(runtime_menu_setting_set(nullptr, FULLSCREEN, 0), 1);
    for (int i = 0; i < 50 && (SDL_GetWindowFlags(window) & SDL_WINDOW_MAXIMIZED) == 0; ++i) {
        SDL_PumpEvents();
        SDL_Delay(10);
    }
    EXPECT_NE(SDL_GetWindowFlags(window) & SDL_WINDOW_MAXIMIZED, 0u);
    EXPECT_EQ(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN, 0u);
}

TEST_F(RuntimeMenuHost, FullscreenDisablesTheWindowScale) {
    EXPECT_EQ(runtime_menu_setting_enabled(nullptr, SCALE), 1);
    ASSERT_EQ(runtime_menu_setting_set(nullptr, FULLSCREEN, 1), 1);
    // SDL's fullscreen where a window manager runs, a window over the whole screen where none does.
    EXPECT_EQ(psx_window_fullscreen_record()->mode, 1);
    EXPECT_EQ(get(FULLSCREEN), 1);
    EXPECT_EQ(presentation_state().window_mode, 1) << "the configured mode follows";
    EXPECT_EQ(runtime_menu_setting_enabled(nullptr, SCALE), 0);
    EXPECT_EQ(runtime_menu_setting_enabled(nullptr, FULLSCREEN), 1);
    EXPECT_EQ(runtime_menu_setting_enabled(nullptr, VOLUME), 1);
    EXPECT_EQ(runtime_menu_setting_set(nullptr, SCALE, 2), 0) << "no window sizing while fullscreen";
    ASSERT_EQ(runtime_menu_setting_set(nullptr, FULLSCREEN, 0), 1);
    EXPECT_EQ(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN, 0u);
    EXPECT_EQ(runtime_menu_setting_enabled(nullptr, SCALE), 1);
}

TEST_F(RuntimeMenuHost, TheMenuShowsAndChangesTheHostRows) {
    const uint32_t kGold = menutest::colour(&LauncherTheme::highlight);
    const uint32_t kLight = menutest::colour(&LauncherTheme::text);
    const uint32_t kMuted = menutest::colour(&LauncherTheme::text_muted);
    using menutest::kLeft;
    using menutest::right_x;
    using menutest::row_y;
    psx_runtime_menu_set_host(&kRuntimeMenuHost);
    ASSERT_NE(psx_runtime_menu_init(), nullptr);
    ASSERT_EQ(psx_runtime_menu_open(), 1);
    host_volume_set(50);
    // Sections: Disc, Display, Audio, Game.
    EXPECT_TRUE(menu_shows(kLeft, row_y(1), "Display", kMuted));
    EXPECT_TRUE(menu_shows(kLeft, row_y(2), "Audio", kMuted));
    psx_runtime_menu_input(DOWN, 0);
    psx_runtime_menu_input(ACCEPT, 0);
    EXPECT_TRUE(menu_shows(kLeft, row_y(0), "Fullscreen", kLight));
    EXPECT_TRUE(menu_shows(right_x("Windowed"), row_y(0), "Windowed", kGold));
    EXPECT_TRUE(menu_shows(right_x("2x"), row_y(1), "2x", kMuted));
    psx_runtime_menu_input(BACK, 0);
    psx_runtime_menu_input(DOWN, 0);
    psx_runtime_menu_input(ACCEPT, 0);  // Audio
    EXPECT_TRUE(menu_shows(right_x("50"), row_y(0), "50", kGold));
    psx_runtime_menu_input(RIGHT, 0);
    EXPECT_EQ(host_volume_get(), 55) << "a step of 5";
    EXPECT_TRUE(menu_shows(right_x("55"), row_y(0), "55", kGold));
    psx_runtime_menu_input(BACK, 0);
    psx_runtime_menu_input(UP, 0);
    psx_runtime_menu_input(ACCEPT, 0);  // Display
    psx_runtime_menu_input(DOWN, 0);  // Window size
    psx_runtime_menu_input(RIGHT, 0);
    int w = 0;
    SDL_GetWindowSize(window, &w, nullptr);
    EXPECT_EQ(w, 960);
    psx_runtime_menu_input(UP, 0);  // Fullscreen
    psx_runtime_menu_input(RIGHT, 0);
    EXPECT_EQ(presentation_state().window_mode, 1);
    EXPECT_TRUE(menu_shows(right_x("Borderless"), row_y(0), "Borderless", kGold));
    EXPECT_TRUE(menu_shows(kLeft, row_y(1), "Window size", kMuted)) << "windowed mode only";
    psx_runtime_menu_input(DOWN, 0);
    psx_runtime_menu_input(RIGHT, 0);
    EXPECT_EQ(get(SCALE), 3) << "a disabled row refuses the change";
}

// Under the list the footer shows the selected row's help, or the keys, whole: a text longer than
// the panel's width goes on in a second line from its last space that fits.
TEST_F(RuntimeMenuHost, EveryFooterTextFitsThePanel) {
    const uint32_t kMuted = menutest::colour(&LauncherTheme::text_muted);
    constexpr int kFirstLine = 418, kSecondLine = 436;  // under the list's bottom edge at 412
    psx_runtime_menu_set_host(&kRuntimeMenuHost);
    ASSERT_NE(psx_runtime_menu_init(), nullptr);
    ASSERT_EQ(psx_runtime_menu_open(), 1);
    struct Case {
        std::vector<int> keys;  // from the section list
        const char* first;
        const char* second;
    };
    const Case cases[] = {
        {{}, "UP/DOWN SELECT  LEFT/RIGHT CHANGE", "ENTER ACCEPT"},
        {{ACCEPT}, "Choose a disc, then select Insert disc", "and resume."},
        {{ACCEPT, DOWN}, "Change the disc while keeping your", "game running."},
        {{DOWN, ACCEPT}, "Windowed, borderless or exclusive", "fullscreen."},
        {{DOWN, ACCEPT, DOWN}, "Window width in steps of 320 pixels;", "windowed mode only."},
        {{DOWN, DOWN, ACCEPT}, "Host output volume.", ""},
        {{DOWN, DOWN, DOWN, ACCEPT}, "Return to your game without changing", "discs."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        psx_runtime_menu_close();
        ASSERT_EQ(psx_runtime_menu_open(), 1);
        // Opening shows the section list; the first section is taken from there.
        while (psx_runtime_menu_model()->section != 0) psx_runtime_menu_input(UP, 0);
        for (const int key : c.keys) psx_runtime_menu_input(key, 0);
        EXPECT_TRUE(menu_shows(menutest::kLeft, kFirstLine, c.first, kMuted));
        if (c.second[0] != '\0') {
            EXPECT_TRUE(menu_shows(menutest::kLeft, kSecondLine, c.second, kMuted));
        }
    }
}

TEST_F(RuntimeMenuHost, ATableWithoutGetOrSetIsNotTaken) {
    const PsxRuntimeMenuHost no_set = {nullptr, runtime_menu_setting_get, nullptr, nullptr};
    psx_runtime_menu_set_host(&kRuntimeMenuHost);
    psx_runtime_menu_set_host(&no_set);
    ASSERT_NE(psx_runtime_menu_init(), nullptr);
    ASSERT_EQ(psx_runtime_menu_open(), 1);
    const uint32_t kMuted = menutest::colour(&LauncherTheme::text_muted);
    EXPECT_FALSE(menu_shows(menutest::kLeft, menutest::row_y(1), "Display", kMuted));
    EXPECT_TRUE(menu_shows(menutest::kLeft, menutest::row_y(1), "Game", kMuted)) << "two sections, as without a table";
}

TEST_F(RuntimeMenuHost, TheFallbackSwitchKeepsTheMenuShut) {
    ASSERT_NE(psx_runtime_menu_init(), nullptr);
    ASSERT_EQ(psx_runtime_menu_open(), 1);
    psx_runtime_menu_set_fallback_enabled(0);
    EXPECT_EQ(psx_runtime_menu_is_open(), 0) << "disabling closes an open menu";
    EXPECT_EQ(psx_runtime_menu_open(), 0);
    psx_runtime_menu_set_fallback_enabled(1);
    EXPECT_EQ(psx_runtime_menu_open(), 1);
    psx_runtime_menu_set_fallback_enabled(0);
    ASSERT_NE(psx_runtime_menu_init(), nullptr);
    EXPECT_EQ(psx_runtime_menu_open(), 1) << "a new menu object starts enabled";
}

}  // namespace

}  // namespace runtime_menu_host_test
