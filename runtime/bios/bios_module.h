// BIOS code modules: the player's image identified, its module built once, cached and loaded.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/bios/bios_hle.h"
#include "runtime/bios/bios_registry.h"
#include "runtime/cpu_state.h"

extern "C" {

enum : uint32_t {
    PSX_BIOS_MODULE_ABI = 3,
    PSX_BIOS_MODULE_CODEGEN_HASH = 0x68AD6057u,
    PSX_BIOS_MODULE_FLAVOR = 0,
    PSX_BIOS_MODULE_IMAGE_SIZE = 524288,
    PSX_BIOS_MODULE_CALLBACKS_SIZE = 200,
};

// Runtime services handed to a loaded module; its layout is shared with separately built modules.
// A slot whose service this program does not have stays null.
struct PsxBiosModuleCallbacks {
    uint32_t size;  // 200
    uint32_t reserved;
    void (*psx_arith_overflow)(CPUState* cpu);
    void (*psx_break)(CPUState* cpu, uint32_t code, uint32_t pc);
    void (*psx_unaligned_access)(CPUState* cpu, uint32_t address, uint32_t pc);
    void (*psx_rfe_escape_check)(CPUState* cpu);
    int (*dirty_ram_dispatch)(CPUState* cpu, uint32_t target, uint32_t return_address);
    int (*dirty_ram_is_dirty)(uint32_t address);
    void* dirty_ram_text_native_ok;
    void* psx_kernel_bless_dispatchable;
    int (*psx_game_address_in_text)(uint32_t address);
    int (*fntrace_is_game_started)(void);
    void (*fntrace_record)(CPUState* cpu, uint32_t target);
    void* debug_server_trace_dispatch;
    void* debug_server_log_probe;
    void* psx_segment_miss_record_kind;
    PsxBiosHleHook* bios_hle_hook;
    int* dispatch_depth;
    uint64_t* dispatch_static_hits;
    uint32_t* debug_current_func_addr;
    void* bail_flattened;
    uint32_t* ram_mask;
    const uint64_t* frame_count;
    void* mod_guest_functions;
    void* psx_mod_dispatch_guest_function;
    void* func_override_hook;
};

// Progress of a build: the text to show and a fraction in 0..1, or -1 for none.
typedef void (*PsxBiosModuleProgressFn)(void* user, const char* text, float fraction);

// The model name ("SCPH-1001", ...) of a supported image, or null unless the size is 524,288.
const char* psx_bios_module_known_id(uint32_t crc, uint64_t size);
// 1 when modules can be built in the program folder: a built-in backend and a usable toolchain.
int psx_bios_module_supported(const char* program_folder);
// The module's cache path in `buffer`, keyed by the model, the image's CRC-32 and its SHA-256 (64
// lower-case hex digits); 0 for a null or zero argument, a digest of another length, or when it
// does not fit. Beside the module, "<name>.manifest" names the image it was built from.
int psx_bios_module_cache_path(const char* program_folder, const char* model, uint32_t crc, const char* sha256,
                               char* buffer, size_t size);
// 1 when the image at `bios_path` is supported and its module file is in the cache.
int psx_bios_module_is_cached(const char* bios_path, const char* program_folder);
// The registered, cached or (when allowed) freshly built backend of the image; null with one line
// in `error`. A cached module is opened only when its manifest names this very image (SHA-256); a
// build needs an image and module folders that no other user can write.
const PsxBiosBackend* psx_bios_module_acquire(const char* bios_path, const char* program_folder, int allow_build,
                                              char* error, size_t error_size);
// Loads and registers one module file; null with one line in `error`. A loaded module stays loaded.
const PsxBiosBackend* psx_bios_module_load(const char* module_path, char* error, size_t error_size);
// Zeroes the record and fills every slot this program provides.
void psx_bios_module_fill_callbacks(PsxBiosModuleCallbacks* callbacks);
// Sets, or with null clears, the build's progress callback.
void psx_bios_module_set_progress(PsxBiosModuleProgressFn callback, void* user);
// The last note printed.
const char* psx_bios_module_last_message(void);

// Tests only: no progress callback, no note.
void psx_bios_module_reset_for_test(void);

}  // extern "C"

static_assert(sizeof(PsxBiosModuleCallbacks) == 200);
static_assert(offsetof(PsxBiosModuleCallbacks, psx_arith_overflow) == 8);
static_assert(offsetof(PsxBiosModuleCallbacks, dirty_ram_dispatch) == 40);
static_assert(offsetof(PsxBiosModuleCallbacks, fntrace_record) == 88);
static_assert(offsetof(PsxBiosModuleCallbacks, bios_hle_hook) == 120);
static_assert(offsetof(PsxBiosModuleCallbacks, dispatch_depth) == 128);
static_assert(offsetof(PsxBiosModuleCallbacks, ram_mask) == 160);
static_assert(offsetof(PsxBiosModuleCallbacks, frame_count) == 168);
static_assert(offsetof(PsxBiosModuleCallbacks, func_override_hook) == 192);
