// Guest function overrides: host handlers that replace guest functions, found by their physical
// entry address and guarded by the instruction words expected at the function's start.
#pragma once

#include <cstdint>

#include "runtime/cpu_state.h"

extern "C" {

typedef int (*PsxFuncOverrideHandler)(CPUState* cpu);
typedef int (*PsxFuncOverrideWrapper)(CPUState* cpu, PsxFuncOverrideHandler handler, void* context);
typedef int (*PsxFuncOverrideHook)(CPUState* cpu, uint32_t physical_target);

// Armed while the table has entries; callers skip it while null. 1: the call was handled.
extern PsxFuncOverrideHook g_psx_func_override_hook;

// 0 added, 1 table full (128), 2 bad arguments or address 0, 3 address already overridden.
int func_override_add(const char* name, uint32_t address, PsxFuncOverrideHandler handler, int32_t credit);
int func_override_add_guarded(const char* name, uint32_t address, PsxFuncOverrideHandler handler,
                              const uint32_t* guard, uint32_t guard_count, int32_t credit);
int func_override_add_package(const char* name, uint32_t address, PsxFuncOverrideHandler handler,
                              const uint32_t* guard, uint32_t guard_count, int32_t credit);
int func_override_add_package_scoped(const char* name, uint32_t address, PsxFuncOverrideHandler handler,
                                     const uint32_t* guard, uint32_t guard_count, int32_t credit,
                                     PsxFuncOverrideWrapper wrapper, void* context);
void func_override_install(void);
// Drops the package-armed entries; returns how many were removed.
int func_override_reset_package_armed(void);
int func_override_active(void);
uint32_t func_override_guest_call(CPUState* cpu, uint32_t target, uint32_t return_address);
void func_override_call_original(CPUState* cpu);
int func_override_count(void);
int func_override_get(int index, char* name, uint32_t size, uint32_t* address, uint64_t* calls);
int func_override_get_ex(int index, char* name, uint32_t size, uint32_t* address, uint64_t* calls,
                         uint64_t* guard_misses, uint32_t* guarded, int32_t* credit);

}  // extern "C"
