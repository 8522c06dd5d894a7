// One generated frame: the newest real picture copied (or warped) into the generation surfaces as
// the background, the reference capture replayed over it at the in-between positions with the
// renderer pointed at those surfaces, the borders the placed views uncovered filled from the real
// picture, the picture composed into the window with the real frame's overlays and swapped; the
// renderer's live state restored afterwards.
#include "gpu/opengl/framegen/fg_generated_frame.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "gpu/opengl/framegen/fg_blit.h"
#include "gpu/opengl/framegen/fg_capture.h"
#include "gpu/opengl/framegen/fg_edge_fill.h"
#include "gpu/opengl/framegen/fg_gen_timing.h"
#include "gpu/opengl/framegen/fg_pacing.h"
#include "gpu/opengl/framegen/fg_present_plan.h"
#include "gpu/opengl/framegen/fg_replay.h"
#include "gpu/opengl/framegen/reprojection/fg_reprojection.h"
#include "gpu/opengl/framegen/fg_surfaces.h"
#include "gpu/opengl/framegen/gl_frame_gen.h"
#include "gpu/opengl/gl_backend_entries.h"
#include "gpu/opengl/gl_internal.h"
#include "gpu/opengl/gl_neighbours.h"
#include "gpu/opengl/presenting/gl_present_hooks.h"
#include "gpu/opengl/presenting/gl_present_keep.h"
#include "gpu/opengl/presenting/gl_window_swap.h"
#include "gpu/opengl/render_thread/gl_render_thread.h"
#include "gpu/opengl/wide_surfaces/gl_wide.h"

namespace {

std::vector<uint8_t> s_record;

int first_row(const FgCaptureSlot& c) { return std::max(c.display_y, 0); }
int rows(const FgCaptureSlot& c) { return std::min(c.display_y + c.display_h, 512) - first_row(c); }

// The captures of the schedule, when a frame can still be generated from them; for a wide newer
// frame also the wide slot holding its picture.
bool captures(const FgCaptureSlot** reference, const FgCaptureSlot** other, int* wide_slot) {
    const FgSchedule& s = *fg_schedule();
    const FgCaptureSlot* older = fg_capture_slot(s.older);
    const FgCaptureSlot* newer = fg_capture_slot(s.newer);
    if (older == nullptr || newer == nullptr || !older->valid || !newer->valid) return false;
    if (g_gl_scale.hires_window || s_record.empty()) return false;
    *wide_slot = -1;
    if (newer->wide) {
        const int width = gl_wide_state().width;
        if (width < 1 || width != newer->wide_width) return false;
        *wide_slot = slot_of_key(newer->display_x);
        if (*wide_slot < 0) return false;
    }
    *reference = s.reference_older ? older : newer;
    *other = s.reference_older ? newer : older;
    const FgCaptureSlot& r = **reference;
    return r.display_x == newer->display_x && r.display_w == newer->display_w && rows(r) == rows(*newer) &&
           rows(r) > 0 && r.display_w > 0;
}

// The background: the newest real picture's displayed rows at the reference's rows, in the 4:3
// surface and, for a wide frame, the wide target's in the wide one; or the reprojection warp of it.
// 1 when the warp drew it.
int background(const FgSurface& g, const FgSurface& gw, int wide_slot, const FgCaptureSlot& reference,
               double phase) {
    const FgSchedule& s = *fg_schedule();
    const FgCaptureSlot& newer = *fg_capture_slot(s.newer);
    const int scale = g_gl_scale.surface_scale;
    const bool wide = wide_slot >= 0;
    const int width = wide ? newer.wide_width : reference.display_w;
    const FgCamFit& fit = *fg_plan_fit();
    if (gl_renderer_frame_generation_method() == 1 && !s.reference_older && fit.ok &&
        fg_reproject(s.newer, s.older, wide ? gw.fbo : g.fbo, wide ? 0 : reference.display_x, first_row(reference),
                     width, rows(reference), scale, static_cast<float>(phase),
                     wide ? static_cast<float>(newer.wide_margin) : 0.0f))
        return 1;
    fg_blit2(g_gl.hr_fbo, g.fbo, newer.display_x * scale, first_row(newer) * scale, reference.display_x * scale,
             first_row(reference) * scale, reference.display_w * scale, rows(reference) * scale);
    if (wide) {
        // Wide surfaces are drawn at the internal scale.
        const int is = g_gl_scale.internal_scale;
        fg_blit2(gl_wide_state().slots[wide_slot].fbo, gw.fbo, 0, first_row(newer) * is, 0, first_row(reference) * is,
                 width * is, rows(reference) * is);
    }
    return 0;
}

// The dirty-rectangle records the replay changes: the generation surfaces stand for the displayed
// area while it runs, and the renderer's own records come back afterwards.
struct DirtyRecords {
    GlRect pack, stencil_rebuild, stale;
    int cpu_stale, mask_stencil_current;
    uint64_t cells[32];
    uint64_t marks;
};

DirtyRecords dirty_take() {
    DirtyRecords d{g_gl_coh.pack, g_gl_coh.stencil_rebuild, g_gl_coh.stale, g_gl_coh.cpu_stale,
                   g_gl_coh.mask_stencil_current, {}, g_gl_present.marks};
    std::memcpy(d.cells, g_gl_present.cells, sizeof d.cells);
    return d;
}

void dirty_put(const DirtyRecords& d) {
    g_gl_coh.pack = d.pack;
    g_gl_coh.stencil_rebuild = d.stencil_rebuild;
    g_gl_coh.stale = d.stale;
    g_gl_coh.cpu_stale = d.cpu_stale;
    g_gl_coh.mask_stencil_current = d.mask_stencil_current;
    std::memcpy(g_gl_present.cells, d.cells, sizeof d.cells);
    g_gl_present.marks = d.marks;
}

// The whole display area of the reference is dirty in the generation surfaces: their mask stencil
// no longer matches the background copied or warped into them.
void dirty_display(const FgCaptureSlot& r, int wide_slot) {
    const int x0 = r.display_x, y0 = first_row(r), x1 = r.display_x + r.display_w - 1, y1 = y0 + rows(r) - 1;
    rect_add(&g_gl_coh.stencil_rebuild, x0, y0, x1, y1);
    g_gl_coh.mask_stencil_current = 0;
    present_dirty_rect(x0, y0, x1, y1, 1);
    if (wide_slot >= 0) wst_add(wide_slot, 0, y0, gl_wide_state().width, y1 + 1);
}

// The renderer draws into the generation surfaces in place of its own (and back).
void exchange(FgSurface* g, FgSurface* gw, int wide_slot) {
    std::swap(g_gl.hr_tex, g->tex);
    std::swap(g_gl.hr_rb, g->rb);
    std::swap(g_gl.hr_fbo, g->fbo);
    if (wide_slot >= 0) wide_slot_exchange(wide_slot, &gw->tex, &gw->rb, &gw->fbo, &gw->scale);
}

}  // namespace

