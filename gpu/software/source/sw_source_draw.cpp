// Source-GPU drawing path: triangles walked row by row outwards from the leftmost vertex with
// 12-bit fixed-point gradients, and fills, copies, rectangles and lines by their own rules.
#include <algorithm>
#include <cstdlib>

#include "gpu/software/source/sw_source.h"
#include "gpu/software/sw_internal.h"

namespace {

int32_t sext11(int32_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v) << 21) >> 21; }

void mark_row(int32_t y) {
    if (g_psx_vram_dirty_tracking) gpu_vram_dirty_mark_row_impl(static_cast<uint32_t>(y & 511));
}

// Drawing only into native VRAM, with no geometry enhancement armed.
bool refused(void) {
    return sw_state.scaled != nullptr || sw_state.wide_selected != nullptr || sw_state.precise_armed ||
           sw_state.perspective_armed;
}

uint32_t page_depth(uint32_t page) {
    const uint32_t d = (page >> 7) & 3u;
    return d == 3 ? 2 : d;
}

// n / d rounded up when there is a remainder.
int64_t ceil_div(int64_t n, int64_t d) {
    if (d < 0) {
        n = -n;
        d = -d;
    }
    return n >= 0 ? (n + d - 1) / d : -((-n) / d);
}

struct Channel {
    int64_t ddx = 0, ddy = 0, start = 0;
};

}  // namespace

