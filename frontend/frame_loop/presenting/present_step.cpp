// Present step and the SDL software present path.
#include "frontend/frame_loop/presenting/present_step.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "devices/cdrom/cdrom_debug.h"
#include "devices/mdec/mdec.h"
#include "frontend/frame_loop/frame_loop.h"
#include "frontend/frame_loop/pacing/frame_pacer.h"
#include "frontend/frame_loop/frame_services.h"
#include "frontend/frame_loop/presenting/frame_window.h"
#include "frontend/frame_loop/presenting/netplay_present.h"
#include "frontend/frame_loop/presenting/present_cadence.h"
#include "frontend/frame_loop/host_menus/host_osd.h"
#include "frontend/frame_loop/telemetry/latency_ring.h"
#include "frontend/frame_loop/telemetry/present_ring.h"
#include "frontend/frame_loop/presenting/screenshot.h"
#include "frontend/frame_loop/telemetry/video_telemetry.h"
#include "gpu/backend.h"
#include "gpu/display.h"
#include "gpu/diagnostics/gpu_timeline.h"
#include "gpu/opengl/interpolation/gl_interpolation.h"
#include "gpu/opengl/gl_services.h"
#include "gpu/png_writer.h"
#include "gpu/vulkan/vk_services.h"
#include "gpu/widescreen/ws_services.h"
#include "gpu/widescreen/ws_tags.h"
#include "runtime/clock/clock.h"
#include "runtime/clock/host_clock.h"
#include "runtime/env_switch.h"
#include "runtime/trace/fntrace.h"
#include "state/netplay.h"

