// No netplay library in this program: the end of a netplay session closes only the profile session
// and puts back a saved player store.
#include "mods/mod_commit.h"
#include "mods/mod_runtime.h"
#include "mods/netplay_profiles.h"
#include "mods/runtime_mods.h"

namespace PSXZorvV4 {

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
