// No netplay library in this program: a match handed over by the launcher plays without mods, and
// the end of a netplay session closes only the profile session and puts back a saved player store.
#include <cstdio>

#include "mods/package_store/selection/feature_options.h"
#include "mods/runtime/hooks/function_overrides.h"
#include "mods/runtime/guest_access.h"
#include "mods/runtime/mod_commit.h"
#include "mods/runtime/mod_runtime.h"
#include "mods/runtime/netplay_profiles.h"
#include "mods/runtime/plugin_registry.h"
#include "mods/runtime/runtime_mods.h"

namespace PSXZorvV4 {

bool mod_runtime_clear_for_netplay(std::string* error) {
    mod_reset_plugin_sessions();
    psx_mod_netplay_set_active(0);
    psx_mod_netplay_set_loading(0);
    psx_mod_netplay_set_options_identity("");
    RuntimeMods& mods = runtime_mods();
    if (error) error->clear();
    if (!mods.initialized) return true;
    clear_function_entry_hooks();
    clear_disc_additions(mods);
    mods.plan = ModResolution{};
    mods.plan_committed = true;
    reset_live_option_overrides();
    psx_mod_clear_function_replacements();
    mods.last_plan = ModResolution{};
    mods.raw_write_index.clear();
    mods.user_write_index.clear();
    mods.raw_overlay_index.clear();
    mods.user_overlay_index.clear();
    mods.effective_disc_path.clear();
    mods.main_writes_decided = false;
    mods.disc_patches_enabled = false;
    mods.disc_overlay_disabled = false;
    mods.netplay_view = false;
    mods.last_error.clear();
    disarm_function_overrides();
    std::printf("psxzorv: mods cleared for netplay (vanilla session)\n");
    return true;
}

void mod_runtime_end_netplay() {
    psx_mod_netplay_set_active(0);
    psx_mod_netplay_set_loading(0);
    psx_mod_netplay_set_options_identity("");
    RuntimeMods& mods = runtime_mods();
    if (!mods.saved_manager) return;
    mods.manager = std::move(*mods.saved_manager);
    mods.saved_manager.reset();
    mod_runtime_set_session_plan_fp("");
    mods.last_plan = mods.manager.resolve(mods.game_id, mods.disc_sha256, mods.measured_disc_sha256, true);
}

}  // namespace PSXZorvV4
