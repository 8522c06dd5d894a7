// The host frame counter: one registered pointer read by every diagnostic ring.
#include "runtime/clock/host_frame.h"

static const uint64_t* s_counter = nullptr;

extern "C" void psx_host_frame_counter_register(const uint64_t* counter) { s_counter = counter; }

extern "C" const uint64_t* psx_host_frame_counter_address(void) { return s_counter; }

uint64_t psx_host_frame_count(void) { return s_counter != nullptr ? *s_counter : 0; }
