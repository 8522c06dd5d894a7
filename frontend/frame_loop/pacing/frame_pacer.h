// Frame pacer, interpolation schedule, flip tracker and 60 FPS smoothing.
#pragma once

#include <cstdint>

extern "C" {

// Ticks per second of the performance counter the frame loop reads (psx_host_performance_counter).
uint64_t frame_clock_frequency(void);

// Waits until the pacer's deadline (resynchronising when none is set or the clock is 12 periods
// or more past it) and moves the deadline on by one period; the ticks waited.
uint64_t frame_pacer_wait(uint64_t* pacer, double period_ms);
// Whole milliseconds worth sleeping before a deadline (0 under 2 ms, else one less).
uint32_t frame_pacing_sleep_ms(uint64_t now, uint64_t deadline, uint64_t frequency, uint64_t cap);

struct FrameInterpolationSchedule {
    double next_source;
    double next_output;
    double phase_start;
    double phase_end;
    double output_period;
    double blend_start;
    double blend_end;
};

void frame_interpolation_schedule_reset(FrameInterpolationSchedule* r);
int frame_interpolation_schedule_begin(FrameInterpolationSchedule* r, uint64_t now, uint64_t frequency,
                                       double source_hz, double output_hz);
// 1 when a phase started; invalid input zeroes the record and gives 0.
int frame_interpolation_schedule_begin_phase(FrameInterpolationSchedule* r, uint64_t now, uint64_t frequency,
                                             double source_hz, double output_hz, double blend_start,
                                             double blend_end);
int frame_interpolation_schedule_next(FrameInterpolationSchedule* r, uint64_t now, uint64_t* out_time,
                                      float* out_blend);
int frame_interpolation_schedule_due(FrameInterpolationSchedule* r, uint64_t now, uint64_t* out_time,
                                     double horizon);
void frame_interpolation_schedule_consume(FrameInterpolationSchedule* r);
uint64_t frame_interpolation_schedule_end(const FrameInterpolationSchedule* r);

struct FrameFlipTracker {
    uint32_t vblanks_since_flip;
    uint32_t interval;  // 1..4
    uint32_t flips;
};

void frame_flip_tracker_reset(FrameFlipTracker* k);
// The vblanks since the last flip, with the display phase of this and the next vblank (0..1).
uint32_t frame_flip_tracker_vblank(FrameFlipTracker* k, int flipped, float* out_phase, float* out_next_phase);
int frame_flip_is_new_frame(int changed_a, int changed_b, int changed_c, uint32_t prev_x, uint32_t prev_y,
                            uint32_t cur_x, uint32_t cur_y);

// 60 FPS smoothing switch (atomic; a mod may set it at any time).
void psx_smooth_60fps_set(int on);
int psx_smooth_60fps_enabled(void);
// May blend the picture in place with the previous one at a change after a repeat.
void smooth_60_present(uint32_t* pixels, uint32_t width, uint32_t height, int allowed);
// Drops the stored picture; the next one starts a new history.
void smooth_60_reset(void);
int smooth_60_history_valid(void);

}  // extern "C"
