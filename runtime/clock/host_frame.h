// The host frame counter: the frame loop owns it and registers it once; every area reads it here.
#pragma once

#include <cstdint>

extern "C" {

// Registers the frame loop's counter; null unregisters it (the count then reads 0).
void psx_host_frame_counter_register(uint64_t* counter);
// Sets the registered counter back (a self-check load); nothing while none is registered.
void psx_host_frame_counter_set(uint64_t value);
// The registered counter, or null.
const uint64_t* psx_host_frame_counter_address(void);

}  // extern "C"

namespace host_frame_counter {
// The registered counter (set only through psx_host_frame_counter_register), read inline by the
// diagnostic rings that record on every device register access; a zero word while none is.
extern uint64_t* registered;
}  // namespace host_frame_counter

// The current host frame count, 0 while no counter is registered.
inline uint64_t psx_host_frame_count(void) { return *host_frame_counter::registered; }
