// Code modules: the backend registry, the active backend and dispatch forwarding.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/cpu_state.h"

extern "C" {

// Description of one BIOS image; its layout is shared with separately built code modules.
struct PsxBiosImage {
    uint32_t kbless_ram_lo;
    uint32_t kbless_ram_hi;
    uint32_t kbless_rom_off;
    uint32_t shell_entry_phys;
    uint32_t deliver_event_ret;
    uint32_t size;
    uint32_t crc32;
    uint32_t image_wordsum;
    const char* sha256;
    const char* image_id;
    uint32_t bundled;
    uint32_t reserved;
};

struct PsxBiosKernelBody {
    uint32_t key;  // guest address the body is dispatched at
    uint32_t start;
    uint32_t end;
};

struct PsxBiosPatchRange {
    uint32_t start;
    uint32_t end;
};

typedef void (*PsxDispatchFn)(CPUState* cpu, uint32_t pc);
typedef void (*PsxDispatchCallFn)(CPUState* cpu, uint32_t target, uint32_t return_address);
typedef int (*PsxIsEntryFn)(uint32_t pc);

// One code unit's dispatch; owned by the code unit, the registry stores only pointers.
struct PsxBiosBackend {
    const PsxBiosImage* image;
    PsxDispatchFn dispatch;
    PsxDispatchCallFn dispatch_call;
    const PsxBiosKernelBody* kernel_bodies;
    uint32_t kernel_body_count;
    const PsxBiosPatchRange* kernel_patch_ranges;
    uint32_t kernel_patch_range_count;
    PsxIsEntryFn is_entry;
};

enum { PSX_BIOS_REGISTRY_CAPACITY = 8 };

extern const PsxBiosBackend* psx_bios_active;
extern PsxBiosImage psx_bios_image;
extern const PsxBiosKernelBody* psx_bios_kernel_bodies;
extern uint32_t psx_bios_kernel_body_count;
extern const PsxBiosPatchRange* psx_bios_kernel_patch_ranges;
extern uint32_t psx_bios_kernel_patch_range_count;
// Dispatches a code module served from its static entry table; the module counts them.
extern uint64_t g_dispatch_static_hits;

// Backends compiled into the product; empty in the setup host.
extern const PsxBiosBackend* const psx_bios_builtin_registry[];
extern const uint32_t psx_bios_builtin_registry_count;

// 1 when registered or already present; 0 for null, no image, or a full registry.
int psx_bios_register(const PsxBiosBackend* backend);
uint32_t psx_bios_registry_seeded_count(void);
// The registered backend at `index` in registration order; null past the end.
const PsxBiosBackend* psx_bios_registry_at(uint32_t index);
// First registered backend whose image name equals `name` exactly; null when none.
const PsxBiosBackend* psx_bios_find(const char* name);
// First registered backend marked as compiled into the product.
const PsxBiosBackend* psx_bios_bundled(void);
// 1 when a registered backend comes from the player's own image.
int psx_bios_has_selectable(void);
// Makes `backend` active (registration not required); 0 for null or no image.
int psx_bios_activate(const PsxBiosBackend* backend);

void psx_dispatch(CPUState* cpu, uint32_t pc);
void psx_dispatch_call(CPUState* cpu, uint32_t target, uint32_t return_address);
int psx_bios_is_entry(uint32_t pc);

void psx_bios_registry_ctor(void);
// Tests only: back to the state at process start (seeded registry, no backend active).
void psx_bios_registry_reset_for_test(void);

}  // extern "C"

static_assert(sizeof(PsxBiosImage) == 56);
static_assert(offsetof(PsxBiosImage, crc32) == 24);
static_assert(offsetof(PsxBiosImage, image_wordsum) == 28);
static_assert(offsetof(PsxBiosImage, sha256) == 32);
static_assert(offsetof(PsxBiosImage, image_id) == 40);
static_assert(offsetof(PsxBiosImage, bundled) == 48);
static_assert(sizeof(PsxBiosKernelBody) == 12);
static_assert(sizeof(PsxBiosBackend) == 64);
static_assert(offsetof(PsxBiosBackend, dispatch) == 8);
static_assert(offsetof(PsxBiosBackend, dispatch_call) == 16);
static_assert(offsetof(PsxBiosBackend, kernel_bodies) == 24);
static_assert(offsetof(PsxBiosBackend, kernel_body_count) == 32);
static_assert(offsetof(PsxBiosBackend, kernel_patch_ranges) == 40);
static_assert(offsetof(PsxBiosBackend, kernel_patch_range_count) == 48);
static_assert(offsetof(PsxBiosBackend, is_entry) == 56);
