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

}  // extern "C"

// Both diagnostics back to unread and their counters to 0 (tests).
void start_diagnostics_reset(void);
