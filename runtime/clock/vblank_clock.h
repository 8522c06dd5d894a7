// Vertical blank clock, video standard and SPU sample events.
#pragma once

#include <cstdint>

extern "C" {

extern uint32_t g_psx_vblank_cycles;    // CPU cycles per frame: 564,480 NTSC, 677,376 PAL
extern uint32_t g_psx_hblank_cycles;    // CPU cycles per scanline: 2,146 NTSC, 2,157 PAL
extern uint32_t g_psx_lines_per_frame;  // 263 NTSC, 314 PAL
extern uint64_t g_vblank_raise_count;   // vertical-blank edges fired
extern uint32_t g_psx_device_gen;       // raised by every scheduled-event service

extern uint64_t g_spu_sample_deadline_queries;
extern uint64_t g_spu_sample_enabled_queries;
extern uint64_t g_spu_sample_mode_rejects;
extern uint64_t g_spu_sample_ctrl_rejects;
extern uint64_t g_spu_sample_pump_null_rejects;
extern uint64_t g_spu_sample_service_checks;
extern uint64_t g_spu_sample_enabled_services;
extern uint64_t g_spu_sample_raw_boundaries;
extern uint64_t g_spu_sample_deferred_mismatches;
extern uint64_t g_spu_sample_service_pumps;
extern uint32_t g_spu_sample_last_query_phase;
extern uint32_t g_spu_sample_last_query_delta;
extern uint32_t g_spu_sample_last_service_phase;

typedef void (*PsxMidframeAudioPump)(void);
// Non-zero while the host wants the run to stop (a signal, the exit timer).
typedef int (*PsxVblankStopProbe)(void);

// Resets the interrupt controller and the vertical-blank clock and reads the clock's
// environment switches (once per process); an invalid switch ends the process with status 4.
void interrupts_init(void);
// Tests only: forgets the environment switches read so far; the next use reads them again.
void psx_vblank_env_reset_for_test(void);

// 1 when the standard changed, 0 when it was already active.
int psx_video_timing_set_pal(int pal);
int psx_video_timing_is_pal(void);
uint32_t psx_video_timing_generation(void);

void interrupts_advance_cycles(uint32_t cycles);
uint32_t interrupts_cycles_to_vblank(void);
// Fires every due edge. While the memory-card protocol runs an edge is held back, but never more
// than 10 periods past its time, and not at all while the stop probe reports a stop request.
void interrupts_service_scheduled_events(void);
uint32_t interrupts_get_cycles_since_vblank(void);
void interrupts_set_cycles_since_vblank(uint32_t value);
// out[0] cycles since the edge, out[1] the current period, out[2] the field (0xFFFFFFFF native).
void interrupts_observer_field_state(uint32_t* out);

// The SIO activity the clock last saw: its sequence and the cycle it was seen at.
void interrupts_sio_activity_get(uint32_t* seq, uint64_t* cycle);
void interrupts_sio_activity_set(uint32_t seq, uint64_t cycle);

// The field clock's running values (all kept while the clock is off).
struct PsxFieldClock {
    uint32_t remainder;   // GPU-tick remainder carried into the next field, below 103,896
    uint32_t line_carry;  // the half line carried into the next field, 0 or 1
    uint32_t field;       // interlace field, 0 or 1
    uint32_t period;      // CPU cycles of the current field
};
void interrupts_field_clock_get(PsxFieldClock* out);
void interrupts_field_clock_set(const PsxFieldClock* in);
// 1 while the field clock replaces the fixed vertical-blank period.
int interrupts_field_clock_active(void);

void psx_set_midframe_audio_pump(PsxMidframeAudioPump pump);
// Registered by the host; null removes it.
void psx_vblank_set_stop_probe(PsxVblankStopProbe probe);
uint32_t psx_spu_sample_event_cycles_to_next(void);
void psx_spu_sample_event_service(void);

}  // extern "C"
