// Guest threads: the choice between the deterministic TCB model and host fibers.
#pragma once

extern "C" {

// Default of PSX_HLE_SCHEDULER (on unless changed before the first use).
void psx_hle_scheduler_set_default(int on);
// The cached model switch: 1 deterministic TCB switching through the scheduler loop.
int psx_hle_scheduler_enabled(void);

}  // extern "C"