extern "C" int sw_draw_source_triangle(const void* xs_in, const void* ys_in, const void* colours_in, int shaded,
                                       int dither, int interlace, uint32_t field, const void* texture_in,
                                       uint32_t* cycles) {
    if (cycles != nullptr) *cycles = 0;
    if (refused()) return 0;
    const int32_t* xs = static_cast<const int32_t*>(xs_in);
    const int32_t* ys = static_cast<const int32_t*>(ys_in);
    const uint32_t* colours = static_cast<const uint32_t*>(colours_in);
    const SwSourceTexture* tex = static_cast<const SwSourceTexture*>(texture_in);
    SwSourcePixel ctx{};
    if (tex != nullptr) {
        ctx.textured = 1;
        ctx.page = tex->page;
        ctx.depth = page_depth(tex->page);
        ctx.window = tex->window;
        ctx.raw = tex->raw;
        if (tex->load_clut) sw_source_load_clut(&ctx, tex->clut);
    }
    ctx.dither = dither && (shaded || tex != nullptr) ? 1 : 0;
    const int64_t x0 = xs[0], x1 = xs[1], x2 = xs[2], y0 = ys[0], y1 = ys[1], y2 = ys[2];
    const int64_t area = (y2 - y0) * (x1 - x0) - (x2 - x0) * (y1 - y0);
    const int64_t min01 = std::min(x0, x1);
    const int core = (x2 < min01 || (x2 == min01 && x0 >= x1)) ? 2 : (x1 <= x0 ? 1 : 0);
    // Channels r, g, b, u, v.
    int64_t k[5][3] = {};
    for (int i = 0; i < 3; ++i) {
        const uint32_t c = colours[shaded ? i : 0];
        k[0][i] = c & 255u;
        k[1][i] = (c >> 8) & 255u;
        k[2][i] = (c >> 16) & 255u;
        if (tex != nullptr) {
            k[3][i] = tex->uv[i] & 255u;
            k[4][i] = (tex->uv[i] >> 8) & 255u;
        }
    }
    Channel ch[5];
    for (int c = 0; c < 5; ++c) {
        const bool varies = c < 3 ? shaded != 0 : tex != nullptr;
        if (area != 0 && varies) {
            ch[c].ddx = (((y2 - y0) * (k[c][1] - k[c][0]) - (y1 - y0) * (k[c][2] - k[c][0])) * 4096) / area;
            ch[c].ddy = (((x1 - x0) * (k[c][2] - k[c][0]) - (x2 - x0) * (k[c][1] - k[c][0])) * 4096) / area;
        }
        ch[c].start = k[c][core] * 4096 + 2048;
    }
    const int64_t min_x = std::min({x0, x1, x2}), max_x = std::max({x0, x1, x2});
    const int64_t min_y = std::min({y0, y1, y2}), max_y = std::max({y0, y1, y2});
    if (max_x - min_x > 1023 || max_y - min_y > 511 || area == 0) {
        if (cycles != nullptr) *cycles = ctx.cycles;
        return 1;
    }
    const int leftmost = (x2 < x0 && x2 <= x1) ? 2 : (x1 < x2 && x1 <= x0) ? 1 : 0;
    const int64_t xc = xs[core], yc = ys[core];
    auto draw_row = [&](int64_t row) {
        int64_t crossing[3];
        int found = 0;
        static const int edges[3][2] = {{0, 1}, {1, 2}, {2, 0}};
        for (const auto& e : edges) {
            const int64_t xa = xs[e[0]], ya = ys[e[0]], xb = xs[e[1]], yb = ys[e[1]];
            if (row >= std::min(ya, yb) && row < std::max(ya, yb)) {
                if (found < 3) crossing[found] = ceil_div(xa * (yb - ya) + (xb - xa) * (row - ya), yb - ya);
                ++found;
            }
        }
        if (found != 2) return;
        const int64_t l = std::min(crossing[0], crossing[1]), r = std::max(crossing[0], crossing[1]);
        const int64_t shift = sext11(static_cast<int32_t>(l)) - l;
        const int64_t from = std::max<int64_t>(l + shift, sw_state.area_x1);
        const int64_t to = std::min<int64_t>(r + shift, int64_t(sw_state.area_x2) + 1);
        bool written = false;
        for (int64_t x = from; x < to; ++x) {
            const int64_t xu = x - shift;  // the unwrapped coordinate of the span
            int32_t v[5];
            for (int c = 0; c < 5; ++c)
                v[c] = static_cast<int32_t>(((ch[c].start + ch[c].ddx * (xu - xc) + ch[c].ddy * (row - yc)) >> 12) & 255);
            written |= source_put_pixel(&ctx, static_cast<int32_t>(x), static_cast<int32_t>(row),
                                        static_cast<int32_t>(row), v[0], v[1], v[2], v[3], v[4]) != 0;
        }
        if (written) mark_row(static_cast<int32_t>(row));
    };
    const int64_t start = ys[leftmost];
    for (int64_t row = start; row <= max_y - 1; ++row) {
        const int32_t r11 = sext11(static_cast<int32_t>(row));
        if (r11 > sw_state.area_y2) break;
        if (r11 < sw_state.area_y1 || (interlace && static_cast<uint32_t>(row & 1) == field)) continue;
        draw_row(row);
    }
    for (int64_t row = start - 1; row >= min_y; --row) {
        const int32_t r11 = sext11(static_cast<int32_t>(row));
        if (r11 < sw_state.area_y1) break;
        if (r11 > sw_state.area_y2 || (interlace && static_cast<uint32_t>(row & 1) == field)) continue;
        draw_row(row);
    }
    if (cycles != nullptr) *cycles = ctx.cycles;
    return 1;
}

