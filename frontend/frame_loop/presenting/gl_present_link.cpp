// The frame loop's side of the OpenGL presenter: screenshot requests and their files (confined to
// the screenshots folder), the overlay images (on-screen messages, volume, rewind strip, host menu,
// recording badge), whether a present may be skipped, and the interpolation schedule and flip tracker.
#include "frontend/frame_loop/presenting/gl_present_link.h"

#include <string>

#include "frontend/frame_loop/host_menus/runtime_menu.h"
#include "frontend/frame_loop/pacing/frame_pacer.h"
#include "frontend/frame_loop/host_menus/host_osd.h"
#include "frontend/frame_loop/telemetry/latency_ring.h"
#include "frontend/frame_loop/presenting/present_cadence.h"
#include "frontend/frame_loop/presenting/screenshot.h"
#include "frontend/frame_loop/telemetry/video_telemetry.h"
#include "gpu/opengl/presenting/gl_present_hooks.h"
#include "gpu/opengl/presenting/gl_window_swap.h"
#include "frontend/frame_loop/host_menus/rewind_overlay.h"
#include "state/rewind/rewind_status.h"

namespace {

int present_forced() { return host_osd_needs_present() || psx_present_vsync_owns_cadence(); }

int overlay_image(int which, const uint32_t** pixels, int* width, int* height) {
    switch (which) {
        case kOverlayMessages: return host_osd_image(pixels, width, height);
        case kOverlayVolume: return host_osd_volume_image(pixels, width, height);
        case kOverlayRewind: return psx_rewind_overlay_image(pixels, width, height);
        case kOverlayHostMenu: return psx_host_menu_overlay_image(pixels, width, height);
        default: return host_osd_rec_image(pixels, width, height);
    }
}

// The interpolation schedule of the OpenGL presenter's source intervals.
FrameInterpolationSchedule s_interp_schedule{};

int interp_schedule_begin(uint64_t now, uint64_t frequency, double guest_hz, double present_hz, double blend_start,
                          double blend_end) {
    return frame_interpolation_schedule_begin_phase(&s_interp_schedule, now, frequency, guest_hz, present_hz,
                                                    blend_start, blend_end);
}
int interp_schedule_next(uint64_t now, uint64_t* time, float* fraction) {
    return frame_interpolation_schedule_next(&s_interp_schedule, now, time, fraction);
}
uint64_t interp_schedule_end() { return frame_interpolation_schedule_end(&s_interp_schedule); }
void interp_schedule_reset() { frame_interpolation_schedule_reset(&s_interp_schedule); }
int interp_schedule_due(uint64_t now, uint64_t* time, double horizon) {
    return frame_interpolation_schedule_due(&s_interp_schedule, now, time, horizon);
}
void interp_schedule_consume() { frame_interpolation_schedule_consume(&s_interp_schedule); }
int interp_schedule_times(double* next_output, double* output_period, double* phase_end) {
    const FrameInterpolationSchedule& r = s_interp_schedule;
    *next_output = r.next_output;
    *output_period = r.output_period;
    *phase_end = r.phase_end;
    return r.output_period > 0.0 ? 1 : 0;
}

// The flip tracker of the presenter's flip-aware source.
FrameFlipTracker s_flip_tracker{0, 1, 0};

uint32_t interp_flip_vblank(int flipped, float* phase, float* next_phase) {
    return frame_flip_tracker_vblank(&s_flip_tracker, flipped, phase, next_phase);
}
uint32_t interp_flip_interval() { return s_flip_tracker.interval; }
void interp_flip_reset() { frame_flip_tracker_reset(&s_flip_tracker); }

}  // namespace

void gl_present_link_install(void) {
    GlPresentHooks hooks{};
    hooks.shot_take = present_shot_take;
    hooks.shot_picture_pending = present_shot_picture_pending;
    hooks.shot_done = present_shot_done;
    hooks.shot_write = screenshot_write_rgb;
    hooks.present_forced = present_forced;
    hooks.overlay_image = overlay_image;
    hooks.rewind_slide = psx_rewind_slide;
    hooks.present_done = host_osd_present_done;
    hooks.telemetry_compose = psx_video_telemetry_compose;
    hooks.interp_schedule_begin = interp_schedule_begin;
    hooks.interp_schedule_next = interp_schedule_next;
    hooks.interp_schedule_end = interp_schedule_end;
    hooks.interp_schedule_reset = interp_schedule_reset;
    hooks.interp_schedule_due = interp_schedule_due;
    hooks.interp_schedule_consume = interp_schedule_consume;
    hooks.interp_schedule_times = interp_schedule_times;
    hooks.interp_flip_vblank = interp_flip_vblank;
    hooks.interp_flip_interval = interp_flip_interval;
    hooks.interp_flip_reset = interp_flip_reset;
    hooks.latency_mark = latency_ring_mark;
    gl_present_set_hooks(&hooks);
    gl_window_swap_set_reports(psx_video_telemetry_present, present_note_vsync_disabled);
}
