// The mod runtime's entry points into guest execution.
#include "runtime/mod_guest_hooks.h"

PsxModGuestHooks g_psx_mod_guest_hooks = {};
PsxModImmediatePatchFn g_psx_mod_immediate_patch = nullptr;
uint32_t g_psx_mod_function_entry_hooks = 0;
uint32_t g_psx_mod_guest_functions = 0;
uint32_t g_psx_mod_instruction_hooks = 0;
uint32_t g_psx_mod_function_replacements = 0;
uint64_t g_psx_transfer_marks[64] = {};

extern "C" void psx_transfer_mark(uint32_t address) {
    const uint32_t bit = (address >> 2) & 0xFFFu;
    g_psx_transfer_marks[bit >> 6] |= uint64_t(1) << (bit & 63u);
}

extern "C" int psx_mod_guest_transfer(CPUState* cpu, uint32_t target) {
    const PsxModGuestHooks& hooks = g_psx_mod_guest_hooks;
    if (g_psx_mod_function_entry_hooks != 0 && hooks.function_entry && hooks.function_entry(cpu, target)) return 1;
    if (g_psx_mod_guest_functions != 0 && hooks.guest_function && hooks.guest_function(cpu, target)) return 1;
    return g_psx_mod_function_replacements != 0 && hooks.try_replacement && hooks.try_replacement(cpu, target);
}
