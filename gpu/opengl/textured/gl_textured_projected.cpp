// Projected triangles of the native-wide projection and frame generation: homogeneous clipping and
// the fan of textured triangles with their arming records.
#include "gpu/opengl/textured/gl_textured_projected.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "gpu/opengl/gl_internal.h"
#include "gpu/opengl/gl_neighbours.h"
#include "gpu/opengl/gl_settings.h"
#include "gpu/opengl/textured/gl_textured_draw.h"

namespace {

// Signed distance of a vertex to one clip plane (inside when >= 0).
double plane_distance(const double* v, int plane, double l, double r, double t, double d) {
    const double x = v[0], y = v[1], w = v[2];
    switch (plane) {
        case 0: return w - 1.0;
        case 1: return x - l * w;
        case 2: return r * w - x;
        case 3: return y - t * w;
        default: return d * w - y;
    }
}

}  // namespace

int projected_clip(const double in[3][kProjectedValues], double l, double r, double t, double d,
                   double out[8][kProjectedValues]) {
    double a[8][kProjectedValues], b[8][kProjectedValues];
    std::memcpy(a, in, sizeof(double) * 3 * kProjectedValues);
    int n = 3;
    for (int plane = 0; plane < 5 && n > 0; ++plane) {
        int m = 0;
        for (int i = 0; i < n; ++i) {
            const double* p = a[i];
            const double* q = a[(i + 1) % n];
            const double dp = plane_distance(p, plane, l, r, t, d);
            const double dq = plane_distance(q, plane, l, r, t, d);
            if (dp >= 0.0 && m < 8) std::memcpy(b[m++], p, sizeof(double) * kProjectedValues);
            if ((dp >= 0.0) != (dq >= 0.0) && m < 8) {
                const double s = dp / (dp - dq);
                for (int k = 0; k < kProjectedValues; ++k) b[m][k] = p[k] + (q[k] - p[k]) * s;
                ++m;
            }
        }
        std::memcpy(a, b, sizeof(double) * m * kProjectedValues);
        n = m;
    }
    std::memcpy(out, a, sizeof(double) * n * kProjectedValues);
    return n;
}

void projected_payload_write(void* payload, const double* vertices, int texpage, int clut_x, int clut_y, int raw,
                             int blend, int perspective) {
    const int32_t words[6] = {texpage, clut_x, clut_y, raw, blend, perspective};
    auto* out = static_cast<uint8_t*>(payload);
    std::memcpy(out, vertices, 3 * kProjectedValues * sizeof(double));
    std::memcpy(out + 3 * kProjectedValues * sizeof(double), words, sizeof words);
}

extern "C" {

int gl_renderer_projective_supported(void) {
    if (render_pass_open()) return gl_ready() ? 1 : 0;
    if (!gl_ready() || !wide_target_active()) return 0;
    return (g_gl_ctx.hd_texture_mode || gl_renderer_cpu_auth_dual() || g_gl_coh.depth24_mode) ? 0 : 1;
}

void gl_renderer_draw_projected_triangle(const double* vertices, int texpage, int clut_x, int clut_y, int raw,
                                         int blend, int perspective) {
    if (rth_record_mode()) {
        void* payload =
            rt_cmd_begin(kOpProjectedTriangle, static_cast<uint16_t>(rth_backdrop_tag()), kProjectedPayloadBytes);
        if (payload != nullptr) {
            projected_payload_write(payload, vertices, texpage, clut_x, clut_y, raw, blend, perspective);
            rt_cmd_commit();
            return;
        }
        gl_acquire("projected_oversize");
    }
    if (!gl_ready()) return;
    double in[3][kProjectedValues];
    std::memcpy(in, vertices, sizeof in);
    int limits[4] = {static_cast<int>(std::trunc(std::min({in[0][3], in[1][3], in[2][3]}))),
                     static_cast<int>(std::trunc(std::min({in[0][4], in[1][4], in[2][4]}))),
                     static_cast<int>(std::trunc(std::max({in[0][3], in[1][3], in[2][3]}))),
                     static_cast<int>(std::trunc(std::max({in[0][4], in[1][4], in[2][4]})))};
    // Without wide surfaces their width, margin, view offset and x origin are all 0.
    const double left = std::min(g_glb.area_x1, 0) - 1;
    const double right = std::max(g_glb.area_x2 + 1, 0) + 1;
    const double top = g_glb.area_y1 - 1;
    const double bottom = g_glb.area_y2 + 1;
    double poly[8][kProjectedValues];
    const int n = projected_clip(in, left, right, top, bottom, poly);
    for (int k = 1; k + 1 < n; ++k) {
        const double* tri[3] = {poly[0], poly[k], poly[k + 1]};
        int xs[3], ys[3], us[3], vs[3];
        float colours[9], fu[3], fv[3];
        for (int i = 0; i < 3; ++i) {
            const double* v = tri[i];
            const double px = v[0] / v[2], py = v[1] / v[2];
            g_glb.precise_x[i] = static_cast<float>(px);
            g_glb.precise_y[i] = static_cast<float>(py);
            g_glb.perspective_w[i] = static_cast<float>(1.0 / v[2]);
            fu[i] = static_cast<float>(v[3]);
            fv[i] = static_cast<float>(v[4]);
            xs[i] = static_cast<int>(std::floor(px));
            ys[i] = static_cast<int>(std::floor(py));
            us[i] = static_cast<int>(v[3]);
            vs[i] = static_cast<int>(v[4]);
            for (int c = 0; c < 3; ++c) colours[i * 3 + c] = static_cast<float>(v[5 + c]);
        }
        g_glb.precise_on = 1;
        g_glb.projected = 1;
        gl_textured_set_projected_uv(fu, fv);
        g_glb.perspective_on = perspective ? 1 : 0;
        gpu_textured_triangle(xs, ys, us, vs, colours, static_cast<uint16_t>(texpage), clut_x, clut_y, raw, blend,
                              limits);
        gl_clear_arming();
    }
    gl_clear_arming();
}

}  // extern "C"
