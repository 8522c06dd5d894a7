// The guest CPU context shared by translated code, the interpreter, the GTE and the devices.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

struct CPUState;

typedef uint32_t (*PsxReadFn)(uint32_t address);
typedef void (*PsxWriteFn)(uint32_t address, uint32_t value);

// COP0 register numbers used by the runtime.
enum {
    PSX_COP0_BADVADDR = 8,
    PSX_COP0_SR = 12,
    PSX_COP0_CAUSE = 13,
    PSX_COP0_EPC = 14,
};

struct CPUState {
    uint32_t r[32];
    uint32_t pc;
    uint32_t hi;
    uint32_t lo;
    uint32_t cop0[32];
    uint32_t gte_data[32];  // stored forms of the GTE data registers
    uint32_t gte_ctrl[32];  // stored forms of the GTE control registers

    // Guest-memory accessors, in this order; start-up installs the bus accessors.
    PsxReadFn read_word;
    PsxWriteFn write_word;
    PsxReadFn read_half;
    PsxWriteFn write_half;
    PsxReadFn read_byte;
    PsxWriteFn write_byte;

    uint64_t muldiv_ready_cycle;  // cycle at which a multiply or divide result is ready
    uint64_t gte_ready_cycle;     // cycle at which the GTE is free

    // Load-window timing: per-register countdowns (entry 32 is the no-register slot).
    uint8_t read_absorb[33];
    uint8_t read_absorb_which;
    uint8_t read_fudge;
    uint8_t ld_which;  // register of the load in flight, 32 = none
    uint32_t ld_absorb;

    // The interpreter's delayed load.
    uint32_t interp_delayed_reg;  // 0 = none
    uint32_t interp_delayed_value;
    uint32_t interp_delayed_pending;
};

}  // extern "C"

static_assert(offsetof(CPUState, pc) == 128);
static_assert(offsetof(CPUState, cop0) == 140);
static_assert(offsetof(CPUState, gte_data) == 268);
static_assert(offsetof(CPUState, gte_ctrl) == 396);
