// VR pose mathematics: quaternion matrices, GTE views and transforms, the checked inverse, the box
// visibility and ray-box tests.
#include "gpu/widescreen/views/vr_pose.h"

#include <algorithm>
#include <cmath>

namespace {

struct M3 {
    double m[9];
};

// The rotation of a quaternion whose squared norm lies within 0.5..1.5 (normalised first).
bool matrix(const double* q, M3* out) {
    if (q == nullptr) return false;
    double n = 0;
    for (int i = 0; i < 4; ++i) {
        if (!std::isfinite(q[i])) return false;
        n += q[i] * q[i];
    }
    if (n < 0.5 || n > 1.5) return false;
    const double s = 1.0 / std::sqrt(n);
    const double x = q[0] * s, y = q[1] * s, z = q[2] * s, w = q[3] * s;
    *out = M3{{1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w), 2 * (x * y + z * w),
               1 - 2 * (x * x + z * z), 2 * (y * z - x * w), 2 * (x * z - y * w), 2 * (y * z + x * w),
               1 - 2 * (x * x + y * y)}};
    return true;
}

M3 transpose(const M3& a) {
    M3 t;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) t.m[r * 3 + c] = a.m[c * 3 + r];
    return t;
}

M3 mul(const M3& a, const M3& b) {
    M3 p;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            p.m[r * 3 + c] = a.m[r * 3] * b.m[c] + a.m[r * 3 + 1] * b.m[3 + c] + a.m[r * 3 + 2] * b.m[6 + c];
    return p;
}

void apply(const M3& a, const double* v, double* out) {
    for (int r = 0; r < 3; ++r) out[r] = a.m[r * 3] * v[0] + a.m[r * 3 + 1] * v[1] + a.m[r * 3 + 2] * v[2];
}

// C · A · C with C = diag(1, -1, -1): the XR axes y and z flipped.
M3 flip(const M3& a) {
    static const double sign[3] = {1, -1, -1};
    M3 f;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) f.m[r * 3 + c] = sign[r] * a.m[r * 3 + c] * sign[c];
    return f;
}

bool finite3(const double* v) {
    return v != nullptr && std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

// (d.x, -d.y, -d.z) for d = basisᵀ (to - from) × s, each within ±65536.
bool gte_translation(const M3& basis, const double* to, const double* from, double s, double* out) {
    const double diff[3] = {to[0] - from[0], to[1] - from[1], to[2] - from[2]};
    double d[3];
    apply(transpose(basis), diff, d);
    out[0] = d[0] * s;
    out[1] = -d[1] * s;
    out[2] = -d[2] * s;
    for (int i = 0; i < 3; ++i)
        if (!(std::fabs(out[i]) <= 65536)) return false;
    return true;
}

}  // namespace

extern "C" int vr_pose_to_view(const double* eye_orientation, const double* eye_position,
                               const double* origin_orientation, const double* origin_position, const double* fov,
                               int width, int height, VrGteView* out, double s) {
    M3 E, O;
    if (out == nullptr || fov == nullptr || !matrix(eye_orientation, &E) || !matrix(origin_orientation, &O) ||
        width <= 0 || width > 1024 || height <= 0 || height > 512 || !(s >= 1 && s <= 65536) ||
        !finite3(eye_position) || !finite3(origin_position))
        return 0;
    for (int i = 0; i < 4; ++i)
        if (!std::isfinite(fov[i]) || std::fabs(fov[i]) >= 1.56) return 0;
    const double tl = std::tan(fov[0]), tr = std::tan(fov[1]), tu = std::tan(fov[2]), td = std::tan(fov[3]);
    if (!(tr - tl > 0.05) || !(tu - td > 0.05)) return 0;
    double t[3];
    if (!gte_translation(E, origin_position, eye_position, s, t)) return 0;
    const double fx = width / (tr - tl), fy = height / (tu - td);
    const double ox = -tl * fx - width / 2.0, oy = tu * fy - height / 2.0;
    for (double v : {fx, fy, ox, oy})
        if (!(std::fabs(v) <= 32767)) return 0;
    const M3 R = flip(mul(transpose(E), O));
    VrGteView v{};
    v.size = sizeof v;
    for (int i = 0; i < 9; ++i) {
        v.rotation[i] = int32_t(std::lround(R.m[i] * 4096.0));
        v.rotation_f[i] = R.m[i];
    }
    for (int i = 0; i < 3; ++i) {
        v.translation[i] = int32_t(std::lround(t[i]));
        v.translation_f[i] = t[i];
    }
    v.valid = 1;
    const double projection[4] = {fx, fy, ox, oy};
    for (int i = 0; i < 4; ++i) v.projection[i] = int32_t(std::lround(projection[i] * 65536.0));
    v.projection_valid = 1;
    *out = v;
    return 1;
}

