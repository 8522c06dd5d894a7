// The mod runtime without plan commits: start-up loads the package store as every initialisation
// does, and refuses when a package for the game is switched on, since this build cannot apply one.
// Flags are kept.
#include "mods/mod_runtime.h"

#include <cstdio>

#include "mods/legacy_settings_migration.h"
#include "mods/selection_rules.h"

namespace PSXZorvV4 {

namespace {

bool s_hide_hidden_features = false;
bool s_content_negotiation = false;

ModPackageManager& runtime_store() {
    static ModPackageManager store{std::filesystem::path()};
    return store;
}

}  // namespace

bool mod_runtime_initialize(const std::filesystem::path& mods_root, const std::string& game_id, uint32_t,
                            const std::string&, std::string* error) {
    std::error_code ec;
    if (!std::filesystem::exists(mods_root, ec)) return true;
    ModPackageManager& store = runtime_store();
    store.set_root({});
    store.set_root(mods_root);
    store.excluded_packages.clear();
    if (!store.scan(error) || !store.load_state(error)) return false;
    std::string reason;
    if (!migrate_legacy_video_settings(store, mods_root.parent_path() / "settings.toml", &reason))
        std::fprintf(stderr, "psxzorv: %s\n", reason.c_str());
    for (const std::string& line : store.scan_errors) std::fprintf(stderr, "psxzorv: %s\n", line.c_str());
    for (const auto& [id, versions] : store.packages) {
        const ModPackage* package = store.selected_package(id);
        if (package == nullptr || !package_active(*package, store.selection_in_force(id))) continue;
        for (const ModTarget& target : package->targets) {
            if (target.game_id != "*" && target.game_id != game_id) continue;
            if (error) *error = "this build cannot run mod packages; " + mods_root.string() + " is not loaded";
            return false;
        }
    }
    return true;
}

void mod_runtime_set_hide_hidden_features(bool hide) { s_hide_hidden_features = hide; }
bool mod_runtime_hide_hidden_features() { return s_hide_hidden_features; }
void mod_runtime_set_netplay_content_negotiation(bool on) { s_content_negotiation = on; }
bool mod_runtime_netplay_content_negotiation() { return s_content_negotiation; }

}  // namespace PSXZorvV4
