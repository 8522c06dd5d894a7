// Guest cycle clock: the cycle count and the render-pass flag read by the memory bus.
#include "runtime/clock.h"

extern "C" {
uint64_t psx_cycle_count = 0;
int g_psx_render_pass_active = 0;
}

extern "C" uint64_t psx_get_cycle_count(void) { return psx_cycle_count; }
