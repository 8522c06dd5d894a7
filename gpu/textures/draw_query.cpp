// The draw query: a textured draw's page, depth, texel bounds after the texture window and palette.
#include "gpu/textures/draw_query.h"

namespace {

// Smallest and largest windowed value over first..last: the window can fold the range.
void window_range(int first, int last, uint32_t mask, uint32_t offset, uint8_t* lo, uint8_t* hi) {
    const uint32_t clear = ~(mask * 8u);
    const uint32_t set = (offset & mask) * 8u;
    uint32_t min = 255, max = 0;
    for (int t = first; t <= last; ++t) {
        const uint32_t w = (static_cast<uint32_t>(t) & clear) | set;
        if (w < min) min = w;
        if (w > max) max = w;
    }
    *lo = static_cast<uint8_t>(min);
    *hi = static_cast<uint8_t>(max);
}

}  // namespace

bool hd_texture_draw_query_build(uint16_t texpage, int clut_x, int clut_y, const int* rect, uint32_t window,
                                 const uint16_t* vram, HdTextureDrawQuery* out) {
    if (rect == nullptr || vram == nullptr || out == nullptr) return false;
    const int depth = (texpage >> 7) & 3;
    if (depth == 3) return false;
    const int u0 = rect[0], v0 = rect[1], u1 = rect[2], v1 = rect[3];
    if (u0 < 0 || v0 < 0 || u1 >= 256 || v1 >= 256 || u1 < u0 || v1 < v0) return false;
    HdTextureDrawQuery q{};
    q.page_x = static_cast<uint16_t>((texpage & 15) * 64);
    q.page_y = (texpage & 0x10) != 0 ? 256 : 0;
    q.depth = static_cast<uint8_t>(depth);
    if (window & 0x3FF) {
        window_range(u0, u1, window & 31, (window >> 10) & 31, &q.u_min, &q.u_max);
        window_range(v0, v1, (window >> 5) & 31, (window >> 15) & 31, &q.v_min, &q.v_max);
    } else {
        q.u_min = static_cast<uint8_t>(u0);
        q.u_max = static_cast<uint8_t>(u1);
        q.v_min = static_cast<uint8_t>(v0);
        q.v_max = static_cast<uint8_t>(v1);
    }
    q.clut_x = static_cast<uint16_t>(clut_x);
    q.clut_y = static_cast<uint16_t>(clut_y);
    q.vram = vram;
    q.vram_words = 524288;
    *out = q;
    return true;
}
