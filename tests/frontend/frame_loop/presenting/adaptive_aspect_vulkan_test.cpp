// The adaptive display aspect reaches the Vulkan present's letterbox when the window's shape
// changes it, and only then.
#include <gtest/gtest.h>

#include <cstdlib>

#include "frontend/frame_loop/presenting/adaptive_aspect.h"
#include "gpu/vulkan/vk_internal.h"
#include "gpu/vulkan/vk_settings.h"
#include "support/product_window.h"

namespace adaptive_aspect_vulkan_test {

namespace {

class AdaptiveAspectVulkan : public testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        frame_adaptive_aspect_reset();
        vk_renderer_set_display_aspect(4, 3);
    }
    void TearDown() override {
        testsupport::close_product_window();
        unsetenv("SDL_VIDEODRIVER");
        unsetenv("SDL_AUDIODRIVER");
        frame_adaptive_aspect_reset();
        vk_renderer_set_display_aspect(4, 3);
    }
    // The product's hidden game window, `w` wide at the aspect w:h.
    static void open(int w, int h) {
        testing::internal::CaptureStdout();
        const int status = testsupport::open_product_window(w, h, true);
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(status, -1) << SDL_GetError();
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
        open(c.w, c.h);
        adapt(c.limit_w, c.limit_h);
        frame_adaptive_aspect_step();
        EXPECT_EQ(g_vk.aspect_num, c.want_w) << c.w << "x" << c.h;
        EXPECT_EQ(g_vk.aspect_den, c.want_h) << c.w << "x" << c.h;
        testsupport::close_product_window();
    }
}

TEST_F(AdaptiveAspectVulkan, AnUnchangedAspectIsNotHandedOverAgain) {
    open(640, 480);
    adapt(0, 0);
    // The window is 4:3, the aspect already is: a setting made elsewhere stays.
    vk_renderer_set_display_aspect(5, 4);
    frame_adaptive_aspect_step();
    EXPECT_EQ(g_vk.aspect_num, 5);
    EXPECT_EQ(g_vk.aspect_den, 4);
}

TEST_F(AdaptiveAspectVulkan, WithoutAModRequestTheAspectStays) {
    open(1280, 720);
    frame_adaptive_aspect_step();
    EXPECT_EQ(g_vk.aspect_num, 4);
    EXPECT_EQ(g_vk.aspect_den, 3);
}

}  // namespace

}  // namespace adaptive_aspect_vulkan_test
