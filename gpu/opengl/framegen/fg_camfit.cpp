// Camera fit (per-view RANSAC over Horn's absolute orientation) and vertex placement.
#include "gpu/opengl/framegen/fg_camfit.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kMaxViews = 4;

struct ViewWork {
    FgSourcePoint* other_points = nullptr;
    FgSourcePoint* ref_points = nullptr;
    FgSourcePoint* p = nullptr;  // pair i: other frame
    FgSourcePoint* q = nullptr;  // pair i: reference frame
    int32_t* index = nullptr;
    uint8_t* inlier = nullptr;
    double* tol2 = nullptr;
    ~ViewWork() {
        std::free(tol2);
        std::free(other_points);
        std::free(ref_points);
        std::free(p);
        std::free(q);
        std::free(index);
        std::free(inlier);
    }
};

template <typename T>
T* alloc(size_t n) {
    return static_cast<T*>(std::malloc((n == 0 ? 1 : n) * sizeof(T)));
}

bool sourced(const FgPrim& prim) { return prim.key[0] != 0 || prim.key[1] != 0 || prim.key[2] != 0; }

void transform(const double m[9], const double t[3], const FgSourcePoint& p, double out[3]) {
    for (int r = 0; r < 3; ++r) out[r] = m[3 * r] * p.x + m[3 * r + 1] * p.y + m[3 * r + 2] * p.z + t[r];
}

// Squared view-space tolerance of each pair: `tolerance` screen pixels at the reference point's depth.
void pair_tolerances(const FgSourcePoint* q, int pairs, float tolerance, double* tol2) {
    for (int i = 0; i < pairs; ++i) {
        const double tol = std::max(std::fabs(double(q[i].z)), 1.0) * tolerance / std::max(double(q[i].distance), 1.0);
        tol2[i] = tol * tol;
    }
}

// Marks and counts the pairs that the model takes within their tolerance of their reference point.
int count_inliers(const double model[7], const FgSourcePoint* p, const FgSourcePoint* q, int pairs,
                  const double* tol2, uint8_t* inlier) {
    double m[9];
    fg_quat_matrix(model, m);
    int n = 0;
    for (int i = 0; i < pairs; ++i) {
        double r[3];
        transform(m, model + 4, p[i], r);
        const double dx = r[0] - q[i].x, dy = r[1] - q[i].y, dz = r[2] - q[i].z;
        const bool in = dx * dx + dy * dy + dz * dz < tol2[i];
        if (inlier != nullptr) inlier[i] = in ? 1 : 0;
        n += in ? 1 : 0;
    }
    return n;
}

double median_depth(const FgSourcePoint* points, int count) {
    if (count <= 0) return 0.0;
    float lo = points[0].z, hi = points[0].z;
    for (int i = 1; i < count; ++i) {
        lo = std::min(lo, points[i].z);
        hi = std::max(hi, points[i].z);
    }
    if (!(hi > lo)) return lo;
    int bins[64] = {};
    for (int i = 0; i < count; ++i) ++bins[int(std::floor((points[i].z - lo) / (hi - lo) * 63.999))];
    int running = 0;
    for (int b = 0; b < 64; ++b) {
        running += bins[b];
        if (2 * running >= count) return lo + (double(hi) - lo) * (b + 0.5) / 64.0;
    }
    return hi;
}

// The pair whose reference point equals `v`; -1 when none.
int find_pair(const FgSourcePoint* q, int pairs, const FgSourcePoint& v) {
    int lo = 0, hi = pairs;
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (src_cmp(&q[mid], &v) < 0) lo = mid + 1;
        else hi = mid;
    }
    return lo < pairs && src_cmp(&q[lo], &v) == 0 ? lo : -1;
}

FgSourcePoint vertex_point(const FgPrim& prim, int v) {
    return {prim.key[v], prim.source[3 * v], prim.source[3 * v + 1], prim.source[3 * v + 2], prim.source[9 + v]};
}

struct ViewSet {
    uint32_t hash[kMaxViews];
    uint32_t sourced[kMaxViews];
    int count = 0;
};