extern "C" int vr_pose_to_transform(const double* pose_orientation, const double* pose_position,
                                    const double* origin_orientation, const double* origin_position, double* rotation,
                                    double* translation, double s) {
    M3 P, O;
    if (rotation == nullptr || translation == nullptr || !matrix(pose_orientation, &P) ||
        !matrix(origin_orientation, &O) || !(s >= 1 && s <= 65536) || !finite3(pose_position) ||
        !finite3(origin_position))
        return 0;
    double t[3];
    if (!gte_translation(O, pose_position, origin_position, s, t)) return 0;
    const M3 R = flip(mul(transpose(O), P));
    std::copy(R.m, R.m + 9, rotation);
    std::copy(t, t + 3, translation);
    return 1;
}

extern "C" int psx_vr_inverse3x3(const double* a, const double* limits, double* out) {
    if (a == nullptr || limits == nullptr || out == nullptr) return 0;
    for (int i = 0; i < 9; ++i)
        if (!std::isfinite(a[i])) return 0;
    const double min_det = limits[0], max_det = limits[1], max_element = limits[2];
    if (!std::isfinite(min_det) || min_det < 0 || !(max_det > 0) || !(max_element > 0)) return 0;
    const double c0 = a[4] * a[8] - a[5] * a[7], c1 = a[5] * a[6] - a[3] * a[8], c2 = a[3] * a[7] - a[4] * a[6];
    const double det = a[0] * c0 + a[1] * c1 + a[2] * c2;
    if (!(std::fabs(det) >= min_det && std::fabs(det) <= max_det) || det == 0) return 0;
    const double adj[9] = {c0, a[2] * a[7] - a[1] * a[8], a[1] * a[5] - a[2] * a[4],
                           c1, a[0] * a[8] - a[2] * a[6], a[2] * a[3] - a[0] * a[5],
                           c2, a[1] * a[6] - a[0] * a[7], a[0] * a[4] - a[1] * a[3]};
    double inverse[9];
    for (int i = 0; i < 9; ++i) {
        inverse[i] = adj[i] / det;
        if (!std::isfinite(inverse[i]) || std::fabs(inverse[i]) > max_element) return 0;
    }
    std::copy(inverse, inverse + 9, out);
    return 1;
}

extern "C" int psx_vr_box_visible(const int16_t* box, const double* r1, const double* t1, const double* r2,
                                  const double* t2, double width, double height, double fx, double fy, double ox,
                                  double oy) {
    if (box == nullptr || r1 == nullptr || t1 == nullptr || r2 == nullptr || t2 == nullptr) return -1;
    for (int i = 0; i < 9; ++i)
        if (!std::isfinite(r1[i]) || !std::isfinite(r2[i])) return -1;
    if (!finite3(t1) || !finite3(t2)) return -1;
    for (double v : {width, height, fx, fy, ox, oy})
        if (!std::isfinite(v)) return -1;
    if (width < 1 || height < 1 || !(fx > 0) || !(fy > 0)) return -1;
    for (int i = 0; i < 3; ++i)
        if (box[i] > box[i + 3]) return -1;
    M3 R1, R2;
    std::copy(r1, r1 + 9, R1.m);
    std::copy(r2, r2 + 9, R2.m);
    bool held[5] = {false, false, false, false, false};
    for (int k = 0; k < 8; ++k) {
        const double corner[3] = {double(box[(k & 1) ? 3 : 0]), double(box[(k & 2) ? 4 : 1]),
                                  double(box[(k & 4) ? 5 : 2])};
        double w[3], v[3];
        apply(R1, corner, w);
        for (int i = 0; i < 3; ++i) w[i] += t1[i];
        apply(R2, w, v);
        for (int i = 0; i < 3; ++i) v[i] += t2[i];
        if (!finite3(v) || std::fabs(v[0]) >= 32760 || std::fabs(v[1]) >= 32760 || std::fabs(v[2]) >= 65530)
            return -1;
        held[0] |= v[2] >= -1;
        held[1] |= v[0] * fx + (ox + 2) * v[2] >= -2;
        held[2] |= (width - ox + 2) * v[2] - v[0] * fx >= -2;
        held[3] |= v[1] * fy + (oy + 2) * v[2] >= -2;
        held[4] |= (height - oy + 2) * v[2] - v[1] * fy >= -2;
    }
    return held[0] && held[1] && held[2] && held[3] && held[4] ? 1 : 0;
}

extern "C" int psx_vr_ray_box(const double* origin, const double* direction, const int16_t* box, double* distance,
                              double minimum, double maximum) {
    if (!finite3(origin) || !finite3(direction) || box == nullptr || distance == nullptr ||
        !std::isfinite(minimum) || !std::isfinite(maximum) || minimum > maximum)
        return 0;
    for (int i = 0; i < 3; ++i)
        if (box[i] > box[i + 3]) return 0;
    double enter = minimum, leave = maximum;
    for (int i = 0; i < 3; ++i) {
        const double lo = box[i], hi = box[i + 3];
        if (std::fabs(direction[i]) < 1e-9) {
            if (origin[i] < lo || origin[i] > hi) return 0;
            continue;
        }
        double a = (lo - origin[i]) / direction[i], b = (hi - origin[i]) / direction[i];
        if (a > b) std::swap(a, b);
        enter = std::max(enter, a);
        leave = std::min(leave, b);
        if (enter > leave) return 0;
    }
    *distance = enter;
    return 1;
}
