// Captures of the displayed picture and the capture mark, and the screenshot command that picks
// the wide picture when the renderer composes one.
#include "debug/commands/video/captures.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "debug/server/command_handlers.h"
#include "debug/commands/traces/frame_records.h"
#include "debug/server/output_folders.h"
#include "gpu/png_writer.h"
#include "debug/server/reply_buffer.h"
#include "debug/server/request_fields.h"
#include "gpu/backend.h"
#include "gpu/display.h"
#include "gpu/gp0/gp0_ring.h"
#include "gpu/diagnostics/gpu_timeline.h"
#include "gpu/opengl/render_thread/gl_render_thread.h"
#include "gpu/opengl/gl_services.h"
#include "gpu/vulkan/vk_services.h"
#include "gpu/widescreen/views/ws_netplay_viewport.h"
#include "gpu/widescreen/ws_services.h"

namespace {

bool s_mark_frozen = false;
uint64_t s_mark_frame = 0;
uint32_t s_mark_count = 0;
std::string s_mark_file;
bool s_mark_written = false;
void (*s_ring_freeze)(int) = nullptr;

bool display_off(const GpuDisplayInfo& display) {
    return display.disabled != 0 || display.width == 0 || display.height == 0;
}

// Writes RGB rows to `path`; null or the reason.
const char* write_rgb_file(const char* path, const uint8_t* rgb, int width, int height) {
    const char* error = nullptr;
    return png_write_rgb_file(path, rgb, width, height, &error) != 0 ? nullptr : error;
}

}  // namespace

extern "C" const char* write_wide_png(const char* path, int* out_width, int* out_height) {
    gl_renderer_sync_cpu();
    if (gr_wide_supported() == 0) return "active backend has no wide compositor";
    const int32_t extra = ws_nw_extra();
    if (extra <= 0) return "native-wide not engaged (extra=0; need a wide game frame)";
    GpuDisplayInfo display{};
    gpu_get_display_info(&display);
    if (display_off(display)) return "display disabled";
    const int scale = gr_scale() > 1 ? gr_scale() : 1;
    int width = int(display.width) + extra;
    int x = int(display.x);
    if (gpu_ws_netplay_local_viewport_width() > 0) {
        width = gpu_ws_netplay_local_viewport_width();
        x = gpu_ws_netplay_local_viewport_base_x();
    }
    const int out_w = scale * width;
    const int out_h = scale * int(display.height);
    auto* argb = static_cast<uint32_t*>(std::calloc(size_t(out_w) * size_t(out_h), sizeof(uint32_t)));
    if (argb == nullptr) return "alloc failed";
    if (gr_render_wide_display(argb, out_w * 4, x, int(display.y), int(display.height)) <= 0) {
        std::free(argb);
        return "no wide surface for displayed buffer";
    }
    auto* rgb = static_cast<uint8_t*>(std::malloc(size_t(out_w) * size_t(out_h) * 3));
    if (rgb == nullptr) {
        std::free(argb);
        return "alloc failed";
    }
    for (size_t i = 0; i < size_t(out_w) * size_t(out_h); ++i) {
        rgb[i * 3] = uint8_t(argb[i] >> 16);
        rgb[i * 3 + 1] = uint8_t(argb[i] >> 8);
        rgb[i * 3 + 2] = uint8_t(argb[i]);
    }
    std::free(argb);
    const char* error = write_rgb_file(path, rgb, out_w, out_h);
    std::free(rgb);
    if (error != nullptr) return error;
    if (out_width != nullptr) *out_width = out_w;
    if (out_height != nullptr) *out_height = out_h;
    return nullptr;
}

const char* write_display_png(const char* path, uint32_t* out_width, uint32_t* out_height) {
    GpuDisplayInfo display{};
    gpu_get_display_info(&display);
    if (display_off(display)) return "display disabled";
    if (display.depth24 == 0) {
        gl_renderer_sync_cpu();
        vk_renderer_sync_cpu();
        gpu_get_display_info(&display);
    }
    const uint32_t width = display.width > 640 ? 640 : display.width;
    const uint32_t height = display.height > 512 ? 512 : display.height;
    auto* rgb = static_cast<uint8_t*>(std::malloc(size_t(width) * height * 3));
    if (rgb == nullptr) return "alloc failed";
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t* px = rgb + (size_t(y) * width + x) * 3;
            gpu_display_pixel_rgb(&display, x, y, &px[0], &px[1], &px[2]);
        }
    }
    const char* error = write_rgb_file(path, rgb, int(width), int(height));
    std::free(rgb);
    if (error == nullptr) {
        *out_width = width;
        *out_height = height;
    }
    return error;
}

extern "C" void debug_server_capture_mark(void) {
    if (s_mark_frozen) return;
    s_mark_frame = debug_server_frame_count();
    ++s_mark_count;
    char name[64];
    std::snprintf(name, sizeof name, "capture_mark_%llu_wide.png", static_cast<unsigned long long>(s_mark_frame));
    std::string path;
    const char* error = nullptr;
    s_mark_written = debug_output_path(DebugOutputFolder::kScreenshots, name, name, &path, &error) &&
                     write_wide_png(path.c_str(), nullptr, nullptr) == nullptr;
    s_mark_file = name;
    s_mark_frozen = true;
    gpu_gp0_ring_set_frozen(1);
    gl_renderer_render_thread_sync("capture_mark");
    if (s_ring_freeze != nullptr) s_ring_freeze(1);
    gpu_timeline_set_frozen(1);
}

bool debug_capture_mark_frozen(void) { return s_mark_frozen; }
uint64_t debug_capture_mark_frame(void) { return s_mark_frame; }
uint32_t debug_capture_mark_count(void) { return s_mark_count; }
const char* debug_capture_mark_file(void) { return s_mark_file.c_str(); }
bool debug_capture_mark_written(void) { return s_mark_written; }

void debug_capture_mark_release(void) {
    s_mark_frozen = false;
    gpu_gp0_ring_set_frozen(0);
    if (s_ring_freeze != nullptr) s_ring_freeze(0);
    gpu_timeline_set_frozen(0);
}

void debug_capture_set_ring_freeze(void (*set_frozen)(int)) { s_ring_freeze = set_frozen; }

// "screenshot": the wide picture when the renderer composes one, else the console-resolution one.
void handle_present_screenshot(int32_t id, const char* line) {
    const bool wide = gr_wide_supported() != 0 && ws_nw_extra() > 0;
    char requested[512];
    const char* name = json_get_str(line, "path", requested, sizeof requested);
    std::string path;
    const char* error = nullptr;
    if (!debug_output_path(DebugOutputFolder::kScreenshots, name, wide ? "psx_wide.png" : "psx_screenshot.png", &path,
                           &error)) {
        send_error(id, error);
        return;
    }
    if (wide) {
        int width = 0, height = 0;
        error = write_wide_png(path.c_str(), &width, &height);
        if (error != nullptr) {
            send_error(id, error);
            return;
        }
        debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"path\":\"%s\",\"width\":%d,\"height\":%d}", id, path.c_str(),
                              width, height);
        return;
    }
    uint32_t width = 0, height = 0;
    error = write_display_png(path.c_str(), &width, &height);
    if (error != nullptr) {
        send_error(id, error);
        return;
    }
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"path\":\"%s\",\"width\":%u,\"height\":%u}", id, path.c_str(), width,
                          height);
}
