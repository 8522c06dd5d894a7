// Start-button diagnostics: the consumer timeline of the Start bit handed to the serial port and
// the bisection trace of Start as each stage of the input path saw it.
#pragma once

#include <cstdint>

extern "C" {

// 1 when PSX_START_CONSUMER is exactly "1" (read once; the banner is printed then).
int psx_start_consumer_enabled(void);
// 1, 2, 3 ... one more on every call while the consumer is on; 0 when off.
uint32_t psx_start_consumer_offline_frame(void);
// Notes slot 0 or 1's button word at `frame`; prints a line unless the slot was noted with the same
// frame and the same Start state.
void psx_start_consumer_note(int slot, uint32_t frame, uint16_t buttons);
// 1 when PSX_START_BISECT is exactly "1" (read once; the banner is printed then).
int psx_start_bisect_enabled(void);
// One standard-error line per sample: each Start state negative ("na"), 0 or 1.
void psx_start_bisect_log(const char* path, uint32_t frame, int sdl, int capture, int debounce, int sio, int latch,
                          int tip_hold, int resim);

// Switches of the netplay admission wait, each on when its variable is exactly "1" (read once; the
// first four print their banner then): no controller update, no tip-hold capture refresh, no
// catch-up budget, no replay tip produce; PSX_START_BISECT_SPIN asks for a log of the wait.
int psx_start_bisect_no_gc_update_in_admit(void);
int psx_start_bisect_no_tiphold_capture(void);
int psx_start_bisect_no_catchup(void);
int psx_start_bisect_no_replay_produce(void);
int psx_start_bisect_spin_log(void);

}  // extern "C"

// Both diagnostics back to unread and their counters to 0 (tests).
void start_diagnostics_reset(void);
