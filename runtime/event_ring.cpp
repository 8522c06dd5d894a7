// Execution event ring: not built yet, so records are dropped.
#include "runtime/event_ring.h"

extern "C" void event_ring_record_aux(uint32_t, uint8_t, int32_t) {}
