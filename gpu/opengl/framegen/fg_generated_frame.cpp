// One generated frame: the newest real picture copied (or warped) into the generation surface as
// the background, the reference capture replayed over it at the in-between positions with the
// renderer pointed at that surface, the picture composed into the window with the real frame's
// overlays and swapped; the renderer's live state restored afterwards.
#include "gpu/opengl/framegen/fg_generated_frame.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gpu/opengl/framegen/fg_blit.h"
#include "gpu/opengl/framegen/fg_capture.h"
#include "gpu/opengl/framegen/fg_gen_timing.h"
#include "gpu/opengl/framegen/fg_pacing.h"
#include "gpu/opengl/framegen/fg_present_plan.h"
#include "gpu/opengl/framegen/fg_replay.h"
#include "gpu/opengl/framegen/reprojection/fg_reprojection.h"
#include "gpu/opengl/framegen/fg_surfaces.h"
#include "gpu/opengl/framegen/gl_frame_gen.h"
#include "gpu/opengl/gl_internal.h"
#include "gpu/opengl/gl_neighbours.h"
#include "gpu/opengl/presenting/gl_present_hooks.h"
#include "gpu/opengl/presenting/gl_present_keep.h"
#include "gpu/opengl/presenting/gl_window_swap.h"
#include "gpu/opengl/render_thread/gl_render_thread.h"

extern "C" {
void glb_set_skip_field(int parity);
}

namespace {

std::vector<uint8_t> s_record;

int first_row(const FgCaptureSlot& c) { return std::max(c.display_y, 0); }
int rows(const FgCaptureSlot& c) { return std::min(c.display_y + c.display_h, 512) - first_row(c); }

// The captures of the schedule, when a frame can still be generated from them.
bool captures(const FgCaptureSlot** reference, const FgCaptureSlot** other) {
    const FgSchedule& s = *fg_schedule();
    const FgCaptureSlot* older = fg_capture_slot(s.older);
    const FgCaptureSlot* newer = fg_capture_slot(s.newer);
    if (older == nullptr || newer == nullptr || !older->valid || !newer->valid) return false;
    if (newer->wide || g_gl_scale.hires_window || s_record.empty()) return false;
    *reference = s.reference_older ? older : newer;
    *other = s.reference_older ? newer : older;
    const FgCaptureSlot& r = **reference;
    return r.display_x == newer->display_x && r.display_w == newer->display_w && rows(r) == rows(*newer) &&
           rows(r) > 0 && r.display_w > 0;
}

// The background: the newest real picture's displayed rows at the reference's rows.
void background(const FgSurface& g, const FgCaptureSlot& reference, double phase) {
    const FgSchedule& s = *fg_schedule();
    const FgCaptureSlot& newer = *fg_capture_slot(s.newer);
    const int scale = g_gl_scale.surface_scale;
    const FgCamFit& fit = *fg_plan_fit();
    if (gl_renderer_frame_generation_method() == 1 && !s.reference_older && fit.ok &&
        fg_reproject(s.newer, s.older, g.fbo, reference.display_x, first_row(reference), reference.display_w,
                     rows(reference), scale, static_cast<float>(phase), 0.0f))
        return;
    fg_blit2(g_gl.hr_fbo, g.fbo, newer.display_x * scale, first_row(newer) * scale, reference.display_x * scale,
             first_row(reference) * scale, reference.display_w * scale, rows(reference) * scale);
}

}  // namespace

int fg_generated_record_keep(const void* record, uint32_t bytes) {
    s_record.assign(static_cast<const uint8_t*>(record), static_cast<const uint8_t*>(record) + bytes);
    return 1;
}

int fg_generate_frame(double phase) {
    const FgCaptureSlot* reference = nullptr;
    const FgCaptureSlot* other = nullptr;
    if (!captures(&reference, &other) || !fg_surfaces_ensure(0)) return 0;
    const FgSurface g = *fg_surface();
    fg_gen_timing_begin();
    const uint64_t start = rt_now_ns(), swap_start = gl_swap_render_ns();
    gl_flush_batches(0);
    flush_cpu_upload();
    hiw_flush_queue();
    // The tick may come between a triangle's settings and the triangle: those are kept too.
    const FgStateSnapshot saved = fg_state_take();
    const GlDrawState live = g_glb;

    background(g, *reference, phase);
    const GLuint live_tex = g_gl.hr_tex, live_rb = g_gl.hr_rb, live_fbo = g_gl.hr_fbo;
    g_gl.hr_tex = g.tex;
    g_gl.hr_rb = g.rb;
    g_gl.hr_fbo = g.fbo;
    const double fraction = fg_schedule()->reference_older ? 1.0 - phase : phase;
    fg_replay(other, reference, fraction);
    g_gl.hr_tex = live_tex;
    g_gl.hr_rb = live_rb;
    g_gl.hr_fbo = live_fbo;
    fg_state_apply(&saved);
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

    const FgCaptureSlot& newer = *fg_capture_slot(fg_schedule()->newer);
    rth_present_overlays_begin(s_record.data());
    present_generated_mark(1);
    gl_present_generated(g.tex, 1024, g_gl_scale.internal_scale, reference->display_x, reference->display_y,
                         reference->display_w, reference->display_h, newer.present_flags[0], newer.present_flags[1]);
    present_generated_mark(0);
    rth_present_overlays_end();

    const uint64_t swaps = gl_swap_render_ns() - swap_start;
    const uint64_t elapsed = rt_now_ns() - start;
    fg_gen_timing_end(elapsed > swaps ? elapsed - swaps : 0);
    return 1;
}