namespace {

void draw_copy(const SwSourceBlock& b) {
    const uint32_t* w = b.words;
    const uint32_t sx = w[1] & 0xFFFFu, sy = w[1] >> 16, dx = w[2] & 0xFFFFu, dy = w[2] >> 16;
    const uint32_t width = (w[3] & 0x3FFu) != 0 ? w[3] & 0x3FFu : 1024u;
    const uint32_t height = ((w[3] >> 16) & 0x1FFu) != 0 ? (w[3] >> 16) & 0x1FFu : 512u;
    uint16_t chunk[128];
    for (uint32_t i = 0; i < height; ++i) {
        const uint16_t* src = sw_state.vram + ((sy + i) & 511u) * 1024u;
        uint16_t* dst = sw_state.vram + ((dy + i) & 511u) * 1024u;
        for (uint32_t at = 0; at < width; at += 128) {
            const uint32_t n = std::min(128u, width - at);
            // A chunk is read whole before it is written.
            for (uint32_t k = 0; k < n; ++k) chunk[k] = src[(sx + at + k) & 1023u];
            for (uint32_t k = 0; k < n; ++k) {
                uint16_t& d = dst[(dx + at + k) & 1023u];
                if (sw_state.check_mask && (d & 0x8000u) != 0) continue;
                d = static_cast<uint16_t>(chunk[k] | (sw_state.set_mask ? 0x8000u : 0u));
            }
        }
        mark_row(static_cast<int32_t>(dy + i));
    }
}

void draw_fill(const SwSourceBlock& b) {
    const uint32_t* w = b.words;
    const uint32_t x = w[1] & 0x3F0u, y = w[1] >> 16;
    const uint32_t width = ((w[2] & 0x3FFu) + 15) & 0x7F0u, height = (w[2] >> 16) & 0x1FFu;
    const uint32_t k = w[0] & 0xFFFFFFu;
    const uint16_t colour =
        static_cast<uint16_t>(((k >> 3) & 31u) | (((k >> 11) & 31u) << 5) | (((k >> 19) & 31u) << 10));
    for (uint32_t i = 0; i < height; ++i) {
        if (width == 0 || (b.interlace && ((y + i) & 1u) == b.field)) continue;
        uint16_t* row = sw_state.vram + ((y + i) & 511u) * 1024u;
        for (uint32_t c = 0; c < width; ++c) row[(x + c) & 1023u] = colour;
        mark_row(static_cast<int32_t>(y + i));
    }
}

void draw_rect(const SwSourceBlock& b, uint32_t* cycles) {
    const uint32_t* w = b.words;
    const uint32_t op = w[0] >> 24;
    const bool textured = (op & 0x04) != 0;
    int32_t width, height;
    switch ((op >> 3) & 3u) {
    case 1: width = height = 1; break;
    case 2: width = height = 8; break;
    case 3: width = height = 16; break;
    default: {
        const uint32_t size = w[textured ? 3 : 2];
        width = static_cast<int32_t>(size & 0x3FFu);
        height = static_cast<int32_t>((size >> 16) & 0x1FFu);
    }
    }
    SwSourcePixel ctx{};
    int32_t u0 = 0, v0 = 0;
    if (textured) {
        ctx.textured = 1;
        ctx.page = b.draw_mode & 0x1FFu;
        ctx.depth = page_depth(ctx.page);
        ctx.window = b.window;
        ctx.raw = (w[0] >> 24) & 1u;
        u0 = static_cast<int32_t>(w[2] & 255u);
        v0 = static_cast<int32_t>((w[2] >> 8) & 255u);
        sw_source_load_clut(&ctx, static_cast<uint16_t>(w[2] >> 16));
    }
    const int32_t r = static_cast<int32_t>(w[0] & 255u), g = static_cast<int32_t>((w[0] >> 8) & 255u);
    const int32_t bl = static_cast<int32_t>((w[0] >> 16) & 255u);
    const bool flip_x = (b.draw_mode & 0x1000u) != 0, flip_y = (b.draw_mode & 0x2000u) != 0;
    const int32_t left = std::max(b.x, b.x1), right = std::min(b.x + width - 1, b.x2);
    const int32_t top = std::max(b.y, b.y1), bottom = std::min(b.y + height - 1, b.y2);
    for (int32_t i = top; i <= bottom; ++i) {
        if (b.interlace && static_cast<uint32_t>(i & 1) == b.field) continue;
        const int32_t v = (flip_y ? v0 + (b.y - i) : v0 + (i - b.y)) & 255;
        bool written = false;
        for (int32_t j = left; j <= right; ++j) {
            const int32_t u = (flip_x ? (u0 | 1) - (j - b.x) : u0 + (j - b.x)) & 255;
            written |= source_put_pixel(&ctx, j, i, i, r, g, bl, u, v) != 0;
        }
        if (written) mark_row(i);
    }
    *cycles = ctx.cycles;
}

void draw_line(const SwSourceBlock& b) {
    const uint32_t* w = b.words;
    const uint32_t op = w[0] >> 24;
    const bool shaded = (op & 0x10) != 0;
    const uint32_t end = w[shaded ? 3 : 2];
    const uint32_t c_start = w[0] & 0xFFFFFFu, c_end = shaded ? w[2] & 0xFFFFFFu : c_start;
    int64_t sx = sext11(b.x), sy = sext11(b.y);
    int64_t dx = sext11(static_cast<int32_t>(end & 0xFFFFu) + (b.x - sext11(static_cast<int32_t>(w[1] & 0xFFFFu)))) - sx;
    int64_t dy = sext11(static_cast<int32_t>(end >> 16) + (b.y - sext11(static_cast<int32_t>(w[1] >> 16)))) - sy;
    if (std::llabs(dx) > 1023 || std::llabs(dy) > 511) return;
    const int64_t n = std::max(std::llabs(dx), std::llabs(dy));
    uint32_t from = c_start, to = c_end;
    if (!(dx > 0 || n == 0)) {
        sx += dx;
        sy += dy;
        dx = -dx;
        dy = -dy;
        std::swap(from, to);
    }
    SwSourcePixel ctx{};
    ctx.dither = (b.draw_mode & 0x200u) != 0 ? 1 : 0;
    int64_t channel[3], step[3];
    for (int c = 0; c < 3; ++c) {
        const int64_t a = (from >> (8 * c)) & 255u, z = (to >> (8 * c)) & 255u;
        channel[c] = a * 4096 + 2048;
        step[c] = n != 0 ? ((z - a) * 4096) / n : 0;
    }
    const int64_t adx = std::llabs(dx), ady = std::llabs(dy);
    const int64_t sign_y = dy < 0 ? -1 : 1;
    for (int64_t i = 0; i <= n; ++i) {
        int64_t x = sx, y = sy;
        if (n != 0) {
            x = (sx + (n - 1 + 2 * i * adx) / (2 * n)) & 0x7FF;
            y = (sy + sign_y * ((n + 2 * i * ady) / (2 * n))) & 0x7FF;
        } else {
            x &= 0x7FF;
            y &= 0x7FF;
        }
        const int32_t px = sext11(static_cast<int32_t>(x)), py = sext11(static_cast<int32_t>(y));
        if (px >= b.x1 && px <= b.x2 && py >= b.y1 && py <= b.y2 &&
            !(b.interlace && static_cast<uint32_t>(py & 1) == b.field)) {
            const int32_t r = static_cast<int32_t>(((channel[0] + step[0] * i) >> 12) & 255);
            const int32_t g = static_cast<int32_t>(((channel[1] + step[1] * i) >> 12) & 255);
            const int32_t bl = static_cast<int32_t>(((channel[2] + step[2] * i) >> 12) & 255);
            if (source_put_pixel(&ctx, px, py, py, r, g, bl, 0, 0)) mark_row(py);
        }
    }
}

}  // namespace

extern "C" int sw_draw_source_block(const void* block_in, uint32_t* cycles) {
    if (cycles != nullptr) *cycles = 0;
    if (refused() || block_in == nullptr) return 0;
    const SwSourceBlock& b = *static_cast<const SwSourceBlock*>(block_in);
    const uint32_t op = b.words[0] >> 24;
    uint32_t spent = 0;
    if (op == 0x80) {
        draw_copy(b);
    } else if (op == 0x02) {
        draw_fill(b);
    } else if (op >= 0x60 && op <= 0x7F) {
        draw_rect(b, &spent);
    } else if (op >= 0x40 && op <= 0x5F) {
        draw_line(b);
    } else {
        return 0;
    }
    if (cycles != nullptr) *cycles = spent;
    return 1;
}
