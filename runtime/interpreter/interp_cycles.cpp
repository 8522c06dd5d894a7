// Cycle charging of interpreted code: the per-instruction step and the timed half-word load.
#include "runtime/interpreter/interp_cycles.h"

#include "runtime/clock/load_timing.h"
#include "runtime/clock/load_timing_inline.h"
#include "runtime/interpreter/interp_cycles_inline.h"

extern "C" void interp_cyc_step(CPUState* cpu, uint32_t reg_mask, uint32_t written_reg) {
    interp::cyc_step(cpu, reg_mask, written_reg);
}

extern "C" uint32_t psx_cyc_load_half(CPUState* cpu, uint32_t address, uint32_t loaded_reg, uint32_t reg_mask) {
    uint32_t v;
    if (__builtin_expect(load_timing::ram_fast_load<2>(cpu, address, loaded_reg, reg_mask, &v), 1)) return v;
    return psx_cyc_load_half_slow(cpu, address, loaded_reg, reg_mask);
}
