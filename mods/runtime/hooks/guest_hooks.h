// The dispatchers through which guest execution reaches plugin hooks.
#pragma once

#include <cstdint>

#include "mods/runtime/plugin_registry.h"
#include "runtime/cpu_state.h"

extern "C" {

int psx_mod_function_entry(CPUState* cpu, uint32_t address);
int psx_mod_finish_function(CPUState* cpu);
int psx_mod_function_entry_has_hook(uint32_t address);
int psx_mod_function_entry_active(void);
int psx_mod_dispatch_guest_function(CPUState* cpu, uint32_t address);
void psx_mod_instruction(CPUState* cpu, uint32_t address, uint32_t word);
uint32_t psx_mod_memory_address(CPUState* cpu, uint32_t address, uint32_t word, uint32_t effective);
int psx_game_register_netplay_function_entry(uint32_t address, PsxModEntryFn entry);
int psx_game_register_netplay_function_filter(uint32_t address, PsxModFilterFn filter);

}  // extern "C"

namespace PSXZorvV4 {

// Installs the hook dispatchers into the runtime's mod hook record.
void install_guest_hooks();

}  // namespace PSXZorvV4
