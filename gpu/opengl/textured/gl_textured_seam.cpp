// Seam expansion of precise triangles and re-derivation of their attributes.
#include "gpu/opengl/textured/gl_textured_seam.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "runtime/env_switch.h"

namespace {

uint64_t s_expansions;

float cross(float ax, float ay, float bx, float by) { return ax * by - ay * bx; }

}  // namespace

int seam_expand(float x[3], float y[3], float b[3][3], float amount) {
    if (amount <= 0.0f) return 0;
    const float area = cross(x[1] - x[0], y[1] - y[0], x[2] - x[0], y[2] - y[0]);
    if (std::fabs(area) < 1e-4f) return 0;
    const float s = area > 0.0f ? 1.0f : -1.0f;
    float nx[3], ny[3];  // outward unit normal of the edge from vertex i to vertex i + 1
    for (int i = 0; i < 3; ++i) {
        const int j = (i + 1) % 3;
        const float dx = x[j] - x[i], dy = y[j] - y[i];
        const float len = std::sqrt(dx * dx + dy * dy);
        if (len < 1e-5f) return 0;
        nx[i] = s * dy / len;
        ny[i] = -s * dx / len;
    }
    float mx[3], my[3];
    for (int i = 0; i < 3; ++i) {
        const int e = (i + 2) % 3;  // the edge arriving at vertex i
        const float sx = nx[e] + nx[i], sy = ny[e] + ny[i];
        const float denom = 1.0f + nx[e] * nx[i] + ny[e] * ny[i];
        mx[i] = sx, my[i] = sy;
        if (denom >= 0.25f) {
            mx[i] = sx / denom;
            my[i] = sy / denom;
        } else {
            // A sharp corner: cap the mitre at twice the amount.
            const float len = std::sqrt(sx * sx + sy * sy);
            if (len > 1e-6f) {
                mx[i] = sx / len * 2.0f;
                my[i] = sy / len * 2.0f;
            }
        }
    }
    const float inv = 1.0f / area;
    for (int i = 0; i < 3; ++i) {
        const float px = x[i] + amount * mx[i], py = y[i] + amount * my[i];
        b[i][0] = cross(x[1] - px, y[1] - py, x[2] - px, y[2] - py) * inv;
        b[i][1] = cross(x[2] - px, y[2] - py, x[0] - px, y[0] - py) * inv;
        b[i][2] = cross(x[0] - px, y[0] - py, x[1] - px, y[1] - py) * inv;
    }
    for (int i = 0; i < 3; ++i) {
        x[i] += amount * mx[i];
        y[i] += amount * my[i];
    }
    ++s_expansions;
    return 1;
}

void seam_attr(const float b[3][3], float* first, int stride, int count, const float* weights) {
    float old[3][4];
    for (int j = 0; j < 3; ++j)
        for (int k = 0; k < count; ++k) old[j][k] = first[j * stride + k];
    for (int i = 0; i < 3; ++i) {
        float divisor = 0.0f;
        if (weights)
            for (int j = 0; j < 3; ++j) divisor += b[i][j] * weights[j];
        const bool weighted = weights && divisor > 1e-12f;
        for (int k = 0; k < count; ++k) {
            float sum = 0.0f;
            for (int j = 0; j < 3; ++j) sum += b[i][j] * (weighted ? weights[j] : 1.0f) * old[j][k];
            first[i * stride + k] = weighted ? sum / divisor : sum;
        }
    }
}

float seam_amount(int seam_mode, int internal_scale) {
    static const float px = [] {
        const char* v = env_switch_text("PSX_PGXP_SEAM_PX");
        const float p = (v == nullptr || *v == '\0') ? 1.0f : std::strtof(v, nullptr);
        return p < 0.0f ? 0.0f : p;
    }();
    if (internal_scale <= 1) return 0.0f;
    return seam_mode == 2 ? 0.5f : px / static_cast<float>(internal_scale);
}

int seam_grow(float* verts, const SeamLayout& layout, float amount, int colour_perspective, float z[3]) {
    const int stride = layout.stride;
    float x[3], y[3], b[3][3];
    for (int i = 0; i < 3; ++i) {
        x[i] = verts[i * stride];
        y[i] = verts[i * stride + 1];
    }
    if (!seam_expand(x, y, b, amount)) return 0;
    if (layout.q >= 0) {
        float q[3];
        for (int i = 0; i < 3; ++i) q[i] = verts[i * stride + layout.q];
        for (int i = 0; i < 3; ++i) {
            const float nq = b[i][0] * q[0] + b[i][1] * q[1] + b[i][2] * q[2];
            if (nq > 1e-9f) verts[i * stride + layout.q] = nq;
        }
        if (layout.uv >= 0) seam_attr(b, verts + layout.uv, stride, 2, q);
    } else if (layout.uv >= 0) {
        seam_attr(b, verts + layout.uv, stride, 2, nullptr);
    }
    const float inv_z[3] = {1.0f / z[0], 1.0f / z[1], 1.0f / z[2]};
    seam_attr(b, verts + layout.colour, stride, 3, colour_perspective ? inv_z : nullptr);
    const float z_max = std::max({z[0], z[1], z[2]}) > 65535.0f ? 2147483648.0f : 65535.0f;
    float nz[3];
    for (int i = 0; i < 3; ++i) {
        const float sum = b[i][0] * inv_z[0] + b[i][1] * inv_z[1] + b[i][2] * inv_z[2];
        nz[i] = sum > 1e-9f ? std::clamp(1.0f / sum, 1.0f, z_max) : z[i];
    }
    for (int i = 0; i < 3; ++i) {
        z[i] = nz[i];
        verts[i * stride] = x[i];
        verts[i * stride + 1] = y[i];
    }
    return 1;
}

uint64_t seam_expansion_count(void) { return s_expansions; }
