// Helpers shared by the GP0 command families (decoding, rejection, draw-area tests, colours).
#pragma once

#include <cstdint>

#include "gpu/widescreen/ws_services.h"

extern "C" {

// Decodes a vertex word; x is 16 bits wide for background host packets and tagged world primitives.
void parse_vertex(uint32_t word, int32_t* x, int32_t* y);
// 1 when the triangle of vertices a, 1 and b must not be drawn.
int gpu_triangle_rejected(const int32_t* x, const int32_t* y, int a, int b);
// 1 when the bounding box of the first count vertices misses the (widened) draw area.
int draw_area_out_bbox(const int32_t* x, const int32_t* y, int count);

void gp0_exec_draw_mode(uint32_t word);
void gp0_exec_texture_window(uint32_t word);
void gp0_exec_draw_area_tl(uint32_t word);
void gp0_exec_draw_area_br(uint32_t word);
void gp0_exec_draw_offset(uint32_t word);
void gp0_exec_mask_bits(uint32_t word);
void split_trace_note_draw_area(void);

// Per-frame statistics of the E5h draw offset.
extern int32_t g_doff_min_this, g_doff_max_this, g_doff_cnt_this;
extern int32_t g_doff_min_last, g_doff_max_last, g_doff_cnt_last;

}  // extern "C"

// Sign-extends the low 11 bits.
inline int32_t gpu_sext11(uint32_t v) { return static_cast<int32_t>(v << 21) >> 21; }
// a / b rounded towards minus infinity (b > 0).
inline int64_t gpu_floor_div(int64_t a, int64_t b) { return a / b - (a % b != 0 && a < 0 ? 1 : 0); }
// 24-bit 0xBBGGRR colour to a 15-bit VRAM pixel.
inline uint16_t gpu_color15(uint32_t c) {
    return static_cast<uint16_t>(((c >> 3) & 0x1F) | (((c >> 11) & 0x1F) << 5) | (((c >> 19) & 0x1F) << 10));
}

// The 16-bit x rule of vertex decoding.
bool gpu_vertex_x_is_wide(void);
// Native-wide mode without the 4:3 presentation.
bool gpu_ws_native_wide_active(void);
// Draw-area left and right, widened by the native-wide margin when there is one.
void gpu_draw_area_x_span(int32_t* left, int32_t* right);
// Local viewport width, else the display width, 320 when 0.
int32_t gpu_viewport_width(void);
// The visibility test of rectangles (after the draw offset).
bool gpu_rect_visible(int32_t x, int32_t y, int32_t w, int32_t h);
// The texture-page value handed to the renderer from the drawing state.
uint16_t gpu_texpage_bits(void);
// Stores a texture-page attribute (the upper half of tex1) into the drawing state.
void gpu_apply_texpage_attribute(uint32_t attribute);

// Family handlers, reached from gp0_dispatch_command.
void gp0_polygon(uint32_t op);
void gp0_line(uint32_t op);
void gp0_rect(uint32_t op);
void gp0_fill(void);
void gp0_vram_copy(void);
void gp0_cpu_to_vram(void);
void gp0_vram_to_cpu(void);

// Triangle preparation before every triangle draw.
void prepare_precise_triangle(int i0, int i1, int i2, const int32_t* x, const int32_t* y);
void prepare_texture_triangle(int i0, int i1, int i2);
