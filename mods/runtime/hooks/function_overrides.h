// Function overrides that plugins register: kept across sessions, armed in the runtime's override
// table for the plugins of the committed plan at every activation.
#pragma once

#include <cstdint>
#include <string>

#include "mods/package_store/selection/resolution.h"
#include "runtime/interpreter/func_override.h"

extern "C" {

// Name: the plugin id, or the plugin id, ":" and a function name. 1 stored, 0 refused.
int psx_mod_register_function_override(const char* name, uint32_t address, PsxFuncOverrideHandler handler,
                                       const uint32_t* guard, int guard_count, int cycles);

}  // extern "C"

namespace PSXZorvV4 {

// Drops the package-armed entries from the runtime's table and clears every armed flag.
void disarm_function_overrides();
// Arms the overrides of plan plugins; on a refusal returns false with the activation error text.
bool arm_function_overrides(const ModResolution& plan, bool netplay_view, std::string& error);
// Tests reset the override table through it.
void mod_clear_function_overrides_for_tests();

}  // namespace PSXZorvV4
