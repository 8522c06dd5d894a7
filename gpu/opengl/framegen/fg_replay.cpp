// Replay of a captured frame's drawing with every triangle at its in-between position (or, over a
// reprojected picture, only what the warp cannot move), and the renderer-state restore of a
// capture's snapshot.
#include "gpu/opengl/framegen/fg_replay.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <vector>

#include "gpu/hd_textures/hd_textures_session.h"
#include "gpu/opengl/framegen/fg_camfit.h"
#include "gpu/opengl/framegen/fg_hud.h"
#include "gpu/opengl/framegen/reprojection/fg_reprojection.h"
#include "gpu/opengl/gl_backend_entries.h"
#include "gpu/opengl/gl_internal.h"
#include "gpu/opengl/gl_neighbours.h"
#include "gpu/opengl/render_thread/gl_render_thread.h"
#include "gpu/opengl/textured/gl_textured_projected.h"
#include "gpu/opengl/wide_surfaces/gl_wide.h"

namespace {

constexpr float kHudShift = 24.0f;
// Objects larger than this on screen are left to the warp.
constexpr float kObjectWidth = 96.0f, kObjectHeight = 64.0f;
constexpr int kNoView = 4;
// Payload words of the three vertices' x of ring operations 9 to 12 (y follows each).
constexpr int kPos[4][3] = {{0, 2, 4}, {0, 3, 6}, {0, 4, 8}, {0, 5, 10}};
constexpr size_t kMaxPayload = 3 * kProjectedValues * sizeof(double) + 6 * 4;

int s_running = 0;
std::vector<float> s_x, s_y;
FgEdgeGaps s_gaps{};
// Over a reprojected picture: the views (kNoView: none) whose first camera triangle was met.
bool s_view_met[kNoView + 1];

struct Rect {
    int x0, y0, x1, y1;  // inclusive
};

bool meets(const Rect& a, int x0, int y0, int x1, int y1) {
    return x0 <= a.x1 && x1 >= a.x0 && y0 <= a.y1 && y1 >= a.y0;
}

bool whole(float v) { return v == std::floor(v); }

uint32_t word(const void* payload) {
    uint32_t v = 0;
    std::memcpy(&v, payload, sizeof v);
    return v;
}

int32_t fixed(float v) { return int32_t(std::lround(double(v) * 65536.0)); }

// A triangle command drawn at (x, y) (VRAM coordinates); fractional positions go through the
// precise-triangle state.
void draw_triangle(uint16_t op, uint16_t tag, const void* payload, uint32_t length, const float* x, const float* y) {
    for (int v = 0; v < 3; ++v)
        if (!std::isfinite(x[v]) || !std::isfinite(y[v])) return;
    if (length > kMaxPayload) return;
    alignas(8) uint8_t copy[kMaxPayload];
    std::memcpy(copy, payload, length);
    if (op == kOpProjected) {
        for (int v = 0; v < 3; ++v) {
            const double xy[2] = {double(x[v]), double(y[v])};
            std::memcpy(copy + (size_t(v) * kProjectedValues) * sizeof(double), xy, sizeof xy);
        }
        rth_execute(op, tag, copy, length);
        return;
    }
    bool exact = !g_glb.depth_on;
    for (int v = 0; v < 3 && exact; ++v) exact = whole(x[v]) && whole(y[v]);
    if (!exact)
        glb_set_precise_triangle(1, fixed(x[0]), fixed(y[0]), fixed(x[1]), fixed(y[1]), fixed(x[2]), fixed(y[2]));
    for (int v = 0; v < 3; ++v) {
        const int32_t xi = int32_t(std::floor(x[v] + 0.5f)), yi = int32_t(std::floor(y[v] + 0.5f));
        std::memcpy(copy + 4 * kPos[op - kOpDrawFlatTriangle][v], &xi, 4);
        std::memcpy(copy + 4 * (kPos[op - kOpDrawFlatTriangle][v] + 1), &yi, 4);
    }
    rth_execute(op, tag, copy, length);
}

int triangle_view(const FgPlaceState* s) {
    for (int v = 0; v < 3; ++v)
        if (s[v].view != -1) return s[v].view < 0 || s[v].view >= kNoView ? kNoView : s[v].view;
    return kNoView;
}

float extent(const float* v) { return std::max({v[0], v[1], v[2]}) - std::min({v[0], v[1], v[2]}); }

// A triangle over a reprojected picture: only a small textured object that moves by itself against
// its view's camera is drawn, between its two positions (display relative) at `f`; false when it is
// not drawn, or when a depth is below 1. Nothing of a view is drawn before its first camera triangle.
bool object_positions(uint16_t op, const FgPrimList* prims, uint32_t p, const FgReplayPlan& plan, float f, float* x,
                      float* y) {
    const FgPlaceState* s = plan.place + 3 * size_t(p);
    const int view = triangle_view(s);
    if (!s_view_met[view]) {
        for (int v = 0; v < 3; ++v) s_view_met[view] = s_view_met[view] || s[v].state == kFgPlaceCamera;
        return false;
    }
    if (op != kOpDrawTexturedTriangle && op != kOpDrawShadedTexturedTriangle && op != kOpProjected) return false;
    const FgPrim& prim = prims->items[p];
    if (extent(prim.x) > kObjectWidth || extent(prim.y) > kObjectHeight) return false;
    if (!rp_is_car(prims, p, plan.fit, plan.place)) return false;
    for (int v = 0; v < 3; ++v) {
        const float* q = prim.source + 3 * v;
        const float h = prim.source[9 + v];
        const float z = q[2], zo = s[v].oz, zm = zo + (z - zo) * f;
        if (!(z >= 1.0f && zo >= 1.0f && zm >= 1.0f)) return false;
        x[v] = prim.x[v] + (h * (s[v].ox + (q[0] - s[v].ox) * f) / zm - h * q[0] / z);
        y[v] = prim.y[v] + (h * (s[v].oy + (q[1] - s[v].oy) * f) / zm - h * q[1] / z);
    }
    return true;
}

void clear_pending() {
    glb_set_precise_triangle(0, 0, 0, 0, 0, 0, 0);
    glb_set_perspective_triangle(0, 0, 0, 0);
    glb_set_depth_triangle(0, 0, 0, 0);
}

}  // namespace

