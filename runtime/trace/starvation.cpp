// The starvation diagnostics without a watchdog: nothing is recorded, nothing is checked.
#include "runtime/trace/starvation.h"

extern "C" void starvation_ring_reset(void) {}

extern "C" void starvation_watchdog_heartbeat(void) {}

extern "C" uint64_t starvation_ring_total(void) { return 0; }

extern "C" int starvation_ring_get(uint64_t, StarvationRingEntry*) { return 0; }
