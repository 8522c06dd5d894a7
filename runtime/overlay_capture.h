// Overlay capture: notes of DMA loads into RAM that may hold code.
#pragma once

#include <cstdint>

extern "C" {

// Before a DMA overwrites [offset, offset + length) of RAM.
void overlay_capture_before_dma(uint32_t offset, uint32_t length);
// After a DMA placed `length` bytes at RAM `offset`; `bytes` points at them in RAM.
void overlay_capture_on_dma(uint32_t offset, uint32_t length, const uint8_t* bytes);

}  // extern "C"
