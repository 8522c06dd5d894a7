// GTE precision bookkeeping: invalidation of precise geometry when the guest timeline jumps.
#pragma once

extern "C" {

// Forgets every precise-geometry record (a savestate was applied, the timeline jumped).
void gte_precision_timeline_invalidate(void);

}  // extern "C"
