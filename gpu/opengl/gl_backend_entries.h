// The OpenGL back end's direct operations: the entries of its back-end table, which the render
// thread's recorder and ring, and frame generation's replay, call as well.
#pragma once

#include <cstdint>

extern "C" {
void glb_init(uint16_t* vram);
void glb_set_scale(int n);
int glb_scale(void);
void glb_set_texture_filter(int m);
int glb_texture_filter(void);
void glb_set_semi_transparency(int enabled, int mode);
void glb_set_mask_bits(int set_mask, int check_mask);
void glb_set_texture_window(uint32_t word);
void glb_set_color_modulation(int r, int g, int b, int raw);
void glb_set_precise_triangle(int enable, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void glb_set_perspective_triangle(int enable, float w0, float w1, float w2);
void glb_set_depth_triangle(int enable, float z0, float z1, float z2);
void glb_set_dither(int enabled);
void glb_set_skip_field(int parity);
void glb_fill_rect(int x, int y, int w, int h, uint16_t colour);
void glb_copy_rect(int sx, int sy, int dx, int dy, int w, int h);
void glb_draw_flat_triangle(int x0, int y0, int x1, int y1, int x2, int y2, uint16_t colour);
void glb_draw_gouraud_triangle(int x0, int y0, uint32_t c0, int x1, int y1, uint32_t c1, int x2, int y2, uint32_t c2);
void glb_draw_flat_rect(int x, int y, int w, int h, uint16_t colour);
void glb_draw_line(int x0, int y0, int x1, int y1, uint16_t colour);
void glb_draw_shaded_line(int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1);
int glb_render_display(uint32_t* dst, int stride, int x, int y, int w, int h);
int glb_render_display_hires(uint32_t* dst, int stride, int x, int y, int w, int h);
void glb_vram_write(int x, int y, uint16_t pixel);
uint16_t glb_vram_read(int x, int y);
void glb_vram_transfer_in(int x, int y, int w, int h, const uint16_t* src);
void glb_vram_transfer_out(int x, int y, int w, int h, uint16_t* dst);
void glb_set_draw_area(int x1, int y1, int x2, int y2);
void glb_get_draw_area(int* x1, int* y1, int* x2, int* y2);
void glb_set_draw_offset(int x, int y);
}  // extern "C"