int view_of(const ViewSet& views, uint32_t hash) {
    for (int v = 0; v < views.count; ++v)
        if (views.hash[v] == hash) return v;
    return -1;
}

// One view's fit; fills the view record and, for an ok view, the place states of its vertices.
void fit_view(const FgPrimList* other, const FgPrimList* reference, const FgCamParams& prm, FgCamView& view,
              int view_index, FgPlaceState* place) {
    ViewWork w;
    const uint32_t n_other = other != nullptr ? other->count : 0;
    w.other_points = alloc<FgSourcePoint>(3 * size_t(n_other));
    w.ref_points = alloc<FgSourcePoint>(3 * size_t(reference->count));
    if (w.other_points == nullptr || w.ref_points == nullptr) {
        view.reason = "out of memory";
        return;
    }
    const int no = other != nullptr ? gather(other, view.area_hash, w.other_points) : 0;
    const int nr = gather(reference, view.area_hash, w.ref_points);
    view.gathered = uint32_t(nr);

    w.p = alloc<FgSourcePoint>(size_t(nr));
    w.q = alloc<FgSourcePoint>(size_t(nr));
    w.index = alloc<int32_t>(size_t(nr));
    w.inlier = alloc<uint8_t>(size_t(nr));
    w.tol2 = alloc<double>(size_t(nr));
    if (w.p == nullptr || w.q == nullptr || w.index == nullptr || w.inlier == nullptr || w.tol2 == nullptr) {
        view.reason = "out of memory";
        return;
    }
    int pairs = 0;
    for (int i = 0; i < nr; ++i) {
        const FgSourcePoint& r = w.ref_points[i];
        int lo = 0, hi = no;
        while (lo < hi) {
            const int mid = (lo + hi) / 2;
            if (w.other_points[mid].key < r.key) lo = mid + 1;
            else hi = mid;
        }
        int nearest = -1;
        double d1 = 0.0, d2 = -1.0;  // d2 < 0: no second candidate
        for (int j = lo; j < no && w.other_points[j].key == r.key; ++j) {
            const FgSourcePoint& o = w.other_points[j];
            const double dx = double(o.x) - r.x, dy = double(o.y) - r.y, dz = double(o.z) - r.z;
            const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
            if (nearest < 0 || d < d1) {
                if (nearest >= 0) d2 = d1;
                nearest = j;
                d1 = d;
            } else if (d2 < 0.0 || d < d2) {
                d2 = d;
            }
        }
        if (nearest < 0 || (d2 >= 0.0 && d1 > 0.5 * d2)) continue;  // ambiguous: two near candidates
        w.p[pairs] = w.other_points[nearest];
        w.q[pairs] = r;
        ++pairs;
    }
    view.pairs = uint32_t(pairs);
    if (pairs < prm.min_count) {
        view.reason = "few pairs";
        return;
    }
    if (prm.iterations < 1 || pairs < 3) {
        view.reason = "no consistent camera";
        return;
    }

    pair_tolerances(w.q, pairs, prm.tolerance, w.tol2);
    double best[7] = {1, 0, 0, 0, 0, 0, 0};
    int best_inliers = -1;
    uint32_t state = uint32_t(pairs) ^ 2654435769u;
    for (int it = 0; it < prm.iterations; ++it) {
        int32_t pick[3];
        for (int k = 0; k < 3; ++k) {
            state = state * 1664525u + 1013904223u;
            pick[k] = int32_t((state >> 8) % uint32_t(pairs));
        }
        if (pick[0] == pick[1] || pick[0] == pick[2] || pick[1] == pick[2]) continue;
        double model[7];
        if (!fit_rigid(w.p, w.q, pick, 3, model)) continue;
        const int n = count_inliers(model, w.p, w.q, pairs, w.tol2, nullptr);
        if (n > best_inliers) {
            best_inliers = n;
            std::memcpy(best, model, sizeof best);
        }
    }
    if (best_inliers < 3) {
        view.reason = "no consistent camera";
        return;
    }
    for (int round = 0; round < 2; ++round) {
        const int n = count_inliers(best, w.p, w.q, pairs, w.tol2, w.inlier);
        if (n <= 2) continue;
        int k = 0;
        for (int i = 0; i < pairs; ++i)
            if (w.inlier[i]) w.index[k++] = i;
        double model[7];
        if (fit_rigid(w.p, w.q, w.index, k, model)) std::memcpy(best, model, sizeof best);
    }
    const int inliers = count_inliers(best, w.p, w.q, pairs, w.tol2, w.inlier);
    view.inliers = uint32_t(inliers);
    std::memcpy(view.q, best, sizeof view.q);
    std::memcpy(view.t, best + 4, sizeof view.t);

    const double median = median_depth(w.ref_points, nr);
    const double moved = std::sqrt(best[4] * best[4] + best[5] * best[5] + best[6] * best[6]);
    if (inliers < prm.min_inlier_fraction * pairs || inliers < prm.min_count) view.reason = "few inliers";
    else if (2.0 * std::acos(std::min(std::fabs(best[0]), 1.0)) > prm.max_rotation) view.reason = "camera turned too far";
    else if (median > 0.0 && moved > median * prm.max_translation) view.reason = "camera moved too far";
    else view.ok = 1;
    if (!view.ok) return;

    for (uint32_t i = 0; i < reference->count; ++i) {
        const FgPrim& prim = reference->items[i];
        if (prim.area_hash != view.area_hash) continue;
        for (int v = 0; v < 3; ++v) {
            if (prim.key[v] == 0) continue;
            FgPlaceState& s = place[3 * i + v];
            s.state = kFgPlaceCamera;
            s.view = int8_t(view_index);
            const FgSourcePoint point = vertex_point(prim, v);
            const int k = find_pair(w.q, pairs, point);
            if (k < 0) continue;
            s.matched = 1;
            if (w.inlier[k]) continue;
            const FgSourcePoint& o = w.p[k];
            const double dx = double(o.x) - point.x, dy = double(o.y) - point.y, dz = double(o.z) - point.z;
            if (std::sqrt(dx * dx + dy * dy + dz * dz) <= std::fabs(double(point.z)) * prm.object_tolerance + 1.0) {
                s.state = kFgPlaceObject;
                s.ox = o.x;
                s.oy = o.y;
                s.oz = o.z;
            }
        }
    }
}

