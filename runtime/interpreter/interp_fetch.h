// Instruction fetch for the interpreter's hot path.
#pragma once

#include <cstdint>
#include <cstring>

#include "runtime/memory/memory.h"

namespace interp {

// RAM through its mask, the BIOS ROM by its offset; everything else as the side-effect-free peek
// reads it (scratchpad, else 0), so no fetch reads outside a buffer.
inline uint32_t fetch(uint32_t address) {
    const uint32_t p = address & 0x1FFFFFFFu;
    if (p < 0x00800000u && address < 0xC0000000u) {
        uint32_t w;
        std::memcpy(&w, g_psx_ram + (p & g_psx_ram_mask & ~3u), 4);
        return w;
    }
    uint32_t w = 0;
    if (p >= 0x1FC00000u && p < 0x1FC80000u && address < 0xC0000000u) {
        std::memcpy(&w, memory_get_bios_rom_ptr() + ((p - 0x1FC00000u) & ~3u), 4);
        return w;
    }
    psx_peek_word(address & ~3u, &w);
    return w;
}

}  // namespace interp
