// Screenshot commands: the displayed picture at console and internal resolution, the wide surface,
// the presented frame, the host's overlay images and a fixed VRAM window, written as PNG files.
#include <cstdlib>
#include <cstring>
#include <string>

#include "debug/commands/video/captures.h"
#include "debug/server/command_handlers.h"
#include "debug/server/output_folders.h"
#include "debug/server/reply_buffer.h"
#include "debug/server/request_fields.h"
#include "debug/server/video_services.h"
#include "gpu/backend.h"
#include "gpu/display.h"
#include "gpu/opengl/presenting/gl_readback.h"
#include "gpu/opengl/gl_services.h"
#include "gpu/png_writer.h"
#include "gpu/vulkan/vk_services.h"
#include "gpu/widescreen/views/ws_view.h"

namespace {

DebugVideoServices s_services = {};

constexpr int kWideFullPixels = 4194304;
// The largest wide surface screenshot_wide_hires allocates, in pixels (1 GiB).
constexpr int64_t kWideHiresLimit = (int64_t(1) << 28) - 1;

bool display_off(const GpuDisplayInfo& display) {
    return display.disabled != 0 || display.width == 0 || display.height == 0;
}

int scale() { return gr_scale() > 1 ? gr_scale() : 1; }

// Turns 0xAARRGGBB words into RGB triples in the same buffer.
uint8_t* argb_to_rgb_in_place(uint32_t* argb, size_t pixels) {
    auto* rgb = reinterpret_cast<uint8_t*>(argb);
    for (size_t i = 0; i < pixels; ++i) {
        const uint32_t v = argb[i];
        rgb[i * 3] = uint8_t(v >> 16);
        rgb[i * 3 + 1] = uint8_t(v >> 8);
        rgb[i * 3 + 2] = uint8_t(v);
    }
    return rgb;
}

// The confined file for the request's "path" (default `fallback`); false after answering the error.
bool requested_path(int32_t id, const char* line, const char* fallback, std::string* path) {
    char name[512];
    const char* requested = json_get_str(line, "path", name, sizeof name);
    const char* error = nullptr;
    if (debug_output_path(DebugOutputFolder::kScreenshots, requested, fallback, path, &error)) return true;
    send_error(id, error);
    return false;
}

// Writes `argb` (width x height, rows packed) converted to RGB; null or the writer's reason.
const char* write_argb(const std::string& path, uint32_t* argb, int width, int height) {
    const uint8_t* rgb = argb_to_rgb_in_place(argb, size_t(width) * size_t(height));
    const char* error = nullptr;
    return png_write_rgb_file(path.c_str(), rgb, width, height, &error) != 0 ? nullptr : error;
}

// Copies a source image (1..limit wide and high) and writes it; null or `write_error`/`alloc_error`.
const char* write_copy(const std::string& path, const uint32_t* pixels, int width, int height, const char* alloc_error,
                       const char* write_error) {
    const size_t count = size_t(width) * size_t(height);
    auto* copy = static_cast<uint32_t*>(std::malloc(count * sizeof(uint32_t)));
    if (copy == nullptr) return alloc_error;
    std::memcpy(copy, pixels, count * sizeof(uint32_t));
    const char* error = write_argb(path, copy, width, height);
    std::free(copy);
    return error != nullptr ? write_error : nullptr;
}

void send_picture(int32_t id, const std::string& path, int width, int height) {
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"path\":\"%s\",\"width\":%d,\"height\":%d}", id, path.c_str(),
                          width, height);
}

}  // namespace

void debug_set_video_services(const DebugVideoServices* services) {
    s_services = services != nullptr ? *services : DebugVideoServices{};
}

void handle_screenshot_file(int32_t id, const char* line) {
    std::string path;
    if (!requested_path(id, line, "psx_screenshot.png", &path)) return;
    uint32_t width = 0, height = 0;
    const char* error = write_display_png(path.c_str(), &width, &height);
    if (error != nullptr) return send_error(id, error);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"path\":\"%s\",\"width\":%u,\"height\":%u}", id, path.c_str(), width,
                          height);
}

