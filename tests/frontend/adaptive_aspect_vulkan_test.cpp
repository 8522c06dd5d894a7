// The adaptive display aspect reaches the Vulkan present's letterbox when the window's shape
// changes it, and only then.
#include <gtest/gtest.h>

#include <cstdlib>

#include "frontend/frame_loop/adaptive_aspect.h"
#include "frontend/frame_loop/frame_window.h"
#include "gpu/vulkan/vk_internal.h"
#include "gpu/vulkan/vk_settings.h"

namespace {

class AdaptiveAspectVulkan : public testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        frame_adaptive_aspect_reset();
        vk_renderer_set_display_aspect(4, 3);
    }
    void TearDown() override {
        frame_window_destroy();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        unsetenv("SDL_VIDEODRIVER");
        frame_adaptive_aspect_reset();
        vk_renderer_set_display_aspect(4, 3);
    }
    static void adapt(unsigned limit_w, unsigned limit_h) {
        testing::internal::CaptureStdout();
        ASSERT_EQ(psx_mod_set_adaptive_display_aspect(limit_w, limit_h), 1);
        testing::internal::GetCapturedStdout();
    }
};

TEST_F(AdaptiveAspectVulkan, AWideWindowSetsTheVulkanAspect) {
    struct Case {
        int w, h;
        unsigned limit_w, limit_h;
        int want_w, want_h;
    };
    const Case cases[] = {
        {1280, 720, 0, 0, 16, 9},
        {3840, 1080, 21, 9, 21, 9},
        {1280, 800, 21, 9, 8, 5},
    };
    for (const Case& c : cases) {
        frame_adaptive_aspect_reset();
        vk_renderer_set_display_aspect(4, 3);
        ASSERT_NE(frame_window_create("aspect", c.w, c.h, 1), nullptr) << SDL_GetError();
        adapt(c.limit_w, c.limit_h);
        frame_adaptive_aspect_step();
        EXPECT_EQ(g_vk.aspect_num, c.want_w) << c.w << "x" << c.h;
        EXPECT_EQ(g_vk.aspect_den, c.want_h) << c.w << "x" << c.h;
        frame_window_destroy();
    }
}

TEST_F(AdaptiveAspectVulkan, AnUnchangedAspectIsNotHandedOverAgain) {
    ASSERT_NE(frame_window_create("aspect", 640, 480, 1), nullptr) << SDL_GetError();
    adapt(0, 0);
    // The window is 4:3, the aspect already is: a setting made elsewhere stays.
    vk_renderer_set_display_aspect(5, 4);
    frame_adaptive_aspect_step();
    EXPECT_EQ(g_vk.aspect_num, 5);
    EXPECT_EQ(g_vk.aspect_den, 4);
}

TEST_F(AdaptiveAspectVulkan, WithoutAModRequestTheAspectStays) {
    ASSERT_NE(frame_window_create("aspect", 1280, 720, 1), nullptr) << SDL_GetError();
    frame_adaptive_aspect_step();
    EXPECT_EQ(g_vk.aspect_num, 4);
    EXPECT_EQ(g_vk.aspect_den, 3);
}

}  // namespace
