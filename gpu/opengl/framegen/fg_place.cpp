// Vertex placement at an in-between time: camera and object vertices from the fit, neighbour vertices
// from the edges and primitives they share, then welding of shared positions.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "gpu/opengl/framegen/fg_camfit.h"

namespace {

constexpr int kCell = 16;
constexpr int kGridMin = -64, kGridMax = 128;
constexpr uint32_t kMaxEdgeCells = 4096;

struct Motion {
    double r[9], rf[9], ft[3], t[3];
};

struct Sum {
    int32_t kx, ky;
    uint32_t used;
    double dx, dy;
    uint32_t count;
};

// Open-addressing table of displacement sums keyed by two integers.
struct SumTable {
    Sum* slots = nullptr;
    uint32_t size = 0;
    ~SumTable() { std::free(slots); }
    bool init(uint32_t at_least) {
        size = 64;
        while (size < at_least) size <<= 1;
        slots = static_cast<Sum*>(std::calloc(size, sizeof(Sum)));
        return slots != nullptr;
    }
    Sum& at(int32_t kx, int32_t ky) {
        uint32_t i = (uint32_t(kx) * 73856093u ^ uint32_t(ky) * 19349663u) & (size - 1);
        while (slots[i].used && (slots[i].kx != kx || slots[i].ky != ky)) i = (i + 1) & (size - 1);
        if (!slots[i].used) {
            slots[i].used = 1;
            slots[i].kx = kx;
            slots[i].ky = ky;
        }
        return slots[i];
    }
};

int32_t key16(float v) { return int32_t(std::lround(double(v) * 16.0)); }

bool moving(uint8_t state) { return state == kFgPlaceCamera || state == kFgPlaceObject; }

int cell_of(float v) { return int(std::floor(double(v) / kCell)); }

// Edge step: a neighbour vertex lying on an edge between two moving vertices takes the displacement
// interpolated along that edge.
// `placed` becomes 1 for the vertices it places.
void place_on_edges(const FgPrimList* ref, const FgPlaceState* place, const float* dx, const float* dy, float* ndx,
                    float* ndy, uint8_t* placed) {
    const uint32_t nv = 3 * ref->count;
    int cx0 = kGridMax, cy0 = kGridMax, cx1 = kGridMin, cy1 = kGridMin;
    for (uint32_t i = 0; i < ref->count; ++i)
        for (int v = 0; v < 3; ++v) {
            cx0 = std::min(cx0, cell_of(ref->items[i].x[v]));
            cy0 = std::min(cy0, cell_of(ref->items[i].y[v]));
            cx1 = std::max(cx1, cell_of(ref->items[i].x[v]));
            cy1 = std::max(cy1, cell_of(ref->items[i].y[v]));
        }
    cx0 = std::max(cx0, kGridMin), cy0 = std::max(cy0, kGridMin);
    cx1 = std::min(cx1, kGridMax), cy1 = std::min(cy1, kGridMax);
    if (cx1 < cx0 || cy1 < cy0) return;
    const int gw = cx1 - cx0 + 1, gh = cy1 - cy0 + 1;
    int32_t* head = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * size_t(gw) * gh));
    int32_t* next = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * (nv == 0 ? 1 : nv)));
    float* best = static_cast<float*>(std::malloc(sizeof(float) * (nv == 0 ? 1 : nv)));
    if (head != nullptr && next != nullptr && best != nullptr) {
        std::fill(head, head + size_t(gw) * gh, -1);
        for (uint32_t k = 0; k < nv; ++k) {
            best[k] = 0.75f;
            if (place[k].state != kFgPlaceNeighbour) continue;
            const FgPrim& prim = ref->items[k / 3];
            const int cx = cell_of(prim.x[k % 3]), cy = cell_of(prim.y[k % 3]);
            if (cx < cx0 || cx > cx1 || cy < cy0 || cy > cy1) continue;
            const size_t cell = size_t(cy - cy0) * gw + (cx - cx0);
            next[k] = head[cell];
            head[cell] = int32_t(k);
        }
        for (uint32_t i = 0; i < ref->count; ++i) {
            const FgPrim& prim = ref->items[i];
            for (int e = 0; e < 3; ++e) {
                const uint32_t ka = 3 * i + e, kb = 3 * i + (e + 1) % 3;
                if (!moving(place[ka].state) || !moving(place[kb].state)) continue;
                const double ax = prim.x[e], ay = prim.y[e], bx = prim.x[(e + 1) % 3], by = prim.y[(e + 1) % 3];
                const double ex = bx - ax, ey = by - ay, len2 = ex * ex + ey * ey;
                if (len2 < 1.0) continue;
                const int x0 = std::max(cell_of(float(std::min(ax, bx))), cx0),
                          x1 = std::min(cell_of(float(std::max(ax, bx))), cx1);
                const int y0 = std::max(cell_of(float(std::min(ay, by))), cy0),
                          y1 = std::min(cell_of(float(std::max(ay, by))), cy1);
                if (x1 < x0 || y1 < y0 || uint64_t(x1 - x0 + 1) * uint64_t(y1 - y0 + 1) > kMaxEdgeCells) continue;
                for (int cy = y0; cy <= y1; ++cy)
                    for (int cx = x0; cx <= x1; ++cx)
                        for (int32_t k = head[size_t(cy - cy0) * gw + (cx - cx0)]; k >= 0; k = next[k]) {
                            const FgPrim& np = ref->items[k / 3];
                            const double vx = np.x[k % 3] - ax, vy = np.y[k % 3] - ay;
                            const double s = (vx * ex + vy * ey) / len2;
                            if (!(s > 0.0 && s < 1.0)) continue;
                            const double px = vx - s * ex, py = vy - s * ey;
                            const double dist = std::sqrt(px * px + py * py);
                            if (!(dist < best[k])) continue;
                            best[k] = float(dist);
                            ndx[k] = float(dx[ka] + (dx[kb] - dx[ka]) * s);
                            ndy[k] = float(dy[ka] + (dy[kb] - dy[ka]) * s);
                            placed[k] = 1;
                        }
            }
        }
    }
    std::free(head);
    std::free(next);
    std::free(best);
}

}  // namespace

