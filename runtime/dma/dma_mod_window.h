// Mod GPU-DMA memory as channel 2 sees it: address tests, host views and address resolution.
#pragma once

#include <cstdint>

extern "C" {

// 1 when `length` is not 0, the address lies in 0x00800000..0x00FFFFFF (or a mirror) and the
// range lies inside the used part of the mod GPU-DMA window; else 0.
int psx_mod_gpu_dma_memory_contains(uint32_t address, uint32_t length);
// Host pointer to those bytes under the same conditions; else null.
const uint8_t* psx_mod_gpu_dma_read_view(uint32_t address, uint32_t length);
// A 24-bit DMA address: kept (AND 0xFFFFFC) when it names a used word of the mod window,
// otherwise reduced to a RAM address (AND the RAM mask AND 0x7FFFFC). Never fails.
uint32_t psx_mod_gpu_dma_resolve_address(uint32_t address);

}  // extern "C"
