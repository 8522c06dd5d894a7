// Reference root-counter section: the 60-byte form of both reference counter models.
#pragma once

#include <cstdint>

extern "C" {

enum { TIMERS_SOURCE_WIRE_BYTES = 60 };

// Fills a buffer of 60 bytes and returns it; a null buffer gets nothing.
uint8_t* timers_source_wire_write(uint8_t* buffer);
// Null for a null pointer, a size other than 60 or a value the models could not hold (nothing
// changed); otherwise applies every field and returns `data`.
const uint8_t* timers_source_wire_read(const uint8_t* data, uint32_t size);

}  // extern "C"
