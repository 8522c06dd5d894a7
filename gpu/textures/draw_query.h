// One textured draw reduced to what replacement lookups need: page, depth, windowed texel bounds, palette.
#pragma once

#include <cstdint>

extern "C" {

struct HdTextureDrawQuery {
    uint16_t page_x;
    uint16_t page_y;
    uint8_t depth;
    uint8_t u_min, u_max, v_min, v_max;
    uint16_t clut_x, clut_y;
    const uint16_t* vram;
    uint64_t vram_words;
};

}  // extern "C"

// Builds the query of a draw; false (no lookup, no dump) for no rectangle, no VRAM, depth 3 or a
// rectangle outside 0..255 or reversed. rect is {first u, first v, last u, last v}.
bool hd_texture_draw_query_build(uint16_t texpage, int clut_x, int clut_y, const int* rect, uint32_t window,
                                 const uint16_t* vram, HdTextureDrawQuery* out);
