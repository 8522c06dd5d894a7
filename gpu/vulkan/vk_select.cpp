// The renderer's choices over what the Vulkan driver offers.
#include "gpu/vulkan/vk_select.h"

VkDeviceChoice vk_choose_device(const VkDeviceOffer* offers, int count) {
    VkDeviceChoice best{-1, -1};
    int best_score = 0;
    for (int d = 0; d < count; ++d) {
        const VkDeviceOffer& o = offers[d];
        int family = -1;
        for (int f = 0; f < o.family_count && family < 0; ++f)
            if ((o.families[f].queueFlags & VK_QUEUE_GRAPHICS_BIT) && o.present[f]) family = f;
        if (family < 0) continue;
        const int score = o.type == VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU ? 2 : 1;
        if (score > best_score) {
            best_score = score;
            best = {d, family};
        }
    }
    return best;
}

VkFormat vk_choose_depth_format(VkFormatFeatureFlags d24s8, VkFormatFeatureFlags d32s8) {
    if (d24s8 & VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT) return VK_FORMAT_D24_UNORM_S8_UINT;
    if (d32s8 & VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT) return VK_FORMAT_D32_SFLOAT_S8_UINT;
    return VK_FORMAT_D24_UNORM_S8_UINT;
}

VkSurfaceFormatKHR vk_choose_surface_format(const VkSurfaceFormatKHR* formats, int count) {
    for (int i = 0; i < count; ++i)
        if (formats[i].format == VK_FORMAT_B8G8R8A8_UNORM && formats[i].colorSpace == VK_COLOR_SPACE_SRGB_NONLINEAR_KHR)
            return formats[i];
    if (count > 0) return formats[0];
    return {VK_FORMAT_B8G8R8A8_UNORM, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR};
}

VkPresentModeKHR vk_choose_present_mode(int requested, const VkPresentModeKHR* modes, int count) {
    const VkPresentModeKHR wanted = requested != 0 ? VK_PRESENT_MODE_MAILBOX_KHR : VK_PRESENT_MODE_IMMEDIATE_KHR;
    for (int i = 0; i < count; ++i)
        if (modes[i] == wanted) return wanted;
    return VK_PRESENT_MODE_FIFO_KHR;
}

VkExtent2D vk_choose_extent(const VkSurfaceCapabilitiesKHR& caps, int window_w, int window_h) {
    if (caps.currentExtent.width != 0xFFFFFFFFu) return caps.currentExtent;
    return {uint32_t(window_w > 0 ? window_w : 1), uint32_t(window_h > 0 ? window_h : 1)};
}

uint32_t vk_choose_image_count(const VkSurfaceCapabilitiesKHR& caps) {
    uint32_t n = caps.minImageCount + 1;
    if (caps.maxImageCount != 0 && n >= caps.maxImageCount) n = caps.maxImageCount;
    return n;
}

VkLetterbox vk_letterbox(int target_w, int target_h, int aspect_a, int aspect_b) {
    int w = target_w, h = target_w * aspect_b / aspect_a;
    // Compared exactly: a target a fraction of a row short of the aspect is pillarboxed, as the
    // software present's letterbox does.
    if (int64_t(target_h) * aspect_a < int64_t(target_w) * aspect_b) {
        w = target_h * aspect_a / aspect_b;
        h = target_h;
    }
    return {(target_w - w) / 2, (target_h - h) / 2, w, h};
}

VkLetterbox vk_wide_letterbox(int target_w, int target_h, int wide_w, int margin) {
    const int visible = wide_w - 2 * margin > 0 ? wide_w - 2 * margin : wide_w;
    return vk_letterbox(target_w, target_h, 4 * wide_w, 3 * visible);
}
