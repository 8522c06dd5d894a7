#include "frontend/game_run/mod_state_start.h"

#include <cstring>

#include "mods/runtime/guest_access.h"
#include "mods/runtime/hooks/guest_hooks.h"
#include "mods/runtime/mod_snapshot.h"
#include "mods/runtime/netplay_profiles.h"
#include "mods/runtime/runtime_mods.h"
#include "runtime/clock/clock_scale.h"
#include "runtime/clock/scheduler.h"
#include "runtime/exceptions/exception_hooks.h"
#include "state/netplay_digest.h"
#include "state/savestates/mod_snapshot_hooks.h"

namespace {

static_assert(sizeof(ModHookContext) <= 32, "the interrupt check keeps 32 bytes of mod context");

void context_save(uint8_t context[32]) {
    ModHookContext saved;
    mod_runtime_function_entry_context_save(&saved);
    std::memcpy(context, &saved, sizeof saved);
}

void context_restore(const uint8_t context[32]) {
    ModHookContext saved;
    std::memcpy(&saved, context, sizeof saved);
    mod_runtime_function_entry_context_restore(&saved);
}

// An escape abandons the guest call chain, and the function entries it held with it.
void context_clear(void) {
    const ModHookContext cleared = {};
    mod_runtime_function_entry_context_restore(&cleared);
}

}  // namespace

void mod_state_register_runtime(void) {
    PsxExceptionHooks hooks = *psx_exception_hooks();
    hooks.mod_context_save = context_save;
    hooks.mod_context_restore = context_restore;
    hooks.mod_function_entry_active = psx_mod_function_entry_active;
    psx_exception_set_hooks(&hooks);
    psx_scheduler_set_escape_reset_hook(context_clear);
    psx_guest_cycle_scale_set_mod_scope_hook(psx_mod_host_output_scope);
    const StateModSnapshotHooks snapshots = {psx_mod_snapshot_ready,
                                             psx_mod_snapshot_layout_cookie,
                                             psx_mod_snapshot_layout_cookie_matches,
                                             psx_mod_snapshot_capture,
                                             psx_mod_snapshot_validate,
                                             psx_mod_snapshot_read,
                                             psx_mod_snapshot_notify_loaded};
    state_set_mod_snapshot_hooks(&snapshots);
    netplay_digest_set_title_provider(psx_mod_netplay_has_state_digest, psx_mod_netplay_state_digest);
}
