// Precise geometry: tracking through CPU loads, stores, arithmetic and COP2 moves.
#pragma once

#include <cstdint>

#include "runtime/cpu_state.h"
#include "runtime/interpreter/interp_pgxp.h"

extern "C" {

void psx_pgxp_load(CPUState* cpu, uint32_t word, uint32_t address, uint32_t value);
void psx_pgxp_store(CPUState* cpu, uint32_t word, uint32_t address, uint32_t value);
void psx_pgxp_alu(CPUState* cpu, uint32_t word, uint32_t result, uint32_t a, uint32_t b);
void psx_pgxp_muldiv(CPUState* cpu, uint32_t word, uint32_t hi, uint32_t lo, uint32_t rs_value, uint32_t rt_value);
void psx_pgxp_cop2(CPUState* cpu, uint32_t word, uint32_t value, uint32_t address);

// The five hooks above, in this order; the overlay services record hands its address to units.
extern const InterpPgxpHooks pgxp_hooks_table;

}  // extern "C"

// Registers the five hooks, the plain-word table and the chain runners that track plain words
// inline with the interpreter (on) or removes them.
void pgxp_cpu_hooks_install(int on);
