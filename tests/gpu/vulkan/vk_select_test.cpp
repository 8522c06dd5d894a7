// The Vulkan renderer's choices over fake driver offers: device and queue family, depth-stencil
// format, surface format, present mode, swapchain size and image count, letterbox and aspect.
#include <gtest/gtest.h>

#include <vector>

#include "gpu/vulkan/vk_internal.h"
#include "gpu/vulkan/vk_select.h"
#include "gpu/vulkan/vk_settings.h"

namespace vk_select_test {

namespace {

struct FakeDevice {
    VkPhysicalDeviceType type;
    std::vector<VkQueueFlags> flags;
    std::vector<VkBool32> present;
};

VkDeviceChoice choose(const std::vector<FakeDevice>& devices) {
    std::vector<std::vector<VkQueueFamilyProperties>> families(devices.size());
    std::vector<VkDeviceOffer> offers;
    for (size_t d = 0; d < devices.size(); ++d) {
        for (VkQueueFlags f : devices[d].flags) {
            VkQueueFamilyProperties p{};
            p.queueFlags = f;
            families[d].push_back(p);
        }
        offers.push_back({devices[d].type, int(families[d].size()), families[d].data(), devices[d].present.data()});
    }
    return vk_choose_device(offers.data(), int(offers.size()));
}

constexpr VkPhysicalDeviceType kIntegrated = VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU;
constexpr VkPhysicalDeviceType kDiscrete = VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU;
constexpr VkPhysicalDeviceType kCpu = VK_PHYSICAL_DEVICE_TYPE_CPU;
constexpr VkQueueFlags kGraphics = VK_QUEUE_GRAPHICS_BIT;
constexpr VkQueueFlags kCompute = VK_QUEUE_COMPUTE_BIT;

TEST(VkSelect, DeviceChoicePrefersDiscreteThenFirstWithAGraphicsFamilyThatPresents) {
    struct Case {
        const char* name;
        std::vector<FakeDevice> devices;
        int device, family;
    };
    const std::vector<Case> cases = {
        {"integrated then discrete", {{kIntegrated, {kGraphics}, {1}}, {kDiscrete, {kGraphics}, {1}}}, 1, 0},
        {"two integrated", {{kIntegrated, {kGraphics}, {1}}, {kIntegrated, {kGraphics}, {1}}}, 0, 0},
        {"discrete without present", {{kDiscrete, {kGraphics}, {0}}, {kCpu, {kGraphics}, {1}}}, 1, 0},
        {"graphics family after a compute family", {{kCpu, {kCompute, kGraphics, kGraphics}, {1, 1, 1}}}, 0, 1},
        {"present only on a compute family", {{kDiscrete, {kGraphics, kCompute}, {0, 1}}}, -1, -1},
        {"no devices", {}, -1, -1},
    };
    for (const Case& c : cases) {
        const VkDeviceChoice got = choose(c.devices);
        EXPECT_EQ(got.device, c.device) << c.name;
        EXPECT_EQ(got.family, c.family) << c.name;
    }
}

TEST(VkSelect, DepthFormatFallsFromD24ToD32ThenBackToD24) {
    const VkFormatFeatureFlags ds = VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT;
    EXPECT_EQ(vk_choose_depth_format(ds, ds), VK_FORMAT_D24_UNORM_S8_UINT);
    EXPECT_EQ(vk_choose_depth_format(VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT, ds), VK_FORMAT_D32_SFLOAT_S8_UINT);
    EXPECT_EQ(vk_choose_depth_format(0, 0), VK_FORMAT_D24_UNORM_S8_UINT);
}

TEST(VkSelect, SurfaceFormatPrefersBgraUnormInSrgbSpaceElseTheFirst) {
    const VkSurfaceFormatKHR offered[3] = {{VK_FORMAT_R8G8B8A8_SRGB, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR},
                                           {VK_FORMAT_B8G8R8A8_UNORM, VK_COLOR_SPACE_DISPLAY_P3_NONLINEAR_EXT},
                                           {VK_FORMAT_B8G8R8A8_UNORM, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR}};
    EXPECT_EQ(vk_choose_surface_format(offered, 3).colorSpace, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR);
    EXPECT_EQ(vk_choose_surface_format(offered, 3).format, VK_FORMAT_B8G8R8A8_UNORM);
    EXPECT_EQ(vk_choose_surface_format(offered, 2).format, VK_FORMAT_R8G8B8A8_SRGB);
}

TEST(VkSelect, PresentModeWantsMailboxOrImmediateElseFifo) {
    const VkPresentModeKHR fifo_only[1] = {VK_PRESENT_MODE_FIFO_KHR};
    const VkPresentModeKHR all[3] = {VK_PRESENT_MODE_FIFO_KHR, VK_PRESENT_MODE_IMMEDIATE_KHR,
                                     VK_PRESENT_MODE_MAILBOX_KHR};
    EXPECT_EQ(vk_choose_present_mode(1, fifo_only, 1), VK_PRESENT_MODE_FIFO_KHR);
    EXPECT_EQ(vk_choose_present_mode(1, all, 3), VK_PRESENT_MODE_MAILBOX_KHR);
    EXPECT_EQ(vk_choose_present_mode(-1, all, 3), VK_PRESENT_MODE_MAILBOX_KHR);
    EXPECT_EQ(vk_choose_present_mode(0, all, 3), VK_PRESENT_MODE_IMMEDIATE_KHR);
    EXPECT_EQ(vk_choose_present_mode(0, fifo_only, 1), VK_PRESENT_MODE_FIFO_KHR);
}

TEST(VkSelect, ExtentTakesTheWindowSizeWhenTheSurfaceLeavesItOpen) {
    VkSurfaceCapabilitiesKHR caps{};
    caps.currentExtent = {800, 600};
    EXPECT_EQ(vk_choose_extent(caps, 1920, 1080).width, 800u);
    caps.currentExtent = {0xFFFFFFFFu, 0xFFFFFFFFu};
    const VkExtent2D open = vk_choose_extent(caps, 1920, 1080);
    EXPECT_EQ(open.width, 1920u);
    EXPECT_EQ(open.height, 1080u);
}

TEST(VkSelect, ImageCountIsOneAboveTheMinimumCappedByANonZeroMaximum) {
    VkSurfaceCapabilitiesKHR caps{};
    caps.minImageCount = 2;
    EXPECT_EQ(vk_choose_image_count(caps), 3u);
    caps.maxImageCount = 3;
    EXPECT_EQ(vk_choose_image_count(caps), 3u);
    caps.maxImageCount = 2;
    EXPECT_EQ(vk_choose_image_count(caps), 2u);
}

TEST(VkSelect, LetterboxCentresThePictureOfTheAspect) {
    struct Case {
        int w, h, a, b;
        VkLetterbox want;
    };
    const Case cases[] = {
        {1280, 720, 4, 3, {160, 0, 960, 720}},
        {1280, 720, 16, 9, {0, 0, 1280, 720}},
        {640, 480, 4, 3, {0, 0, 640, 480}},
        {640, 720, 4, 3, {0, 120, 640, 480}},
        {1920, 1080, 1712, 960, {0, 2, 1920, 1076}},
        // A 16:9 window a fraction of a row short: pillarboxed like the software present's letterbox.
        {853, 479, 16, 9, {1, 0, 851, 479}},
        {854, 480, 16, 9, {0, 0, 853, 480}},
    };
    for (const Case& c : cases) {
        const VkLetterbox got = vk_letterbox(c.w, c.h, c.a, c.b);
        EXPECT_EQ(got.x, c.want.x) << c.w << "x" << c.h << " " << c.a << ":" << c.b;
        EXPECT_EQ(got.y, c.want.y) << c.w << "x" << c.h << " " << c.a << ":" << c.b;
        EXPECT_EQ(got.width, c.want.width) << c.w << "x" << c.h << " " << c.a << ":" << c.b;
        EXPECT_EQ(got.height, c.want.height) << c.w << "x" << c.h << " " << c.a << ":" << c.b;
    }
}

TEST(VkSelect, DisplayAspectWithANonPositivePartStoresFourToThree) {
    vk_renderer_set_display_aspect(16, 9);
    EXPECT_EQ(g_vk.aspect_num, 16);
    EXPECT_EQ(g_vk.aspect_den, 9);
    vk_renderer_set_display_aspect(0, 9);
    EXPECT_EQ(g_vk.aspect_num, 4);
    EXPECT_EQ(g_vk.aspect_den, 3);
    vk_renderer_set_display_aspect(16, -1);
    EXPECT_EQ(g_vk.aspect_num, 4);
    EXPECT_EQ(g_vk.aspect_den, 3);
}

}  // namespace

}  // namespace vk_select_test