namespace {

struct PresentFlags {
    uint8_t blank_presented;
    uint8_t after_load;
    uint8_t blank_with_osd;  // the last blank picture carried on-screen drawing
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
uint64_t s_savestate_loads = 0;
// Frame blend.
constexpr uint32_t kBlendCapacity = 0x50000;
std::vector<uint32_t> s_blend_previous;
uint32_t s_blend_count = 0;
int s_frame_blend = -1;
std::vector<uint32_t> s_black_row;
// The picture the streaming texture holds, as last uploaded: the rows of a new picture that match
// it are not uploaded again (a still picture costs no upload at all). Unknown (generation 0 after
// a reset, or another texture) means a whole upload.
struct UploadedPicture {
    uint32_t generation = 0;
    bool known = false;
    uint32_t width = 0, rows = 0;
    std::vector<uint32_t> pixels;
};
UploadedPicture s_uploaded;
constexpr size_t kUploadKeptPixels = 1024 * 576;
// Every present of the window through the SDL renderer, whoever made it.
uint32_t s_window_presents = 0;
// The software present's last picture as the window shows it: while no other present came since,
// the window was not exposed and a vblank would draw the same texture into the same places, the
// window shows that vblank's picture already and presenting it again changes nothing.
struct ShownPicture {
    bool valid = false;
    uint32_t presents = 0;  // s_window_presents just after it
    uint32_t generation = 0;
    SDL_Rect source = {}, target = {};
    int output_w = 0, output_h = 0;
    int scale_mode = -1;
};
ShownPicture s_shown;

int mdec_active(uint32_t units) {
    const FrameLoopServices* s = frame_services();
    return s->mdec_recently_active ? s->mdec_recently_active(units) : 0;
}

bool frame_blend_on() {
    if (s_frame_blend < 0) {
        s_frame_blend = env_switch_starts("PSX_FRAME_BLEND", '1') ? 1 : 0;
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
    const int w = rgb->w, h = rgb->h;
    SDL_DestroySurface(rgb);
    return png_write_rgb_file(path.c_str(), packed.data(), w, h, nullptr) != 0;
}

void present_blank(uint16_t width, uint16_t height) {
    if (smooth_60_history_valid()) smooth_60_reset();
    present_ring_commit(PRESENT_KIND_BLANK, width, height, 0);
    // Presented once, then again while on-screen drawing shows and once more to erase it.
    const uint8_t osd = host_osd_needs_present() != 0 ? 1 : 0;
    if (s_flags.blank_presented && !s_flags.after_load && !osd && !s_flags.blank_with_osd) return;
    s_flags = PresentFlags{1, 0, osd};
    if (gr_backend() == GR_BACKEND_OPENGL) {
        gl_renderer_present_blank();
        return;
    }
    if (gr_backend() == GR_BACKEND_VULKAN) {
        vk_renderer_present_blank();
        return;
    }
    if (ensure_sw_sdl_present() != 0) return;
    SDL_Renderer* renderer = frame_sdl_renderer();
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    software_present_with_telemetry(renderer);
}

// Pillarbox a picture that is not rendered wide: the native-wide setting once the game runs. The
// split-view layout that would consult the projection mode instead belongs to netplay, absent here.
bool pillarbox_wanted(bool game_started) { return game_started && gpu_ws_mode() == WS_MODE_NATIVE_WIDE; }

// Uploads the P x R picture into the texture's top left: the band from the first to the last row
// that differs from the picture the texture holds, or everything when that is unknown. Below the
// picture one black row, so that filtering at its lower edge samples black rather than old texture
// contents, written with each whole upload. False when the texture held the picture already.
bool upload_picture(SDL_Texture* texture, const uint32_t* pixels, uint32_t P, uint32_t R) {
    UploadedPicture& u = s_uploaded;
    const size_t count = size_t(P) * R;
    const uint32_t generation = frame_sdl_texture_generation();
    uint32_t first = 0, last = R;  // the band [first, last) to upload
    if (u.known && u.generation == generation && u.width == P && u.rows == R) {
        const size_t row_bytes = size_t(P) * sizeof(uint32_t);
        while (first < R && std::memcmp(pixels + size_t(first) * P, u.pixels.data() + size_t(first) * P, row_bytes) == 0) {
            ++first;
        }
        if (first == R) return false;
        while (std::memcmp(pixels + size_t(last - 1) * P, u.pixels.data() + size_t(last - 1) * P, row_bytes) == 0) --last;
        std::memcpy(u.pixels.data() + size_t(first) * P, pixels + size_t(first) * P, size_t(last - first) * row_bytes);
        const SDL_Rect band = {0, int(first), int(P), int(last - first)};
        SDL_UpdateTexture(texture, &band, pixels + size_t(first) * P, int(P) * 4);
        return true;
    }
    const SDL_Rect source = {0, 0, int(P), int(R)};
    SDL_UpdateTexture(texture, &source, pixels, int(P) * 4);
    if (P >= 1 && R >= 1 && R < uint32_t(576 * frame_sw_present_scale())) {
        s_black_row.assign(P, 0xFF000000u);
        const SDL_Rect edge = {0, int(R), int(P), 1};
        SDL_UpdateTexture(texture, &edge, s_black_row.data(), int(P) * 4);
    }
    // Pictures drawn above 1x change nearly always and would double the staging memory: only the
    // picture sizes of 1x are kept.
    u.known = count <= kUploadKeptPixels;
    if (!u.known) return true;
    u.pixels.assign(pixels, pixels + count);
    u.generation = generation;
    u.width = P;
    u.rows = R;
    return true;
}

bool same_rect(const SDL_Rect& a, const SDL_Rect& b) { return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h; }

// Whether the window shows this picture already (see ShownPicture) and nothing asks for the
// present itself: on-screen drawing, a capture, vsync pacing the run, a session's present notes.
bool window_shows_already(const SDL_Rect& source, const SDL_Rect& target, int output_w, int output_h, int mode) {
    const ShownPicture& s = s_shown;
    if (!s.valid || s.presents != s_window_presents || s.generation != frame_sdl_texture_generation() ||
        !same_rect(s.source, source) || !same_rect(s.target, target) || s.output_w != output_w ||
        s.output_h != output_h || s.scale_mode != mode) {
        return false;
    }
    return host_osd_needs_present() == 0 && present_shot_pending() == 0 && psx_present_vsync_owns_cadence() == 0 &&
           psx_netplay_active() == 0;
}

// Shows the P x R picture of the buffer; rows is the picture's own row count.
void software_present(const GpuDisplayInfo& info, uint32_t P, uint32_t R, uint32_t rows, bool at_43) {
    if ((!frame_sdl_renderer() || !frame_sdl_texture()) && ensure_sw_sdl_present() != 0) return;
    if (ensure_sdl_present_texture(P > 0 ? int(P) : 1, R > 0 ? int(R) : 1) != 0) return;
    SDL_Renderer* renderer = frame_sdl_renderer();
    SDL_Texture* texture = frame_sdl_texture();
    const int t = frame_sw_present_scale();
    const SDL_Rect source = {0, 0, int(P), int(R)};
    const bool uploaded = upload_picture(texture, frame_pixel_buffer(), P, R);
    gpu_timeline_note(6, 3, info.x | info.y << 16);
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
    int output_w = 0, output_h = 0;
    SDL_GetRenderOutputSize(renderer, &output_w, &output_h);
    // A picture shown again costs the window's renderer a whole draw and swap: the still pictures
    // of menus and pauses, and every second vblank of a game drawing 30 pictures a second.
    if (!uploaded && window_shows_already(source, target, output_w, output_h, mode)) return;
    // On-screen drawing in this present must be drawn over again once it is gone.
    const bool with_osd = host_osd_needs_present() != 0;
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    psx_sdl_render_copy(renderer, texture, &source, &target);
    s_last_source = source;
    s_last_target = target;
    s_last_valid = true;
    latency_ring_mark(LATENCY_MARK_SWAP_BEGIN);
    const uint64_t t0 = psx_host_performance_counter();
    software_present_with_telemetry(renderer);
    const uint64_t t1 = psx_host_performance_counter();
    latency_ring_mark(LATENCY_MARK_SWAP_END);
    s_shown = ShownPicture{!with_osd, s_window_presents, frame_sdl_texture_generation(), source, target,
                           output_w, output_h, mode};
    netplay_note_present();
    if (!frame_watchdog_vsync_off() && (t1 - t0) * 1000 / frame_clock_frequency() >= 251) {
        // Three slow presents over the run switch vsync off for good.
        if (++s_slow_presents >= 3 && SDL_SetRenderVSync(renderer, 0)) frame_set_watchdog_vsync_off(1);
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
    // The player's screenshot is the picture alone; other captures show the messages as well.
    std::string path;
    const bool picture = present_shot_picture_pending() != 0;
    if (picture && screenshot_take_pending(&path)) present_shot_done(write_capture(renderer, path) ? 1 : 0);
    host_osd_draw_sdl(renderer);
    if (!picture && screenshot_take_pending(&path)) present_shot_done(write_capture(renderer, path) ? 1 : 0);
    int w = 0, h = 0;
    SDL_GetRenderOutputSize(renderer, &w, &h);
    psx_video_telemetry_compose(1, uint32_t(gr_scale()), 0, 0, uint32_t(w), uint32_t(h), 0, 0);
    SDL_RenderPresent(renderer);  // SDL2 reports no result here: a present that returns counts
    ++s_window_presents;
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

namespace {

// What the present step decided for this vblank's picture.
struct PresentPicture {
    GpuDisplayInfo info;
    uint32_t rows;     // picture rows (the frame height of a 24-bit display, the placed frame height)
    uint32_t width;    // present width W
    size_t capacity;   // pixels the buffer was made to hold this vblank
    bool placed;
    bool native43;
    bool wide;
    bool pillarbox;
};

// The CPU path: the picture converted into the present buffer, then shown by OpenGL or the SDL
// software present.
void present_cpu_path(PresentPicture& p, PresentRecord* record) {
    const GpuDisplayInfo& info = p.info;
    const int backend = gr_backend();
    const int s = frame_sw_present_scale();
    uint32_t* buffer = frame_pixel_buffer();
    // The buffer holds at most 4 x 4 pixels per picture pixel.
    uint32_t f = backend != GR_BACKEND_OPENGL && s >= 2 && !info.depth24 && !p.placed ? uint32_t(std::min(s, 4)) : 1;
    bool wide_rendered = false;
    if (p.wide) {
        const uint32_t g = uint32_t(gr_scale());
        if (size_t(info.height) * g * p.width * g > p.capacity ||
            gr_render_wide_display(buffer, int(p.width * g * 4), int(info.x), int(info.y), int(info.height)) < 1) {
            record->kind = PRESENT_KIND_CANONICAL;
            record->fallback = 1;
            record->present_width = uint16_t(info.width);
            p.width = info.width;
        } else {
            wide_rendered = true;
            f = g;
        }
    }
    if (!wide_rendered) {
        if (f < 2) {
            if (info.depth24) {
                depth24_stage_scanout(&info, buffer, p.width);
            } else if (p.placed) {
                gpu_display_stage_placed(&info, buffer);
            } else {
                gpu_display_rows_argb(&info, buffer, p.width, p.width, info.height);
                crop_present_to_netplay_local_viewport(buffer, &p.width, int(info.height));
            }
        } else {
            gr_render_display_hires(buffer, int(f * p.width * 4), int(info.x), int(info.y), int(p.width),
                                    int(info.height));
        }
    }
    const uint32_t P = f * p.width, R = f * p.rows;
    const bool at_43 = info.depth24 || p.native43 || (p.pillarbox && !wide_rendered);
    const bool software = backend == GR_BACKEND_SOFTWARE;
    smooth_60_present(buffer, P, R, software && !info.depth24 && !p.native43);
    if (software && frame_blend_on() && !info.depth24 && !wide_rendered && !p.placed && f == 1 &&
        !psx_smooth_60fps_enabled()) {
        blend_with_previous(buffer, info.height * p.width);
    }
    if (backend == GR_BACKEND_OPENGL) {
        gl_renderer_note_present_depth24(int(info.depth24));
        const uint64_t lbas = uint64_t(uint32_t(cdrom_get_delivered_lba())) << 32 | uint32_t(cdrom_get_stream_start_lba());
        gl_renderer_present(buffer, int(P), int(R), frame_texture_filter(), at_43 ? 1 : 0, 0, psx_cycle_count,
                            frame_loop_frame_count(), s_savestate_loads, cdrom_get_stream_generation(), lbas,
                            mdec_get_decode_count());
        netplay_note_present();
        return;
    }
    software_present(info, P, R, p.rows, at_43);
}

// OpenGL and Vulkan show the displayed VRAM area themselves; false when the CPU path must run.
bool present_by_renderer(PresentPicture& p) {
    const GpuDisplayInfo& info = p.info;
    const int filter = frame_texture_filter();
    const int force_43 = p.pillarbox || p.native43 ? 1 : 0;
    if (gr_backend() == GR_BACKEND_OPENGL) {
        if (info.depth24) return false;
        if (p.placed) {
            gl_renderer_sync_cpu();
            return false;
        }
        NetplayGlArea view{};
        if (netplay_gl_view_area(info, &view)) {
            gl_renderer_present_vram(view.x, view.y, view.width, view.height, filter, view.force_43);
            return true;
        }
        if (p.wide) {
            if (gl_renderer_present_wide_fbo(int(info.x), int(info.y), int(info.height), filter)) return true;
            gl_renderer_sync_cpu();
            return false;
        }
        gl_renderer_present_vram(int(info.x), int(info.y), int(p.width), int(info.height), filter, force_43);
        return true;
    }
    if (gr_backend() != GR_BACKEND_VULKAN) return false;
    uint32_t* buffer = frame_pixel_buffer();
    if (info.depth24) {
        depth24_stage_scanout(&info, buffer, p.width);
        vk_renderer_present_cpu(buffer, int(p.width), int(p.rows), 0, p.native43 ? 1 : 0);
    } else if (p.placed) {
        vk_renderer_sync_cpu();
        gpu_display_stage_placed(&info, buffer);
        vk_renderer_present_cpu(buffer, int(p.width), int(p.rows), filter, 1);
    } else if (!p.wide || !vk_renderer_present_wide(int(info.x), int(info.y), int(info.height), filter)) {
        vk_renderer_present_vram(int(info.x), int(info.y), int(p.width), int(info.height), filter, force_43);
    }
    return true;
}

}  // namespace

extern "C" void frame_present_step(int) {
    // The debug server reads the backdrop gate's matches per presented frame.
    psx_ws_dbg_gate_frame_snapshot();
    if (s_flags.after_load && gr_backend() == GR_BACKEND_OPENGL) gl_renderer_flush_cpu_uploads();
    PresentPicture p{};
    GpuDisplayInfo& info = p.info;
    gpu_get_display_info(&info);
    depth24_cutover_tick(int(info.depth24));
    if (info.disabled || info.width == 0 || info.height == 0) {
        present_blank(uint16_t(info.width), uint16_t(info.height));
        return;
    }
    s_flags = PresentFlags{0, 0, 0};
    p.rows = info.depth24 && info.frame_height ? info.frame_height : info.height;
    const bool started = fntrace_is_game_started() != 0;
    p.placed = info.placed && !info.depth24 && !psx_netplay_active();
    p.native43 = true;
    if (p.placed) {
        p.rows = info.placed_height;
    } else if (!info.depth24 && started) {
        const FrameLoopServices* s = frame_services();
        p.native43 = s->ws_present_native_43 ? s->ws_present_native_43() != 0 : true;
    }
    if (gr_backend() == GR_BACKEND_OPENGL) gl_renderer_set_interpolation_suspended(p.native43 || mdec_active(2));
    p.wide = !info.depth24 && !p.native43 && started && ws_native_wide_active() && gr_wide_supported();
    p.width = p.wide ? info.width + uint32_t(std::max(0, ws_nw_extra())) : p.placed ? info.placed_width : info.width;
    const int s = frame_sw_present_scale();
    const int k = std::clamp(std::max(gr_scale(), s), 1, 4);
    p.capacity = size_t(std::max(p.rows, info.height)) * p.width * size_t(k) * size_t(k);
    if (!ensure_sdl_pixel_buf_capacity(p.capacity)) return;
    p.pillarbox = pillarbox_wanted(started);
    PresentRecord* record =
        present_ring_commit(p.native43 ? PRESENT_KIND_NATIVE43 : p.wide ? PRESENT_KIND_WIDE : PRESENT_KIND_CANONICAL,
                            uint16_t(info.width), uint16_t(p.rows), uint16_t(p.width));
    if (present_by_renderer(p)) {
        s_shown.valid = false;
        netplay_note_present();
        return;
    }
    present_cpu_path(p, record);
}

extern "C" void present_window_exposed(void) { s_shown.valid = false; }

extern "C" void present_set_after_load(void) {
    s_flags = PresentFlags{0, 1, 0};
    s_shown.valid = false;
    ++s_savestate_loads;
    // A movie running in the loaded state is not a new start: no black pictures until MDEC
    // output has been quiet for the long window.
    s_clear_countdown = 0;
    s_cutover_allowed = false;
    s_mdec_was_active = gpu_display_is_depth24() != 0;
}
extern "C" void present_set_after_snapshot_load(int movie, int movie_active) {
    s_flags.after_load = 1;
    s_shown.valid = false;
    ++s_savestate_loads;
    s_clear_countdown = 0;
    if (!movie) return;
    s_flags.blank_presented = 0;
    s_cutover_allowed = false;
    s_mdec_was_active = movie_active != 0;
}

extern "C" int present_last_rects(SDL_Rect* source, SDL_Rect* target) {
    if (source) *source = s_last_source;
    if (target) *target = s_last_target;
    return s_last_valid ? 1 : 0;
}

extern "C" void present_set_fmv_crop(int on) { s_fmv_crop = on ? 1 : 0; }

extern "C" void present_session_clear(void) {
    s_flags.blank_presented = 0;
    s_uploaded.known = false;
    s_shown.valid = false;
    s_last_valid = false;
    s_clear_countdown = 0;
    s_cutover_allowed = true;
}

extern "C" void present_step_reset(void) {
    s_flags = PresentFlags{};
    s_last_source = s_last_target = SDL_Rect{};
    s_last_valid = false;
    s_uploaded = UploadedPicture{};
    s_shown = ShownPicture{};
    s_scale_mode = -1;
    s_slow_presents = 0;
    s_clear_countdown = 0;
    s_mdec_was_active = false;
    s_cutover_allowed = true;
    s_blend_count = 0;
    s_frame_blend = -1;
    s_savestate_loads = 0;
}
