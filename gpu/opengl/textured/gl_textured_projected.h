// Projected triangles: clip-space triangles clipped in homogeneous coordinates and drawn as fans of
// precise, perspective-weighted textured triangles.
#pragma once

#include <cstdint>

// One vertex: clip x, clip y, w, u, v, r, g, b.
constexpr int kProjectedValues = 8;
// Sutherland-Hodgman clipping against w >= 1, x >= l w, x <= r w, y >= t w and y <= d w in that
// order; returns the polygon's vertex count (up to 8) written into out, below 3 when nothing is left.
int projected_clip(const double in[3][kProjectedValues], double l, double r, double t, double d,
                   double out[8][kProjectedValues]);

// The ring command of a projected triangle: the 192-byte vertex record, then the six int arguments
// in order (page word, CLUT x, CLUT y, raw flag, blend, perspective flag).
constexpr uint16_t kOpProjectedTriangle = 28;
constexpr uint32_t kProjectedPayloadBytes = 3 * kProjectedValues * 8 + 6 * 4;
void projected_payload_write(void* payload, const double* vertices, int texpage, int clut_x, int clut_y, int raw,
                             int blend, int perspective);

extern "C" {

// vertices: three vertices of eight doubles (192 bytes). blend: console mode or -1.
void gl_renderer_draw_projected_triangle(const double* vertices, int texpage, int clut_x, int clut_y, int raw,
                                         int blend, int perspective);
int gl_renderer_projective_supported(void);

}  // extern "C"
