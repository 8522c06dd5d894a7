// Stands in until rewind is built: rewind is off, closed, not blocked, holds no snapshots and shows
// no strip.
#include "state/rewind_status.h"

extern "C" int psx_rewind_enabled(void) { return 0; }
extern "C" int psx_rewind_is_open(void) { return 0; }
extern "C" int psx_rewind_title_blocked(void) { return 0; }
extern "C" uint32_t psx_rewind_snap_count(void) { return 0; }
extern "C" uint32_t psx_rewind_hd_residency_bytes(void) { return 0; }
extern "C" int psx_rewind_overlay_image(const uint32_t**, int*, int*) { return 0; }
extern "C" float psx_rewind_slide(void) { return 0.0f; }