void handle_screenshot_hires(int32_t id, const char* line) {
    std::string path;
    if (!requested_path(id, line, "psx_screenshot_hires.png", &path)) return;
    GpuDisplayInfo display{};
    gpu_get_display_info(&display);
    if (display_off(display)) return send_error(id, "display disabled");
    if (display.depth24 != 0) return send_error(id, "24bpp scanout (unsupported)");
    int s = scale();
    const int w = display.width > 640 ? 640 : int(display.width);
    const int h = display.height > 512 ? 512 : int(display.height);
    const int x = int(display.x), y = int(display.y);
    const size_t pixels = size_t(s * w) * size_t(s * h);
    auto* argb = static_cast<uint32_t*>(std::calloc(pixels, sizeof(uint32_t)));
    if (argb == nullptr) return send_error(id, "alloc failed");
    bool done = false;
    if (gr_backend() == GR_BACKEND_OPENGL && s >= 2) {
        int out_w = 0, out_h = 0;
        done = gl_renderer_read_display_hires(x, y, w, h, argb, int64_t(pixels), &out_w, &out_h) > 0 &&
               out_w == s * w && out_h == s * h;
    }
    if (!done) done = gr_render_display_hires(argb, s * w * 4, x, y, w, h) >= int64_t(pixels);
    if (!done) {
        if (gr_render_display(argb, w * 4, x, y, w, h) < w * h) {
            std::free(argb);
            return send_error(id, "no display surface");
        }
        s = 1;
    }
    const char* error = write_argb(path, argb, s * w, s * h);
    std::free(argb);
    if (error != nullptr) return send_error(id, error);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"path\":\"%s\",\"width\":%u,\"height\":%u,\"scale\":%d}", id,
                          path.c_str(), unsigned(s * w), unsigned(s * h), s);
}

void handle_present_shot(int32_t id, const char* line) {
    std::string path;
    if (!requested_path(id, line, "psx_present_shot.png", &path)) return;
    if (s_services.present_shot_request == nullptr || s_services.present_shot_request(path.c_str()) == 0) {
        return send_error(id, "present_shot unavailable (headless, or the Vulkan backend which has no present readback)");
    }
    const uint32_t seq = s_services.present_shot_seq != nullptr ? s_services.present_shot_seq() : 0;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"path\":\"%s\",\"staged\":true,\"seq\":%d}", id, path.c_str(),
                          int(seq));
}

void handle_present_shot_seq(int32_t id, const char*) {
    const uint32_t seq = s_services.present_shot_seq != nullptr ? s_services.present_shot_seq() : 0;
    const int wrote = s_services.present_shot_ok != nullptr ? s_services.present_shot_ok() : 0;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"seq\":%d,\"wrote\":%d}", id, int(seq), wrote);
}

void handle_host_osd_shot(int32_t id, const char* line) {
    char name[512];
    if (json_get_str(line, "path", name, sizeof name) == nullptr) return send_error(id, "need path");
    std::string path;
    if (!requested_path(id, line, nullptr, &path)) return;
    const uint32_t* pixels = nullptr;
    int width = 0, height = 0;
    if (s_services.host_osd_image == nullptr || s_services.host_osd_image(&pixels, &width, &height) == 0 ||
        pixels == nullptr || width < 1 || height < 1) {
        return send_error(id, "no host OSD text image");
    }
    const char* error = write_copy(path, pixels, width, height, "alloc failed", "png write failed");
    if (error != nullptr) return send_error(id, error);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"width\":%d,\"height\":%d}", id, width, height);
}

void handle_overlay_image(int32_t id, const char* line) {
    char panel[32];
    char name[1024];
    if (json_get_str(line, "panel", panel, sizeof panel) == nullptr ||
        json_get_str(line, "path", name, sizeof name) == nullptr) {
        return send_error(id, "panel and path required");
    }
    int (*source)(const uint32_t**, int*, int*) = nullptr;
    if (std::strcmp(panel, "save_states") == 0) {
        source = s_services.savestate_menu_image;
    } else if (std::strcmp(panel, "rewind") == 0) {
        source = s_services.rewind_image;
    } else {
        return send_error(id, "panel must be save_states or rewind");
    }
    std::string path;
    const char* error = nullptr;
    if (!debug_output_path(DebugOutputFolder::kScreenshots, name, nullptr, &path, &error)) return send_error(id, error);
    const uint32_t* pixels = nullptr;
    int width = 0, height = 0;
    if (source == nullptr || source(&pixels, &width, &height) == 0 || pixels == nullptr || width < 1 ||
        width > 2048 || height < 1 || height > 2048) {
        return send_error(id, "overlay is not open");
    }
    error = write_copy(path, pixels, width, height, "overlay allocation failed", "overlay PNG write failed");
    if (error != nullptr) return send_error(id, error);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"width\":%d,\"height\":%d}", id, width, height);
}

