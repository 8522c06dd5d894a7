// High-resolution window: tiles holding VRAM column ranges at the internal scale while VRAM stays at
// 1x, and the queue of draws replayed into them (and of wide copies drawn by its tail pass).
#pragma once

#include <GL/glcorearb.h>

#include <cstdint>

enum { kHiwMaxTiles = 4 };

struct HiwTile {
    int x0 = 0, x1 = 0;  // VRAM columns [x0, x1)
    GLuint tex = 0, rb = 0, fbo = 0;
};

// One queued draw. kind 1: textured vertices (27 floats), 2: flat vertices (6 floats).
struct HiwEntry {
    uint8_t kind = 0;
    uint8_t blend = 0xFF;  // flat: blend mode or 0xFF opaque; textured: the draw class (0xFF opaque)
    uint8_t set_mask = 0, check_mask = 0;
    uint32_t textures[3] = {0, 0, 0};
    int32_t area[4] = {0, 0, 0, 0};  // drawing area x1, y1, x2, y2 at enqueue time
    uint64_t first = 0;              // first float in the vertex store
    int32_t count = 0;
    uint32_t wide_fbo = 0;
    int32_t wide_xoff = 0;
    float xscale = 1.0f, xcenter = 0.0f;
    int32_t wide_scissor[4] = {0, 0, 0, 0};  // x, y, width, height in native pixels
    uint8_t depth_mode = 0;
};

// Queue. Appends `count` vertices of `stride` floats; null when the queue cannot grow.
HiwEntry* hiw_enqueue(int kind, const float* vertices, int count, int stride);
// Gives an entry the bound wide surface with its offset, backdrop stretch of `gate` and scissor.
void hiw_wide_set(HiwEntry* entry, int gate);
// Draws the queued wide copies, resets the program uniforms and empties the queue.
void hiw_flush_tail(void);
// The entries waiting in the queue; only tests look: no product path reports it, and a queued entry
// leaves no pixel behind to see until the flush.
int hiw_queue_length(void);
// 1 when the drawing area overlaps a tile in x and is not empty in y.
int hiw_area_overlaps_tile(void);
// The queue emptied without drawing (renderer shutdown).
void hiw_queue_reset(void);

// Tiles: the one holding columns [x0, x1), made or merged when needed; null when it cannot be had.
const HiwTile* hiw_ensure(int x0, int x1);
// A new tile over [x0, x1) with the tiles of replace_mask merged into it and released; null when refused.
const HiwTile* hiw_alloc_tile(int x0, int x1, unsigned replace_mask);
int hiw_tile_count(void);
const HiwTile* hiw_tile(int index);
uint64_t hiw_tiles_made(void);
// Binds the tile as target (whole-tile viewport, scissor on, blending off) with the wide copy program
// reading `texture` on unit 0: texel = fragment / divisor + (offset x, offset y); its vertex array
// and buffer bound. The caller sets the scissor, the pass and the stencil, and draws VRAM quads.
void hiw_blit_begin(const HiwTile& tile, GLuint texture, float divisor, float offset_x, float offset_y, int set_mask);

// The CPU uploads just drawn into the scaled surface, copied from the native colour mirror into every
// tile they overlap with their mask stencil (the window queue drawn first).
struct GlRect;
void hiw_upload_rects(const GlRect* rects, int n);

// A VRAM copy of w x h from (sx, sy) to (dx, dy) inside the tiles, in strips within the GPU limit:
// columns whose source is held by a tile come from it at full scale, the rest from the copy scratch
// holding the 1x source at (ox, oy).
void hiw_copy_rect(int sx, int sy, int dx, int dy, int w, int h, int ox, int oy);

// The window target made at init while the window is used: 64 x 64, or 0 x 0 (no objects) when its
// framebuffer is not complete.
struct HiwTarget {
    GLuint tex = 0, fbo = 0;
    int w = 0, h = 0;
};
void hiw_target_create(void);
void hiw_target_release(void);
// Tests read the target through it.
const HiwTarget& hiw_target(void);
// Releases every tile and re-arms the once-only messages.
void hiw_release_tiles(void);
