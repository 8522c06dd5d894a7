// The host overlays copied over a presented picture (messages, volume, rewind strip, host menu,
// recording badge) and the presenter's hooks into the front end.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "gpu/vulkan/vk_internal.h"
#include "gpu/vulkan/vk_present_hooks.h"

namespace {

VkPresentHooks hooks{};

// One staging buffer per frame slot: the other slot's frame may still be reading its own.
struct OverlayStaging {
    VkBuffer buffer;
    VkDeviceMemory memory;
    void* mapped;
    VkDeviceSize capacity;
};
OverlayStaging staging[2];

bool ensure_staging(OverlayStaging& s, VkDeviceSize bytes) {
    if (s.buffer != VK_NULL_HANDLE && s.capacity >= bytes) return true;
    if (s.buffer != VK_NULL_HANDLE) {
        vkf.vkQueueWaitIdle(g_vk.queue);
        staging_destroy(s.buffer, s.memory);
        s = {};
    }
    if (!make_staging(bytes, &s.buffer, &s.memory, &s.mapped)) {
        s = {};
        return false;
    }
    s.capacity = bytes;
    return true;
}

}  // namespace

void vk_present_set_hooks(const VkPresentHooks* h) { hooks = h ? *h : VkPresentHooks{}; }

const VkPresentHooks& vk_present_hooks(void) { return hooks; }

VkOverlayPlace vk_overlay_place(int which, int W, int H, int w, int h, float slide) {
    int x = 8, y = 8, rows = h;
    switch (which) {
    case kVkOverlayMessages:
        break;
    case kVkOverlayVolume:
        x = w + 8 < W ? W - w - 8 : 8;
        y = h < H ? (H - h) / 2 : 8;
        break;
    case kVkOverlayRewind: {
        x = w < W ? (W - w) / 2 : 0;
        const int v = std::min(int(std::lround(std::clamp(slide, 0.0f, 1.0f) * float(h))), H);
        y = H - v;
        rows = v;
        break;
    }
    case kVkOverlayHostMenu:
        x = w < W ? (W - w) / 2 : 0;
        y = h < H ? (H - h) / 2 : 0;
        break;
    default:
        x = w + 8 < W ? W - w - 8 : 8;
        break;
    }
    VkOverlayPlace place{x, y, std::min(w, W - x), std::min(rows, H - y)};
    if (place.width <= 0 || place.height <= 0) place.width = place.height = 0;
    return place;
}

void vk_overlays_record(VkCommandBuffer cmd, int slot, VkImage target) {
    if (hooks.overlay_image == nullptr) return;
    const VkFormat format = g_vk.surface_format.format;
    if (format != VK_FORMAT_B8G8R8A8_UNORM && format != VK_FORMAT_B8G8R8A8_SRGB) return;
    const int W = int(g_vk.extent.width), H = int(g_vk.extent.height);
    const uint32_t* pixels[kVkOverlayCount] = {};
    int widths[kVkOverlayCount] = {}, heights[kVkOverlayCount] = {};
    VkDeviceSize total = 0;
    for (int i = 0; i < kVkOverlayCount; ++i) {
        if (!hooks.overlay_image(i, &pixels[i], &widths[i], &heights[i]) || pixels[i] == nullptr || widths[i] <= 0 ||
            heights[i] <= 0) {
            pixels[i] = nullptr;
            continue;
        }
        total += VkDeviceSize(widths[i]) * VkDeviceSize(heights[i]) * 4;
    }
    if (total == 0) return;
    OverlayStaging& s = staging[slot];
    if (!ensure_staging(s, total)) return;
    const float slide = hooks.rewind_slide ? hooks.rewind_slide() : 0.0f;
    VkDeviceSize at = 0;
    for (int i = 0; i < kVkOverlayCount; ++i) {
        if (pixels[i] == nullptr) continue;
        const VkDeviceSize bytes = VkDeviceSize(widths[i]) * VkDeviceSize(heights[i]) * 4;
        std::memcpy(static_cast<uint8_t*>(s.mapped) + at, pixels[i], size_t(bytes));
        const VkOverlayPlace place = vk_overlay_place(i, W, H, widths[i], heights[i], slide);
        if (place.width > 0) {
            VkBufferImageCopy region{};
            region.bufferOffset = at;
            region.bufferRowLength = uint32_t(widths[i]);
            region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
            region.imageOffset = {place.x, place.y, 0};
            region.imageExtent = {uint32_t(place.width), uint32_t(place.height), 1};
            vkf.vkCmdCopyBufferToImage(cmd, s.buffer, target, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
        }
        at += bytes;
    }
}

void vk_overlays_release(void) {
    for (OverlayStaging& s : staging) {
        if (s.buffer != VK_NULL_HANDLE) staging_destroy(s.buffer, s.memory);
        s = {};
    }
}
