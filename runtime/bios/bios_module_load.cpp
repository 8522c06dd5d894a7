// BIOS code modules: loading one module, checking its interface and registering its backend.
#include <dlfcn.h>

#include <cstring>

#include "runtime/bios/bios_hle.h"
#include "runtime/bios/kernel_bless.h"
#include "runtime/bios/bios_module.h"
#include "runtime/bios/bios_module_internal.h"
#include "runtime/clock/host_frame.h"
#include "runtime/coherence/segment_misses.h"
#include "runtime/exceptions/exception.h"
#include "runtime/exceptions/traps.h"
#include "runtime/exec_state.h"
#include "runtime/interpreter/dispatcher.h"
#include "runtime/interpreter/func_override.h"
#include "runtime/memory/dirty_ram.h"
#include "runtime/memory/memory.h"
#include "runtime/overlay/overlay_services.h"
#include "runtime/trace/fntrace.h"

namespace {
typedef uint32_t (*ModuleWordFn)(void);
typedef int (*ModuleInitFn)(const void* overlay_callbacks, const PsxBiosModuleCallbacks* callbacks);
typedef const PsxBiosBackend* (*ModuleBackendFn)(void);
}  // namespace

extern "C" void psx_bios_module_fill_callbacks(PsxBiosModuleCallbacks* callbacks) {
    std::memset(callbacks, 0, sizeof *callbacks);
    callbacks->size = PSX_BIOS_MODULE_CALLBACKS_SIZE;
    callbacks->psx_arith_overflow = psx_arith_overflow;
    callbacks->psx_break = psx_break;
    callbacks->psx_unaligned_access = psx_unaligned_access;
    callbacks->psx_rfe_escape_check = psx_rfe_escape_check;
    callbacks->dirty_ram_dispatch = dirty_ram_dispatch;
    callbacks->dirty_ram_is_dirty = dirty_ram_is_dirty;
    callbacks->dirty_ram_text_native_ok = reinterpret_cast<void*>(dirty_ram_text_native_ok);
    callbacks->psx_kernel_bless_dispatchable = reinterpret_cast<void*>(psx_kernel_bless_dispatchable);
    callbacks->psx_game_address_in_text = psx_game_address_in_text;
    callbacks->fntrace_is_game_started = fntrace_is_game_started;
    callbacks->fntrace_record = fntrace_record;
    callbacks->psx_segment_miss_record_kind = reinterpret_cast<void*>(psx_segment_miss_record_kind);
    callbacks->bios_hle_hook = &g_psx_bios_hle_hook;
    callbacks->dispatch_depth = &g_psx_dispatch_depth;
    callbacks->dispatch_static_hits = &g_dispatch_static_hits;
    callbacks->debug_current_func_addr = &g_debug_current_func_addr;
    callbacks->ram_mask = &g_psx_ram_mask;
    callbacks->frame_count = psx_host_frame_counter_address();
    callbacks->func_override_hook = reinterpret_cast<void*>(&g_psx_func_override_hook);
}

// Closes the module and returns null: every refusal after the open.
static const PsxBiosBackend* refuse(void* handle) {
    dlclose(handle);
    return nullptr;
}

extern "C" const PsxBiosBackend* psx_bios_module_load(const char* module_path, char* error, size_t error_size) {
    if (!bios_module_is_regular_file(module_path)) {
        bios_module_fail(error, error_size, "module file missing");
        return nullptr;
    }
    void* handle = dlopen(module_path, RTLD_LOCAL | RTLD_NOW);
    if (handle == nullptr) {
        // The loader's text names the module's path first: it is kept whole (as far as the caller's
        // buffer goes), so that a deep folder never cuts off the reason itself.
        const char* reason = dlerror();
        bios_module_fail(error, error_size, "%s", reason != nullptr ? reason : "unknown dlopen error");
        return nullptr;
    }
    const auto abi = reinterpret_cast<ModuleWordFn>(dlsym(handle, "psx_bios_module_abi"));
    const auto hash = reinterpret_cast<ModuleWordFn>(dlsym(handle, "psx_bios_module_codegen_hash"));
    const auto init = reinterpret_cast<ModuleInitFn>(dlsym(handle, "psx_bios_module_init"));
    const auto backend_of = reinterpret_cast<ModuleBackendFn>(dlsym(handle, "psx_bios_module_backend"));
    if (abi == nullptr || hash == nullptr || init == nullptr || backend_of == nullptr) {
        bios_module_fail(error, error_size, "not a BIOS module (exports missing)");
        return refuse(handle);
    }
    const uint32_t module_abi = abi();
    if (module_abi != PSX_BIOS_MODULE_ABI) {
        bios_module_fail(error, error_size, "ABI tag %08x != host %08x", module_abi, uint32_t(PSX_BIOS_MODULE_ABI));
        return refuse(handle);
    }
    const uint32_t module_hash = hash();
    if (module_hash != PSX_BIOS_MODULE_CODEGEN_HASH) {
        bios_module_fail(error, error_size, "codegen hash %08x != host %08x", module_hash,
                         uint32_t(PSX_BIOS_MODULE_CODEGEN_HASH));
        return refuse(handle);
    }
    PsxBiosModuleCallbacks callbacks;
    psx_bios_module_fill_callbacks(&callbacks);
    if (init(overlay_loader_callbacks(), &callbacks) == 0) {
        bios_module_fail(error, error_size, "module init refused the callback tables");
        return refuse(handle);
    }
    const PsxBiosBackend* backend = backend_of();
    if (backend == nullptr || backend->image == nullptr || backend->dispatch == nullptr ||
        backend->dispatch_call == nullptr) {
        bios_module_fail(error, error_size, "module descriptor incomplete");
        return refuse(handle);
    }
    if (!psx_bios_register(backend)) {
        bios_module_fail(error, error_size, "backend registry full");
        return refuse(handle);
    }
    const char* name = backend->image->image_id != nullptr ? backend->image->image_id : "?";
    bios_module_note("loaded %s (%s, CRC %08X)", module_path, name, backend->image->crc32);
    return backend;
}
