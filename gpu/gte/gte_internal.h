// Helpers shared by the GTE's register model, entry points and commands.
#pragma once

#include <cstdint>

#include "gpu/gte/gte_state.h"
#include "runtime/cpu_state.h"

namespace PSXZorv::GTE {

inline uint32_t sign_extend16(uint32_t w) { return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(w))); }

inline uint32_t pack_halves(int16_t lo, int16_t hi) {
    return static_cast<uint16_t>(lo) | (static_cast<uint32_t>(static_cast<uint16_t>(hi)) << 16);
}

// IRGB/ORGB: 5 bits per component, 0 for zero or negative IR, IR >> 7 limited to 31.
inline uint32_t packed_colour(int16_t ir1, int16_t ir2, int16_t ir3) {
    auto component = [](int16_t ir) -> uint32_t {
        if (ir <= 0) return 0;
        int32_t c = ir >> 7;
        return c > 31 ? 31 : static_cast<uint32_t>(c);
    };
    return component(ir1) | (component(ir2) << 5) | (component(ir3) << 10);
}

// LZCR: the number of leading bits equal to bit 31; 32 for 0 and 0xFFFFFFFF.
inline uint32_t leading_count(uint32_t v) {
    if (static_cast<int32_t>(v) < 0) v = ~v;
    return v == 0 ? 32 : static_cast<uint32_t>(__builtin_clz(v));
}

// The perspective divider's quotient H / SZ3 in 1.16, by the console's unsigned Newton-Raphson
// steps from a seed table. Only for h < 2 x sz3 (otherwise the divider overflows).
struct DivideSeeds {
    uint8_t entry[257] = {};
    constexpr DivideSeeds() {
        for (int i = 0; i < 257; ++i) {
            int v = (0x40000 / (i + 0x100) + 1) / 2 - 0x101;
            entry[i] = static_cast<uint8_t>(v > 0 ? v : 0);
        }
    }
};
inline constexpr DivideSeeds kDivideSeeds;

inline uint32_t divide_quotient(uint32_t h, uint32_t sz3) {
    const int z = __builtin_clz(sz3) - 16;  // sz3 > h / 2 >= 0, so sz3 is not 0
    const int64_t n = int64_t{h} << z;
    int64_t d = int64_t{sz3} << z;
    const int64_t u = kDivideSeeds.entry[((d & 0x7FFF) + 0x40) >> 7] + 0x101;
    d = (0x2000080 - d * u) >> 8;
    d = (0x80 + d * u) >> 8;
    const int64_t q = (n * d + 0x8000) >> 16;
    return static_cast<uint32_t>(q < 0x1FFFF ? q : 0x1FFFF);
}

// Data registers 0..31 and control registers 0..31 of the CPUState into a GTEState, and back in
// the canonical stored forms.
void gte_unpack(const CPUState* cpu, GTEState* s);
void gte_write_back(const GTEState* s, CPUState* cpu);

// Non-zero while a side-effect replay bracket is open.
bool gte_replaying();
// The nesting depth of speculative sections.
uint32_t precision_speculative_depth();

}  // namespace PSXZorv::GTE
