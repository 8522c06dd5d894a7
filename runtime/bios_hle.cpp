// BIOS high-level emulation: configuration of the kernel-call tier and the boot skip.
// The dispatch of the emulated calls is not built yet, so the hook stays null.
#include "runtime/bios_hle.h"

#include "runtime/bios_registry.h"

extern "C" {
PsxBiosHleHook g_psx_bios_hle_hook = nullptr;
}

static uint32_t s_kernel_hle = 0;
static uint32_t s_boot_skip = 0;
static uint8_t s_boot_skip_done = 0;

extern "C" void psx_bios_hle_configure(uint32_t kernel_hle_wanted, uint32_t boot_skip_wanted) {
    s_kernel_hle = (kernel_hle_wanted != 0 && psx_bios_image.deliver_event_ret != 0) ? 1u : 0u;
    s_boot_skip = (boot_skip_wanted != 0 && psx_bios_image.shell_entry_phys != 0) ? 1u : 0u;
    s_boot_skip_done = 0;
    g_psx_bios_hle_hook = nullptr;
}

extern "C" uint32_t psx_bios_hle_enabled(void) { return s_kernel_hle; }

extern "C" uint32_t psx_bios_hle_boot_skip_enabled(void) { return s_boot_skip; }
