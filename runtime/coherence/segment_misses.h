// Dispatches into code segments that have no translated entry for the target.
#pragma once

#include <cstdint>

extern "C" {

// Misses counted since start.
uint64_t psx_segment_miss_total(void);

}  // extern "C"
