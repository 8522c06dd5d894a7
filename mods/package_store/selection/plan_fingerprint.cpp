// The plan fingerprint and the savestate scope of the committed plan.
#include "mods/package_store/selection/plan_fingerprint.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "mods/runtime/hooks/mod_immediate_sites.h"
#include "mods/runtime/runtime_mods.h"
#include "mods/package_store/selection/selection_rules.h"
#include "runtime/sha256.h"

namespace PSXZorvV4 {

namespace {

char s_exit_fingerprint[65] = {};

bool hex64(const std::string& text) {
    if (text.size() != 64) return false;
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

bool plan_verified(const ModResolution& plan) {
    if (!plan.ok || !hex64(plan.fingerprint)) return false;
    for (const ModResolution::Resource& resource : plan.resources) {
        if (resource.payload == nullptr || resource.sha256.size() != 64) return false;
    }
    return true;
}

// Whether a catalogued package for the game is on by its manifest's defaults: with the player's
// choices unreadable, those are the mods a run would be expected to carry.
bool defaults_switch_mods_on(const RuntimeMods& mods) {
    const ModSelection none;
    for (const auto& [id, versions] : mods.manager.packages) {
        const ModPackage* package = find_selected(mods.manager.packages, id, none);
        if (package == nullptr || !package_active(*package, none)) continue;
        for (const ModTarget& target : package->targets)
            if (target.game_id == "*" || target.game_id == mods.game_id) return true;
    }
    return false;
}

}  // namespace

const std::string& mod_runtime_fingerprint() {
    static const std::string none;
    const RuntimeMods& mods = runtime_mods();
    return mods.plan_committed ? mods.plan.fingerprint : none;
}

const char* mod_runtime_fingerprint_at_exit() { return s_exit_fingerprint; }

void note_plan_fingerprint() {
    const std::string& fingerprint = mod_runtime_fingerprint();
    std::memset(s_exit_fingerprint, 0, sizeof s_exit_fingerprint);
    std::memcpy(s_exit_fingerprint, fingerprint.data(), std::min<size_t>(fingerprint.size(), 64));
}

bool mod_runtime_savestate_scope(std::string& scope, std::string* error) {
    scope.clear();
    if (error) error->clear();
    const RuntimeMods& mods = runtime_mods();
    const auto fail = [&](const char* message) {
        if (error) *error = message;
        return false;
    };
    if (!mods.initialized) {
        // Without the catalogue or the stored choices no mod applies: a run that would carry none
        // keeps the shared savestates; one that would carry some stops rather than run without them.
        if (mods.manager.mods_root.empty() || !defaults_switch_mods_on(mods)) return true;
        return fail("Save-state mod catalog is unavailable");
    }
    if (!mods.plan_committed) return fail("Save-state content plan has not been committed");
    for (const ModPackage* package : mods.plan.packages) {
        if (package == nullptr || package->save_compatibility != "isolated") continue;
        if (!plan_verified(mods.plan)) return fail("Isolated save states require a verified content plan");
        scope = mods.plan.fingerprint;
        break;
    }
    // Chosen immediate variants change the game's code, so they get savestates of their own.
    if (g_psx_mod_immediate_live != 0) {
        std::string text = "psxzorv/fixed-immediates/v1\n" + scope + "\n";
        for (uint32_t position = 0; position < 64; ++position)
            text += std::to_string(psx_mod_immediate_select(position)) + ",";
        uint8_t digest[32];
        char hex[65];
        psx_sha256_compute(text.data(), text.size(), digest);
        psx_sha256_hex(digest, hex);
        scope = hex;
    }
    return true;
}

}  // namespace PSXZorvV4
