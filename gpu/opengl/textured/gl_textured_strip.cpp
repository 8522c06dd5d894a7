// Thin-strip completion: a triangle with two vertices one pixel apart becomes the whole strip.
#include "gpu/opengl/textured/gl_textured_strip.h"

#include <cstdlib>

namespace {

const int kRoles[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 2, 0}, {1, 0, 2}, {2, 0, 1}, {2, 1, 0}};

void copy_colour(float* dst, int di, const float* src, int si) {
    for (int c = 0; c < 3; ++c) dst[di * 3 + c] = src[si * 3 + c];
}

}  // namespace

extern "C" {

int psx_thin_tri_strip(const int* xs, const int* ys, const int* us, const int* vs, const float* colours,
                       int* out_us, int* out_vs, float* out_colours, int* xs2, int* ys2, int* us2, int* vs2,
                       float* colours2) {
    for (const auto& role : kRoles) {
        int k = role[0], l = role[1], j = role[2];
        int cx, cy;
        if (xs[k] == xs[l] && std::abs(ys[k] - ys[l]) == 1 && ys[j] == ys[k] && xs[j] != xs[k]) {
            cx = xs[j];
            cy = ys[l];
        } else if (ys[k] == ys[l] && std::abs(xs[k] - xs[l]) == 1 && xs[j] == xs[k] && ys[j] != ys[k]) {
            cx = xs[l];
            cy = ys[j];
        } else {
            continue;
        }
        for (int i = 0; i < 3; ++i) {
            out_us[i] = us[i];
            out_vs[i] = vs[i];
        }
        out_us[l] = us[k];
        out_vs[l] = vs[k];
        xs2[0] = xs[l], ys2[0] = ys[l];
        xs2[1] = xs[j], ys2[1] = ys[j];
        xs2[2] = cx, ys2[2] = cy;
        us2[0] = us[k], vs2[0] = vs[k];
        us2[1] = us[j], vs2[1] = vs[j];
        us2[2] = us[j], vs2[2] = vs[j];
        if (colours && out_colours) {
            for (int i = 0; i < 3; ++i) copy_colour(out_colours, i, colours, i);
            copy_colour(out_colours, l, colours, k);
        }
        if (colours && colours2) {
            copy_colour(colours2, 0, colours, k);
            copy_colour(colours2, 1, colours, j);
            copy_colour(colours2, 2, colours, j);
        }
        return 1;
    }
    return 0;
}

}  // extern "C"
