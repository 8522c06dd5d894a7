// Present step and the SDL software present path.
#include "frontend/frame_loop/present_step.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "frontend/frame_loop/frame_pacer.h"
#include "frontend/frame_loop/frame_services.h"
#include "frontend/frame_loop/frame_window.h"
#include "frontend/frame_loop/host_osd.h"
#include "frontend/frame_loop/latency_ring.h"
#include "frontend/frame_loop/png_writer.h"
#include "frontend/frame_loop/present_ring.h"
#include "frontend/frame_loop/screenshot.h"
#include "frontend/frame_loop/video_telemetry.h"
#include "gpu/backend.h"
#include "gpu/display.h"
#include "gpu/gpu_timeline.h"
#include "runtime/fntrace.h"
#include "runtime/host_clock.h"

namespace {

struct PresentFlags {
    uint8_t blank_presented;
    uint8_t after_load;
};
PresentFlags s_flags = {};
SDL_Rect s_last_source = {};
SDL_Rect s_last_target = {};
bool s_last_valid = false;
int s_scale_mode = -1;
int s_slow_presents = 0;
// 24-bit cutover.
int s_clear_countdown = 0;
bool s_mdec_was_active = false;
bool s_cutover_allowed = true;
int s_fmv_crop = 0;
// Frame blend.
constexpr uint32_t kBlendCapacity = 0x50000;
std::vector<uint32_t> s_blend_previous;
uint32_t s_blend_count = 0;
int s_frame_blend = -1;
std::vector<uint32_t> s_black_row;

int mdec_active(uint32_t units) {
    const FrameLoopServices* s = frame_services();
    return s->mdec_recently_active ? s->mdec_recently_active(units) : 0;
}

bool frame_blend_on() {
    if (s_frame_blend < 0) {
        const char* v = std::getenv("PSX_FRAME_BLEND");
        s_frame_blend = v && v[0] == '1' ? 1 : 0;
    }
    return s_frame_blend == 1;
}

void blend_with_previous(uint32_t* pixels, uint32_t count) {
    if (count > kBlendCapacity) return;
    if (s_blend_previous.size() < kBlendCapacity) s_blend_previous.resize(kBlendCapacity);
    if (count != s_blend_count) {
        std::memcpy(s_blend_previous.data(), pixels, size_t(count) * 4);
        s_blend_count = count;
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t fresh = pixels[i];
        pixels[i] = (((fresh >> 1) & 0x7F7F7Fu) + ((s_blend_previous[i] >> 1) & 0x7F7F7Fu)) | 0xFF000000u;
        s_blend_previous[i] = fresh;
    }
}

bool write_capture(SDL_Renderer* renderer, const std::string& path) {
    SDL_Surface* read = SDL_RenderReadPixels(renderer, nullptr);
    if (!read) return false;
    SDL_Surface* rgb = SDL_ConvertSurface(read, SDL_PIXELFORMAT_RGB24);
    SDL_DestroySurface(read);
    if (!rgb) return false;
    const size_t row = size_t(rgb->w) * 3;
    std::vector<uint8_t> packed(row * size_t(rgb->h));
    for (int y = 0; y < rgb->h; ++y) {
        std::memcpy(packed.data() + row * size_t(y), static_cast<uint8_t*>(rgb->pixels) + size_t(y) * size_t(rgb->pitch),
                    row);
    }
    const uint32_t w = uint32_t(rgb->w), h = uint32_t(rgb->h);
    SDL_DestroySurface(rgb);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    bool ok = png_write_rgb(file, w, h, packed.data());
    ok = std::fclose(file) == 0 && ok;
    return ok;
}

void present_blank(uint16_t width, uint16_t height) {
    if (smooth_60_history_valid()) smooth_60_reset();
    present_ring_commit(PRESENT_KIND_BLANK, width, height, 0);
    if (s_flags.blank_presented && !s_flags.after_load) return;
    s_flags = PresentFlags{1, 0};
    if (ensure_sw_sdl_present() != 0) return;
    SDL_Renderer* renderer = frame_sdl_renderer();
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    host_osd_draw_sdl(renderer);
    software_present_with_telemetry(renderer);
}

// Shows the P x R picture of the buffer; rows is the picture's own row count.
void software_present(const GpuDisplayInfo& info, uint32_t P, uint32_t R, uint32_t rows, bool at_43) {
    if ((!frame_sdl_renderer() || !frame_sdl_texture()) && ensure_sw_sdl_present() != 0) return;
    if (ensure_sdl_present_texture(P > 0 ? int(P) : 1, R > 0 ? int(R) : 1) != 0) return;
    SDL_Renderer* renderer = frame_sdl_renderer();
    SDL_Texture* texture = frame_sdl_texture();
    const int t = frame_sw_present_scale();
    const SDL_Rect source = {0, 0, int(P), int(R)};
    SDL_UpdateTexture(texture, &source, frame_pixel_buffer(), int(P) * 4);
    gpu_timeline_note(6, 3, info.x | info.y << 16);
    if (P >= 1 && R >= 1 && R < uint32_t(576 * t)) {
        // Filtering at the picture's lower edge samples black rather than old texture contents.
        s_black_row.assign(P, 0xFF000000u);
        const SDL_Rect edge = {0, int(R), int(P), 1};
        SDL_UpdateTexture(texture, &edge, s_black_row.data(), int(P) * 4);
    }
    const int logical = frame_logical_width();
    SDL_Rect target;
    target.w = at_43 ? 640 * t : logical;
    target.x = (logical - target.w) / 2;
    target.y = 0;
    target.h = 480 * t;
    if (at_43 && rows >= 1 && rows <= 239) {
        target.h = int(480 * t * rows / 240);
        if (target.h < 1) target.h = 1;
        target.y = (480 * t - target.h) / 2;
    }
    const int mode = (info.depth24 || !frame_texture_filter()) ? 0 : 1;
    if (mode != s_scale_mode) {
        SDL_SetTextureScaleMode(texture, mode ? SDL_SCALEMODE_LINEAR : SDL_SCALEMODE_NEAREST);
        s_scale_mode = mode;
    }
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    psx_sdl_render_copy(renderer, texture, &source, &target);
    host_osd_draw_sdl(renderer);
    s_last_source = source;
    s_last_target = target;
    s_last_valid = true;
    latency_ring_mark(LATENCY_MARK_SWAP_BEGIN);
    const uint64_t t0 = psx_host_performance_counter();
    software_present_with_telemetry(renderer);
    const uint64_t t1 = psx_host_performance_counter();
    latency_ring_mark(LATENCY_MARK_SWAP_END);
    if (!frame_watchdog_vsync_off() && (t1 - t0) * 1000 / frame_clock_frequency() >= 251) {
        // Three slow presents over the run switch vsync off for good.
        if (++s_slow_presents >= 3 && SDL_SetRenderVSync(renderer, 0)) frame_set_watchdog_vsync_off();
    }
}

}  // namespace

