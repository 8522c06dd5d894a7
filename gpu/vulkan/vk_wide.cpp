// Wide surfaces: up to four pictures wider than the display buffer, each belonging to one display
// buffer (its VRAM x, the key), drawn a second time by every batch, cleared in bands and margins,
// read back in bands and presented in place of the VRAM rectangle.
#include <algorithm>

#include "gpu/vulkan/vk_internal.h"
#include "gpu/vulkan/vk_services.h"

namespace {

constexpr int kSurfaces = 4;

struct WideSurface {
    int key;
    VkTrackedImage colour, depth;
    VkFramebuffer framebuffer;
};

struct WideConfig {
    int width, margin;
    int view_x, inset_left, inset_right;
    bool view_on;
    int target_key;
    int active;
};

WideSurface surfaces[kSurfaces] = {{-1, {}, {}, VK_NULL_HANDLE},
                                   {-1, {}, {}, VK_NULL_HANDLE},
                                   {-1, {}, {}, VK_NULL_HANDLE},
                                   {-1, {}, {}, VK_NULL_HANDLE}};
WideConfig wide{0, 0, 0, 0, 0, false, 0, -1};

bool images_exist() { return g_vk.vram_ready && g_vk.device != VK_NULL_HANDLE; }

int scaled_width() { return wide.width * g_vk.scale; }

void destroy_surface(WideSurface& w) {
    if (w.framebuffer != VK_NULL_HANDLE) vkf.vkDestroyFramebuffer(g_vk.device, w.framebuffer, nullptr);
    destroy_image(&w.colour);
    destroy_image(&w.depth);
    w = {-1, {}, {}, VK_NULL_HANDLE};
}

int find_surface(int key) {
    for (int i = 0; i < kSurfaces; ++i)
        if (surfaces[i].key == key && surfaces[i].colour.image != VK_NULL_HANDLE) return i;
    return -1;
}

// The colour clear value of a 15-bit colour with its mask bit in alpha; channels are c * 8 out of
// 255, as drawn pixels hold them.
VkClearValue clear_colour(uint16_t c) {
    VkClearValue v{};
    v.color.float32[0] = float((c & 31) * 8) / 255.0f;
    v.color.float32[1] = float(((c >> 5) & 31) * 8) / 255.0f;
    v.color.float32[2] = float(((c >> 10) & 31) * 8) / 255.0f;
    v.color.float32[3] = (c & 0x8000) ? 1.0f : 0.0f;
    return v;
}

// Begins the main render pass on a surface over its whole extent.
void begin_surface_pass(VkCommandBuffer cmd, WideSurface& w) {
    vk_img_to(cmd, w.colour, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
    vk_attachment_barriers(cmd, w.colour.image, w.depth.image);
    auto begin = vk_info<VkRenderPassBeginInfo>(VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO);
    begin.renderPass = g_vk.render_pass;
    begin.framebuffer = w.framebuffer;
    begin.renderArea = {{0, 0}, {uint32_t(scaled_width()), uint32_t(512 * g_vk.scale)}};
    vkf.vkCmdBeginRenderPass(cmd, &begin, VK_SUBPASS_CONTENTS_INLINE);
}

// Clears rectangles of a surface's colour and stencil to the colour and its mask bit.
void clear_rects(int slot, uint16_t colour, const VkClearRect* rects, uint32_t count) {
    if (count == 0) return;
    VkCommandBuffer cmd = begin_oneshot();
    if (cmd == VK_NULL_HANDLE) return;
    begin_surface_pass(cmd, surfaces[slot]);
    VkClearAttachment clears[2]{};
    clears[0].aspectMask = VK_IMAGE_ASPECT_COLOR_BIT;
    clears[0].colorAttachment = 0;
    clears[0].clearValue = clear_colour(colour);
    clears[1].aspectMask = VK_IMAGE_ASPECT_STENCIL_BIT;
    clears[1].clearValue.depthStencil = {0.0f, uint32_t(colour >> 15)};
    vkf.vkCmdClearAttachments(cmd, 2, clears, count, rects);
    vkf.vkCmdEndRenderPass(cmd);
    g_vk.pending_work = true;
}

// The start of a clear of the wide surface of key: pending drawing flushed, the clear counted and
// the scaled band y .. y + height clipped to the surface (empty when y0 >= y1); the surface's slot,
// or -1 (nothing counted) when key has none.
int clear_begin(int key, int y, int height, int* y0, int* y1) {
    vk_flush_batches();
    const int slot = wide_surf_for(key);
    if (slot < 0) return -1;
    ++g_vk_stats.wclr;
    const int s = g_vk.scale;
    *y0 = std::max(y * s, 0);
    *y1 = std::min((y + height) * s, 512 * s);
    return slot;
}

}  // namespace

int wide_surf_for(int key) {
    if (wide.width <= 0 || !images_exist()) return -1;
    const int found = find_surface(key);
    if (found >= 0) return found;
    int slot = -1;
    for (int i = 0; i < kSurfaces && slot < 0; ++i)
        if (surfaces[i].colour.image == VK_NULL_HANDLE) slot = i;
    if (slot < 0) return -1;
    WideSurface& w = surfaces[slot];
    const uint32_t width = uint32_t(scaled_width()), height = uint32_t(512 * g_vk.scale);
    bool made = make_image(VK_FORMAT_R8G8B8A8_UNORM, width, height,
                           VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT |
                               VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT,
                           VK_IMAGE_ASPECT_COLOR_BIT, &w.colour, true) &&
                make_image(g_vk.depth_format, width, height,
                           VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT,
                           VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT, &w.depth, true);
    if (made) {
        const VkImageView views[2] = {w.colour.view, w.depth.view};
        auto fb = vk_info<VkFramebufferCreateInfo>(VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO);
        fb.renderPass = g_vk.render_pass;
        fb.attachmentCount = 2;
        fb.pAttachments = views;
        fb.width = width;
        fb.height = height;
        fb.layers = 1;
        made = vkf.vkCreateFramebuffer(g_vk.device, &fb, nullptr, &w.framebuffer) == VK_SUCCESS;
        if (!made) w.framebuffer = VK_NULL_HANDLE;
    }
    VkCommandBuffer cmd = made ? begin_oneshot() : VK_NULL_HANDLE;
    if (cmd == VK_NULL_HANDLE) {
        destroy_surface(w);
        return -1;
    }
    vk_img_to(cmd, w.colour, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    const VkClearColorValue zero{};
    const VkImageSubresourceRange range{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    vkf.vkCmdClearColorImage(cmd, w.colour.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &zero, 1, &range);
    vk_img_to(cmd, w.colour, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
    vk_clear_depth(cmd, w.depth.image);
    w.depth.layout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
    g_vk.pending_work = true;
    w.key = key;
    return slot;
}

static void wide_free_all(void) {
    bool any = false;
    for (const WideSurface& w : surfaces) any = any || w.colour.image != VK_NULL_HANDLE;
    // The surfaces may still be in recorded or submitted work.
    if (any && g_vk.device != VK_NULL_HANDLE) vk_gpu_sync_internal();
    for (WideSurface& w : surfaces) destroy_surface(w);
    wide.active = -1;
}

void vk_wide_reset(void) {
    wide_free_all();
    wide = {0, 0, 0, 0, 0, false, 0, -1};
}

bool vk_wide_active(void) { return wide.active >= 0; }
int vk_wide_width(void) { return wide.width; }
int vk_wide_margin(void) { return wide.margin; }
int vk_wide_target_key(void) { return wide.target_key; }
float vk_wide_xoff(void) { return float(wide.margin + wide.view_x - wide.target_key); }

int vk_wide_find(int key) { return wide.width > 0 && images_exist() ? find_surface(key) : -1; }
VkTrackedImage* vk_wide_colour(int slot) { return &surfaces[slot].colour; }

bool wide_pass_begin(VkCommandBuffer cmd) {
    if (wide.active < 0) return false;
    ++g_vk_stats.wide;
    WideSurface& w = surfaces[wide.active];
    begin_surface_pass(cmd, w);
    const int s = g_vk.scale;
    const VkViewport viewport{0, 0, float(scaled_width()), float(512 * s), 0, 1};
    vkf.vkCmdSetViewport(cmd, 0, 1, &viewport);
    const int y0 = std::max(g_vkd.area_y0, 0), y1 = std::min(g_vkd.area_y1, 511);
    const int visible = std::max(wide.width - wide.inset_left - wide.inset_right, 0);
    VkRect2D scissor{{s * wide.inset_left, s * y0}, {uint32_t(s * visible), 0}};
    if (y1 >= y0) scissor.extent.height = uint32_t(s * (y1 - y0 + 1));
    vkf.vkCmdSetScissor(cmd, 0, 1, &scissor);
    return true;
}

extern "C" {

void vkb_wide_configure(int width, int margin) {
    if (!images_exist()) return;
    if (width == wide.width && margin == wide.margin) return;
    vk_flush_batches();
    if (width < 1) {
        wide_free_all();
        wide.width = wide.margin = 0;
        return;
    }
    if (width != wide.width) wide_free_all();
    wide.width = width;
    wide.margin = margin;
}

void vkb_wide_set_view(int enabled, int x_offset, int inset_left, int inset_right) {
    if (!enabled) x_offset = inset_left = inset_right = 0;
    if (bool(enabled) == wide.view_on && x_offset == wide.view_x && inset_left == wide.inset_left &&
        inset_right == wide.inset_right)
        return;
    vk_flush_batches();
    wide.view_on = enabled != 0;
    wide.view_x = x_offset;
    wide.inset_left = inset_left;
    wide.inset_right = inset_right;
}

void vkb_wide_set_target(int key) {
    if (!images_exist()) {
        wide.active = -1;
        return;
    }
    if (wide.active < 0 || surfaces[wide.active].key != key) {
        vk_flush_batches();
        wide.active = wide_surf_for(key);
    }
    wide.target_key = key;
}

void vkb_wide_disable_target(void) {
    if (wide.active < 0) return;
    vk_flush_batches();
    wide.active = -1;
}

void vkb_wide_clear(int key, int y, int height, uint16_t colour) {
    if (!images_exist() || wide.width <= 0) return;
    int y0 = 0, y1 = 0;
    const int slot = clear_begin(key, y, height, &y0, &y1);
    if (slot < 0 || y0 >= y1) return;
    const VkClearRect rect{{{0, y0}, {uint32_t(scaled_width()), uint32_t(y1 - y0)}}, 0, 1};
    clear_rects(slot, colour, &rect, 1);
}

void vkb_wide_clear_margins(int key, int y, int height, uint16_t colour, int flags) {
    if (!images_exist() || wide.width <= 0 || wide.margin <= 0) return;
    int y0 = 0, y1 = 0;
    const int slot = clear_begin(key, y, height, &y0, &y1);
    if (slot < 0) return;
    const int m = wide.margin * g_vk.scale, w = scaled_width();
    if (y0 >= y1 || 2 * m >= w) return;
    VkClearRect rects[2];
    uint32_t count = 0;
    if (flags & 1) rects[count++] = {{{0, y0}, {uint32_t(m), uint32_t(y1 - y0)}}, 0, 1};
    if (flags & 2) rects[count++] = {{{w - m, y0}, {uint32_t(m), uint32_t(y1 - y0)}}, 0, 1};
    clear_rects(slot, colour, rects, count);
}

int vkb_render_wide_display(uint32_t* pixels, int pitch, int key, int y, int height) {
    if (!images_exist() || wide.width <= 0 || pixels == nullptr) return 0;
    const int slot = find_surface(key);
    if (slot < 0) return 0;
    vk_flush_cpu_upload();
    vk_flush_batches();
    const int s = g_vk.scale, w = scaled_width();
    const int y0 = std::max(y * s, 0);
    const int rows = std::min(height * s, 512 * s - y0);
    if (rows <= 0) return 0;
    VkBuffer buffer = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    void* mapped = nullptr;
    if (!make_staging(VkDeviceSize(w) * 4 * VkDeviceSize(rows), &buffer, &memory, &mapped)) return 0;
    VkCommandBuffer cmd = begin_oneshot();
    if (cmd == VK_NULL_HANDLE) {
        staging_release(buffer, memory);
        return 0;
    }
    WideSurface& surface = surfaces[slot];
    vk_img_to(cmd, surface.colour, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    VkBufferImageCopy region{};
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.imageOffset = {0, y0, 0};
    region.imageExtent = {uint32_t(w), uint32_t(rows), 1};
    vkf.vkCmdCopyImageToBuffer(cmd, surface.colour.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, buffer, 1, &region);
    vk_img_to(cmd, surface.colour, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
    vk_gpu_sync_internal();
    const uint8_t* src = static_cast<const uint8_t*>(mapped);
    for (int r = 0; r < rows; ++r) {
        uint32_t* out = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(pixels) + size_t(r) * size_t(pitch));
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = src + (size_t(r) * size_t(w) + size_t(x)) * 4;
            out[x] = 0xFF000000u | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | uint32_t(p[2]);
        }
    }
    staging_release(buffer, memory);
    return rows * w;
}

}  // extern "C"
