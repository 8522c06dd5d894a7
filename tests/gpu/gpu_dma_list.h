// Walks an ordering table in guest RAM with DMA channel 2, as the guest starts it.
#pragma once

#include <cstdint>

#include "runtime/clock/clock.h"
#include "runtime/memory/memory.h"

constexpr uint32_t kGpuDmaMadr2 = 0x1F8010A0u;

// Starts the linked-list walk at `first` and charges cycles until channel 2 is idle; false when it
// is still busy after a million cycles.
inline bool gpu_dma_run_list(uint32_t first) {
    psx_write_word(0x1F801814, 0x04000002);  // GP1(04h): DMA direction CPU to GP0
    psx_write_word(0x1F8010F0, 0x00000800);  // DPCR: channel 2 enabled
    psx_write_word(kGpuDmaMadr2, first & 0xFFFFFF);
    psx_write_word(0x1F8010A4, 0);           // BCR
    psx_write_word(0x1F8010A8, 0x01000401);  // CHCR: linked list, from RAM, start
    const uint64_t start = psx_get_cycle_count();
    while (psx_read_word(0x1F8010A8) & (1u << 24)) {
        if (psx_get_cycle_count() - start >= (1u << 20)) return false;
        psx_advance_cycles(16);
    }
    return true;
}
