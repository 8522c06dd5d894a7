// Timed guest loads, the least the interpreter needs: RAM timing for every region, read through
// the CPU state's accessors.
#include "runtime/timed_loads.h"

#include <cstdlib>

#include "runtime/interpreter/interp_cycles.h"

extern "C" int psx_load_delay_enabled(void) {
    static const int enabled = [] {
        const char* v = std::getenv("PSX_LOAD_DELAY");
        return (v && v[0] == '0') ? 0 : 1;
    }();
    return enabled;
}

static inline void account(CPUState* cpu, uint32_t loaded_reg, uint32_t reg_mask) {
    if (psx_load_delay_enabled()) interp_cyc_load_account(cpu, loaded_reg, reg_mask);
}

extern "C" uint32_t psx_cyc_load_word_slow(CPUState* cpu, uint32_t address, uint32_t loaded_reg, uint32_t reg_mask) {
    account(cpu, loaded_reg, reg_mask);
    return cpu->read_word(address);
}

extern "C" uint32_t psx_cyc_load_half_slow(CPUState* cpu, uint32_t address, uint32_t loaded_reg, uint32_t reg_mask) {
    account(cpu, loaded_reg, reg_mask);
    return cpu->read_half(address) & 0xFFFF;
}

extern "C" uint32_t psx_cyc_load_byte(CPUState* cpu, uint32_t address, uint32_t loaded_reg, uint32_t reg_mask) {
    account(cpu, loaded_reg, reg_mask);
    return cpu->read_byte(address) & 0xFF;
}

extern "C" uint32_t psx_cyc_lwc2_read(CPUState* cpu, uint32_t address) {
    account(cpu, 32, 0);
    return cpu->read_word(address);
}
