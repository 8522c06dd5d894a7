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
// Triangles grown by seam_expand.
uint64_t seam_expansion_count(void);
