// No interpreter debugger in this program: breakpoints are refused, nothing steps and the trace
// stays empty.
#include "runtime/interpreter/interp_debugger_absent.h"

extern "C" void interp_init(void) {}
extern "C" void interp_break_clear_all(void) {}
extern "C" void interp_trace_enable(int) {}
extern "C" int interp_step(CPUState*) { return 0; }
extern "C" int interp_run(CPUState*, uint32_t) { return 0; }
extern "C" int interp_hit_breakpoint(uint32_t) { return 0; }
extern "C" int interp_break_remove(uint32_t) { return 0; }
extern "C" int interp_break_add(uint32_t) { return -1; }
extern "C" int interp_trace_count(void) { return 0; }
extern "C" int interp_trace_get(int, uint32_t*, uint32_t*) { return 0; }
