// Wide surfaces of native-wide widescreen: one per widened display buffer (four slots), drawn at the
// internal scale with margins, their clears, read-backs, feedback copies and the wide stencil.
#pragma once

#include <GL/glcorearb.h>

#include <cstdint>

enum { kWideSlots = 4 };

struct GlWideSlot {
    GLuint fbo = 0, tex = 0, rb = 0;
    int key = -1;  // VRAM x of the display buffer the surface widens
    int scale = 0;
    int rows_lo = 0, rows_hi = 0;  // rows holding content; empty on allocation
    // Where colour alpha may differ from the stencil, wide-local native pixels; empty when x0 >= x1
    // or y0 >= y1.
    int sx0 = 0, sx1 = 0, sy0 = 0, sy1 = 0;
};

struct GlWideState {
    int width = 0;  // native pixels; 0 = no wide surfaces
    int margin = 0;
    GLuint bound = 0;
    int origin = 0;
    int view_on = 0, view_x = 0, left_clip = 0, right_clip = 0;
    int limit_logged = 0;
    GlWideSlot slots[kWideSlots];
    GLuint feedback_prog = 0;
};
const GlWideState& gl_wide_state(void);

// Wide-surface work of the frame, read and reset by the present's performance record.
struct GlWideWork {
    uint64_t selections = 0, configurations = 0, clears = 0, allocations = 0;
    double ms = 0.0;
};
GlWideWork wide_work_take(void);

// The back-end table's wide-surface entries.
extern "C" {
void glb_wide_configure(int width, int margin);
void glb_wide_set_view(int enabled, int x_offset, int left_clip, int right_clip);
void glb_wide_set_target(int key);
void glb_wide_disable_target(void);
void glb_wide_clear(int key, int y, int h, uint16_t colour);
void glb_wide_clear_margins(int key, int y, int h, uint16_t colour, int flags);
int glb_render_wide_display(uint32_t* dst, int stride_bytes, int key, int y, int h);
int glb_wide_dump_full(void* dst, int capacity, int* out_w, int* out_h, int key);
void glb_wide_feedback_rect(int source_key, int sx, int sy, int dx, int dy, int w, int h, int r, int g, int b,
                            int raw, int blend);
}

// The VRAM columns [*x0, *x1) that the 4:3 centre band of the surface at `key` shows, clamped to
// VRAM; 0 (outputs untouched) when the band is not taken from VRAM (wide-fast off, a backdrop
// viewport or full mode, an active view, no band) or when it lies outside VRAM.
int wide_centre_columns(int key, int* x0, int* x1);
// The slot whose surface widens the display buffer at VRAM x = key; -1 when none does.
int slot_of_key(int key);
// The key's surface, allocated when needed; 0 when there is none.
GLuint wide_fbo_for(int key);
// Releases every surface (the window queue is drawn first) and unbinds.
void wide_free_all(void);
// Frame generation draws a generated frame into its own surface in a slot's place: the slot's
// objects and allocation scale are exchanged with the given ones (a second call puts them back).
void wide_slot_exchange(int slot, GLuint* tex, GLuint* rb, GLuint* fbo, int* scale);
// The bound wide target set to `framebuffer` (0 = none) for the display buffer at VRAM x = key,
// without looking a surface up or making one; pending batches are drawn first.
void wide_target_use(GLuint framebuffer, int key);
// Scissor of the wide columns [x, x + width) over the drawing area's rows.
void wide_band_scissor_x(int x, int width);

// Wide stencil: grows a slot's dirty region (clamped to the surface); rebuilds it (margins only: the
// parts outside the 4:3 window, keeping the middle as dirty).
void wst_add(int slot, int x0, int y0, int x1, int y1);
// Grows the dirty region of `surface` by a primitive drawn into it without mask checking: the
// bounding box of its positions (stretched like the flat program's x when xscale is not 1), moved by
// x_shift, with a guard of 2 pixels before and 3 after.
void wst_note_draw(GLuint surface, const float* positions, int count, int stride, int x_shift, int check_mask,
                   float xscale, float xcenter);
void wst_rebuild(int slot, int margins_only);
// Rebuilds stencil bit 0 from colour alpha over a rectangle of surface pixels, tile by tile.
void rebuild_target_stencil_tiled(GLuint framebuffer, int surface_w, int surface_h, int x, int y, int w, int h);

// Post-processing services used here: a surface of the configured width at the scale (1 made), and
// the composite of the scaled VRAM picture into a surface's 4:3 window.
int wide_alloc_surface(int scale, GLuint* colour_texture, GLuint* depth_stencil, GLuint* framebuffer);
void wide_blit_center(int slot);
// Widens a slot's drawn-row range to include rows [lo, hi).
void wide_rows_widen(int slot, int lo, int hi);

// The wide surfaces after a live scale change from old_s to new_s; the number reallocated.
uint64_t wide_rescale_all(int old_s, int new_s);

// Binds the bound surface (not with wide ablation 3) for drawing with the program in use: viewport,
// band scissor, u_xoff = x_shift, u_xhalf = W / 2, and u_shift at window scale while the window is active.
void wide_target_begin(int x_shift, GLint xoff_location, GLint xhalf_location);

// GPU timing of wide draws: a timestamp pair around each draw into a wide surface while GPU timing is
// on, per present slot; take reads a slot's measured milliseconds and its draws to be timed (pairs
// plus those beyond 1,024) and frees it.
void wide_timing_start(void);
void wide_timing_end(void);
void wide_timing_take(int slot, double* ms, uint64_t* draws);
void wide_timing_reset(void);

// Releases the surfaces and the feedback program, keeping the configuration (renderer shutdown).
void gl_wide_release_objects(void);
// Back to no surfaces and no configuration.
// Tests reset the wide surfaces through it.
void gl_wide_reset(void);
