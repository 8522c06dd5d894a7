// The VRAM mirror: CPU copy -> raw and colour images (upload queue and pass), colour image -> raw
// image (pack pass over the GPU-dirty rectangle) and raw image -> CPU copy (read-back).
#include <algorithm>
#include <cstring>

#include "gpu/display.h"
#include "gpu/gp0/gp0_intake.h"
#include "gpu/gpu_host_hooks.h"
#include "gpu/vram.h"
#include "gpu/vulkan/vk_internal.h"
#include "gpu/vulkan/vk_services.h"

namespace {

constexpr int kQueueMax = 64;

struct Rect {
    int x0, y0, x1, y1;
};

int queue[kQueueMax][5];
int queue_count = 0;
Rect dirty{};
bool dirty_valid = false;
bool gpu_newer = false;
bool depth24_marker = false;
Rect band{};
bool band_valid = false;

bool images_exist() { return g_vk.vram_ready && g_vk.device != VK_NULL_HANDLE; }

bool absorbs(int* e, int x0, int y0, int x1, int y1) {
    if (x0 >= e[1] && y0 >= e[2] && x1 <= e[3] && y1 <= e[4]) return true;
    if (e[1] >= x0 && e[2] >= y0 && e[3] <= x1 && e[4] <= y1) {
        e[1] = x0, e[2] = y0, e[3] = x1, e[4] = y1;
        return true;
    }
    if (e[2] == y0 && e[4] == y1 && e[3] + 1 >= x0 && x1 + 1 >= e[1]) {
        e[1] = std::min(e[1], x0);
        e[3] = std::max(e[3], x1);
        return true;
    }
    if (e[1] == x0 && e[3] == x1 && e[4] + 1 >= y0 && y1 + 1 >= e[2]) {
        e[2] = std::min(e[2], y0);
        e[4] = std::max(e[4], y1);
        return true;
    }
    return false;
}

}  // namespace

void vk_mirror_reset(void) {
    queue_count = 0;
    dirty_valid = false;
    gpu_newer = false;
    depth24_marker = false;
    band_valid = false;
}

int vk_upload_queue_count(void) { return queue_count; }
const int* vk_upload_queue_entry(int i) { return queue[i]; }

void vk_dirty_grow(int x0, int y0, int x1, int y1) {
    if (x1 < x0 || y1 < y0) return;
    if (!dirty_valid) {
        dirty = {x0, y0, x1, y1};
        dirty_valid = true;
    } else {
        dirty = {std::min(dirty.x0, x0), std::min(dirty.y0, y0), std::max(dirty.x1, x1), std::max(dirty.y1, y1)};
    }
    gpu_newer = true;
}

void vk_up_add(int x0, int y0, int x1, int y1) {
    x1 = std::min(x1, 1023);
    y1 = std::min(y1, 511);
    if (x1 < x0 || y1 < y0) return;
    for (int i = 0; i < queue_count; ++i)
        if (absorbs(queue[i], x0, y0, x1, y1)) return;
    if (queue_count == kQueueMax) {
        if (images_exist()) {
            vk_flush_cpu_upload();
        } else {
            for (int i = 0; i < queue_count; ++i) {
                x0 = std::min(x0, queue[i][1]);
                y0 = std::min(y0, queue[i][2]);
                x1 = std::max(x1, queue[i][3]);
                y1 = std::max(y1, queue[i][4]);
            }
            queue_count = 0;
        }
    }
    // A full queue that could not be written (no staging) keeps its entries; the new one joins
    // the last entry's bounds.
    if (queue_count == kQueueMax) {
        int* e = queue[kQueueMax - 1];
        e[1] = std::min(e[1], x0), e[2] = std::min(e[2], y0), e[3] = std::max(e[3], x1), e[4] = std::max(e[4], y1);
        return;
    }
    int* e = queue[queue_count++];
    e[0] = 1, e[1] = x0, e[2] = y0, e[3] = x1, e[4] = y1;
}

void vk_up_add_transfer(int x, int y, int w, int h) {
    if (w <= 0 || h <= 0) return;
    x &= 1023;
    y &= 511;
    w = std::min(w, 1024);
    h = std::min(h, 512);
    const int right = std::max(0, x + w - 1024), below = std::max(0, y + h - 512);
    const int w0 = w - right, h0 = h - below;
    vk_up_add(x, y, x + w0 - 1, y + h0 - 1);
    if (right > 0) vk_up_add(0, y, right - 1, y + h0 - 1);
    if (below > 0) vk_up_add(x, 0, x + w0 - 1, below - 1);
    if (right > 0 && below > 0) vk_up_add(0, 0, right - 1, below - 1);
}