void reset_place(FgPlaceState* place, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) place[i] = FgPlaceState{kFgPlaceUnchanged, -1, 0, 0.0f, 0.0f, 0.0f};
}

}  // namespace

void fg_quat_matrix(const double q[4], double m[9]) {
    const double w = q[0], x = q[1], y = q[2], z = q[3];
    m[0] = 1 - 2 * (y * y + z * z);
    m[1] = 2 * (x * y - w * z);
    m[2] = 2 * (x * z + w * y);
    m[3] = 2 * (x * y + w * z);
    m[4] = 1 - 2 * (x * x + z * z);
    m[5] = 2 * (y * z - w * x);
    m[6] = 2 * (x * z - w * y);
    m[7] = 2 * (y * z + w * x);
    m[8] = 1 - 2 * (x * x + y * y);
}

void fg_quat_partial(const double q[4], double fraction, double m[9]) {
    const double h = std::acos(std::min(std::fabs(q[0]), 1.0));
    const double s = std::sin(h);
    double part[4] = {1, 0, 0, 0};
    if (s > 1e-9) {
        const double k = std::sin(fraction * h) / s * (q[0] < 0.0 ? -1.0 : 1.0);
        part[0] = std::cos(fraction * h);
        part[1] = q[1] * k;
        part[2] = q[2] * k;
        part[3] = q[3] * k;
    }
    fg_quat_matrix(part, m);
}

void fg_cam_defaults(FgCamParams* params) {
    *params = FgCamParams{64, 1.0f, 0.5f, 24, 0.35f, 0.5f, 0.25f, 0, 0};
}