void handle_dump_buffer(int32_t id, const char* line) {
    const int y = int(json_get_int(line, "y", 0));
    std::string path;
    if (!requested_path(id, line, "psx_buffer.png", &path)) return;
    gl_renderer_sync_cpu();
    vk_renderer_sync_cpu();
    GpuDisplayInfo window{};
    window.x = 0;
    window.y = uint32_t(y);
    window.width = 512;
    window.height = 240;
    auto* rgb = static_cast<uint8_t*>(std::malloc(size_t(512) * 240 * 3));
    if (rgb == nullptr) return send_error(id, "alloc failed");
    for (uint32_t row = 0; row < 240; ++row) {
        for (uint32_t column = 0; column < 512; ++column) {
            uint8_t* px = rgb + (size_t(row) * 512 + column) * 3;
            gpu_display_pixel_rgb(&window, column, row, &px[0], &px[1], &px[2]);
        }
    }
    const char* error = nullptr;
    const int written = png_write_rgb_file(path.c_str(), rgb, 512, 240, &error);
    std::free(rgb);
    if (written == 0) return send_error(id, error);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"path\":\"%s\",\"y\":%d}", id, path.c_str(), y);
}

void handle_wide_full(int32_t id, const char* line) {
    const int base_x = int(json_get_int(line, "base_x", 0));
    const bool alpha = json_get_int(line, "alpha", 0) != 0;
    std::string path;
    if (!requested_path(id, line, "psx_wide_full.png", &path)) return;
    gl_renderer_sync_cpu();
    auto* argb = static_cast<uint32_t*>(std::malloc(size_t(kWideFullPixels) * sizeof(uint32_t)));
    if (argb == nullptr) return send_error(id, "alloc failed");
    int width = 0, height = 0;
    if (gr_wide_dump_full(argb, kWideFullPixels, &width, &height, base_x) < 1 || width < 1 || height < 1 ||
        int64_t(width) * height > kWideFullPixels) {
        std::free(argb);
        return send_error(id, "no wide surface (SW backend? native-wide engaged?)");
    }
    if (alpha) {
        for (size_t i = 0; i < size_t(width) * size_t(height); ++i) {
            const uint32_t a = argb[i] >> 24;
            argb[i] = a << 16 | a << 8 | a;
        }
    }
    const char* error = write_argb(path, argb, width, height);
    std::free(argb);
    if (error != nullptr) return send_error(id, error);
    send_picture(id, path, width, height);
}

void handle_wide_shot(int32_t id, const char* line) {
    std::string path;
    if (!requested_path(id, line, "psx_wide.png", &path)) return;
    int width = 0, height = 0;
    const char* error = write_wide_png(path.c_str(), &width, &height);
    if (error != nullptr) return send_error(id, error);
    send_picture(id, path, width, height);
}

void handle_screenshot_wide_hires(int32_t id, const char* line) {
    GpuDisplayInfo display{};
    gpu_get_display_info(&display);
    const int base_x = int(json_get_int(line, "base_x", int64_t(display.x)));
    std::string path;
    if (!requested_path(id, line, "psx_screenshot_wide_hires.png", &path)) return;
    if (display_off(display)) return send_error(id, "display disabled");
    const int s = scale();
    // Exactly what the surface down to the display's last row needs; more than the limit is refused.
    const int64_t capacity = int64_t(s) * s * ws_nw_present_width() * (int64_t(display.y) + display.height);
    if (capacity < 1) return send_error(id, "no wide surface (native-wide not engaged?)");
    if (capacity > kWideHiresLimit) return send_error(id, "wide surface too large");
    auto* argb = static_cast<uint32_t*>(std::malloc(size_t(capacity) * sizeof(uint32_t)));
    if (argb == nullptr) return send_error(id, "alloc failed");
    int width = 0, height = 0;
    if (gr_wide_dump_full(argb, int(capacity), &width, &height, base_x) < 1 || width < 1 || height < 1 ||
        int64_t(width) * height > capacity) {
        std::free(argb);
        return send_error(id, "no wide surface (native-wide not engaged?)");
    }
    const int first = s * int(display.y);
    const int end = first + s * int(display.height) < height ? first + s * int(display.height) : height;
    const int rows = end - first;
    if (rows <= 0) {
        std::free(argb);
        return send_error(id, "display band outside the surface");
    }
    const char* error = write_argb(path, argb + size_t(first) * size_t(width), width, rows);
    std::free(argb);
    if (error != nullptr) return send_error(id, error);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"path\":\"%s\",\"width\":%d,\"height\":%d,\"scale\":%d}", id,
                          path.c_str(), width, rows, s);
}
