// Present paths: the displayed VRAM rectangle, black and CPU-made pictures, letterboxed into a
// swapchain image through the present pass (or an image blit), the overlays over them; the per-frame
// statistics ring.
#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "gpu/vulkan/vk_internal.h"
#include "gpu/vulkan/vk_present_hooks.h"
#include "gpu/vulkan/vk_select.h"
#include "gpu/vulkan/vk_services.h"

namespace {

struct PerfRecord {
    uint32_t f;
    uint64_t qpc;
    VkFrameStats s;
};

PerfRecord ring[256];
uint32_t record_count = 0;
uint32_t frame_counter = 0;

uint32_t image_index = 0;
VkImageLayout swap_layout = VK_IMAGE_LAYOUT_UNDEFINED;

uint32_t elapsed_us(uint64_t start) {
    return uint32_t((SDL_GetPerformanceCounter() - start) * 1000000 / SDL_GetPerformanceFrequency());
}

int slot() { return int(g_vk.present_counter & 1); }

// Waits for the slot, takes a swapchain image and begins the slot's command buffer; false gives
// up the frame (an out-of-date swapchain is made again first).
bool acquire_present() {
    if (g_vk.swapchain == VK_NULL_HANDLE) return false;
    const int k = slot();
    vkf.vkWaitForFences(g_vk.device, 1, &g_vk.frame_fence[k], VK_TRUE, UINT64_MAX);
    const uint64_t start = SDL_GetPerformanceCounter();
    const VkResult r = vkf.vkAcquireNextImageKHR(g_vk.device, g_vk.swapchain, UINT64_MAX, g_vk.image_available[k],
                                                 VK_NULL_HANDLE, &image_index);
    g_vk_stats.acquire_us += elapsed_us(start);
    if (r == VK_ERROR_OUT_OF_DATE_KHR) {
        vkf.vkDeviceWaitIdle(g_vk.device);
        vk_present_pass_release_targets();
        vk_destroy_swapchain();
        vk_create_swapchain();
        return false;
    }
    if (r != VK_SUCCESS && r != VK_SUBOPTIMAL_KHR) return false;
    vkf.vkResetFences(g_vk.device, 1, &g_vk.frame_fence[k]);
    vkf.vkResetCommandBuffer(g_vk.frame_cmd[k], 0);
    auto begin = vk_info<VkCommandBufferBeginInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO);
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    vkf.vkBeginCommandBuffer(g_vk.frame_cmd[k], &begin);
    swap_layout = VK_IMAGE_LAYOUT_UNDEFINED;
    return true;
}

VkCommandBuffer frame_cmd() { return g_vk.frame_cmd[slot()]; }

void clear_swap_image() {
    VkCommandBuffer cmd = frame_cmd();
    vk_img_to(cmd, g_vk.swap_images[image_index], &swap_layout, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    const VkClearColorValue black{{0.0f, 0.0f, 0.0f, 1.0f}};
    const VkImageSubresourceRange range{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    vkf.vkCmdClearColorImage(cmd, g_vk.swap_images[image_index], VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &black, 1,
                             &range);
    auto b = vk_info<VkMemoryBarrier>(VK_STRUCTURE_TYPE_MEMORY_BARRIER);
    b.srcAccessMask = b.dstAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    vkf.vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 1, &b, 0, nullptr,
                             0, nullptr);
}

void blit_into(VkImage source, int sx0, int sy0, int sx1, int sy1, const VkLetterbox& box, bool linear) {
    if (box.width <= 0 || box.height <= 0) return;
    VkImageBlit region{};
    region.srcSubresource = region.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.srcOffsets[0] = {sx0, sy0, 0};
    region.srcOffsets[1] = {sx1, sy1, 1};
    region.dstOffsets[0] = {box.x, box.y, 0};
    region.dstOffsets[1] = {box.x + box.width, box.y + box.height, 1};
    vkf.vkCmdBlitImage(frame_cmd(), source, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, g_vk.swap_images[image_index],
                       VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region, linear ? VK_FILTER_LINEAR : VK_FILTER_NEAREST);
}

void finish_present() {
    const int k = slot();
    VkCommandBuffer cmd = frame_cmd();
    const VkPresentHooks& hooks = vk_present_hooks();
    vk_overlays_record(cmd, k, g_vk.swap_images[image_index]);
    if (hooks.present_done) hooks.present_done();
    auto to_present = vk_info<VkImageMemoryBarrier>(VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER);
    to_present.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    to_present.oldLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
    to_present.newLayout = VK_IMAGE_LAYOUT_PRESENT_SRC_KHR;
    to_present.srcQueueFamilyIndex = to_present.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    to_present.image = g_vk.swap_images[image_index];
    to_present.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    vkf.vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, 0, 0, nullptr,
                             0, nullptr, 1, &to_present);
    vkf.vkEndCommandBuffer(cmd);
    const VkPipelineStageFlags wait_stage =
        VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT | VK_PIPELINE_STAGE_TRANSFER_BIT;
    auto submit = vk_info<VkSubmitInfo>(VK_STRUCTURE_TYPE_SUBMIT_INFO);
    submit.waitSemaphoreCount = 1;
    submit.pWaitSemaphores = &g_vk.image_available[k];
    submit.pWaitDstStageMask = &wait_stage;
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &cmd;
    submit.signalSemaphoreCount = 1;
    submit.pSignalSemaphores = &g_vk.render_finished[k];
    vkf.vkQueueSubmit(g_vk.queue, 1, &submit, g_vk.frame_fence[k]);
    if (hooks.telemetry_compose)
        hooks.telemetry_compose(3, uint32_t(g_vk.scale), 0, 0, g_vk.extent.width, g_vk.extent.height, 0, 0);
    auto present = vk_info<VkPresentInfoKHR>(VK_STRUCTURE_TYPE_PRESENT_INFO_KHR);
    present.waitSemaphoreCount = 1;
    present.pWaitSemaphores = &g_vk.render_finished[k];
    present.swapchainCount = 1;
    present.pSwapchains = &g_vk.swapchain;
    present.pImageIndices = &image_index;
    const uint64_t start = SDL_GetPerformanceCounter();
    const VkResult r = vkf.vkQueuePresentKHR(g_vk.queue, &present);
    g_vk_stats.present_us += elapsed_us(start);
    if (hooks.telemetry_present) hooks.telemetry_present(r == VK_SUCCESS || r == VK_SUBOPTIMAL_KHR ? 1 : 0);
    ++g_vk.present_counter;
}

