// Surface and pass steps shared by the renderer's start-up, dynamic resolution, render-pass
// snapshots and frame-generation surfaces: the scaled VRAM surface, a rescale pass's set-up, the wide
// surface lookup, a rectangle blit and the verification read-back.
#pragma once

#include <GL/glcorearb.h>

#include <cstddef>
#include <cstdint>

// Makes a scaled VRAM surface (1024 x 512 at `scale`) with its depth-stencil and framebuffer, the
// stencil cleared to 0 and the depth to 1: 1 made. A GL error or an incomplete framebuffer releases
// everything made, gives 0 and leaves the three outputs 0.
int hr_alloc_surface(int scale, GLuint* texture, GLuint* renderbuffer, GLuint* framebuffer);

// Binds `target` with the viewport (x, y, w, h), scissor, blending and stencil off and colour writes
// on, and selects `program` with `texture` on unit 0 and the empty vertex array; the caller sets its
// uniforms and draws one full-screen triangle.
void dyn_pass_begin(GLuint program, GLuint target, int x, int y, int w, int h, GLuint texture);

// The wide surface that widens the display buffer at VRAM x = key, never made here; 0 when there
// is none or no wide width is configured.
GLuint pass_wide_fbo_for(int key);

// Copies a same-sized rectangle between framebuffers (nearest, scissor off) after the
// high-resolution queue is drawn; both bindings end unbound.
void pass_blit(GLuint source, GLuint target, int sx, int sy, int dx, int dy, int w, int h, GLbitfield mask);

// Set by the render transactions that code modules open.
// The render-pass verification region in VRAM pixels.
void pass_verify_set_region(int x, int y, int w, int h);
// Reads the region into grow-only buffers (capacities in bytes): the scaled surface's colour as RGBA
// bytes (the region at the internal scale) and the render-side VRAM mirror as 16-bit words. 1 read;
// 0 when the context is missing, the region is empty or leaves VRAM, or a buffer could not grow
// (that buffer is then left empty: null, capacity 0).
int pass_verify_read(uint8_t** colour, size_t* colour_capacity, uint16_t** words, size_t* words_capacity);
