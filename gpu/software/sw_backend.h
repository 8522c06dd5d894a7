// Software renderer: its back-end table and every sw_* operation the GPU core and other back ends call.
#pragma once

#include <cstdint>

#include "gpu/backend.h"

extern "C" {

extern const GpuBackend SW_BACKEND;

// Backdrop stretch of the wide target: switch (initially 1) and percentage (initially 0).
extern int g_ws_bd_stretch_on;
extern int g_ws_bd_stretch_pct;

// State.
void sw_renderer_init(uint16_t* vram);
void sw_renderer_rebind_vram(uint16_t* vram);
void sw_renderer_set_scale(int scale);
int sw_renderer_scale(void);
void sw_set_texture_filter(int on);
int sw_texture_filter(void);
void sw_set_semi_transparency(int on, int mode);
void sw_set_mask_bits(int set_mask, int check_mask);
void sw_set_texture_window(uint32_t word);
// r, g, b: the 8-bit components of the primitive's colour.
void sw_set_color_modulation(int r, int g, int b, int raw);
void sw_set_precise_triangle(int enable, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2,
                             int32_t y2);
void sw_set_perspective_triangle(int enable, float w0, float w1, float w2);
uint32_t sw_perspective_triangle_count(void);
void sw_set_draw_area(int x1, int y1, int x2, int y2);
void sw_get_draw_area(int* x1, int* y1, int* x2, int* y2);
void sw_set_draw_offset(int x, int y);
void sw_set_faithful_authority(int on);
int sw_faithful_authority(void);

// Triangles.
void sw_draw_flat_triangle(int x0, int y0, int x1, int y1, int x2, int y2, uint16_t color);
// c0..c2: 24-bit colours (red in bits 0-7); channels are interpolated at 8 bits and truncated to 5.
void sw_draw_gouraud_triangle(int x0, int y0, uint32_t c0, int x1, int y1, uint32_t c1, int x2, int y2,
                              uint32_t c2);
void sw_draw_textured_triangle(int x0, int y0, int u0, int v0, int x1, int y1, int u1, int v1, int x2,
                               int y2, int u2, int v2, uint16_t clut_x, uint16_t clut_y, uint16_t texpage);
void sw_draw_shaded_textured_triangle(int x0, int y0, int u0, int v0, uint32_t c0, int x1, int y1, int u1,
                                      int v1, uint32_t c1, int x2, int y2, int u2, int v2, uint32_t c2,
                                      uint16_t clut_x, uint16_t clut_y, uint16_t texpage, int raw);

// Rectangles and lines.
void sw_draw_flat_rect(int x, int y, int w, int h, uint16_t color);
void sw_draw_textured_rect(int x, int y, int w, int h, int u, int v, int clut_x, int clut_y,
                           uint16_t texpage);
// u1 and v1 are exclusive ends; an end below its start mirrors.
void sw_draw_textured_rect_scaled(int x, int y, int w, int h, int u0, int v0, int u1, int v1,
                                  uint16_t clut_x, uint16_t clut_y, uint16_t texpage);
void sw_draw_line(int x0, int y0, int x1, int y1, uint16_t color);
void sw_draw_shaded_line(int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1);
// out[0] flat rectangles drawn, out[1] skipped as repeats; a null pointer is ignored.
void sw_flat_rect_repeat_stats(uint64_t* out);
// Tests only: the renderer state as at process start (no VRAM bound) and the repeat cache empty.
void sw_renderer_reset_for_test(void);
// Non-zero draws through the reference span loops only (no vector pixel writes, no wider vector
// units); 0 (the default) lets the fast loops run. Both give the same pixels.
// Tests compare the fast loops against the reference ones through it.
void sw_set_exact_only(int on);

// VRAM block operations, transfers and scan-out.
void sw_fill_rect(int x, int y, int w, int h, uint16_t color);
void sw_copy_rect(int sx, int sy, int dx, int dy, int w, int h);
void sw_vram_write(int x, int y, uint16_t value);
uint16_t sw_vram_read(int x, int y);
void sw_vram_transfer_in(int x, int y, int w, int h, const uint16_t* src);
void sw_vram_transfer_out(int x, int y, int w, int h, uint16_t* dst);
// Both return the number of 32-bit pixels written; pitch is in bytes.
int sw_render_display(uint32_t* dst, int pitch, int x, int y, int w, int h);
int sw_render_display_hires(uint32_t* dst, int pitch, int x, int y, int w, int h);

// Wide target: keys are the VRAM x of a display buffer, up to four buffers at a time. A width of
// 0 or less drops the wide target; another width frees the buffers.
void sw_wide_configure(int width, int margin);
// With enabled 0 the view is reset; the insets are wide columns primitives may not touch.
void sw_wide_set_view(int enabled, int offset, int left, int right);
void sw_wide_set_target(int key);
void sw_wide_disable_target(void);
// Fill rows y .. y + height - 1 of the key's buffer, all columns or (flags bit 0, bit 1) the left
// and right margins.
void sw_wide_clear(int key, int y, int height, uint16_t color);
void sw_wide_clear_margins(int key, int y, int height, uint16_t color, int flags);
// Copies a rectangle of another buffer into the selected one as a sprite; colour components are
// 8-bit, semi_mode below 0 draws opaque.
void sw_wide_feedback_rect(int source_key, int source_x, int source_y, int x, int y, int width, int height,
                           int red, int green, int blue, int raw, int semi_mode);
// Both return the number of 32-bit pixels written, 0 when nothing was converted; pitch is in bytes.
int sw_render_wide_display(uint32_t* dst, int pitch, int key, int y, int height);
int sw_wide_dump_full(void* dst, int capacity, int* width, int* height, int key);
int sw_wide_width(void);
// One 16 x 16 textured tile into the selected wide buffer only, at wide column x + margin + view
// offset - key, inside the 240 rows from top_row. color_semi: 24-bit colour (low word) and the
// semi-transparent flag (high word); mode_raw: semi-transparency mode (low) and raw flag (high).
void sw_wide_emit_tile(int top_row, int x, int y, int u, int v, int clut_x, int clut_y, uint16_t texpage,
                       uint64_t color_semi, uint64_t mode_raw);

// Reference-model drawing of the source GPU (gpu/software/source/sw_source.h): a triangle of
// int32 xs[3], ys[3] (drawing offset applied) and 24-bit colours[3], with the field to leave undrawn
// when `interlace` is set and an optional SwSourceTexture; a SwSourceBlock fill, copy, rectangle or
// line. Both report their cycles and return 0, drawing nothing, outside native VRAM drawing.
int sw_draw_source_triangle(const void* xs, const void* ys, const void* colours, int shaded, int dither,
                            int interlace, uint32_t field, const void* texture, uint32_t* cycles);
int sw_draw_source_block(const void* block, uint32_t* cycles);
void sw_source_texture_control(int operation, uint32_t value);

}  // extern "C"
