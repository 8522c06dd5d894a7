// Source-GPU drawing path of the software renderer: its records, the texture and CLUT caches and
// the pixel writer shared by triangles and blocks.
#pragma once

#include <cstdint>

extern "C" {

// A textured triangle's texture: texel coordinates of its vertices (u bits 0-7, v bits 8-15), the
// texture-window word, the page and CLUT fields, the raw flag, and whether the CLUT is loaded (set
// for a primitive's first triangle).
struct SwSourceTexture {
    uint32_t uv[3];
    uint32_t window;
    uint16_t page;
    uint16_t clut;
    uint32_t raw;
    uint32_t load_clut;
};

// A fill, copy, rectangle or line: the command's words, the draw mode (page bits 0-8, dither bit 9,
// flips bits 12-13), the texture window, the first vertex with the drawing offset, the field to
// leave undrawn and the draw area.
struct SwSourceBlock {
    const uint32_t* words;
    uint32_t draw_mode;
    uint32_t window;
    int32_t x, y;
    uint32_t interlace;
    int32_t x1, y1, x2, y2;
    uint32_t field;
};

enum : uint32_t { SW_SOURCE_TEXTURE_RECORD_BYTES = 4624 };

// Per-primitive pixel context.
struct SwSourcePixel {
    uint32_t cycles;
    uint32_t depth;  // 0 4-bit, 1 8-bit, 2 15-bit
    int textured;
    uint32_t page;
    uint32_t window;
    uint32_t raw;
    int dither;
};

// Texture-cache maintenance: 0 reset, 1 cache flush (GP0 01h), 2 a copy or upload is about to run,
// 3 a draw-mode word, 4 GPU reset, 5 a polygon's page field.
void sw_source_texture_control(int op, uint32_t value);
// Loads the CLUT of a primitive (depths 0 and 1) unless the cache holds it; adds its entries to
// the context's cycles.
void sw_source_load_clut(SwSourcePixel* ctx, uint16_t clut);
// Writes one pixel of a source primitive; 1 when written.
int source_put_pixel(SwSourcePixel* ctx, int32_t x, int32_t y, int32_t dither_row, int32_t r, int32_t g, int32_t b,
                     int32_t u, int32_t v);

uint32_t sw_source_texture_snapshot_bytes(void);
int sw_source_texture_snapshot_write(uint8_t* buffer);
int sw_source_texture_snapshot_read(const uint8_t* record, uint32_t size, int apply);

}  // extern "C"