int src_cmp(const FgSourcePoint* a, const FgSourcePoint* b) {
    if (a->key != b->key) return a->key < b->key ? -1 : 1;
    if (a->x != b->x) return a->x < b->x ? -1 : 1;
    if (a->y != b->y) return a->y < b->y ? -1 : 1;
    if (a->z != b->z) return a->z < b->z ? -1 : 1;
    return 0;
}

int gather(const FgPrimList* list, uint32_t area_hash, FgSourcePoint* out) {
    int n = 0;
    for (uint32_t i = 0; i < list->count; ++i) {
        const FgPrim& prim = list->items[i];
        if (prim.area_hash != area_hash) continue;
        for (int v = 0; v < 3; ++v)
            if (prim.key[v] != 0) out[n++] = vertex_point(prim, v);
    }
    std::stable_sort(out, out + n, [](const FgSourcePoint& a, const FgSourcePoint& b) { return src_cmp(&a, &b) < 0; });
    int kept = 0;
    for (int i = 0; i < n; ++i)
        if (kept == 0 || src_cmp(&out[kept - 1], &out[i]) != 0) out[kept++] = out[i];
    return kept;
}

int fit_rigid(const FgSourcePoint* p, const FgSourcePoint* q, const int32_t* index, int count, double out[7]) {
    double cp[3] = {}, cq[3] = {};
    for (int i = 0; i < count; ++i) {
        const FgSourcePoint &a = p[index[i]], &b = q[index[i]];
        cp[0] += a.x, cp[1] += a.y, cp[2] += a.z;
        cq[0] += b.x, cq[1] += b.y, cq[2] += b.z;
    }
    if (count > 0)
        for (int k = 0; k < 3; ++k) cp[k] /= count, cq[k] /= count;
    double s[3][3] = {};
    for (int i = 0; i < count; ++i) {
        const FgSourcePoint &a = p[index[i]], &b = q[index[i]];
        const double pa[3] = {a.x - cp[0], a.y - cp[1], a.z - cp[2]};
        const double qb[3] = {b.x - cq[0], b.y - cq[1], b.z - cq[2]};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) s[r][c] += pa[r] * qb[c];
    }
    const double sxx = s[0][0], sxy = s[0][1], sxz = s[0][2], syx = s[1][0], syy = s[1][1], syz = s[1][2],
                 szx = s[2][0], szy = s[2][1], szz = s[2][2];
    double a[4][4] = {{sxx + syy + szz, syz - szy, szx - sxz, sxy - syx},
                      {syz - szy, sxx - syy - szz, sxy + syx, szx + sxz},
                      {szx - sxz, sxy + syx, -sxx + syy - szz, syz + szy},
                      {sxy - syx, szx + sxz, syz + szy, -sxx - syy + szz}};
    double v[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    for (int sweep = 0; sweep < 50; ++sweep) {
        double off = 0.0;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                if (r != c) off += a[r][c] * a[r][c];
        if (off < 1e-30) break;
        for (int r = 0; r < 3; ++r) {
            for (int c = r + 1; c < 4; ++c) {
                if (std::fabs(a[r][c]) < 1e-300) continue;
                const double theta = (a[c][c] - a[r][r]) / (2.0 * a[r][c]);
                const double tg = (theta >= 0.0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
                const double cs = 1.0 / std::sqrt(tg * tg + 1.0), sn = tg * cs;
                for (int k = 0; k < 4; ++k) {
                    const double kr = a[k][r], kc = a[k][c];
                    a[k][r] = cs * kr - sn * kc;
                    a[k][c] = sn * kr + cs * kc;
                }
                for (int k = 0; k < 4; ++k) {
                    const double rk = a[r][k], ck = a[c][k];
                    a[r][k] = cs * rk - sn * ck;
                    a[c][k] = sn * rk + cs * ck;
                }
                for (int k = 0; k < 4; ++k) {
                    const double kr = v[k][r], kc = v[k][c];
                    v[k][r] = cs * kr - sn * kc;
                    v[k][c] = sn * kr + cs * kc;
                }
            }
        }
    }
    int best = 0;
    for (int k = 1; k < 4; ++k)
        if (a[k][k] > a[best][best]) best = k;
    double quat[4] = {v[0][best], v[1][best], v[2][best], v[3][best]};
    const double len = std::sqrt(quat[0] * quat[0] + quat[1] * quat[1] + quat[2] * quat[2] + quat[3] * quat[3]);
    if (!(len > 0.0)) return 0;
    const double sign = quat[0] < 0.0 ? -1.0 : 1.0;
    for (double& e : quat) e = e / len * sign;
    double m[9];
    fg_quat_matrix(quat, m);
    std::memcpy(out, quat, sizeof quat);
    for (int r = 0; r < 3; ++r) out[4 + r] = cq[r] - (m[3 * r] * cp[0] + m[3 * r + 1] * cp[1] + m[3 * r + 2] * cp[2]);
    return 1;
}

int fg_cam_fit(const FgPrimList* other, const FgPrimList* reference, const FgCamParams* params, FgCamFit* result,
               FgPlaceState* place) {
    *result = FgCamFit{};
    result->small_view = params->small_view;
    result->prims = reference->count;
    reset_place(place, 3 * reference->count);

    ViewSet views;
    for (uint32_t i = 0; i < reference->count; ++i) {
        const FgPrim& prim = reference->items[i];
        if (!sourced(prim)) continue;
        int v = view_of(views, prim.area_hash);
        if (v < 0) {
            if (views.count == kMaxViews) {
                result->reason = "too many views";
                return 0;
            }
            v = views.count++;
            views.hash[v] = prim.area_hash;
            views.sourced[v] = 0;
        }
        ++views.sourced[v];
        std::memcpy(result->views[v].area, prim.area, sizeof prim.area);
    }
    if (views.count == 0) {
        result->reason = "no projections";
        return 0;
    }
    result->view_count = uint32_t(views.count);

    bool required_failed = false;
    int any_ok = 0;
    for (int v = 0; v < views.count; ++v) {
        FgCamView& view = result->views[v];
        view.area_hash = views.hash[v];
        view.q[0] = 1.0;
        fit_view(other, reference, *params, view, v, place);
        any_ok |= view.ok;
        if (!view.ok && views.sourced[v] >= uint32_t(std::max(params->min_count, 0))) {
            if (!required_failed) result->reason = view.reason;
            required_failed = true;
        }
    }
    if (required_failed) {
        if (!(params->partial && any_ok)) {
            reset_place(place, 3 * reference->count);
            return 0;
        }
        result->reason = nullptr;
    }
    // Vertices of failed views stay where they were (only ok views set states).
    result->ok = 1;

    for (uint32_t i = 0; i < reference->count; ++i) {
        const FgPrim& prim = reference->items[i];
        FgPlaceState* s = place + 3 * i;
        bool has_object = false;
        for (int v = 0; v < 3; ++v) has_object |= s[v].state == kFgPlaceObject;
        if (has_object)
            for (int v = 0; v < 3; ++v)
                if (s[v].state == kFgPlaceCamera && !s[v].matched) s[v].state = kFgPlaceNeighbour;
        int moved = 0;
        int8_t last_view = -1;
        for (int v = 0; v < 3; ++v) {
            if (s[v].state != kFgPlaceUnchanged) ++moved;
            if (s[v].view >= 0) last_view = s[v].view;
        }
        if (moved == 1 || moved == 2)
            for (int v = 0; v < 3; ++v)
                if (s[v].state == kFgPlaceUnchanged && prim.key[v] == 0) {
                    s[v].state = kFgPlaceNeighbour;
                    s[v].view = last_view;
                }
        for (int v = 0; v < 3; ++v) {
            switch (s[v].state) {
            case kFgPlaceCamera: ++result->place_camera; break;
            case kFgPlaceObject: ++result->place_object; break;
            case kFgPlaceNeighbour: ++result->place_neighbour; break;
            default: ++result->place_unchanged; break;
            }
        }
    }
    return 1;
}
