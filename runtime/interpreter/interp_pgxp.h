// Precise-geometry tracking hooks that the interpreter calls after loads, stores, ALU operations,
// multiplies/divides and COP2 moves. The GPU area registers them while precise geometry is enabled.
#pragma once

#include <cstdint>

#include "runtime/cpu_state.h"

extern "C" {

struct InterpPgxpHooks {
    void (*load)(CPUState* cpu, uint32_t word, uint32_t address, uint32_t value);
    void (*store)(CPUState* cpu, uint32_t word, uint32_t address, uint32_t value);
    void (*alu)(CPUState* cpu, uint32_t word, uint32_t result, uint32_t a, uint32_t b);
    void (*muldiv)(CPUState* cpu, uint32_t word, uint32_t hi, uint32_t lo, uint32_t rs_value, uint32_t rt_value);
    void (*cop2)(CPUState* cpu, uint32_t word, uint32_t value, uint32_t address);
};

// Null while no hooks are registered; the interpreter tests it once per instruction.
extern const InterpPgxpHooks* g_interp_pgxp;
// The record must outlive its registration; null unregisters.
void interp_set_pgxp_hooks(const InterpPgxpHooks* hooks);

}  // extern "C"
