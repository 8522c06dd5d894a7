// Textured vertex values: page decode, sampling limits, filter and semi fields, depth codes.
#include "gpu/opengl/textured/gl_textured_vertex.h"

#include <algorithm>
#include <cstring>

TexPageFields tex_page_decode(uint16_t word) {
    TexPageFields page;
    page.x = (word & 15) * 64;
    page.y = (word & 16) ? 256 : 0;
    int depth = (word >> 7) & 3;
    page.depth = depth == 3 ? 2 : depth;
    return page;
}

void tex_axis_limits(int lo, int hi, int direction, int* out_lo, int* out_hi) {
    if (direction > 0 && lo < hi) hi -= 1;
    if (direction < 0 && lo < hi) lo += 1;
    if ((lo ^ hi) < 256) {
        *out_lo = lo & 0xFF;
        *out_hi = hi & 0xFF;
    } else {
        *out_lo = 0;
        *out_hi = 255;
    }
}

namespace {

// Sign of the coordinate's screen gradient along whichever axis it alone varies on; 0 when it
// varies along both or neither.
int affine_direction(const int xs[3], const int ys[3], const int c[3], int area) {
    int gx = c[0] * (ys[2] - ys[1]) + c[1] * (ys[0] - ys[2]) + c[2] * (ys[1] - ys[0]);
    int gy = c[0] * (xs[2] - xs[1]) + c[1] * (xs[0] - xs[2]) + c[2] * (xs[1] - xs[0]);
    int d = 0;
    if (gx == 0) d = gy;
    else if (gy == 0) d = -gx;
    if (area < 0) d = -d;
    return d;
}

}  // namespace

void tex_triangle_limits(const int xs[3], const int ys[3], int us[3], int vs[3], int perspective,
                         int limits[4]) {
    int* coords[2] = {us, vs};
    int area = perspective ? 0 : (xs[1] - xs[0]) * (ys[2] - ys[0]) - (xs[2] - xs[0]) * (ys[1] - ys[0]);
    int directions[2] = {0, 0};
    for (int axis = 0; axis < 2; ++axis) {
        int* c = coords[axis];
        if (area != 0) directions[axis] = affine_direction(xs, ys, c, area);
        int lo = std::min({c[0], c[1], c[2]});
        int hi = std::max({c[0], c[1], c[2]});
        tex_axis_limits(lo, hi, directions[axis], &limits[axis], &limits[axis + 2]);
    }
    for (int axis = 0; axis < 2; ++axis) {
        if (directions[axis] >= 0) continue;
        for (int i = 0; i < 3; ++i) coords[axis][i] += 1;
    }
}

TexSpriteCorners tex_sprite_corners(int u0, int v0, int u1, int v1) {
    TexSpriteCorners s;
    int fu = u1 < u0 ? 1 : 0;
    int fv = v1 < v0 ? 1 : 0;
    s.u0 = u0 + fu;
    s.u1 = u1 + fu;
    s.v0 = v0 + fv;
    s.v1 = v1 + fv;
    tex_axis_limits(std::min(u0, u1), std::max(u0, u1), u1 > u0 ? 1 : (u1 < u0 ? -1 : 0), &s.limits[0],
                    &s.limits[2]);
    tex_axis_limits(std::min(v0, v1), std::max(v0, v1), v1 > v0 ? 1 : (v1 < v0 ? -1 : 0), &s.limits[1],
                    &s.limits[3]);
    return s;
}

int tex_filter_field(int bank_selected, int filter_setting, int limits_supplied, int projected, int precise,
                     int perspective, int lod_on) {
    if (bank_selected) return 0;
    bool three_d = (!limits_supplied || projected) && (precise || perspective);
    int filter = filter_setting;
    if (filter == 2 && !three_d) filter = 0;
    if (lod_on && three_d) filter |= 16;
    return filter;
}

int tex_semi_code(int blend, int dither_eligible) { return (blend >= 0 ? blend + 1 : 0) + (dither_eligible ? 8 : 0); }

float tex_depth_code(float z, int cp) {
    if (z > 65535.0f) {
        float large = z + 2.0f;
        uint32_t bits;
        std::memcpy(&bits, &large, sizeof bits);
        bits = (bits & ~7u) | (cp ? 2u : 0u);
        std::memcpy(&large, &bits, sizeof bits);
        return large;
    }
    if (z > 0.0f) return -(z + 65536.0f * (cp ? 1.0f : 0.0f));
    return 1.0f;
}

void tex_vertex_fill(float* out, float x, float y, float u, float v, const float rgb[3], float q,
                     const TexTriangleShared& shared) {
    out[0] = x;
    out[1] = y;
    out[2] = u;
    out[3] = v;
    out[4] = rgb[0];
    out[5] = rgb[1];
    out[6] = rgb[2];
    out[7] = 1.0f;
    out[8] = static_cast<float>(shared.page.x);
    out[9] = static_cast<float>(shared.page.y);
    out[10] = static_cast<float>(shared.clut_x);
    out[11] = static_cast<float>(shared.clut_y);
    out[12] = static_cast<float>(shared.page.depth);
    out[13] = static_cast<float>(shared.raw);
    for (int i = 0; i < 4; ++i) out[14 + i] = static_cast<float>(shared.limits[i]);
    out[18] = static_cast<float>(shared.semi);
    out[19] = q;
    out[20] = static_cast<float>(shared.window);
    for (int i = 0; i < 4; ++i) out[21 + i] = shared.hd_rect[i];
    out[25] = static_cast<float>(shared.hd_mode);
    out[26] = static_cast<float>(shared.filter);
    for (int i = 0; i < 3; ++i) {
        out[27 + i] = shared.exact_xy[i];
        out[30 + i] = shared.exact_uv[i];
        out[33 + i] = shared.exact_c[i];
    }
}
