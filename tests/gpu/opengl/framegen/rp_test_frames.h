// Hand-made captures for the depth-reprojection tests: a command log of triangles and rectangles
// with their primitives, the placement of every vertex and a one-view camera fit.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "gpu/opengl/framegen/fg_camfit.h"
#include "gpu/opengl/framegen/fg_capture.h"

namespace rp_test {

constexpr uint32_t kAreaHash = 0x5EED;

class Capture {
public:
    Capture() { place.reserve(64); }
    // A triangle command (ring operation 11) with its primitive and the placement of its vertices.
    void triangle(const FgPrim& p, const FgPlaceState& s0, const FgPlaceState& s1, const FgPlaceState& s2) {
        entry(11, {0, 0, 0, 0});
        index_map.push_back(int32_t(prims.size()));
        prims.push_back(p);
        place.insert(place.end(), {s0, s1, s2});
    }
    void triangle(const FgPrim& p, const FgPlaceState& s) { triangle(p, s, s, s); }
    // A flat rectangle command (ring operation 13) in VRAM coordinates.
    void rectangle(int x, int y, int w, int h) {
        entry(13, {x, y, w, h, 0});
        index_map.push_back(-1);
    }
    // The slot over the vectors above; valid for as long as this object is not changed.
    const FgCaptureSlot* slot(int w, int h) {
        s_ = FgCaptureSlot{};
        s_.log = log.data();
        s_.log_used = s_.log_capacity = log.size();
        s_.offsets = offsets.data();
        s_.entry_count = s_.entry_capacity = uint32_t(offsets.size());
        s_.prims = FgPrimList{prims.data(), uint32_t(prims.size()), uint32_t(prims.size())};
        s_.index_map = index_map.data();
        s_.index_map_capacity = uint32_t(index_map.size());
        s_.valid = 1;
        s_.display_w = w;
        s_.display_h = h;
        s_.scale = 1;
        return &s_;
    }

    std::vector<FgPrim> prims;
    std::vector<FgPlaceState> place;

private:
    void entry(int op, std::initializer_list<int32_t> words) {
        offsets.push_back(uint32_t(log.size()));
        const FgLogHeader h{uint32_t(op), uint32_t(words.size() * 4)};
        const auto* hb = reinterpret_cast<const uint8_t*>(&h);
        log.insert(log.end(), hb, hb + sizeof h);
        for (int32_t w : words) {
            const auto* b = reinterpret_cast<const uint8_t*>(&w);
            log.insert(log.end(), b, b + 4);
        }
    }

    std::vector<uint8_t> log;
    std::vector<uint32_t> offsets;
    std::vector<int32_t> index_map;
    FgCaptureSlot s_{};
};

// A primitive of three screen points at view depth z under projection distance h with the
// projection centre (cx, cy): view-space x = (sx - cx) z / h. Keys base, base + 1, base + 2 (0: none).
inline FgPrim prim(const float xs[3], const float ys[3], float z, float h, float cx, float cy, uint32_t key_base,
                   uint32_t area_hash = kAreaHash) {
    FgPrim p{};
    p.area_hash = area_hash;
    p.area[2] = 31.0f;
    p.area[3] = 23.0f;
    for (int v = 0; v < 3; ++v) {
        p.x[v] = xs[v];
        p.y[v] = ys[v];
        p.key[v] = key_base != 0 ? key_base + uint32_t(v) : 0;
        p.source[3 * v] = (xs[v] - cx) * z / h;
        p.source[3 * v + 1] = (ys[v] - cy) * z / h;
        p.source[3 * v + 2] = z;
        p.source[9 + v] = h;
    }
    return p;
}

inline FgPlaceState camera(int view = 0) { return FgPlaceState{kFgPlaceCamera, int8_t(view), 1, 0, 0, 0}; }
inline FgPlaceState unchanged() { return FgPlaceState{kFgPlaceUnchanged, -1, 0, 0, 0, 0}; }

// One usable view over the 32 x 24 area, moved by (tx, 0, 0) from the older to the newer frame.
inline FgCamFit fit_translation(float tx) {
    FgCamFit fit{};
    fit.ok = 1;
    fit.view_count = 1;
    FgCamView& v = fit.views[0];
    v.area_hash = kAreaHash;
    v.ok = 1;
    v.area[2] = 31.0f;
    v.area[3] = 23.0f;
    v.q[0] = 1.0;
    v.t[0] = tx;
    return fit;
}

}  // namespace rp_test
