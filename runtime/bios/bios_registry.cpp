// Code modules: the backend registry, the active backend and dispatch forwarding.
#include "runtime/bios/bios_registry.h"

#include <cstring>

#include "runtime/bios/bios_hle.h"

extern "C" {

const PsxBiosBackend* psx_bios_active = nullptr;
PsxBiosImage psx_bios_image = {};
const PsxBiosKernelBody* psx_bios_kernel_bodies = nullptr;
uint32_t psx_bios_kernel_body_count = 0;
uint64_t g_dispatch_static_hits = 0;
const PsxBiosPatchRange* psx_bios_kernel_patch_ranges = nullptr;
uint32_t psx_bios_kernel_patch_range_count = 0;

}  // extern "C"

static const PsxBiosBackend* psx_bios_registry[PSX_BIOS_REGISTRY_CAPACITY];
static uint32_t psx_bios_registry_count = 0;
static bool s_seeded = false;

// Appends the built-in backends once, without the checks of psx_bios_register.
static void registry_seed(void) {
    if (s_seeded) return;
    s_seeded = true;
    for (uint32_t i = 0; i < psx_bios_builtin_registry_count && i < PSX_BIOS_REGISTRY_CAPACITY; ++i) {
        if (psx_bios_builtin_registry[i] != nullptr &&
            psx_bios_registry_count < PSX_BIOS_REGISTRY_CAPACITY) {
            psx_bios_registry[psx_bios_registry_count++] = psx_bios_builtin_registry[i];
        }
    }
}

extern "C" void psx_bios_registry_ctor(void) { registry_seed(); }

extern "C" void psx_bios_registry_reset_for_test(void) {
    psx_bios_registry_count = 0;
    s_seeded = false;
    registry_seed();
    psx_bios_active = nullptr;
    psx_bios_image = {};
    psx_bios_kernel_bodies = nullptr;
    psx_bios_kernel_body_count = 0;
    psx_bios_kernel_patch_ranges = nullptr;
    psx_bios_kernel_patch_range_count = 0;
}

namespace {
struct RegistrySeeder {
    RegistrySeeder() { psx_bios_registry_ctor(); }
} s_registry_seeder;
}  // namespace

extern "C" int psx_bios_register(const PsxBiosBackend* backend) {
    registry_seed();
    if (backend == nullptr || backend->image == nullptr) return 0;
    for (uint32_t i = 0; i < psx_bios_registry_count; ++i) {
        if (psx_bios_registry[i] == backend) return 1;
    }
    if (psx_bios_registry_count >= PSX_BIOS_REGISTRY_CAPACITY) return 0;
    psx_bios_registry[psx_bios_registry_count++] = backend;
    return 1;
}

extern "C" uint32_t psx_bios_registry_seeded_count(void) {
    registry_seed();
    return psx_bios_registry_count;
}

extern "C" const PsxBiosBackend* psx_bios_registry_at(uint32_t index) {
    registry_seed();
    return index < psx_bios_registry_count ? psx_bios_registry[index] : nullptr;
}

extern "C" const PsxBiosBackend* psx_bios_find(const char* name) {
    registry_seed();
    if (name == nullptr) return nullptr;
    for (uint32_t i = 0; i < psx_bios_registry_count; ++i) {
        const PsxBiosImage* image = psx_bios_registry[i]->image;
        if (image == nullptr || image->image_id == nullptr) continue;
        if (std::strcmp(image->image_id, name) == 0) return psx_bios_registry[i];
    }
    return nullptr;
}

extern "C" const PsxBiosBackend* psx_bios_bundled(void) {
    registry_seed();
    for (uint32_t i = 0; i < psx_bios_registry_count; ++i) {
        const PsxBiosImage* image = psx_bios_registry[i]->image;
        if (image != nullptr && image->bundled != 0) return psx_bios_registry[i];
    }
    return nullptr;
}

extern "C" int psx_bios_has_selectable(void) {
    registry_seed();
    for (uint32_t i = 0; i < psx_bios_registry_count; ++i) {
        const PsxBiosImage* image = psx_bios_registry[i]->image;
        if (image != nullptr && image->bundled == 0) return 1;
    }
    return 0;
}

extern "C" int psx_bios_activate(const PsxBiosBackend* backend) {
    if (backend == nullptr || backend->image == nullptr) return 0;
    psx_bios_active = backend;
    std::memcpy(&psx_bios_image, backend->image, sizeof psx_bios_image);
    psx_bios_kernel_bodies = backend->kernel_bodies;
    psx_bios_kernel_body_count = backend->kernel_body_count;
    psx_bios_kernel_patch_ranges = backend->kernel_patch_ranges;
    psx_bios_kernel_patch_range_count = backend->kernel_patch_range_count;
    psx_bios_hle_configure(0, 0);
    return 1;
}

// The forwarding calls add nothing: long jumps out of translated code pass straight through.
extern "C" void psx_dispatch(CPUState* cpu, uint32_t pc) {
    if (psx_bios_active != nullptr && psx_bios_active->dispatch != nullptr) {
        psx_bios_active->dispatch(cpu, pc);
    }
}

extern "C" void psx_dispatch_call(CPUState* cpu, uint32_t target, uint32_t return_address) {
    if (psx_bios_active != nullptr && psx_bios_active->dispatch_call != nullptr) {
        psx_bios_active->dispatch_call(cpu, target, return_address);
    }
}

extern "C" int psx_bios_is_entry(uint32_t pc) {
    if (psx_bios_active == nullptr || psx_bios_active->is_entry == nullptr) return 0;
    return psx_bios_active->is_entry(pc);
}
