// The Vulkan present paths on lavapipe under Xvfb: the present pass, the overlays and their places,
// the after-present notice and telemetry, a present pass that cannot be built and an out-of-date
// swapchain.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gpu/vulkan/vk_internal.h"
#include "gpu/vulkan/vk_present_hooks.h"
#include "gpu/vulkan/vk_services.h"
#include "vk_session.h"

namespace vk_present_test {

namespace {

TEST(VulkanOverlayPlace, EachOverlayGoesWhereItBelongsClippedToTheImage) {
    struct Case {
        int which, W, H, w, h;
        float slide;
        VkOverlayPlace want;
    };
    const Case cases[] = {
        {kVkOverlayMessages, 640, 480, 200, 20, 0, {8, 8, 200, 20}},
        {kVkOverlayMessages, 100, 30, 200, 40, 0, {8, 8, 92, 22}},
        {kVkOverlayMessages, 8, 480, 200, 20, 0, {8, 8, 0, 0}},
        {kVkOverlayVolume, 640, 480, 20, 100, 0, {612, 190, 20, 100}},
        {kVkOverlayVolume, 640, 480, 632, 480, 0, {8, 8, 632, 472}},
        {kVkOverlayRewind, 640, 480, 320, 60, 1.0f, {160, 420, 320, 60}},
        {kVkOverlayRewind, 640, 480, 320, 60, 0.5f, {160, 450, 320, 30}},
        {kVkOverlayRewind, 640, 480, 320, 60, 0.0f, {160, 480, 0, 0}},
        {kVkOverlayRewind, 640, 40, 700, 60, 1.0f, {0, 0, 640, 40}},
        {kVkOverlayHostMenu, 640, 480, 300, 200, 0, {170, 140, 300, 200}},
        {kVkOverlayHostMenu, 640, 480, 800, 600, 0, {0, 0, 640, 480}},
        {kVkOverlayRecording, 640, 480, 40, 12, 0, {592, 8, 40, 12}},
        {kVkOverlayRecording, 640, 16, 700, 12, 0, {8, 8, 632, 8}},
    };
    for (const Case& c : cases) {
        const VkOverlayPlace got = vk_overlay_place(c.which, c.W, c.H, c.w, c.h, c.slide);
        EXPECT_EQ(got.x, c.want.x) << c.which << " " << c.W << "x" << c.H;
        EXPECT_EQ(got.y, c.want.y) << c.which << " " << c.W << "x" << c.H;
        EXPECT_EQ(got.width, c.want.width) << c.which << " " << c.W << "x" << c.H;
        EXPECT_EQ(got.height, c.want.height) << c.which << " " << c.W << "x" << c.H;
    }
}

// What the presenter told the front end.
struct Told {
    int asked[kVkOverlayCount];
    int done, composed, presented, present_ok;
    uint32_t compose[8];
};
Told told;
std::vector<uint32_t> overlay_pixels(32 * 16, 0xFFFF0000u);

int offer_overlay(int which, const uint32_t** pixels, int* width, int* height) {
    ++told.asked[which];
    *pixels = overlay_pixels.data();
    *width = 32;
    *height = 16;
    return 1;
}
float half_slide() { return 0.5f; }
void count_done() { ++told.done; }
void note_compose(uint32_t kind, uint32_t scale, uint32_t w, uint32_t h, uint32_t out_w, uint32_t out_h, uint32_t a,
                  uint32_t b) {
    ++told.composed;
    const uint32_t args[8] = {kind, scale, w, h, out_w, out_h, a, b};
    std::copy(args, args + 8, told.compose);
}
void note_present(int ok) {
    ++told.presented;
    told.present_ok += ok;
}

VkResult refuse_render_pass(VkDevice, const VkRenderPassCreateInfo*, const VkAllocationCallbacks*, VkRenderPass*) {
    return VK_ERROR_OUT_OF_HOST_MEMORY;
}
VkResult out_of_date(VkDevice, VkSwapchainKHR, uint64_t, VkSemaphore, VkFence, uint32_t*) {
    return VK_ERROR_OUT_OF_DATE_KHR;
}

class VulkanPresent : public VkSessionTest {
protected:
    void SetUp() override {
        told = {};
        ASSERT_TRUE(start_renderer(2)) << session_->error();
        VkPresentHooks hooks{offer_overlay, half_slide, count_done, note_compose, note_present};
        vk_present_set_hooks(&hooks);
        vk_stats_reset();
    }
    void TearDown() override {
        vk_present_set_hooks(nullptr);
        stop_renderer();
        vk_stats_reset();
    }
};

TEST_F(VulkanPresent, EveryPathDrawsTheOverlaysAndTellsTheFrontEnd) {
    VK_BACKEND.fill_rect(0, 0, 320, 240, 0x001F);
    const std::vector<uint32_t> picture(64 * 48, 0xFF00FF00u);
    EXPECT_EQ(vk_renderer_present_vram(0, 0, 320, 240, 1, 1), 1);
    vk_renderer_present_cpu(picture.data(), 64, 48, 0, 0);
    vk_renderer_present_blank();
    EXPECT_NE(g_vk.present_pipeline, VK_NULL_HANDLE);
    EXPECT_FALSE(g_vk.present_pass_failed);
    EXPECT_EQ(told.done, 3);
    EXPECT_EQ(told.presented, 3);
    EXPECT_EQ(told.present_ok, 3);
    EXPECT_EQ(told.composed, 3);
    const uint32_t compose[8] = {3, 2, 0, 0, g_vk.extent.width, g_vk.extent.height, 0, 0};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(told.compose[i], compose[i]) << i;
    const bool bgra = g_vk.surface_format.format == VK_FORMAT_B8G8R8A8_UNORM ||
                      g_vk.surface_format.format == VK_FORMAT_B8G8R8A8_SRGB;
    for (int i = 0; i < kVkOverlayCount; ++i) EXPECT_EQ(told.asked[i], bgra ? 3 : 0) << i;
    EXPECT_EQ(g_vk.present_counter, 3u);
}

TEST_F(VulkanPresent, APresentPassThatCannotBeBuiltIsLoggedOnceAndBlitted) {
    const PFN_vkCreateRenderPass real = vkf.vkCreateRenderPass;
    vkf.vkCreateRenderPass = refuse_render_pass;
    testing::internal::CaptureStdout();
    EXPECT_EQ(vk_renderer_present_vram(0, 0, 320, 240, 0, 1), 1);
    EXPECT_EQ(vk_renderer_present_vram(0, 0, 320, 240, 0, 1), 1);
    const std::string out = testing::internal::GetCapturedStdout();
    vkf.vkCreateRenderPass = real;
    const std::string line = "psxzorv: vulkan: present pass unavailable, using blit\n";
    EXPECT_EQ(out.find(line), out.rfind(line)) << out;
    EXPECT_NE(out.find(line), std::string::npos) << out;
    EXPECT_TRUE(g_vk.present_pass_failed);
    EXPECT_EQ(told.presented, 2);
    EXPECT_EQ(told.present_ok, 2);
    // Blits go on after the device is whole again.
    EXPECT_EQ(vk_renderer_present_vram(0, 0, 320, 240, 0, 1), 1);
    EXPECT_EQ(g_vk.present_pipeline, VK_NULL_HANDLE);
    EXPECT_EQ(told.presented, 3);
}

TEST_F(VulkanPresent, AnOutOfDateSwapchainIsMadeAgainAndThatFrameIsNotShown) {
    EXPECT_EQ(vk_renderer_present_vram(0, 0, 320, 240, 0, 1), 1);
    ASSERT_NE(g_vk.present_pass, VK_NULL_HANDLE);
    const PFN_vkAcquireNextImageKHR real = vkf.vkAcquireNextImageKHR;
    vkf.vkAcquireNextImageKHR = out_of_date;
    EXPECT_EQ(vk_renderer_present_vram(0, 0, 320, 240, 0, 1), 1);
    vkf.vkAcquireNextImageKHR = real;
    EXPECT_NE(g_vk.swapchain, VK_NULL_HANDLE);
    EXPECT_EQ(g_vk.present_pass, VK_NULL_HANDLE);
    for (VkFramebuffer fb : g_vk.swap_framebuffers) EXPECT_EQ(fb, VK_NULL_HANDLE);
    EXPECT_EQ(told.done, 1);
    EXPECT_EQ(told.presented, 1);
    EXPECT_EQ(g_vk.present_counter, 1u);
    // The next frame builds the pass again on the new swapchain and is shown.
    EXPECT_EQ(vk_renderer_present_vram(0, 0, 320, 240, 0, 1), 1);
    EXPECT_NE(g_vk.present_pass, VK_NULL_HANDLE);
    EXPECT_EQ(told.presented, 2);
    std::string json(4096, '\0');
    json.resize(vk_perf_json(json.data(), json.size(), 10, nullptr));
    EXPECT_NE(json.find("{\"f\":2,"), std::string::npos) << json;  // every present keeps its record
}

}  // namespace

}  // namespace vk_present_test
