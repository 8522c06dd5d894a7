// The textured-triangle path every textured primitive of the OpenGL renderer goes through.
#pragma once

#include <cstdint>

// Queues one textured triangle. colours: r, g, b per vertex (0..1, 128/255 neutral); blend: console
// mode 0..3 when semi-transparent, else -1; limits {u min, v min, u max, v max} or null to compute.
void gpu_textured_triangle(const int xs[3], const int ys[3], const int us[3], const int vs[3], const float colours[9],
                           uint16_t texpage, int clut_x, int clut_y, int raw, int blend, const int* limits);
// A sprite as two triangles with sampling limits; nothing when w or h is below 1.
void gpu_textured_rect(int x, int y, int w, int h, int u0, int v0, int u1, int v1, int clut_x, int clut_y,
                       uint16_t texpage, int blend);

// The float texel coordinates of the next triangle while its projected flag is armed.
void gl_textured_set_projected_uv(const float u[3], const float v[3]);
