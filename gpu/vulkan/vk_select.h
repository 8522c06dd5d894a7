// The renderer's choices over what the Vulkan driver offers: device and queue family, depth-stencil
// format, surface format, present mode, swapchain size and image count, and the letterbox.
#pragma once

#include <vulkan/vulkan.h>

// One physical device as offered: its type and its queue families with their present support.
struct VkDeviceOffer {
    VkPhysicalDeviceType type;
    int family_count;
    const VkQueueFamilyProperties* families;
    const VkBool32* present;
};

struct VkDeviceChoice {
    int device;  // -1 when no device has a graphics family that presents
    int family;
};

struct VkLetterbox {
    int x, y, width, height;
};

VkDeviceChoice vk_choose_device(const VkDeviceOffer* offers, int count);
// Features are the optimal-tiling features of D24S8 and of D32S8.
VkFormat vk_choose_depth_format(VkFormatFeatureFlags d24s8, VkFormatFeatureFlags d32s8);
VkSurfaceFormatKHR vk_choose_surface_format(const VkSurfaceFormatKHR* formats, int count);
VkPresentModeKHR vk_choose_present_mode(int requested, const VkPresentModeKHR* modes, int count);
VkExtent2D vk_choose_extent(const VkSurfaceCapabilitiesKHR& caps, int window_w, int window_h);
uint32_t vk_choose_image_count(const VkSurfaceCapabilitiesKHR& caps);
// The picture of aspect a:b centred in a W x H target.
VkLetterbox vk_letterbox(int target_w, int target_h, int aspect_a, int aspect_b);
// A wide surface of wide width W with margins M: its 4:3 part keeps its shape, so the aspect is
// 4 W : 3 (W - 2 M) (4:3 when no visible part is left between the margins).
VkLetterbox vk_wide_letterbox(int target_w, int target_h, int wide_w, int margin);
