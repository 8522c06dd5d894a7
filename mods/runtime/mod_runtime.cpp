// The mod runtime state object and start-up: the package store, selections, texture-pack folders
// and the disc digest.
#include "mods/runtime/mod_runtime.h"

#include <cstdio>
#include <cstring>

#include "config/disc_and_bios/disc_content.h"
#include "mods/runtime/disc/disc_request.h"
#include "mods/runtime/disc/disc_services.h"
#include "mods/package_store/selection/feature_options.h"
#include "mods/runtime/patches/guarded_writes.h"
#include "mods/runtime/guest_access.h"
#include "mods/runtime/hooks/guest_hooks.h"
#include "mods/package_store/legacy_settings_migration.h"
#include "mods/runtime/netplay_profiles.h"
#include "mods/package_store/selection/plan_fingerprint.h"
#include "mods/runtime/plugin_activation.h"
#include "mods/runtime/runtime_mods.h"
#include "runtime/path_trust.h"

namespace PSXZorvV4 {

namespace {

bool s_content_negotiation = false;
std::string s_session_plan_fp;

std::string texture_folder_name(const std::string& game_id) {
    std::string name = game_id;
    for (char& c : name) {
        const unsigned char b = static_cast<unsigned char>(c);
        const bool keep = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || c == '-' || c == '_';
        if (!keep) c = '_';
    }
    return name.empty() ? "game" : name;
}

bool targets_game(const ModPackage& package, const std::string& game_id) {
    for (const ModTarget& target : package.targets) {
        if (target.game_id == game_id || target.game_id == "*") return true;
    }
    return false;
}

void prepare_texture_pack_folders(RuntimeMods& mods) {
    const std::string folder = texture_folder_name(mods.game_id);
    ModPackageManager& store = mods.manager;
    for (const auto& [id, versions] : store.packages) {
        const ModPackage* package = store.selected_package(id);
        if (package == nullptr || package->targets.empty() || !targets_game(*package, mods.game_id)) continue;
        for (const ModPlugin& plugin : package->plugins) {
            if (plugin.id != "psx.hd-textures") continue;
            if (!store.feature_resource_path(id, plugin.feature, "pack").empty()) continue;
            bool has_pack = false;
            for (const ModResource& resource : package->resources) {
                has_pack = has_pack || (resource.feature == plugin.feature && resource.id == "pack" &&
                                        (resource.format == "folder" || resource.format == "directory"));
            }
            if (!has_pack) continue;
            std::string error;
            const std::string relative = (std::filesystem::path("texture-packs") / folder).string();
            if (!store.set_generated_feature_resource_default(id, plugin.feature, "pack", relative, &error)) {
                std::fprintf(stderr, "psxzorv: texture pack folder: %s\n", error.c_str());
                continue;
            }
            const std::filesystem::path pack = store.feature_resource_path(id, plugin.feature, "pack");
            int code = path_make_folders((pack / "replacements").string());
            if (code == 0) code = path_make_folders((pack / "dumps").string());
            if (code != 0) std::fprintf(stderr, "psxzorv: texture pack folder: %s\n", std::strerror(code));
        }
    }
}

}  // namespace

RuntimeMods g_runtime_mods;

bool plan_active() {
    const RuntimeMods& mods = runtime_mods();
    return mods.initialized && mods.plan.ok;
}

bool mod_runtime_initialize(const std::filesystem::path& mods_root, const std::string& game_id, uint32_t entry,
                            const std::string& disc_path, std::string* error) {
    RuntimeMods& mods = runtime_mods();

    install_guest_hooks();
    forget_mounted_disc_resolver();
    forget_disc_request_provider();
    psx_mod_netplay_set_active(0);
    psx_mod_netplay_set_options_identity("");
    mods.saved_manager.reset();
    s_session_plan_fp.clear();
    mods.manager.set_root({});
    clear_function_entry_hooks();
    clear_disc_additions(mods);
    psx_mod_clear_function_replacements();
    mod_runtime_install_disc_services();

    mods.plan = ModResolution{};
    mods.plan_committed = false;
    reset_live_option_overrides();
    mods.last_plan = ModResolution{};
    mods.raw_write_index.clear();
    mods.user_write_index.clear();
    mods.raw_overlay_index.clear();
    mods.user_overlay_index.clear();
    mods.game_id.clear();
    mods.last_error.clear();
    mods.disc_sha256.clear();
    mods.measured_disc_sha256.clear();
    mods.disc_path.clear();
    mods.effective_disc_path.clear();
    mods.main_entry = 0;
    mods.initialized = false;
    mods.main_writes_decided = false;
    mods.main_writes_rejected = false;
    mods.disc_patches_enabled = false;
    mods.disc_overlay_disabled = false;
    arm_main_writes(false);
    note_plan_fingerprint();

    mods.manager.set_root(mods_root);
    mods.manager.excluded_packages.clear();
    mods.game_id = game_id;
    mods.main_entry = entry & 0x1FFFFFFFu;

    if (!mods.manager.scan(&mods.last_error) || !mods.manager.load_state(&mods.last_error)) {
        if (error) *error = mods.last_error;
        return false;
    }
    std::string reason;
    if (!migrate_legacy_video_settings(mods.manager, mods_root.parent_path() / "settings.toml", &reason))
        std::fprintf(stderr, "psxzorv: %s\n", reason.c_str());
    for (const std::string& line : mods.manager.scan_errors)
        std::fprintf(stderr, "psxzorv: mod manifest ignored: %s\n", line.c_str());
    for (const std::string& id : mods.manager.dormant_selections())
        std::printf("psxzorv: mod selection kept but inactive: %s is not in this build's mod catalog\n", id.c_str());
    prepare_texture_pack_folders(mods);

    if (!disc_content_sha256(disc_path, mods.disc_sha256, &mods.last_error)) {
        mods.disc_sha256.clear();
        mods.last_error.clear();
    }
    mods.initialized = true;
    psx_mod_netplay_set_profile_selector(requested_netplay_profile);
    psx_mod_netplay_set_player_count_selector(requested_netplay_players);
    return true;
}

const std::filesystem::path& mod_runtime_root() { return runtime_mods().manager.mods_root; }
std::filesystem::path mod_runtime_state_dir() { return runtime_mods().manager.state_dir(); }
std::string mod_runtime_effective_disc_path() { return runtime_mods().effective_disc_path; }
void mod_runtime_set_netplay_content_negotiation(bool on) { s_content_negotiation = on; }
bool mod_runtime_netplay_content_negotiation() { return s_content_negotiation; }

int mod_runtime_netplay_player_limit(int fallback) {
    const uint32_t players = psx_mod_netplay_player_count();
    return players != 0 ? int(players) : fallback;
}

void mod_runtime_set_session_plan_fp(const std::string& fingerprint) { s_session_plan_fp = fingerprint; }
const std::string& mod_runtime_session_plan_fp() { return s_session_plan_fp; }

}  // namespace PSXZorvV4

extern "C" int mod_runtime_snapshot_package_active(const char* name) {
    using namespace PSXZorvV4;
    const RuntimeMods& mods = runtime_mods();
    if (name == nullptr || !plan_active() || mods.netplay_view) return 0;
    if (psx_mod_netplay_is_active()) {
        if (const DEZEvuNetplayProfile* profile = psx_mod_netplay_profile()) {
            return profile->plugin_id != nullptr && std::strcmp(profile->plugin_id, name) == 0 ? 1 : 0;
        }
    }
    for (const ModPackage* package : mods.plan.packages) {
        if (package != nullptr && package->id == name) return 1;
    }
    return 0;
}