int fg_generated_record_keep(const void* record, uint32_t bytes) {
    s_record.assign(static_cast<const uint8_t*>(record), static_cast<const uint8_t*>(record) + bytes);
    return 1;
}

int fg_generate_frame(double phase) {
    const FgCaptureSlot* reference = nullptr;
    const FgCaptureSlot* other = nullptr;
    int wide_slot = -1;
    if (!captures(&reference, &other, &wide_slot)) return 0;
    const FgCaptureSlot& newer = *fg_capture_slot(fg_schedule()->newer);
    const FgCamFit& fit = *fg_plan_fit();
    if (gl_renderer_frame_generation_method() == 1 && fit.ok &&
        fg_unplaced_fraction(&newer, &fit) > fg_max_unplaced()) {
        fg_counters().skip_unplaced.fetch_add(1, std::memory_order_relaxed);
        return 0;
    }
    if (!fg_surfaces_ensure(wide_slot >= 0)) return 0;
    const FgSurface g = *fg_surface();
    const FgSurface gw = *fg_surface_wide();
    fg_gen_timing_begin();
    const uint64_t start = rt_now_ns(), swap_start = gl_swap_render_ns();
    gl_flush_batches(0);
    flush_cpu_upload();
    hiw_flush_queue();
    // The tick may come between a triangle's settings and the triangle: those are kept too.
    const FgStateSnapshot saved = fg_state_take();
    const GlDrawState live = g_glb;
    const GLuint live_wide = gl_wide_state().bound;
    const DirtyRecords dirty = dirty_take();

    const int warped = background(g, gw, wide_slot, *reference, phase);
    FgSurface swapped = g, swapped_wide = gw;
    exchange(&swapped, &swapped_wide, wide_slot);
    dirty_display(*reference, wide_slot);
    const double fraction = fg_schedule()->reference_older ? 1.0 - phase : phase;
    uint32_t hud_count = 0;
    const uint8_t* hud = rp_hud_flags(&hud_count);
    const FgReplayPlan plan{&fit, fg_plan_place(), fg_plan_place_count(), warped, hud, hud_count};
    fg_replay(other, reference, wide_slot >= 0 ? gw.fbo : 0, fraction, &plan);
    // The borders the placed views uncovered come from the real picture: the renderer's own surfaces,
    // which the exchange left in `swapped`.
    if (fit.view_count > 0) {
        if (wide_slot >= 0)
            fg_edge_fill(fit, *fg_replay_gaps(), *reference, newer, swapped_wide.fbo, gw.fbo,
                         g_gl_scale.internal_scale, newer.wide_width, reference->wide_margin);
        else
            fg_edge_fill(fit, *fg_replay_gaps(), *reference, newer, swapped.fbo, g.fbo, g_gl_scale.surface_scale, 0,
                         0);
    }
    // The centre band of the generated wide picture comes from the generated 4:3 one.
    if (wide_slot >= 0 && !warped) wide_blit_center(wide_slot);
    exchange(&swapped, &swapped_wide, wide_slot);
    dirty_put(dirty);
    fg_state_apply(&saved, live_wide);
    g_glb.dither = live.dither;
    glb_set_skip_field(live.skip_field);
    g_glb.precise_on = live.precise_on;
    std::memcpy(g_glb.precise_x, live.precise_x, sizeof live.precise_x);
    std::memcpy(g_glb.precise_y, live.precise_y, sizeof live.precise_y);
    g_glb.perspective_on = live.perspective_on;
    std::memcpy(g_glb.perspective_w, live.perspective_w, sizeof live.perspective_w);
    g_glb.depth_on = live.depth_on;
    std::memcpy(g_glb.depth_z, live.depth_z, sizeof live.depth_z);
    g_glb.projected = live.projected;

    rth_present_overlays_begin(s_record.data());
    present_generated_mark(1);
    if (wide_slot >= 0)
        gl_present_generated_wide(gw.tex, newer.wide_width, gw.scale, reference->display_y, reference->display_h,
                                  newer.present_flags[0]);
    else
        gl_present_generated(g.tex, 1024, g_gl_scale.internal_scale, reference->display_x, reference->display_y,
                             reference->display_w, reference->display_h, newer.present_flags[0],
                             newer.present_flags[1]);
    present_generated_mark(0);
    rth_present_overlays_end();

    const uint64_t swaps = gl_swap_render_ns() - swap_start;
    const uint64_t elapsed = rt_now_ns() - start;
    fg_gen_timing_end(elapsed > swaps ? elapsed - swaps : 0);
    return 1;
}