VkLetterbox letterbox(int force_43) {
    const int a = force_43 ? 4 : g_vk.aspect_num, b = force_43 ? 3 : g_vk.aspect_den;
    return vk_letterbox(int(g_vk.extent.width), int(g_vk.extent.height), a, b);
}

// A picture of fewer than 240 lines keeps the height of its lines, centred in the letterbox, as the
// software presenter shows it.
void keep_line_height(VkLetterbox* box, int lines) {
    if (lines < 1 || lines >= 240) return;
    const int h = std::max(1, lines * box->height / 240);
    box->y += (box->height - h) / 2;
    box->height = h;
}

}  // namespace

void vk_stats_record(uint64_t qpc) {
    ring[record_count & 255] = {frame_counter, qpc, g_vk_stats};
    ++record_count;
    ++frame_counter;
    g_vk_stats = {};
}

void vk_stats_reset(void) {
    record_count = 0;
    frame_counter = 0;
    g_vk_stats = {};
}

void vk_present_release(void) {
    vk_present_pass_release();
    vk_overlays_release();
}

extern "C" {

int vk_renderer_present_vram(int x, int y, int width, int height, int filter, int force_43) {
    if (!g_vk.ready) return 0;
    vk_flush_cpu_upload();
    vk_flush_batches();
    vk_gpu_sync_internal();
    if (acquire_present()) {
        VkCommandBuffer cmd = frame_cmd();
        VkLetterbox box = letterbox(force_43);
        if (force_43) keep_line_height(&box, height);
        const float rect[4] = {float(x) / 1024.0f, float(y) / 512.0f, float(x + width) / 1024.0f,
                               float(y + height) / 512.0f};
        vk_img_to(cmd, g_vk.colour, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
        const bool drawn = vk_present_pass_draw(cmd, slot(), image_index, g_vk.colour.view, rect, box, filter != 0);
        // The colour image stays in transfer-source layout between recordings.
        vk_img_to(cmd, g_vk.colour, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
        if (drawn) {
            swap_layout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
        } else {
            clear_swap_image();
            const int s = g_vk.scale;
            blit_into(g_vk.colour.image, x * s, y * s, std::min(x + width, 1024) * s, std::min(y + height, 512) * s,
                      box, filter != 0);
        }
        finish_present();
    }
    vk_stats_record(SDL_GetPerformanceCounter());
    return 1;
}

void vk_renderer_present_blank(void) {
    if (!g_vk.ready) return;
    vk_flush_batches();
    vk_gpu_sync_internal();
    if (acquire_present()) {
        clear_swap_image();
        finish_present();
    }
    vk_stats_record(SDL_GetPerformanceCounter());
}

void vk_renderer_present_cpu(const uint32_t* pixels, int width, int height, int filter, int force_43) {
    if (!g_vk.ready) return;
    if (pixels == nullptr || width <= 0 || height <= 0) {
        vk_renderer_present_blank();
        return;
    }
    vk_flush_batches();
    vk_gpu_sync_internal();
    if (width != g_vk.cpu_w || height != g_vk.cpu_h) {
        vkf.vkQueueWaitIdle(g_vk.queue);
        destroy_image(&g_vk.cpu_image);
        if (g_vk.cpu_staging) staging_destroy(g_vk.cpu_staging, g_vk.cpu_staging_memory);
        g_vk.cpu_staging = VK_NULL_HANDLE;
        g_vk.cpu_w = g_vk.cpu_h = 0;
        if (!make_staging(VkDeviceSize(width) * VkDeviceSize(height) * 4, &g_vk.cpu_staging, &g_vk.cpu_staging_memory,
                          &g_vk.cpu_staging_mapped) ||
            !make_image(VK_FORMAT_B8G8R8A8_UNORM, uint32_t(width), uint32_t(height),
                        VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT, VK_IMAGE_ASPECT_COLOR_BIT,
                        &g_vk.cpu_image, false)) {
            vk_renderer_present_blank();
            return;
        }
        g_vk.cpu_w = width;
        g_vk.cpu_h = height;
    }
    std::memcpy(g_vk.cpu_staging_mapped, pixels, size_t(width) * size_t(height) * 4);
    if (acquire_present()) {
        VkCommandBuffer cmd = frame_cmd();
        vk_img_to(cmd, g_vk.cpu_image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
        VkBufferImageCopy region{};
        region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        region.imageExtent = {uint32_t(width), uint32_t(height), 1};
        vkf.vkCmdCopyBufferToImage(cmd, g_vk.cpu_staging, g_vk.cpu_image.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1,
                                   &region);
        vk_img_to(cmd, g_vk.cpu_image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
        clear_swap_image();
        VkLetterbox box = letterbox(force_43);
        keep_line_height(&box, height);
        blit_into(g_vk.cpu_image.image, 0, 0, width, height, box, filter != 0);
        finish_present();
        vkf.vkQueueWaitIdle(g_vk.queue);
    }
    vk_stats_record(SDL_GetPerformanceCounter());
}

int vk_renderer_present_wide(int key, int y, int height, int filter) {
    if (!g_vk.ready || !g_vk.vram_ready || vk_wide_width() <= 0) return 0;
    const int surface = vk_wide_find(key);
    if (surface < 0) return 0;
    vk_flush_cpu_upload();
    vk_flush_batches();
    vk_gpu_sync_internal();
    if (acquire_present()) {
        VkCommandBuffer cmd = frame_cmd();
        VkTrackedImage& picture = *vk_wide_colour(surface);
        const int W = vk_wide_width(), s = g_vk.scale;
        const VkLetterbox box = vk_wide_letterbox(int(g_vk.extent.width), int(g_vk.extent.height), W, vk_wide_margin());
        const float rect[4] = {0.0f, float(y) / 512.0f, 1.0f, float(y + height) / 512.0f};
        vk_img_to(cmd, picture, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
        if (vk_present_pass_draw(cmd, slot(), image_index, picture.view, rect, box, filter != 0)) {
            swap_layout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
        } else {
            vk_img_to(cmd, picture, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
            clear_swap_image();
            blit_into(picture.image, 0, y * s, W * s, std::min((y + height) * s, 512 * s), box, filter != 0);
        }
        vk_img_to(cmd, picture, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
        finish_present();
    }
    vk_stats_record(SDL_GetPerformanceCounter());
    return 1;
}

size_t vk_perf_json(char* buffer, size_t size, int n, int* truncated) {
    if (truncated) *truncated = 0;
    if (buffer == nullptr || size == 0) {
        if (truncated) *truncated = 1;
        return 0;
    }
    size_t at = 0;
    // Appends whole pieces only; false when a piece did not fit.
    auto append = [&](const char* text, size_t len) {
        if (at + len >= size) return false;
        std::memcpy(buffer + at, text, len);
        at += len;
        buffer[at] = '\0';
        return true;
    };
    buffer[0] = '\0';
    bool complete = append("[", 1);
    const uint32_t available = std::min<uint32_t>(record_count, 256);
    const uint32_t count = n <= 0 ? 0 : std::min<uint32_t>(uint32_t(n), available);
    for (uint32_t i = 0; i < count && complete; ++i) {
        if (i > 0 && size - at <= 256) {
            complete = false;
            break;
        }
        const PerfRecord& r = ring[(record_count - count + i) & 255];
        char line[512];
        const int len = std::snprintf(
            line, sizeof line,
            "%s{\"f\":%u,\"qpc\":%llu,\"wait_us\":%u,\"acquire_us\":%u,\"present_us\":%u,\"alloc\":%u,\"alloc_kb\":%u,"
            "\"oneshot\":%u,\"submit\":%u,\"sync\":%u,\"pack\":%u,\"blit\":%u,\"upload\":%u,\"copy\":%u,\"geo\":%u,"
            "\"tex\":%u,\"wide\":%u,\"wclr\":%u}",
            i > 0 ? "," : "", r.f, static_cast<unsigned long long>(r.qpc), r.s.wait_us, r.s.acquire_us, r.s.present_us,
            r.s.alloc, r.s.alloc_kb, r.s.oneshot, r.s.submit, r.s.sync, r.s.pack, r.s.blit, r.s.upload, r.s.copy,
            r.s.geo, r.s.tex, r.s.wide, r.s.wclr);
        complete = len > 0 && append(line, size_t(len));
    }
    if (!append("]", 1)) complete = false;
    if (!complete && truncated) *truncated = 1;
    return at;
}

}  // extern "C"
