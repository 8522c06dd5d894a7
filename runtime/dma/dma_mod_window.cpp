// Mod GPU-DMA memory as channel 2 sees it: address tests, host views and address resolution.
#include "runtime/dma/dma_mod_window.h"

#include "runtime/memory/memory.h"
#include "runtime/memory/mod_memory.h"

static const uint8_t* mod_window_range(uint32_t address, uint32_t length) {
    if (length == 0 || ((address >> 23) & 0x3Fu) != 1u) return nullptr;
    return mod_gpu_dma_window_bytes((address & 0xFFFFFFu) - 0x800000u, length);
}

extern "C" int psx_mod_gpu_dma_memory_contains(uint32_t address, uint32_t length) {
    return mod_window_range(address, length) != nullptr ? 1 : 0;
}

extern "C" const uint8_t* psx_mod_gpu_dma_read_view(uint32_t address, uint32_t length) {
    return mod_window_range(address, length);
}

extern "C" uint32_t psx_mod_gpu_dma_resolve_address(uint32_t address) {
    const uint32_t word = address & 0xFFFFFCu;
    if ((address & 0x800000u) != 0 && mod_gpu_dma_window_bytes(word - 0x800000u, 4) != nullptr) return word;
    return address & g_psx_ram_mask & 0x7FFFFCu;
}
