// Completion of one-pixel-thick textured strips drawn as half triangles at raised scales.
#pragma once

extern "C" {

// When the triangle is one half of a one-pixel strip: fills the triangle's own texture coordinates
// (and colours, 9 floats, when given) with the partner's taken from the anchor, and the completing
// triangle, and returns 1. Otherwise returns 0 and writes nothing.
int psx_thin_tri_strip(const int* xs, const int* ys, const int* us, const int* vs, const float* colours,
                       int* out_us, int* out_vs, float* out_colours, int* xs2, int* ys2, int* us2, int* vs2,
                       float* colours2);

}  // extern "C"
