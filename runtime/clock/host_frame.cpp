// The host frame counter: one registered pointer read by every diagnostic ring.
#include "runtime/clock/host_frame.h"

static uint64_t* s_counter = nullptr;

extern "C" void psx_host_frame_counter_register(uint64_t* counter) { s_counter = counter; }

extern "C" void psx_host_frame_counter_set(uint64_t value) {
    if (s_counter != nullptr) *s_counter = value;
}

extern "C" const uint64_t* psx_host_frame_counter_address(void) { return s_counter; }

uint64_t psx_host_frame_count(void) { return s_counter != nullptr ? *s_counter : 0; }
