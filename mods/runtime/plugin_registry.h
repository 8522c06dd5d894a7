// The registry of native mod plugins: callbacks registered under plugin ids, one slot per kind and
// lists for the address-bound hooks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/cpu_state.h"

extern "C" {

typedef void (*PsxModPluginFn)(void);
typedef void (*PsxModPcmFn)(int16_t* samples, uint32_t frames);
typedef void (*PsxModEntryFn)(CPUState* cpu, uint32_t address);
typedef int (*PsxModFilterFn)(CPUState* cpu, uint32_t address);
typedef uint32_t (*PsxModMemoryAddressFn)(const CPUState* cpu, uint32_t address, uint32_t word, uint32_t effective);
typedef int (*PsxModOptionChangedFn)(const char* option, const char* value);

int psx_mod_register_activation_plugin(const char* id, PsxModPluginFn fn);
int psx_mod_register_session_reset_plugin(const char* id, PsxModPluginFn fn);
int psx_mod_register_vblank_plugin(const char* id, PsxModPluginFn fn);
int psx_mod_register_pcm_plugin(const char* id, PsxModPcmFn fn);
int psx_mod_register_savestate_plugin(const char* id, PsxModPluginFn fn);
int psx_mod_register_function_entry_plugin(const char* id, uint32_t address, PsxModEntryFn fn);
int psx_mod_register_function_filter_plugin(const char* id, uint32_t address, PsxModFilterFn fn);
int psx_mod_register_guest_function_plugin(const char* id, uint32_t address, PsxModEntryFn fn);
int psx_mod_register_instruction_plugin(const char* id, uint32_t address, uint32_t word, PsxModEntryFn fn);
int psx_mod_register_memory_address_plugin(const char* id, uint32_t address, uint32_t word, PsxModMemoryAddressFn fn);
int psx_mod_register_option_changed_plugin(const char* id, PsxModOptionChangedFn fn);

}  // extern "C"

namespace PSXZorvV4 {

struct ModFunctionEntryHook {
    uint32_t address = 0;
    PsxModEntryFn entry = nullptr;
    PsxModFilterFn filter = nullptr;
};

struct ModInstructionHook {
    uint32_t address = 0;
    uint32_t word = 0;
    PsxModEntryFn instruction = nullptr;
    PsxModMemoryAddressFn memory_address = nullptr;
};

// One registration of each kind. Plugins linked into the program reach them through the exported
// psx_mod_register_… functions above, from their static initialisers; the built-in plugins call
// some of them directly.
bool mod_register_activation_plugin(const std::string& id, PsxModPluginFn fn);
bool mod_register_session_reset_plugin(const std::string& id, PsxModPluginFn fn);
bool mod_register_vblank_plugin(const std::string& id, PsxModPluginFn fn);
bool mod_register_pcm_plugin(const std::string& id, PsxModPcmFn fn);
bool mod_register_savestate_plugin(const std::string& id, PsxModPluginFn fn);
bool mod_register_function_entry_plugin(const std::string& id, uint32_t address, PsxModEntryFn fn);
bool mod_register_function_filter_plugin(const std::string& id, uint32_t address, PsxModFilterFn fn);
bool mod_register_guest_function_plugin(const std::string& id, uint32_t address, PsxModEntryFn fn);
bool mod_register_instruction_plugin(const std::string& id, uint32_t address, uint32_t word, PsxModEntryFn fn);
bool mod_register_memory_address_plugin(const std::string& id, uint32_t address, uint32_t word,
                                        PsxModMemoryAddressFn fn);
bool mod_register_option_changed_plugin(const std::string& id, PsxModOptionChangedFn fn);
// Marks the id as owning a function override; true when it was not marked before.
bool mod_register_function_override_marker(const std::string& id);

std::vector<std::string> mod_registered_plugin_ids();
PsxModPcmFn mod_pcm_callback(const std::string& id);
PsxModOptionChangedFn mod_option_changed_callback(const std::string& id);
std::vector<ModFunctionEntryHook> mod_function_entry_hooks(const std::string& id);
std::vector<ModFunctionEntryHook> mod_guest_functions(const std::string& id);
std::vector<ModInstructionHook> mod_instruction_hooks(const std::string& id);
bool mod_plugin_has_vblank(const std::string& id);
void mod_invoke_activation_plugin(const std::string& id);
void mod_invoke_vblank_plugin(const std::string& id);
void mod_invoke_savestate_plugin(const std::string& id);
void mod_reset_plugin_sessions();

void mod_clear_plugins_for_tests();
void mod_clear_builtin_resolvers_for_tests();

}  // namespace PSXZorvV4
