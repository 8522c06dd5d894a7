// What the Vulkan presenter asks of the front end: the overlay images, the rewind strip's slide, the
// after-present notice and the present telemetry. The front end installs them; absent ones answer
// "nothing".
#pragma once

#include <cstdint>

// The overlays in the order they are copied over the picture.
enum VkOverlay { kVkOverlayMessages, kVkOverlayVolume, kVkOverlayRewind, kVkOverlayHostMenu, kVkOverlayRecording };
constexpr int kVkOverlayCount = 5;

struct VkPresentHooks {
    // The overlay's current 32-bit ARGB image: 1 with its pixels and size, 0 when it is not showing.
    int (*overlay_image)(int which, const uint32_t** pixels, int* width, int* height);
    // The rewind strip's slide-in position, 0 hidden .. 1 fully shown.
    float (*rewind_slide)(void);
    // Told after each present that overlays were shown.
    void (*present_done)(void);
    void (*telemetry_compose)(uint32_t kind, uint32_t scale, uint32_t w, uint32_t h, uint32_t out_w, uint32_t out_h,
                              uint32_t a, uint32_t b);
    void (*telemetry_present)(int result);
};

void vk_present_set_hooks(const VkPresentHooks* hooks);

// Where an overlay of w x h goes in a W x H swapchain image: the target rectangle, whose rows are the
// image's top rows; width or height 0 when nothing of it shows.
struct VkOverlayPlace {
    int x, y, width, height;
};
VkOverlayPlace vk_overlay_place(int which, int target_w, int target_h, int w, int h, float slide);
