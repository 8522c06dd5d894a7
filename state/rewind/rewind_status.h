// Rewind status as other subsystems ask it.
#pragma once

#include <cstdint>

extern "C" {

// Wanted, configured and allocated.
int psx_rewind_enabled(void);
int psx_rewind_is_open(void);
int psx_rewind_title_blocked(void);
uint32_t psx_rewind_snap_count(void);
uint32_t psx_rewind_hd_residency_bytes(void);
// The browser's slide-in position: 0 hidden .. 1 fully shown.
float psx_rewind_slide(void);
// 1 while the browser is open, sliding, or still visible.
int psx_rewind_needs_present(void);

}  // extern "C"