extern "C" void psx_sdl_render_copy(SDL_Renderer* renderer, SDL_Texture* texture, const SDL_Rect* source,
                                    const SDL_Rect* target) {
    SDL_FRect src, dst;
    if (source) src = {float(source->x), float(source->y), float(source->w), float(source->h)};
    if (target) dst = {float(target->x), float(target->y), float(target->w), float(target->h)};
    SDL_RenderTexture(renderer, texture, source ? &src : nullptr, target ? &dst : nullptr);
}

extern "C" void software_present_with_telemetry(SDL_Renderer* renderer) {
    std::string path;
    if (screenshot_take_pending(&path)) screenshot_finish(write_capture(renderer, path) ? 1 : 0);
    int w = 0, h = 0;
    SDL_GetRenderOutputSize(renderer, &w, &h);
    psx_video_telemetry_compose(1, uint32_t(gr_scale()), 0, 0, uint32_t(w), uint32_t(h), 0, 0);
    SDL_RenderPresent(renderer);  // SDL2 reports no result here: a present that returns counts
    psx_video_telemetry_present(1);
}

extern "C" void depth24_cutover_tick(int depth24) {
    if (!depth24) {
        s_clear_countdown = 0;
        s_mdec_was_active = false;
        s_cutover_allowed = true;
        return;
    }
    const bool a = mdec_active(3) != 0;
    const bool b = mdec_active(30) != 0;
    if (!b) s_cutover_allowed = true;
    if (a && !s_mdec_was_active && s_cutover_allowed) {
        s_clear_countdown = 2;
        s_cutover_allowed = false;
    }
    s_mdec_was_active = a;
}

