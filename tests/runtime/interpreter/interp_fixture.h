// Test fixture for the interpreter: a CPU whose accessors reach the RAM buffer, and an assembler.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "runtime/cpu_state.h"
#include "runtime/interpreter/interp.h"
#include "runtime/memory/memory.h"

namespace interp_test {

inline uint8_t* ram_at(uint32_t address) { return memory_get_ram_ptr() + (address & 0x1FFFFFFFu & g_psx_ram_mask); }

inline uint32_t peek32(uint32_t address) {
    uint32_t v;
    std::memcpy(&v, ram_at(address), 4);
    return v;
}
inline void poke32(uint32_t address, uint32_t v) { std::memcpy(ram_at(address), &v, 4); }

inline uint32_t read_word(uint32_t a) { return peek32(a & ~3u); }
inline uint32_t read_half(uint32_t a) {
    uint16_t v;
    std::memcpy(&v, ram_at(a), 2);
    return v;
}
inline uint32_t read_byte(uint32_t a) { return *ram_at(a); }
inline void write_word(uint32_t a, uint32_t v) { poke32(a, v); }
inline void write_half(uint32_t a, uint32_t v) {
    const uint16_t h = uint16_t(v);
    std::memcpy(ram_at(a), &h, 2);
}
inline void write_byte(uint32_t a, uint32_t v) { *ram_at(a) = uint8_t(v); }

inline void init_cpu(CPUState& cpu) {
    std::memset(&cpu, 0, sizeof cpu);
    cpu.read_word = read_word;
    cpu.write_word = write_word;
    cpu.read_half = read_half;
    cpu.write_half = write_half;
    cpu.read_byte = read_byte;
    cpu.write_byte = write_byte;
    cpu.ld_which = 32;
    interp_clear_unsupported();
}

// Encoders.
inline uint32_t R(uint32_t fn, uint32_t rs, uint32_t rt, uint32_t rd, uint32_t sa = 0) {
    return (rs << 21) | (rt << 16) | (rd << 11) | (sa << 6) | fn;
}
inline uint32_t I(uint32_t op, uint32_t rs, uint32_t rt, uint32_t imm) { return (op << 26) | (rs << 21) | (rt << 16) | (imm & 0xFFFF); }
inline uint32_t J(uint32_t op, uint32_t target) { return (op << 26) | ((target >> 2) & 0x03FFFFFF); }
inline uint32_t COP0(uint32_t rs, uint32_t rt, uint32_t rd) { return (0x10u << 26) | (rs << 21) | (rt << 16) | (rd << 11); }
constexpr uint32_t NOP = 0;
constexpr uint32_t RFE = 0x42000010u;

constexpr uint32_t kCode = 0x80010000u;
constexpr uint32_t kData = 0x80080000u;

inline void load_program(uint32_t at, std::initializer_list<uint32_t> words) {
    for (uint32_t w : words) {
        poke32(at, w);
        at += 4;
    }
}

// Runs n instructions from pc the way a caller of exec_one does; returns the final PC.
inline uint32_t run(CPUState& cpu, uint32_t pc, int n) {
    for (int i = 0; i < n; ++i) {
        uint32_t next = 0;
        if (exec_one(&cpu, pc, &next))
            pc = cpu.pc;
        else
            pc = next;
        if (interp_unsupported()) break;
    }
    return pc;
}

}  // namespace interp_test
