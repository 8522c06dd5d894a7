// Interpolation schedule and flip tracker: pure arithmetic on records the OpenGL presenter owns.
#include <cmath>
#include <cstring>

#include "frontend/frame_loop/pacing/frame_pacer.h"

static double clamp01(double v) { return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v); }

extern "C" void frame_interpolation_schedule_reset(FrameInterpolationSchedule* r) {
    if (r) std::memset(r, 0, sizeof *r);
}

extern "C" int frame_interpolation_schedule_begin(FrameInterpolationSchedule* r, uint64_t now, uint64_t frequency,
                                                  double source_hz, double output_hz) {
    return frame_interpolation_schedule_begin_phase(r, now, frequency, source_hz, output_hz, 0.0, 1.0);
}

extern "C" int frame_interpolation_schedule_begin_phase(FrameInterpolationSchedule* r, uint64_t now,
                                                        uint64_t frequency, double source_hz, double output_hz,
                                                        double blend_start, double blend_end) {
    if (!r) return 0;
    const bool rates_ok = frequency != 0 && std::isfinite(source_hz) && std::isfinite(output_hz) &&
                          source_hz >= 1.0 && source_hz <= 1000.0 && output_hz <= 1000.0 && output_hz >= source_hz;
    const double source_period = rates_ok ? double(frequency) / source_hz : 0.0;
    const double output_period = rates_ok ? double(frequency) / output_hz : 0.0;
    if (!rates_ok || source_period < 1.0 || output_period < 1.0) {
        frame_interpolation_schedule_reset(r);
        return 0;
    }
    const double t = double(now);
    const double boundary = r->next_source;
    if (boundary <= 0.0 || t + source_period < boundary || boundary + 4.0 * source_period < t) {
        r->next_source = t + source_period;
        r->next_output = t + output_period;
        r->phase_start = t;
    } else {
        r->phase_start = boundary;
        r->next_source = boundary + source_period;
    }
    r->phase_end = r->next_source;
    r->output_period = output_period;
    r->blend_start = clamp01(blend_start);
    const double end = clamp01(blend_end);
    r->blend_end = end > r->blend_start ? end : r->blend_start;
    if (r->next_output + output_period <= t) {
        // The latest next + k x O (k >= 1) that is not after t.
        double k = std::floor((t - r->next_output) / output_period);
        if (k < 1.0) k = 1.0;
        if (r->next_output + k * output_period > t) k -= 1.0;
        r->next_output += k * output_period;
    }
    return 1;
}

extern "C" int frame_interpolation_schedule_next(FrameInterpolationSchedule* r, uint64_t now, uint64_t* out_time,
                                                 float* out_blend) {
    if (!r || r->output_period <= 0.0 || r->next_output > r->phase_end + 0.5) return 0;
    double t = r->next_output;
    r->next_output += r->output_period;
    if (t < double(now)) t = double(now);
    if (t > r->phase_end) t = r->phase_end;
    const double length = r->phase_end - r->phase_start;
    const double f = length > 0.0 ? clamp01((t - r->phase_start) / length) : 1.0;
    if (out_time) *out_time = uint64_t(t + 0.5);
    if (out_blend) *out_blend = float(r->blend_start + (r->blend_end - r->blend_start) * f);
    return 1;
}

extern "C" int frame_interpolation_schedule_due(FrameInterpolationSchedule* r, uint64_t now, uint64_t* out_time,
                                                double horizon) {
    if (!r || r->output_period <= 0.0 || r->next_output <= 0.0) return 0;
    const double t = double(now);
    while (r->next_output + r->output_period <= t && r->next_output + r->output_period <= horizon) {
        r->next_output += r->output_period;
    }
    if (r->next_output > t || r->next_output > horizon) return 0;
    if (out_time) *out_time = uint64_t(r->next_output + 0.5);
    return 1;
}

extern "C" void frame_interpolation_schedule_consume(FrameInterpolationSchedule* r) {
    if (r && r->output_period > 0.0) r->next_output += r->output_period;
}

extern "C" uint64_t frame_interpolation_schedule_end(const FrameInterpolationSchedule* r) {
    if (!r || r->phase_end <= 0.0) return 0;
    return uint64_t(r->phase_end + 0.5);
}

extern "C" void frame_flip_tracker_reset(FrameFlipTracker* k) {
    if (k) *k = FrameFlipTracker{0, 1, 0};
}

extern "C" uint32_t frame_flip_tracker_vblank(FrameFlipTracker* k, int flipped, float* out_phase,
                                              float* out_next_phase) {
    if (!k) {
        if (out_phase) *out_phase = 0.0f;
        if (out_next_phase) *out_next_phase = 1.0f;
        return 0;
    }
    if (k->interval == 0) k->interval = 1;
    if (flipped) {
        if (k->flips != 0) {
            const uint32_t n = k->vblanks_since_flip;
            k->interval = n < 1 ? 1 : (n > 4 ? 4 : n);
        }
        if (k->flips != 0xFFFFFFFFu) ++k->flips;
        k->vblanks_since_flip = 0;
    }
    const uint32_t n = k->vblanks_since_flip;
    const double interval = double(k->interval);
    if (out_phase) *out_phase = float(clamp01(double(n) / interval));
    if (out_next_phase) *out_next_phase = float(clamp01(double(n + 1) / interval));
    if (k->vblanks_since_flip <= 65534) ++k->vblanks_since_flip;
    return n;
}

extern "C" int frame_flip_is_new_frame(int changed_a, int changed_b, int changed_c, uint32_t prev_x, uint32_t prev_y,
                                       uint32_t cur_x, uint32_t cur_y) {
    return (prev_x != cur_x || prev_y != cur_y || changed_a || changed_b || changed_c) ? 1 : 0;
}
