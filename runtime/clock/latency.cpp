// Multiply/divide and GTE latency: operation latencies, ready cycles and the stalls on results.
#include "runtime/clock/latency.h"

#include "runtime/clock/clock.h"
#include "runtime/clock/clock_inline.h"
#include "runtime/clock/clock_scale.h"

extern "C" const uint8_t PSX_MULT_TAB24[24] = {
    14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14,  // bit 20 or higher set
    10, 10, 10, 10, 10, 10, 10, 10, 10,              // highest set bit 11..19
    7,  7,  7,                                       // below 2,048 (bit 10 forced on ends the count at 21)
};

extern "C" const uint8_t PSX_GTE_LAT_M1[64] = {
    14, 14, 0,  0,  0, 0,  7, 0,  0, 0, 0,  0,  5,  0, 0,  0,   // 0x00..0x0F
    7,  7,  7,  18, 12, 0, 43, 0, 0, 0, 7,  16, 10, 0, 13, 0,   // 0x10..0x1F
    29, 0,  0,  0,  0, 0,  0, 0,  4, 7, 16, 0,  0,  4, 4,  0,   // 0x20..0x2F
    22, 0,  0,  0,  0, 0,  0, 0,  0, 0, 0,  0,  0,  4, 4,  38,  // 0x30..0x3F
};

extern "C" uint32_t psx_mult_latency_u(uint32_t operand) {
    return PSX_MULT_TAB24[__builtin_clz(operand | 0x400u)];
}

extern "C" uint32_t psx_mult_latency_s(int32_t operand) {
    const uint32_t u = static_cast<uint32_t>(operand);
    return psx_mult_latency_u(u ^ static_cast<uint32_t>(operand >> 31));
}

extern "C" uint32_t psx_gte_cmd_latency(uint32_t instruction) { return PSX_GTE_LAT_M1[instruction & 0x3F]; }

// Charges a wait measured on the guest clock: unscaled, folded in at once.
static void latency_charge_wait(uint64_t cycles) {
    while (cycles > UINT32_MAX) {
        clock_inline::advance(UINT32_MAX);
        cycles -= UINT32_MAX;
    }
    clock_inline::advance(static_cast<uint32_t>(cycles));
}

// An operation's latency on the guest clock (psx_guest_cycle_scale_apply, without a call when unscaled).
static inline uint32_t latency_scaled(uint32_t latency) {
    return g_psx_gcs_recip_q16 == 0x10000u ? latency : psx_guest_cycle_scale_apply(latency);
}

// Waits until `ready`; returns the cycles waited. The caller has flushed pending cycles.
static uint64_t latency_wait_until(uint64_t ready) {
    const uint64_t now = clock_inline::cycle_count();
    if (now >= ready) return 0;
    latency_charge_wait(ready - now);
    return ready - now;
}

extern "C" void psx_muldiv_set(CPUState* cpu, uint32_t latency) {
    clock_inline::batch_flush();
    cpu->muldiv_ready_cycle = clock_inline::cycle_count() + latency_scaled(latency);
}

extern "C" void psx_muldiv_stall(CPUState* cpu) {
    clock_inline::batch_flush();
    const uint64_t now = clock_inline::cycle_count();
    const uint64_t ready = cpu->muldiv_ready_cycle;
    if (now >= ready) return;
    if (ready - now == 1) {
        cpu->muldiv_ready_cycle = ready - 1;
        return;
    }
    const uint64_t d = ready - now;
    // The load in flight completes during the stall.
    uint32_t i = cpu->read_absorb_which;
    if (i > 32) i = 32;
    cpu->read_absorb[i] = cpu->read_absorb[i] > d ? static_cast<uint8_t>(cpu->read_absorb[i] - d) : 0;
    latency_charge_wait(d);
}

extern "C" void psx_gte_stall(CPUState* cpu) {
    clock_inline::batch_flush();
    latency_wait_until(cpu->gte_ready_cycle);
}

extern "C" void psx_gte_set(CPUState* cpu, uint32_t latency) {
    clock_inline::batch_flush();
    latency_wait_until(cpu->gte_ready_cycle);
    cpu->gte_ready_cycle = clock_inline::cycle_count() + latency_scaled(latency);
}

extern "C" void psx_gte_read(CPUState* cpu, uint32_t reg) {
    clock_inline::batch_flush();
    const uint64_t waited = latency_wait_until(cpu->gte_ready_cycle);
    cpu->ld_which = static_cast<uint8_t>(reg < 32 ? reg : 32);
    cpu->ld_absorb = waited > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(waited);
}