void fg_cam_place(const FgPrimList* ref, FgCamFit* fit, const FgPlaceState* place, float* x, float* y,
                  FgEdgeGaps* gaps, float fraction) {
    const uint32_t nv = 3 * ref->count;
    for (uint32_t i = 0; i < ref->count; ++i)
        for (int v = 0; v < 3; ++v) {
            x[3 * i + v] = ref->items[i].x[v];
            y[3 * i + v] = ref->items[i].y[v];
        }
    fit->clamped = fit->guessed = 0;
    if (fraction >= 1.0f || !fit->ok || nv == 0) return;
    const double f = fraction < 0.0f ? 0.0 : double(fraction);

    Motion motion[4];
    for (uint32_t v = 0; v < fit->view_count && v < 4; ++v) {
        const FgCamView& view = fit->views[v];
        fg_quat_matrix(view.q, motion[v].r);
        fg_quat_partial(view.q, f, motion[v].rf);
        for (int k = 0; k < 3; ++k) {
            motion[v].t[k] = view.t[k];
            motion[v].ft[k] = f * view.t[k];
        }
    }

    float* dx = static_cast<float*>(std::calloc(nv, sizeof(float)));
    float* dy = static_cast<float*>(std::calloc(nv, sizeof(float)));
    uint8_t* valid = static_cast<uint8_t*>(std::calloc(nv, 1));
    uint8_t* placed = static_cast<uint8_t*>(std::calloc(nv, 1));
    if (dx == nullptr || dy == nullptr || valid == nullptr || placed == nullptr) {
        std::free(dx), std::free(dy), std::free(valid), std::free(placed);
        return;  // out of memory: every vertex stays where it was captured
    }

    uint32_t neighbours = 0;
    for (uint32_t k = 0; k < nv; ++k) {
        const FgPlaceState& s = place[k];
        if (s.state == kFgPlaceNeighbour) ++neighbours;
        if (!moving(s.state) || s.view < 0 || uint32_t(s.view) >= fit->view_count) continue;
        const FgPrim& prim = ref->items[k / 3];
        const int v = int(k % 3);
        const double px = prim.source[3 * v], py = prim.source[3 * v + 1], pz = prim.source[3 * v + 2];
        const double h = prim.source[9 + v];
        if (pz < 1.0) continue;
        double m[3];
        if (s.state == kFgPlaceCamera) {
            const Motion& mo = motion[s.view];
            const double d[3] = {px - mo.t[0], py - mo.t[1], pz - mo.t[2]};
            double o[3];
            for (int r = 0; r < 3; ++r) o[r] = mo.r[r] * d[0] + mo.r[3 + r] * d[1] + mo.r[6 + r] * d[2];  // R^T
            for (int r = 0; r < 3; ++r)
                m[r] = mo.rf[3 * r] * o[0] + mo.rf[3 * r + 1] * o[1] + mo.rf[3 * r + 2] * o[2] + mo.ft[r];
        } else {
            m[0] = s.ox + (px - s.ox) * f;
            m[1] = s.oy + (py - s.oy) * f;
            m[2] = s.oz + (pz - s.oz) * f;
        }
        const double limit = std::max(0.25 * pz, 16.0);
        double depth = m[2];
        if (depth < limit) {
            depth = limit;
            ++fit->clamped;
        }
        dx[k] = float(h * m[0] / depth - h * px / pz);
        dy[k] = float(h * m[1] / depth - h * py / pz);
        valid[k] = 1;
    }

    if (neighbours > 0) {
        float* ndx = static_cast<float*>(std::calloc(nv, sizeof(float)));
        float* ndy = static_cast<float*>(std::calloc(nv, sizeof(float)));
        if (ndx != nullptr && ndy != nullptr) {
            place_on_edges(ref, place, dx, dy, ndx, ndy, placed);
            SumTable shared;
            if (shared.init(2 * neighbours)) {
                for (uint32_t i = 0; i < ref->count; ++i) {
                    double mx = 0.0, my = 0.0;
                    int n = 0;
                    for (int v = 0; v < 3; ++v)
                        if (moving(place[3 * i + v].state) && valid[3 * i + v]) {
                            mx += dx[3 * i + v];
                            my += dy[3 * i + v];
                            ++n;
                        }
                    if (n == 0) continue;
                    mx /= n, my /= n;
                    bool deviates = false;
                    for (int v = 0; v < 3; ++v)
                        if (moving(place[3 * i + v].state) && valid[3 * i + v]) {
                            const double ex = dx[3 * i + v] - mx, ey = dy[3 * i + v] - my;
                            deviates |= ex * ex + ey * ey > 1.0;
                        }
                    for (int v = 0; v < 3; ++v) {
                        const uint32_t k = 3 * i + v;
                        if (place[k].state != kFgPlaceNeighbour || placed[k] == 1) continue;
                        placed[k] = 2;  // takes its shared position's mean below
                        Sum& sum = shared.at(key16(ref->items[i].x[v]), key16(ref->items[i].y[v]));
                        sum.dx += mx;
                        sum.dy += my;
                        ++sum.count;
                        if (deviates) ++fit->guessed;
                    }
                }
            }
            for (uint32_t k = 0; k < nv; ++k) {
                if (place[k].state != kFgPlaceNeighbour) continue;
                if (placed[k] == 1) {
                    dx[k] = ndx[k], dy[k] = ndy[k], valid[k] = 1;
                } else if (placed[k] == 2) {
                    const FgPrim& prim = ref->items[k / 3];
                    const Sum& sum = shared.at(key16(prim.x[k % 3]), key16(prim.y[k % 3]));
                    dx[k] = float(sum.dx / sum.count), dy[k] = float(sum.dy / sum.count), valid[k] = 1;
                }
            }
        }
        std::free(ndx);
        std::free(ndy);
    }

    // Welding: vertices of one view at one position move together.
    SumTable weld;
    if (weld.init(6 * ref->count)) {
        for (int pass = 0; pass < 2; ++pass)
            for (uint32_t k = 0; k < nv; ++k) {
                if (place[k].state == kFgPlaceUnchanged) continue;
                const FgPrim& prim = ref->items[k / 3];
                Sum& sum = weld.at(int32_t(uint32_t(int32_t(place[k].view)) << 24 ^ uint32_t(key16(prim.x[k % 3]))),
                                   key16(prim.y[k % 3]));
                if (pass == 0) {
                    sum.dx += dx[k];
                    sum.dy += dy[k];
                    ++sum.count;
                } else {
                    dx[k] = float(sum.dx / sum.count);
                    dy[k] = float(sum.dy / sum.count);
                }
            }
    }

    if (fit->small_view) {
        double largest = 0.0;
        double area[4] = {};
        for (uint32_t v = 0; v < fit->view_count && v < 4; ++v) {
            const float* a = fit->views[v].area;
            area[v] = std::fabs(double(a[2]) - a[0]) * std::fabs(double(a[3]) - a[1]);
            largest = std::max(largest, area[v]);
        }
        for (uint32_t k = 0; k < nv; ++k) {
            const int v = place[k].view;
            if (v >= 0 && v < 4 && area[v] < 0.15 * largest) dx[k] = dy[k] = 0.0f;
        }
    }

    for (uint32_t k = 0; k < nv; ++k) {
        x[k] += dx[k];
        y[k] += dy[k];
    }

    if (gaps != nullptr) {
        std::memset(gaps, 0, sizeof *gaps);
        for (uint32_t k = 0; k < nv; ++k) {
            const int v = place[k].view;
            if (v < 0 || v >= 4 || !valid[k]) continue;
            const FgPrim& prim = ref->items[k / 3];
            const float* a = fit->views[v].area;
            const float cx = prim.x[k % 3], cy = prim.y[k % 3];
            float* g = gaps->gap[v];
            if (cx <= a[0] + 1.0f) g[0] = std::max(g[0], x[k] - a[0]);
            if (cy <= a[1] + 1.0f) g[1] = std::max(g[1], y[k] - a[1]);
            if (cx >= a[2] - 1.0f) g[2] = std::max(g[2], a[2] - x[k]);
            if (cy >= a[3] - 1.0f) g[3] = std::max(g[3], a[3] - y[k]);
        }
    }
    std::free(dx);
    std::free(dy);
    std::free(valid);
    std::free(placed);
}
