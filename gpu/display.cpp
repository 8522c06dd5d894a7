// Displayed picture: its description, pixel fetch, 24-bit scan-out and the presentation state.
#include "gpu/display.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "gpu/gpu_host_hooks.h"
#include "gpu/gpu_state.h"
#include "gpu/screen_color.h"
#include "gpu/vram.h"
#include "runtime/env_switch.h"

static const uint32_t display_background = 0xFF000000u;

static uint8_t* display_lut = nullptr;
static bool display_lut_stale = true;
// The screen model's colours as opaque ARGB words, indexed by the 15-bit pixel (rows at a time).
static uint32_t* display_lut_argb = nullptr;

extern "C" void gpu_get_display_info(GpuDisplayInfo* out) {
    static const uint32_t cyc_lut[4] = {10, 8, 5, 4};
    static const uint32_t hres_lut[4] = {256, 320, 512, 640};
    const GpuState& g = g_gpu;
    GpuDisplayInfo info = {};
    info.x = g.display_area_x;
    info.y = g.display_area_y;
    info.depth24 = g.display_depth & 1;
    info.disabled = g.display_disabled;

    uint32_t divider = g.hres2 ? 7 : cyc_lut[g.hres1 & 3];
    uint32_t nominal = g.hres2 ? 368 : hres_lut[g.hres1 & 3];
    uint32_t x1 = g.h_display_x1, x2 = g.h_display_x2;
    uint32_t width = nominal;
    if (x1 < x2) {
        width = ((x2 - x1) / divider + 2) & ~3u;
        if (width == 0) width = 4;
    }
    info.width = std::min(width, 640u);

    bool pal = g.video_mode & 1;
    int32_t top_line = pal ? 20 : 16, bottom_line = pal ? 308 : 256, standard = pal ? 288 : 240;
    int32_t y1 = static_cast<int32_t>(g.v_display_y1), y2 = static_cast<int32_t>(g.v_display_y2);
    int32_t lines = 0, dest = 0, src_top = 0, v_shift = 0, frame_height = standard;
    bool standard_known = true;
    if (y1 < y2) {
        int32_t a = std::max(y1, top_line);
        int32_t b = std::min(std::max(y2, top_line), bottom_line);
        lines = b - a;
        if (lines > 0) {
            src_top = y1 <= top_line ? top_line - y1 : 0;
            dest = a - top_line;
            int16_t centre = static_cast<int16_t>(a + b - (pal ? 326 : 272));
            v_shift = centre / 2;
        } else {
            lines = 0;
        }
    } else {
        lines = 240;
        frame_height = 240;
        standard_known = false;
    }
    bool empty = lines == 0 || !standard_known;
    int32_t undoubled_lines = lines, undoubled_dest = dest;
    if (g.vres) {
        lines *= 2;
        frame_height *= 2;
        src_top *= 2;
        dest *= 2;
    }

    if (info.depth24) {
        int32_t visible = dest < frame_height ? std::min(frame_height - dest, lines) : 0;
        if (g.depth24_crop && visible != 0) {
            info.frame_height = static_cast<uint32_t>(visible);
            info.dest_top = 0;
        } else {
            info.frame_height = static_cast<uint32_t>(frame_height);
            info.dest_top = static_cast<uint32_t>(std::min(dest, frame_height));
        }
        info.height = static_cast<uint32_t>(visible);
        info.src_top = static_cast<uint32_t>(src_top);
    } else {
        info.height = info.frame_height = static_cast<uint32_t>(std::min(lines, 512));
        if (x1 < x2 && !empty) {
            int32_t full = static_cast<int32_t>((2560 / divider + 2) & 0x1FFC);
            int32_t w = static_cast<int32_t>(info.width);
            if (full > 0 && w <= full && undoubled_lines <= standard &&
                (w * 2 < full || undoubled_lines * 2 < standard)) {
                int32_t scale = g.vres ? 2 : 1;
                info.placed = 1;
                info.placed_width = static_cast<uint32_t>(full);
                info.placed_height = static_cast<uint32_t>(standard * scale);
                int32_t px = x1 > 608 ? static_cast<int32_t>((x1 - 608) / divider) : 0;
                info.placed_x = static_cast<uint32_t>(std::min(px, full - w));
                info.placed_y = static_cast<uint32_t>(std::min(undoubled_dest, standard - undoubled_lines) * scale);
            }
        }
    }
    info.v_shift = static_cast<uint32_t>(empty ? 0 : v_shift * (g.vres ? 2 : 1));
    *out = info;
}

