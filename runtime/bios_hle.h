// BIOS high-level emulation: configuration of the kernel-call tier and the boot skip.
#pragma once

#include <cstdint>

#include "runtime/cpu_state.h"

extern "C" {

typedef int (*PsxBiosHleHook)(CPUState* cpu, uint32_t vector);

// Null while neither tier is on; handed to code modules.
extern PsxBiosHleHook g_psx_bios_hle_hook;

// Turns each tier on only when wanted and the active image supports it; resets boot-skip-done.
void psx_bios_hle_configure(uint32_t kernel_hle_wanted, uint32_t boot_skip_wanted);
uint32_t psx_bios_hle_enabled(void);
uint32_t psx_bios_hle_boot_skip_enabled(void);

}  // extern "C"
