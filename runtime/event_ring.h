// Execution event ring: diagnostic records of notable events.
#pragma once

#include <cstdint>

extern "C" {

void event_ring_record_aux(uint32_t kind, uint8_t aux, int32_t value);

}  // extern "C"