static void display_rebuild_lut(void) {
    color_lut_destroy(display_lut);
    display_lut = nullptr;
    std::free(display_lut_argb);
    display_lut_argb = nullptr;
    int kind = static_cast<int>(g_gpu.screen_kind);
    screen_kind_from_name(env_switch_text("PSX_SCREEN"), &kind);
    if (kind != SCREEN_KIND_RAW) {
        ColorLutParams params = {kind, -1.0, 0};
        display_lut = color_lut_create(&params);
        if (display_lut && color_lut_is_passthrough(display_lut)) {
            color_lut_destroy(display_lut);
            display_lut = nullptr;
        }
    }
    if (display_lut) {
        display_lut_argb = static_cast<uint32_t*>(std::malloc(32768 * sizeof(uint32_t)));
        for (uint32_t p = 0; display_lut_argb && p < 32768; ++p) {
            uint8_t r, g, b;
            color_lut_map555(display_lut, static_cast<uint16_t>(p), &r, &g, &b);
            display_lut_argb[p] = display_background | uint32_t(r) << 16 | uint32_t(g) << 8 | b;
        }
    }
    display_lut_stale = false;
}

extern "C" void gpu_display_pixel_rgb_in(const uint16_t* vram, const GpuDisplayInfo* info, uint32_t column,
                                         uint32_t line, uint8_t* r, uint8_t* g, uint8_t* b) {
    uint32_t row = (info->y + line) & 511;
    if (info->depth24) {
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(vram + row * 1024);
        uint32_t offset = 2 * (info->x & 1023) + 3 * column;
        if (offset < 2046) {
            *r = bytes[offset];
            *g = bytes[offset + 1];
            *b = bytes[offset + 2];
        } else {
            *r = *g = *b = 0;
        }
        return;
    }
    uint16_t p = vram[row * 1024 + ((info->x + column) & 1023)];
    if (display_lut_stale) display_rebuild_lut();
    if (display_lut) {
        color_lut_map555(display_lut, p, r, g, b);
        return;
    }
    uint32_t c5[3] = {p & 31u, (p >> 5) & 31u, (p >> 10) & 31u};
    *r = static_cast<uint8_t>(c5[0] << 3 | c5[0] >> 2);
    *g = static_cast<uint8_t>(c5[1] << 3 | c5[1] >> 2);
    *b = static_cast<uint8_t>(c5[2] << 3 | c5[2] >> 2);
}

extern "C" void gpu_display_pixel_rgb(const GpuDisplayInfo* info, uint32_t column, uint32_t line, uint8_t* r,
                                      uint8_t* g, uint8_t* b) {
    gpu_display_pixel_rgb_in(gpu_get_vram_ptr(), info, column, line, r, g, b);
}

extern "C" uint32_t gpu_display_pixel_argb(const GpuDisplayInfo* info, uint32_t column, uint32_t line) {
    uint8_t r, g, b;
    gpu_display_pixel_rgb(info, column, line, &r, &g, &b);
    return 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | b;
}

// Each 8-bit channel repeats its 5-bit value's top bits below it, so every output bit is a copy of
// one input bit and a pixel's colour is the OR of what its low and its high byte give.
struct Expand555 {
    uint32_t low[256];
    uint32_t high[128];
};

static constexpr uint32_t expand555(uint32_t p) {
    const uint32_t r = p & 31, g = (p >> 5) & 31, b = (p >> 10) & 31;
    return (r << 3 | r >> 2) << 16 | (g << 3 | g >> 2) << 8 | (b << 3 | b >> 2);
}

static constexpr Expand555 expand555_tables = [] {
    Expand555 t{};
    for (uint32_t i = 0; i < 256; ++i) t.low[i] = expand555(i);
    for (uint32_t i = 0; i < 128; ++i) t.high[i] = expand555(i << 8);
    return t;
}();

