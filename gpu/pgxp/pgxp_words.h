// Precise geometry: memory-word shadows dropped by the bus and the trace sources.
#pragma once

#include <cstdint>

extern "C" {

// Drops the precise-geometry shadow of the word at this address (DMA and host stores).
void pgxp_invalidate_word(uint32_t address);
// Where the store ring reads the current guest pc and frame number; null reads as 0.
void pgxp_set_trace_sources(const uint32_t* pc, const uint64_t* frame);

}  // extern "C"
