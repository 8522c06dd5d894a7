// Outward growth of precise triangles that hides seams between neighbours, and the attributes at
// the moved vertices.
#pragma once

#include <cstdint>

// Moves each vertex outward by `amount` pixels along its corner's bisector. b[i][j] receives the
// barycentric coordinates of moved vertex i in the unmoved triangle. 1 when the vertices moved.
int seam_expand(float x[3], float y[3], float b[3][3], float amount);
// Re-derives `count` components of an attribute at the moved vertices (vertex j's at
// first + j * stride), perspective-weighted by `weights` when given.
void seam_attr(const float b[3][3], float* first, int stride, int count, const float* weights);
// Where a triangle's vertices keep what seam growth moves: vertex i's x, y at i * stride, its three
// colour channels at colour, and its texel coordinates at uv and perspective weight at q (-1 when
// the layout has none, or the triangle is not perspective-correct).
struct SeamLayout {
    int stride, colour, uv, q;
};
// The growth in native pixels of seam mode 1 (PSX_PGXP_SEAM_PX output pixels, 1.0 when unset or
// empty, negative gives 0) or 2 (half a pixel) at the internal scale; 0 at scale 1 or below.
float seam_amount(int seam_mode, int internal_scale);
// Grows a depth-tested precise triangle outward by `amount` and re-derives, at the moved vertices,
// the texel coordinates and weights, the colours (1 / z weighted with `colour_perspective`) and the
// depths z (kept within 1..65,535, or 1..2^31 when one exceeds 65,535). 1 when it moved them.
int seam_grow(float* verts, const SeamLayout& layout, float amount, int colour_perspective, float z[3]);
// Triangles grown by seam_expand.
uint64_t seam_expansion_count(void);
