// Stands in until rewind is built: rewind is off, closed, not blocked and holds no snapshots.
#include "state/rewind_status.h"

extern "C" int psx_rewind_enabled(void) { return 0; }
extern "C" int psx_rewind_is_open(void) { return 0; }
extern "C" int psx_rewind_title_blocked(void) { return 0; }
extern "C" uint32_t psx_rewind_snap_count(void) { return 0; }
extern "C" uint32_t psx_rewind_hd_residency_bytes(void) { return 0; }
