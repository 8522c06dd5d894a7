// The textured path of the OpenGL renderer as the rest of the renderer calls it: the textured
// program's sources, the textured batch, the textured back-end entries and the depth passes.
#pragma once

#include <GL/glcorearb.h>

#include <cstdint>

// GLSL of the textured program (outputs "frag" at index 0 and "blend_factor" at index 1).
const char* gl_textured_vertex_source(void);
const char* gl_textured_fragment_source(void);
// Called once at init after the textured program was built and is current: look up its own
// uniforms, forget every cached uniform value and bind its samplers.
void gl_textured_program_init(GLuint program);

// Textured batch.
void flush_tex_batch_impl(void);
int gl_tex_batch_pending(void);
// A bank texture being deleted: the batch forgets it when it holds it.
void gl_tex_batch_forget_bank(GLuint texture);

// Depth of precise geometry: preparation before a depth-tested triangle, apply and restore around
// a batch draw (depth mode 0 none, 1 depth-tested, 2 depth clear), and depth-clear requests
// (reason 0..4).
void depth_before_tri(void);
void depth_apply_ex(int depth_mode, int textured);
void depth_restore_ex(int depth_mode, int textured, int vertex_count);
void depth_request_clear(int reason);

extern "C" {

// Back-end slots 18, 19, 21 and 22.
void glb_draw_textured_triangle(int x0, int y0, int u0, int v0, int x1, int y1, int u1, int v1, int x2, int y2,
                                int u2, int v2, uint16_t clut_x, uint16_t clut_y, uint16_t texpage);
void glb_draw_shaded_textured_triangle(int x0, int y0, int u0, int v0, uint32_t c0, int x1, int y1, int u1, int v1,
                                       uint32_t c1, int x2, int y2, int u2, int v2, uint32_t c2, uint16_t clut_x,
                                       uint16_t clut_y, uint16_t texpage, int raw);
void glb_draw_textured_rect(int x, int y, int w, int h, int u, int v, int clut_x, int clut_y, uint16_t texpage);
void glb_draw_textured_rect_scaled(int x, int y, int w, int h, int u0, int v0, int u1, int v1, uint16_t clut_x,
                                   uint16_t clut_y, uint16_t texpage);

// Name of the textured batch policy, for the ready line.
const char* gl_batch_policy_name(void);

}  // extern "C"
