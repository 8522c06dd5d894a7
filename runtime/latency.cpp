// Multiply/divide and GTE latency: command cycle counts and the GTE busy time.
#include "runtime/latency.h"

#include "runtime/clock.h"
#include "runtime/interpreter/interp_cycles.h"

extern "C" const uint8_t PSX_GTE_LAT_M1[64] = {
    14, 14, 0,  0,  0, 0,  7, 0,  0, 0, 0,  0,  5,  0, 0,  0,   // 0x00..0x0F
    7,  7,  7,  18, 12, 0, 43, 0, 0, 0, 7,  16, 10, 0, 13, 0,   // 0x10..0x1F
    29, 0,  0,  0,  0, 0,  0, 0,  4, 7, 16, 0,  0,  4, 4,  0,   // 0x20..0x2F
    22, 0,  0,  0,  0, 0,  0, 0,  0, 0, 0,  0,  0,  4, 4,  38,  // 0x30..0x3F
};

extern "C" uint32_t psx_gte_cmd_latency(uint32_t instruction) { return PSX_GTE_LAT_M1[instruction & 0x3F]; }

// The cycle batch, the guest clock scale and the stall charge for a command still running
// belong to the clock service, which does not exist yet: the busy time starts at the count.
extern "C" void psx_gte_set(CPUState* cpu, uint32_t latency) {
    cpu->gte_ready_cycle = psx_get_cycle_count() + latency;
}

// The multiplier retires 12 bits of the first operand per step: small operands finish early.
extern "C" uint32_t psx_mult_latency_u(uint32_t operand) {
    if (operand < (1u << 11)) return 6;
    if (operand < (1u << 20)) return 9;
    return 13;
}

extern "C" uint32_t psx_mult_latency_s(uint32_t operand) {
    // Count by magnitude: leading sign bits behave as leading zeros do for MULTU.
    const uint32_t magnitude = (operand & 0x80000000u) ? ~operand : operand;
    return psx_mult_latency_u(magnitude);
}

extern "C" void psx_muldiv_set(CPUState* cpu, uint32_t latency) {
    cpu->muldiv_ready_cycle = psx_get_cycle_count() + latency;
}

static void stall_until(uint64_t ready) {
    const uint64_t now = psx_get_cycle_count();
    if (ready > now) psx_cyc_charge(uint32_t(ready - now));
}

extern "C" void psx_muldiv_stall(CPUState* cpu) { stall_until(cpu->muldiv_ready_cycle); }

extern "C" void psx_gte_stall(CPUState* cpu) { stall_until(cpu->gte_ready_cycle); }

extern "C" void psx_gte_read(CPUState* cpu, uint32_t) { stall_until(cpu->gte_ready_cycle); }