void vk_flush_cpu_upload(void) {
    if (queue_count == 0 || !images_exist() || g_vk_cpu_vram == nullptr) return;
    flush_tex_batch();
    flush_geometry();
    ++g_vk_stats.upload;
    size_t n = 0;
    for (int i = 0; i < queue_count; ++i) {
        const size_t area = size_t(queue[i][3] - queue[i][1] + 1) * size_t(queue[i][4] - queue[i][2] + 1);
        n += (area + 1) & ~size_t(1);
    }
    VkBuffer words_buf = VK_NULL_HANDLE, rgba_buf = VK_NULL_HANDLE;
    VkDeviceMemory words_mem = VK_NULL_HANDLE, rgba_mem = VK_NULL_HANDLE;
    void* words_map = nullptr;
    void* rgba_map = nullptr;
    // The queue stays as it is until both buffers are had, so no change is lost.
    if (!make_staging(n * 2, &words_buf, &words_mem, &words_map)) return;
    if (!make_staging(n * 4, &rgba_buf, &rgba_mem, &rgba_map)) {
        staging_release(words_buf, words_mem);
        return;
    }
    VkCommandBuffer cmd = begin_oneshot();
    if (cmd == VK_NULL_HANDLE) {
        staging_release(words_buf, words_mem);
        staging_release(rgba_buf, rgba_mem);
        return;
    }
    int entries[kQueueMax][5];
    const int count = queue_count;
    std::memcpy(entries, queue, sizeof entries);
    queue_count = 0;
    VkBufferImageCopy words_regions[kQueueMax]{}, rgba_regions[kQueueMax]{};
    uint16_t* words = static_cast<uint16_t*>(words_map);
    uint8_t* rgba = static_cast<uint8_t*>(rgba_map);
    size_t at = 0;
    for (int i = 0; i < count; ++i) {
        const int x0 = entries[i][1], y0 = entries[i][2], w = entries[i][3] - x0 + 1, h = entries[i][4] - y0 + 1;
        for (int row = 0; row < h; ++row) {
            const uint16_t* src = g_vk_cpu_vram + size_t(y0 + row) * 1024 + size_t(x0);
            uint16_t* dst = words + at + size_t(row) * size_t(w);
            std::memcpy(dst, src, size_t(w) * 2);
            uint8_t* out = rgba + (at + size_t(row) * size_t(w)) * 4;
            for (int c = 0; c < w; ++c) {
                const uint16_t p = src[c];
                out[c * 4 + 0] = uint8_t((p & 31) << 3);
                out[c * 4 + 1] = uint8_t(((p >> 5) & 31) << 3);
                out[c * 4 + 2] = uint8_t(((p >> 10) & 31) << 3);
                out[c * 4 + 3] = (p & 0x8000) ? 255 : 0;
            }
        }
        words_regions[i].bufferOffset = at * 2;
        rgba_regions[i].bufferOffset = at * 4;
        words_regions[i].imageSubresource = rgba_regions[i].imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        words_regions[i].imageOffset = rgba_regions[i].imageOffset = {x0, y0, 0};
        words_regions[i].imageExtent = rgba_regions[i].imageExtent = {uint32_t(w), uint32_t(h), 1};
        at += (size_t(w) * size_t(h) + 1) & ~size_t(1);
    }
    vk_img_to(cmd, g_vk.raw, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    vkf.vkCmdCopyBufferToImage(cmd, words_buf, g_vk.raw.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, uint32_t(count),
                               words_regions);
    vk_img_to(cmd, g_vk.raw, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    vk_img_to(cmd, g_vk.upload, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    vkf.vkCmdCopyBufferToImage(cmd, rgba_buf, g_vk.upload.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, uint32_t(count),
                               rgba_regions);
    g_vk.pending_work = true;
    staging_release_later(words_buf, words_mem);
    staging_release_later(rgba_buf, rgba_mem);
    VkDescriptorSet set = vk_take_blit_set(g_vk.upload.view);
    cmd = begin_oneshot();
    vk_img_to(cmd, g_vk.upload, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    vk_img_to(cmd, g_vk.colour, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
    VkPipeline pipeline = get_pipeline(2, 0, 0, 0);
    const int s = g_vk.scale;
    if (pipeline != VK_NULL_HANDLE) {
        vk_begin_vram_pass(cmd);
        vkf.vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
        vkf.vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, g_vk.pl_blit, 0, 1, &set, 0, nullptr);
        for (int i = 0; i < count; ++i) {
            const VkRect2D scissor{{entries[i][1] * s, entries[i][2] * s},
                                   {uint32_t((entries[i][3] - entries[i][1] + 1) * s),
                                    uint32_t((entries[i][4] - entries[i][2] + 1) * s)}};
            vkf.vkCmdSetScissor(cmd, 0, 1, &scissor);
            ++g_vk_stats.blit;
            for (int pass = 1; pass <= 2; ++pass) {
                const int32_t block[12] = {0, pass, 0, s, 0, 0, 0, 0, entries[i][1], entries[i][2], entries[i][3] + 1,
                                           entries[i][4] + 1};
                int32_t pushed[12];
                std::memcpy(pushed, block, sizeof pushed);
                const float bias = vk_bias();
                std::memcpy(&pushed[0], &bias, 4);
                vkf.vkCmdPushConstants(cmd, g_vk.pl_blit, VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0,
                                       48, pushed);
                vkf.vkCmdSetStencilReference(cmd, VK_STENCIL_FACE_FRONT_AND_BACK, uint32_t(pass - 1));
                vkf.vkCmdDraw(cmd, 6, 1, 0, 0);
            }
        }
        vkf.vkCmdEndRenderPass(cmd);
    }
    vk_img_to(cmd, g_vk.colour, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    g_vk.pending_work = true;
    gpu_newer = true;
}

void vk_pack_flush(void) {
    if (!images_exist() || !dirty_valid) return;
    VkCommandBuffer cmd = begin_oneshot();
    if (cmd == VK_NULL_HANDLE) return;
    ++g_vk_stats.pack;
    const Rect r = dirty;
    dirty_valid = false;
    vk_img_to(cmd, g_vk.colour, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    vk_img_to(cmd, g_vk.raw, VK_IMAGE_LAYOUT_GENERAL);
    vkf.vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_COMPUTE, g_vk.pack_pipeline);
    vkf.vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_COMPUTE, g_vk.pl_pack, 0, 1, &g_vk.pack_set, 0, nullptr);
    const int32_t block[3] = {g_vk.scale, r.x0, r.y0};
    vkf.vkCmdPushConstants(cmd, g_vk.pl_pack, VK_SHADER_STAGE_COMPUTE_BIT, 0, 12, block);
    vkf.vkCmdDispatch(cmd, uint32_t((r.x1 - r.x0 + 8) / 8), uint32_t((r.y1 - r.y0 + 8) / 8), 1);
    vk_img_to(cmd, g_vk.raw, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    vk_img_to(cmd, g_vk.colour, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    g_vk.pending_work = true;
}

void vk_pack_before_texturing(int page_x, int page_y, int mode, int clut_x, int clut_y) {
    if (!dirty_valid) return;
    const int page_w = mode == 0 ? 64 : (mode == 1 ? 128 : 256);
    const bool hits_page = dirty.x0 < page_x + page_w && dirty.x1 >= page_x && dirty.y0 <= page_y + 255 &&
                           dirty.y1 >= page_y;
    bool hits_clut = false;
    if (mode < 2) {
        const int clut_w = mode == 0 ? 16 : 256;
        hits_clut = dirty.x0 < clut_x + clut_w && dirty.x1 >= clut_x && dirty.y0 <= clut_y && dirty.y1 >= clut_y;
    }
    if (!hits_page && !hits_clut) return;
    flush_tex_batch();
    vk_pack_flush();
}

void vk_ensure_cpu(void) {
    if (!images_exist() || g_vk_cpu_vram == nullptr) return;
    // Batched primitives make the device newer only once recorded: recorded now, they are read
    // back (and seen by the mask bits a GP0 upload reads here) instead of missing from the CPU copy.
    flush_tex_batch();
    flush_geometry();
    if (!gpu_newer) return;
    if (gpu_netplay_active()) {
        gpu_newer = false;
        return;
    }
    vk_flush_cpu_upload();
    // CPU changes the device has not taken yet would be overwritten by the read-back: the next
    // sync reads back once they are uploaded.
    if (queue_count > 0) return;
    vk_dirty_grow(0, 0, 1023, 511);
    vk_pack_flush();
    VkBuffer buf = VK_NULL_HANDLE;
    VkDeviceMemory mem = VK_NULL_HANDLE;
    void* mapped = nullptr;
    if (!make_staging(1024 * 512 * 2, &buf, &mem, &mapped)) return;
    VkCommandBuffer cmd = begin_oneshot();
    if (cmd == VK_NULL_HANDLE) {
        staging_release(buf, mem);
        return;
    }
    vk_img_to(cmd, g_vk.raw, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    VkBufferImageCopy region{};
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.imageExtent = {1024, 512, 1};
    vkf.vkCmdCopyImageToBuffer(cmd, g_vk.raw.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, buf, 1, &region);
    vk_img_to(cmd, g_vk.raw, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    g_vk.pending_work = true;
    vk_gpu_sync_internal();
    // The pixels an open GP0 upload has written so far are in the CPU copy only: they stay.
    const auto written = gpu_vram_upload_written(g_vk_cpu_vram);
    // Row by row, marking the rows the read-back changes: the display ring reads just those again.
    const auto* device = static_cast<const uint16_t*>(mapped);
    for (uint32_t row = 0; row < 512; ++row) {
        uint16_t* cpu = g_vk_cpu_vram + size_t(row) * 1024;
        const uint16_t* gpu = device + size_t(row) * 1024;
        if (std::memcmp(cpu, gpu, 1024 * 2) == 0) continue;
        std::memcpy(cpu, gpu, 1024 * 2);
        gpu_vram_dirty_mark_rows(row, 1);
    }
    for (const auto& [i, pixel] : written) g_vk_cpu_vram[i] = pixel;
    staging_release(buf, mem);
    gpu_newer = false;
}

extern "C" void vk_renderer_sync_cpu(void) {
    if (g_vk.ready) vk_ensure_cpu();
}

static void depth24_mark_scanout_band(void) {
    GpuDisplayInfo info{};
    gpu_get_display_info(&info);
    const int x = int(info.x & 1023), y = int(info.y & 511);
    const int w24 = std::max(8, (3 * int(info.width) + 1) / 2), h24 = std::max(1, int(info.height));
    const Rect r{x, y, std::min(x + w24 - 1, 1023), std::min(y + h24 - 1, 511)};
    if (!band_valid) {
        band = r;
        band_valid = true;
    } else {
        band = {std::min(band.x0, r.x0), std::min(band.y0, r.y0), std::max(band.x1, r.x1), std::max(band.y1, r.y1)};
    }
}

extern "C" void vk_renderer_restage_vram_after_savestate(void) {
    if (!g_vk.ready || g_vk_cpu_vram == nullptr) return;
    queue_count = 0;
    band_valid = false;
    depth24_marker = false;
    vk_up_add(0, 0, 1023, 511);
    vk_flush_cpu_upload();
    if (gpu_display_is_depth24()) {
        depth24_marker = true;
        depth24_mark_scanout_band();
    }
}

void vk_depth24_switch(void) {
    const bool now = gpu_display_is_depth24() != 0;
    if (now == depth24_marker) return;
    queue_count = 0;
    band_valid = false;
    if (!now) gpu_depth24_upload_span_reset();
    depth24_marker = now;
}

bool vk_movie_frame_held(int x, int y, int w, int h) {
    if (!depth24_marker || (w <= 256 && h <= 256)) return false;
    GpuDisplayInfo info{};
    gpu_get_display_info(&info);
    const int bx = int(info.x & 1023), by = int(info.y & 511);
    const int w24 = std::max(8, (3 * int(info.width) + 1) / 2), h24 = std::max(1, int(info.height));
    const int tx = x & 1023, ty = y & 511;
    const bool overlaps = tx < bx + w24 && tx + w > bx && ty < by + h24 && ty + h > by;
    if (!overlaps) return false;
    const bool shaped = (h >= h24 - 8 && h <= h24 + 16 && w >= 3 * w24 / 4) || w * h >= w24 * h24 / 2;
    if (!shaped) return false;
    if (w >= 1024 && h >= 512) {
        band_valid = false;
        vk_up_add_transfer(x, y, w, h);
    }
    depth24_mark_scanout_band();
    return true;
}
