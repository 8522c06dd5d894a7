// 64 KiB of guest RAM behind a CPUState's word accessors, for tests that run the scheduler over a
// made-up guest without the bus.
#pragma once

#include <cstdint>
#include <cstring>

#include "runtime/cpu_state.h"

namespace wordram {

inline uint8_t g_ram[0x10000];

inline uint32_t ram_read(uint32_t a) {
    uint32_t v;
    std::memcpy(&v, &g_ram[a & 0xFFFCu], 4);
    return v;
}

inline void ram_write(uint32_t a, uint32_t v) { std::memcpy(&g_ram[a & 0xFFFCu], &v, 4); }

// Clears the RAM and puts it behind `cpu`'s word reads and writes.
inline void attach(CPUState& cpu) {
    std::memset(g_ram, 0, sizeof g_ram);
    cpu.read_word = ram_read;
    cpu.write_word = ram_write;
}

}  // namespace wordram
