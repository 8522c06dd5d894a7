// BIOS high-level emulation: configuration, the run plan, the hook and the boot skip.
#include "runtime/bios/bios_hle.h"

#include <cstring>

#include "runtime/bios/bios_registry.h"
#include "runtime/trace/fntrace.h"

extern "C" {
PsxBiosHleHook g_psx_bios_hle_hook = nullptr;
}

namespace {

constexpr uint32_t kVectorA0 = 0xA0, kVectorB0 = 0xB0, kVectorC0 = 0xC0;
constexpr uint32_t kGp0 = 0x1F801810u, kGp1 = 0x1F801814u;

// The GPU as each image's shell leaves it: GP1(08h), GP1(06h), GP1(07h).
struct ShellExitGpu {
    const char* image;
    uint32_t display_mode;
    uint32_t horizontal_range;
    uint32_t vertical_range;
};

const ShellExitGpu k_shell_exit_gpu[] = {
    {"SCPH-1001", 0x08000027u, 0x06C60260u, 0x0703FC10u},
    {"SCPH-5500", 0x08000027u, 0x06C60260u, 0x0703FC10u},
    {"SCPH-5552", 0x0800002Fu, 0x06C7E27Eu, 0x0704682Bu},
};

}  // namespace

static uint32_t s_kernel_hle = 0;
static uint32_t s_boot_skip = 0;
static uint8_t s_boot_skip_done = 0;

extern "C" void psx_bios_hle_configure(uint32_t kernel_hle_wanted, uint32_t boot_skip_wanted) {
    s_kernel_hle = (kernel_hle_wanted != 0 && psx_bios_image.deliver_event_ret != 0) ? 1u : 0u;
    s_boot_skip = (boot_skip_wanted != 0 && psx_bios_image.shell_entry_phys != 0) ? 1u : 0u;
    s_boot_skip_done = 0;
    g_psx_bios_hle_hook = (s_kernel_hle != 0 || s_boot_skip != 0) ? bios_hle_dispatch : nullptr;
}

extern "C" PsxBiosHlePlan psx_bios_hle_plan(PsxBiosHlePlanRequest request) {
    PsxBiosHlePlan plan = {};
    const bool requested = request.bios_hle != 0;
    plan.kernel_hle = (requested && request.has_deliver_event_ret != 0) ? 1u : 0u;
    plan.kernel_unavailable = (requested && request.has_deliver_event_ret == 0) ? 1u : 0u;
    const bool skip_wanted = request.fast_boot != 0 || (requested && request.keep_intro == 0);
    if (skip_wanted && request.game_entry_known != 0) {
        plan.boot_skip = request.has_shell_entry != 0 ? 1u : 0u;
        plan.boot_skip_unavailable = request.has_shell_entry == 0 ? 1u : 0u;
    }
    return plan;
}

extern "C" uint32_t psx_bios_hle_enabled(void) { return s_kernel_hle; }

extern "C" uint32_t psx_bios_hle_boot_skip_enabled(void) { return s_boot_skip; }

extern "C" uint32_t psx_bios_hle_boot_turbo_active(void) {
    return (s_boot_skip != 0 && fntrace_is_game_started() == 0) ? 1u : 0u;
}

extern "C" const char* psx_bios_hle_backend_name(void) {
    return s_kernel_hle != 0 ? "HLE (LLE fallback)" : "LLE (recompiled BIOS)";
}

extern "C" void psx_bios_hle_reset_for_test(void) {
    s_kernel_hle = s_boot_skip = 0;
    s_boot_skip_done = 0;
    g_psx_bios_hle_hook = nullptr;
    bios_hle_ring_clear();
}

// Leaves the GPU as the shell would have left it; an image without a table row gets no writes.
static void shell_exit_gpu(CPUState* cpu) {
    const char* name = psx_bios_image.image_id;
    if (name == nullptr) return;
    for (const ShellExitGpu& row : k_shell_exit_gpu) {
        if (std::strcmp(row.image, name) != 0) continue;
        const uint32_t gp1_setup[] = {row.display_mode, 0x05000800u, row.horizontal_range, row.vertical_range};
        for (uint32_t word : gp1_setup) cpu->write_word(kGp1, word);
        // Texture page, drawing area top-left and bottom-right, drawing offset.
        const uint32_t gp0_setup[] = {0xE100060Bu, 0xE3000800u, 0xE4077E7Fu, 0xE5001000u};
        for (uint32_t word : gp0_setup) cpu->write_word(kGp0, word);
        cpu->write_word(kGp1, 0x03000000u);  // display on
        return;
    }
}

extern "C" int bios_hle_dispatch(CPUState* cpu, uint32_t vector) {
    if (vector == kVectorA0 || vector == kVectorC0) {
        bios_hle_record(cpu, vector, cpu->r[9], PSX_HLE_ROUTE_BIOS, 0);
        return 0;
    }
    if (vector == kVectorB0) {
        const uint32_t function = cpu->r[9];
        if (s_kernel_hle != 0 && bios_hle_event_call(cpu, function)) {
            bios_hle_record(cpu, vector, function, PSX_HLE_ROUTE_PERFORMED, cpu->r[2]);
            return 1;
        }
        bios_hle_record(cpu, vector, function, PSX_HLE_ROUTE_BIOS, 0);
        return 0;
    }
    const uint32_t shell = psx_bios_image.shell_entry_phys;
    if (shell == 0 || vector != shell) return 0;
    if (s_boot_skip == 0 || s_boot_skip_done != 0 || fntrace_is_game_started() != 0) return 0;
    s_boot_skip_done = 1;
    shell_exit_gpu(cpu);
    cpu->r[2] = 0;
    bios_hle_record(cpu, vector, 0, PSX_HLE_ROUTE_BOOT_SKIP, 0);
    return 1;
}