#if defined(__SSE2__)
// Eight 15-bit pixels to opaque ARGB, as the tables give them: each 8-bit channel (its 5 bits and
// their top 3 again) made in 16-bit lanes, then blue with green and red with alpha interleaved into
// the little-endian B, G, R, A bytes (the mask bit dropped).
static inline void expand555_8(const uint16_t* src, uint32_t* out) {
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
    const __m128i high5 = _mm_set1_epi16(0x00F8), low3 = _mm_set1_epi16(0x0007);
    const __m128i right2 = _mm_srli_epi16(p, 2), right7 = _mm_srli_epi16(p, 7);
    const __m128i r = _mm_or_si128(_mm_and_si128(_mm_slli_epi16(p, 3), high5), _mm_and_si128(right2, low3));
    const __m128i g = _mm_or_si128(_mm_and_si128(right2, high5), _mm_and_si128(right7, low3));
    const __m128i b = _mm_or_si128(_mm_and_si128(right7, high5), _mm_and_si128(_mm_srli_epi16(p, 12), low3));
    const __m128i blue_green = _mm_or_si128(b, _mm_slli_epi16(g, 8));
    const __m128i red_alpha = _mm_or_si128(r, _mm_set1_epi16(int16_t(display_background >> 16 & 0xFF00)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi16(blue_green, red_alpha));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4), _mm_unpackhi_epi16(blue_green, red_alpha));
}
#endif

// 15-bit pixels of one VRAM row from column x on (wrapping at 1024) to opaque ARGB.
static void display_row15(const uint16_t* row, uint32_t x, uint32_t* out, uint32_t count) {
    while (count > 0) {
        const uint32_t run = std::min(count, 1024 - x);
        const uint16_t* src = row + x;
        if (display_lut) {
            if (display_lut_argb) {
                for (uint32_t i = 0; i < run; ++i) out[i] = display_lut_argb[src[i] & 0x7FFF];
            } else {
                for (uint32_t i = 0; i < run; ++i) {
                    uint8_t r, g, b;
                    color_lut_map555(display_lut, src[i], &r, &g, &b);
                    out[i] = display_background | uint32_t(r) << 16 | uint32_t(g) << 8 | b;
                }
            }
        } else {
            uint32_t i = 0;
#if defined(__SSE2__)
            for (; i + 8 <= run; i += 8) expand555_8(src + i, out + i);
#endif
            for (; i < run; ++i) {
                const uint32_t p = src[i];
                out[i] = display_background | expand555_tables.low[p & 0xFF] | expand555_tables.high[(p >> 8) & 0x7F];
            }
        }
        out += run;
        count -= run;
        x = 0;
    }
}

