// Guest cycle clock: the cycle count and the render-pass flag read by the memory bus.
#pragma once

#include <cstdint>

extern "C" {

extern uint64_t psx_cycle_count;
// Non-zero while a mod render pass is active (stores go to the render-pass store).
extern int g_psx_render_pass_active;

uint64_t psx_get_cycle_count(void);

}  // extern "C"