int fg_replay_running(void) { return s_running; }

const FgEdgeGaps* fg_replay_gaps(void) { return &s_gaps; }

void fg_state_apply(const FgStateSnapshot* s, GLuint wide_framebuffer) {
    glb_set_semi_transparency(s->semi_enabled, s->semi_mode);
    glb_set_mask_bits(s->mask_set, s->mask_check);
    glb_set_texture_window(uint32_t(s->tw_mask_x & 31) | uint32_t(s->tw_mask_y & 31) << 5 |
                           uint32_t(s->tw_offset_x & 31) << 10 | uint32_t(s->tw_offset_y & 31) << 15);
    glb_set_color_modulation(s->mod_r, s->mod_g, s->mod_b, s->mod_raw);
    glb_set_draw_area(s->area_x1, s->area_y1, s->area_x2, s->area_y2);
    glb_set_draw_offset(s->offset_x, s->offset_y);
    glb_wide_set_view(s->view_on, s->view_x, s->view_left_clip, s->view_right_clip);
    rth_set_backdrop_mode(s->backdrop_flat, s->backdrop_viewport, s->backdrop_full);
    wide_target_use(wide_framebuffer, s->wide_target);
    clear_pending();
}

void fg_replay(const FgCaptureSlot* other, const FgCaptureSlot* reference, GLuint wide_framebuffer, double fraction,
               const FgReplayPlan* plan) {
    const uint32_t prims = reference->prims.count;
    s_x.resize(3 * size_t(prims));
    s_y.resize(3 * size_t(prims));
    s_gaps = FgEdgeGaps{};
    const bool reprojected = plan->reprojected != 0;
    const bool placed = plan->place != nullptr && plan->place_count >= 3 * size_t(prims);
    const bool hud_mode = reprojected && other != nullptr && plan->hud != nullptr && plan->hud_count >= prims;
    std::fill(std::begin(s_view_met), std::end(s_view_met), false);
    if (hud_mode) {
        for (uint32_t p = 0; p < prims; ++p) {
            std::memcpy(&s_x[3 * size_t(p)], reference->prims.items[p].x, 3 * sizeof(float));
            std::memcpy(&s_y[3 * size_t(p)], reference->prims.items[p].y, 3 * sizeof(float));
        }
        fg_hud_lerp(&reference->prims, &other->prims, s_x.data(), s_y.data(), float(1.0 - fraction), kHudShift);
    } else if (!reprojected && placed) {
        FgCamFit fit = *plan->fit;
        fg_cam_place(&reference->prims, &fit, plan->place, s_x.data(), s_y.data(), &s_gaps, float(fraction));
        if (other != nullptr)
            fg_hud_lerp(&reference->prims, &other->prims, s_x.data(), s_y.data(), float(1.0 - fraction), kHudShift);
    }
    const Rect display{reference->display_x, reference->display_y, reference->display_x + reference->display_w - 1,
                       reference->display_y + reference->display_h - 1};
    s_running = 1;
    // The captured draws were dumped when they were drawn: the replay's lookups dump nothing.
    gpu_hd_textures_suppress_dumps(1);
    // The wide target is the given surface only where the capture drew into the displayed buffer's.
    const int shown = reference->display_x;
    const FgStateSnapshot& start = reference->start;
    fg_state_apply(&start, start.wide_target_on && start.wide_target == shown ? wide_framebuffer : 0);
    bool drawn = false;
    for (uint32_t e = 0; e < reference->entry_count; ++e) {
        const uint8_t* at = reference->log + reference->offsets[e];
        FgLogHeader header;
        std::memcpy(&header, at, sizeof header);
        const auto op = uint16_t(header.op_and_tag & 0xFFFF);
        const auto tag = uint16_t(header.op_and_tag >> 16);
        const void* payload = at + sizeof header;
        const bool inside =
            !reprojected && meets(display, g_glb.area_x1, g_glb.area_y1, g_glb.area_x2, g_glb.area_y2);
        switch (op) {
        case kOpSetSemiTransparency: case kOpSetMaskBits: case kOpSetTextureWindow: case kOpSetColorModulation:
        case kOpSetPerspectiveTriangle: case kOpSetDrawArea: case kOpSetDrawOffset: case kOpSetDepthTriangle:
        case kOpSetDither: case kOpSetSkipField: case kOpWideSetView: case kOpBackdropMode:
            rth_execute(op, tag, payload, header.length);
            break;
        case kOpWideSetTarget: {
            const int key = int32_t(word(payload));
            wide_target_use(key == shown ? wide_framebuffer : 0, key);
            break;
        }
        case kOpWideDisableTarget:
            wide_target_use(0, gl_wide_state().origin);
            break;
        case kOpWideClear: case kOpWideClearMargins:
            // In the displayed buffer's target the slot holds the generation surface now.
            if (!reprojected && wide_framebuffer != 0 && int32_t(word(payload)) == shown)
                rth_execute(op, tag, payload, header.length);
            break;
        case kOpFillRect: {
            // The frame's leading clear would erase the copied background.
            int32_t r[4];
            std::memcpy(r, payload, sizeof r);
            if (!reprojected && drawn && meets(display, r[0], r[1], r[0] + r[2] - 1, r[1] + r[3] - 1))
                rth_execute(op, tag, payload, header.length);
            break;
        }
        case kOpDrawFlatRect: case kOpDrawTexturedRect: case kOpDrawTexturedRectScaled: case kOpDrawLine:
        case kOpDrawShadedLine:
            if (inside) {
                rth_execute(op, tag, payload, header.length);
                drawn = true;
            }
            break;
        case kOpDrawFlatTriangle: case kOpDrawGouraudTriangle: case kOpDrawTexturedTriangle:
        case kOpDrawShadedTexturedTriangle: case kOpProjected: {
            const int32_t p = e < reference->index_map_capacity ? reference->index_map[e] : -1;
            if (p >= 0 && uint32_t(p) < prims) {
                const FgPrim& prim = reference->prims.items[p];
                const bool interpolated = reprojected ? hud_mode && plan->hud[p] != 0 : placed;
                float x[3], y[3];
                for (int v = 0; v < 3; ++v) {
                    x[v] = interpolated ? s_x[3 * size_t(p) + v] : prim.x[v];
                    y[v] = interpolated ? s_y[3 * size_t(p) + v] : prim.y[v];
                }
                const bool shown_here = !reprojected || interpolated ||
                                        (placed && object_positions(op, &reference->prims, uint32_t(p), *plan,
                                                                    float(fraction), x, y));
                if (shown_here) {
                    for (int v = 0; v < 3; ++v) {
                        x[v] += float(reference->display_x);
                        y[v] += float(reference->display_y);
                    }
                    draw_triangle(op, tag, payload, header.length, x, y);
                    drawn = true;
                }
            }
            clear_pending();
            break;
        }
        default:
            // The precise positions are the replay's own.
            break;
        }
    }
    gl_flush_batches(0);
    hiw_flush_queue();
    gpu_hd_textures_suppress_dumps(0);
    s_running = 0;
}
