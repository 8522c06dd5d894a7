// Frame generation on the render thread: the present step of each present record (duplicates,
// the plan, holding the real frame back) and the ring's idle tick that shows the generated frames
// and then the held real frame.
#include <algorithm>
#include <cstdint>

#include "gpu/opengl/framegen/fg_capture.h"
#include "gpu/opengl/framegen/fg_gen_timing.h"
#include "gpu/opengl/framegen/fg_generated_frame.h"
#include "gpu/opengl/framegen/fg_machinery.h"
#include "gpu/opengl/framegen/fg_pacing.h"
#include "gpu/opengl/framegen/fg_present_plan.h"
#include "gpu/opengl/framegen/fg_surfaces.h"
#include "gpu/opengl/framegen/gl_frame_gen.h"
#include "gpu/opengl/framegen/reprojection/fg_reprojection.h"
#include "gpu/opengl/gl_internal.h"
#include "gpu/opengl/gl_neighbours.h"
#include "gpu/opengl/presenting/gl_present_keep.h"
#include "gpu/opengl/presenting/gl_present_record.h"
#include "gpu/opengl/presenting/gl_window_swap.h"
#include "gpu/opengl/render_thread/gl_render_thread.h"

namespace {

// The emulation thread's waiting (ring full and frames in flight) at the previous present record.
uint64_t s_wait_ns = 0;

uint64_t producer_wait_ns() {
    RenderThreadStats stats{};
    rt_get_stats(&stats);
    return stats.backpressure_ns + stats.ring_full_ns;
}

void collect_samples(double budget) {
    double samples[4];
    const int n = fg_gen_timing_collect(samples, 4);
    for (int i = 0; i < n; ++i) fg_cost_add(fg_cost(), samples[i], budget);
}

// The generation surfaces for the newer capture, made at the present so that a new one's cold
// samples are skipped before anything is planned; the high-resolution window draws elsewhere.
void surfaces_ready(int wide) {
    if (!g_gl_scale.hires_window) fg_surfaces_ensure(wide);
}

}  // namespace

void fg_present_real(void) {
    FgSchedule& s = *fg_schedule();
    s.pending = 0;
    if (present_keep_show()) fg_real_shown(rt_now_ns());
}

int fg_present_step(int op, const void* payload, int behind) {
    fg_hold_take();
    const auto* header = static_cast<const PresentRecordHeader*>(payload);
    const uint64_t wait = producer_wait_ns();
    FgPresentIn in{};
    in.x = header->args[0];
    in.y = header->args[1];
    in.behind = behind;
    in.now = rt_now_ns();
    in.guest_late = rth_guest_late_take();
    in.wait_s = double(wait - std::min(wait, s_wait_ns)) * 1e-9;
    s_wait_ns = wait;
    in.bp_events = rt_backpressure_events();
    in.refresh_hz = fg_refresh_hz();
    in.guest_hz = fg_guest_hz();
    in.forced = fg_forced();
    in.method = gl_renderer_frame_generation_method();
    in.hold_until = fg_hold_until();
    in.real_cost_s = rth_cpu_average_s();
    in.swap_s = gl_swap_time_average();
    in.last_sample_cpu_s = fg_gen_cpu_last_s();
    in.pair = fg_capture_paired();
    in.newer = fg_capture_newest();
    in.older = fg_capture_older();
    in.newer_slot = fg_capture_slot(in.newer);
    in.older_slot = fg_capture_slot(in.older);
    const FgPresentHooks hooks{fg_present_real, collect_samples, surfaces_ready};
    const int plan = fg_present_plan(&in, &hooks);
    if (plan == kFgPresentSkip) return 1;
    if (plan == kFgPresentPlain) return 0;
    // Planned: the real frame is composed now and kept until its generated frames were shown.
    fg_generated_record_keep(payload, rth_present_record_bytes(payload));
    present_keep_request(1);
    rth_present_payload(op, payload);
    present_keep_request(0);
    if (!present_keep_holding()) {
        // The present was swapped at once (nothing changed, or the surface is incomplete).
        fg_real_shown(rt_now_ns());
        return 1;
    }
    fg_picture_copy_keep(in.newer);
    // The generated frames are timed from the moment the real frame is ready.
    FgSchedule& s = *fg_schedule();
    s.base = rt_now_ns();
    if (s.due < s.base || s.due > s.base + s.step) s.due = s.base;
    const uint64_t due = fg_tick(nullptr, s.base);
    if (due != 0) rt_tick_at(due);
    return 1;
}

uint64_t fg_tick(void*, uint64_t now) {
    if (!gl_renderer_frame_generation()) return 0;
    const FgTickOut out = fg_tick_plan(now, rt_frames_ahead(), rt_backpressure_events(), fg_forced());
    switch (out.action) {
    case kFgTickWait: return out.due;
    case kFgTickShowReal: fg_present_real(); return 0;
    case kFgTickBuild: {
        rth_measure_interrupt_begin();
        const int shown = fg_generate_frame(out.phase);
        rth_measure_interrupt_end();
        return fg_tick_done(rt_now_ns(), shown);
    }
    default: return 0;
    }
}
