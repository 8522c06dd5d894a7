// Parity trace: nothing arms it yet, so watched writes are never recorded.
#include "runtime/parity_trace.h"

static int s_parity_armed = 0;

extern "C" int parity_trace_is_armed(void) { return s_parity_armed; }

extern "C" void parity_trace_note_write(uint32_t, uint32_t, uint32_t) {}
