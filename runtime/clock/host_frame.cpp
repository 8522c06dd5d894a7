// The host frame counter: one registered pointer read by every diagnostic ring.
#include "runtime/clock/host_frame.h"

// Read in place of the counter while none is registered; never written.
static uint64_t s_no_counter = 0;

uint64_t* host_frame_counter::registered = &s_no_counter;

extern "C" void psx_host_frame_counter_register(uint64_t* counter) {
    host_frame_counter::registered = counter != nullptr ? counter : &s_no_counter;
}

extern "C" void psx_host_frame_counter_set(uint64_t value) {
    if (host_frame_counter::registered != &s_no_counter) *host_frame_counter::registered = value;
}

extern "C" const uint64_t* psx_host_frame_counter_address(void) {
    return host_frame_counter::registered != &s_no_counter ? host_frame_counter::registered : nullptr;
}
