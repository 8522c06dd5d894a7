// Precise geometry: shadow invalidation requested by the memory bus.
#pragma once

#include <cstdint>

extern "C" {

// Drops the precise-geometry shadow of the word at this physical address (DMA and host stores).
void pgxp_invalidate_word(uint32_t address);

}  // extern "C"
