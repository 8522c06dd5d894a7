// Rewind status as other subsystems ask it.
#pragma once

#include <cstdint>

extern "C" {

int psx_rewind_enabled(void);
int psx_rewind_is_open(void);
int psx_rewind_title_blocked(void);
uint32_t psx_rewind_snap_count(void);
uint32_t psx_rewind_hd_residency_bytes(void);

}  // extern "C"