extern "C" void depth24_stage_scanout(const GpuDisplayInfo* info, uint32_t* buffer, uint32_t stride) {
    if (!info || !buffer || stride == 0) return;
    const int rows = gpu_depth24_stage_scanout(info, buffer, stride, s_fmv_crop ? 0 : 8);
    if (stride >= 8 && rows > 0 && s_clear_countdown > 0) {
        // The first two pictures of a newly started movie are shown black.
        --s_clear_countdown;
        const size_t n = size_t(info->frame_height) * stride;
        for (size_t i = 0; i < n; ++i) buffer[i] = 0xFF000000u;
    }
}

extern "C" void frame_present_step(int) {
    GpuDisplayInfo info{};
    gpu_get_display_info(&info);
    depth24_cutover_tick(int(info.depth24));
    if (info.disabled || info.width == 0 || info.height == 0) {
        present_blank(uint16_t(info.width), uint16_t(info.height));
        return;
    }
    s_flags = PresentFlags{0, 0};
    uint32_t rows = info.depth24 && info.frame_height ? info.frame_height : info.height;
    const bool placed = info.placed && !info.depth24;
    bool native43 = true;
    if (placed) {
        rows = info.placed_height;
    } else if (!info.depth24 && fntrace_is_game_started()) {
        const FrameLoopServices* s = frame_services();
        native43 = s->ws_present_native_43 ? s->ws_present_native_43() != 0 : true;
    }
    const uint32_t W = placed ? info.placed_width : info.width;
    const int s = frame_sw_present_scale();
    int k = gr_scale() > s ? gr_scale() : s;
    k = k < 1 ? 1 : (k > 4 ? 4 : k);
    const uint32_t tall = rows > info.height ? rows : info.height;
    if (!ensure_sdl_pixel_buf_capacity(size_t(tall) * W * size_t(k) * size_t(k))) return;
    present_ring_commit(native43 ? PRESENT_KIND_NATIVE43 : PRESENT_KIND_CANONICAL, uint16_t(info.width),
                        uint16_t(rows), uint16_t(W));

    uint32_t* buffer = frame_pixel_buffer();
    const uint32_t f = (s >= 2 && !info.depth24 && !placed) ? uint32_t(s) : 1;
    if (f < 2) {
        if (info.depth24) {
            depth24_stage_scanout(&info, buffer, W);
        } else if (placed) {
            gpu_display_stage_placed(&info, buffer);
        } else {
            for (uint32_t y = 0; y < info.height; ++y) {
                for (uint32_t x = 0; x < W; ++x) buffer[y * W + x] = gpu_display_pixel_argb(&info, x, y);
            }
        }
    } else {
        gr_render_display_hires(buffer, int(f * W * 4), int(info.x), int(info.y), int(W), int(info.height));
    }
    const uint32_t P = f * W, R = f * rows;
    const bool at_43 = info.depth24 || native43;
    smooth_60_present(buffer, P, R, !info.depth24 && !native43);
    if (frame_blend_on() && !info.depth24 && !placed && f == 1 && !psx_smooth_60fps_enabled()) {
        blend_with_previous(buffer, info.height * W);
    }
    software_present(info, P, R, rows, at_43);
}

extern "C" void present_set_after_load(void) { s_flags = PresentFlags{0, 1}; }
extern "C" int present_blank_presented(void) { return s_flags.blank_presented; }

extern "C" int present_last_rects(SDL_Rect* source, SDL_Rect* target) {
    if (source) *source = s_last_source;
    if (target) *target = s_last_target;
    return s_last_valid ? 1 : 0;
}

extern "C" void present_set_fmv_crop(int on) { s_fmv_crop = on ? 1 : 0; }

extern "C" void present_step_reset(void) {
    s_flags = PresentFlags{};
    s_last_source = s_last_target = SDL_Rect{};
    s_last_valid = false;
    s_scale_mode = -1;
    s_slow_presents = 0;
    s_clear_countdown = 0;
    s_mdec_was_active = false;
    s_cutover_allowed = true;
    s_blend_count = 0;
    s_frame_blend = -1;
}
