// Present cadence: the pacing period, the vsync policy and who owns the cadence.
#pragma once

#include <cstdint>

extern "C" {

extern int g_present_vsync_disabled;  // set by a swap watchdog; swap requests then give 0

constexpr double PSX_NTSC_FRAME_MS = 1000.0 / 59.94;
constexpr double PSX_PAL_FRAME_MS = 20.0;

void apply_present_cadence(void);
// From any thread: a swap watchdog switched driver vsync off; swap requests give 0 from now on and
// the next frame check re-applies the cadence.
void present_note_vsync_disabled(void);
// On the emulation thread once a frame: applies the cadence when a watchdog made it stale.
void present_cadence_frame_check(void);
void log_present_cadence(void);
void sync_guest_cadence_to_video_standard(void);
void refresh_host_display_cadence(int force, int now);
int host_driver_vsync_unreliable(void);
int present_effective_swap_interval(void);
int psx_present_vsync_owns_cadence(void);
// True when the frame loop must wait for wall time (a pacing period is set).
int present_should_wall_pace(void);

// Cadence inputs and results.
double present_pacer_period_ms(void);
double present_guest_period_ms(void);
double present_host_refresh_hz(void);
double present_host_refresh_max_hz(void);
// vsync: -1 adaptive, 0 off, 1 on, 2 variable refresh.
void present_set_vsync_setting(int vsync);
int present_vsync_setting(void);
void present_set_frame_interpolation(int mode);
int present_frame_interpolation(void);
void present_set_netplay_match(int on);
// A mod's fixed guest rate: 0 uncapped, 60..1000 fps; other values are refused (0).
int psx_mod_set_native_vblank_rate(uint32_t rate);
// Run start: a mod's rate is dropped and the guest's video standard paces again.
void present_mod_pacing_reset(void);
// Back to the start state: NTSC period, unknown refresh, vsync off, nothing measured. Tests reset
// the cadence through it.
void present_cadence_reset(void);

}  // extern "C"