// Packed 24-bit pixels of one VRAM row from byte offset start on; past the row's end black.
static void display_row24(const uint8_t* bytes, uint32_t start, uint32_t* out, uint32_t count) {
    // A pixel is shown while its first byte lies below 2046.
    const uint32_t shown = start < 2046 ? std::min(count, (2046 - start + 2) / 3) : 0;
    for (uint32_t i = 0; i < shown; ++i) {
        const uint8_t* p = bytes + start + 3 * i;
        out[i] = display_background | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
    for (uint32_t i = shown; i < count; ++i) out[i] = display_background;
}

extern "C" void gpu_display_rows_argb(const GpuDisplayInfo* info, uint32_t* out, uint32_t stride, uint32_t columns,
                                      uint32_t rows) {
    const uint16_t* vram = gpu_get_vram_ptr();
    if (!info->depth24 && display_lut_stale) display_rebuild_lut();
    for (uint32_t line = 0; line < rows; ++line) {
        const uint32_t row = (info->y + line) & 511;
        uint32_t* dst = out + size_t(line) * stride;
        if (info->depth24) {
            display_row24(reinterpret_cast<const uint8_t*>(vram + row * 1024), 2 * (info->x & 1023), dst, columns);
        } else {
            display_row15(vram + row * 1024, info->x & 1023, dst, columns);
        }
    }
}

bool gpu_movie_latch_update(void) {
    bool active = gpu_mdec_recently_active() != 0;
    if (active && !g_gpu.movie_latch) std::memset(g_gpu.movie_rows, 0, sizeof g_gpu.movie_rows);
    g_gpu.movie_latch = active;
    return active;
}

extern "C" void gpu_depth24_row(const GpuDisplayInfo* info, uint32_t line, uint32_t* out, uint32_t count) {
    uint32_t row = (info->y + line) & 511;
    bool movie = gpu_movie_latch_update();
    uint32_t shown = 0;
    if (!movie || g_gpu.movie_rows[row]) {
        const uint8_t* bytes = gpu_get_vram() + row * 2048;
        uint32_t start = 2 * (info->x & 1023);
        shown = std::min(count, (2048 - start) / 3);
        for (uint32_t i = 0; i < shown; i++) {
            const uint8_t* p = bytes + start + 3 * i;
            out[i] = display_background | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
        }
    }
    for (uint32_t i = shown; i < count; i++) out[i] = display_background;
}

extern "C" int gpu_depth24_stage_scanout(const GpuDisplayInfo* info, uint32_t* out, uint32_t stride, uint32_t crop) {
    if (!info || !out || stride == 0 || info->frame_height == 0) return 0;
    std::fill(out, out + size_t(stride) * info->frame_height, display_background);
    if (info->dest_top >= info->frame_height) return 0;
    uint32_t rows = std::min(info->height, info->frame_height - info->dest_top);
    if (rows == 0) return 0;
    for (uint32_t i = 0; i < rows; i++)
        gpu_depth24_row(info, info->src_top + i, out + size_t(info->dest_top + i) * stride, stride);
    if (crop >= stride || stride <= 7 || (crop == 0 && !g_gpu.depth24_crop)) return static_cast<int>(rows);
    uint32_t kept = stride - crop;
    uint32_t x = info->x & 1023;
    if (g_gpu.display_depth && g_gpu.depth24_span > x && g_gpu.depth24_span - x >= 2) {
        uint32_t span = std::min((g_gpu.depth24_span - x) * 2 / 3, stride);
        if (span != 0 && span < stride && span < stride - crop) kept = span;
    }
    for (uint32_t i = 0; i < rows; i++) {
        uint32_t* row = out + size_t(info->dest_top + i) * stride;
        std::fill(row + kept, row + stride, display_background);
    }
    return static_cast<int>(rows);
}

extern "C" uint32_t gpu_depth24_rgb_limit(uint32_t column, uint32_t count) {
    if (!g_gpu.display_depth || count == 0) return count;
    if (g_gpu.depth24_span == 0 || (column & 1023) >= g_gpu.depth24_span) return 0;
    uint32_t bytes = 2 * (g_gpu.depth24_span - (column & 1023));
    if (bytes < 4) return 0;
    return std::min(bytes / 3, count);
}

extern "C" int gpu_display_stage_placed(const GpuDisplayInfo* info, uint32_t* out) {
    if (!info || !out || !info->placed || info->depth24 || info->placed_width == 0 || info->placed_height == 0 ||
        info->placed_x > info->placed_width || info->placed_y > info->placed_height)
        return 0;
    std::fill(out, out + size_t(info->placed_width) * info->placed_height, display_background);
    int32_t cols = static_cast<int32_t>(std::min(info->width, info->placed_width - info->placed_x));
    uint32_t rows = std::min(info->height, info->placed_height - info->placed_y);
    if (cols > 0) {
        for (uint32_t l = 0; l < rows; l++)
            for (int32_t c = 0; c < cols; c++)
                out[size_t(info->placed_y + l) * info->placed_width + info->placed_x + c] =
                    gpu_display_pixel_argb(info, static_cast<uint32_t>(c), l);
    }
    return static_cast<int>(rows);
}

extern "C" int gpu_display_is_depth24(void) { return static_cast<int>(g_gpu.display_depth & 1); }
extern "C" void gpu_set_depth24_crop_to_picture(int on) { g_gpu.depth24_crop = on ? 1 : 0; }
extern "C" int gpu_depth24_crop_to_picture(void) { return static_cast<int>(g_gpu.depth24_crop); }
extern "C" void gpu_depth24_upload_span_reset(void) { g_gpu.depth24_span = 0; }
extern "C" int gpu_depth24_present_hold_tick(void) { return static_cast<int>(g_gpu.hold_tick); }

extern "C" void gpu_depth24_on_savestate_loaded(void) {
    g_gpu.present_hold = 0;
    g_gpu.hold_tick = 0;
    std::memset(g_gpu.movie_rows, 0, sizeof g_gpu.movie_rows);
    g_gpu.movie_latch = 0;
}

extern "C" void gpu_set_screen_kind(int kind) {
    uint32_t k = (kind >= 0 && kind <= 3) ? static_cast<uint32_t>(kind) : 0;
    if (k != g_gpu.screen_kind) display_lut_stale = true;
    g_gpu.screen_kind = k;
}
