// Rewind status as other subsystems ask it, and the rewind strip the presenters draw.
#pragma once

#include <cstdint>

extern "C" {

int psx_rewind_enabled(void);
int psx_rewind_is_open(void);
int psx_rewind_title_blocked(void);
uint32_t psx_rewind_snap_count(void);
uint32_t psx_rewind_hd_residency_bytes(void);
// 1 with the rewind strip's BGRA image while it is shown, else 0.
int psx_rewind_overlay_image(const uint32_t** pixels, int* width, int* height);
// The strip's slide-in position: 0 hidden .. 1 fully shown.
float psx_rewind_slide(void);

}  // extern "C"
