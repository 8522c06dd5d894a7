// The launcher table's slots that change what is installed and selected, and its commits.
#include "mods/package_store/selection/launcher_provider_changes.h"

#include <string>

#include "config/disc_and_bios/disc_content.h"
#include "gpu/hd_textures/hd_textures_session.h"
#include "mods/package_store/selection/feature_options.h"
#include "mods/runtime/mod_commit.h"
#include "mods/runtime/mod_runtime.h"
#include "mods/runtime/mod_services.h"
#include "mods/runtime/netplay/netplay_commit.h"
#include "mods/runtime/netplay_profiles.h"
#include "mods/runtime/runtime_mods.h"
#include "mods/runtime/video/texture_install_check.h"

namespace PSXZorvV4 {

namespace {

int changed_if(bool ok) { return ok ? selection_changed(runtime_mods()) : 0; }

// A texture pack chosen for a texture resource must pass the install check, unless the feature's
// "replacements" option is "false"; the folder stored is the pack folder that the check resolved
// (*stored, the chosen `path` otherwise).
bool texture_folder_accepted(const std::string& package_id, const std::string& feature_id,
                             const std::string& resource_id, const std::string& path, std::string* stored) {
    *stored = path;
    RuntimeMods& mods = runtime_mods();
    const ModPackage* package = mods.manager.selected_package(package_id);
    if (package == nullptr || path.empty()) return true;
    for (const ModResource& resource : package->resources) {
        if (resource.feature != feature_id || resource.id != resource_id || resource.texture_game_id.empty()) continue;
        texture_validation_cache().clear();
        if (mods.manager.feature_option_value(package_id, feature_id, "replacements") == "false") continue;
        const TextureValidation& check = texture_validate(resource.texture_game_id, path, true);
        if (!check.passed) {
            mods.last_error = check.status;
            return false;
        }
        *stored = check.pack;
    }
    return true;
}

}  // namespace

int provider_install(void*, const char* archive) {
    if (archive == nullptr) return 0;
    RuntimeMods& mods = runtime_mods();
    std::string id, version;
    return changed_if(mods.manager.install_archive(archive, &id, &version, &mods.last_error) &&
                      mods.manager.scan(&mods.last_error) &&
                      mods.manager.select_version(id, version, &mods.last_error));
}

int provider_remove(void*, const char* package, const char* version) {
    if (package == nullptr || version == nullptr) return 0;
    RuntimeMods& mods = runtime_mods();
    return changed_if(mods.manager.remove_version(package, version, &mods.last_error));
}

int provider_enable(void*, const char* package, int enabled) {
    if (package == nullptr) return 0;
    RuntimeMods& mods = runtime_mods();
    return changed_if(mods.manager.set_enabled(package, enabled != 0, &mods.last_error));
}

int provider_select(void*, const char* package, const char* version) {
    if (package == nullptr || version == nullptr) return 0;
    RuntimeMods& mods = runtime_mods();
    return changed_if(mods.manager.select_version(package, version, &mods.last_error));
}

int provider_set_option(void*, const char* package, const char* option, const char* value) {
    if (package == nullptr || option == nullptr || value == nullptr) return 0;
    RuntimeMods& mods = runtime_mods();
    return changed_if(mods.manager.set_option(package, option, value, &mods.last_error));
}

int provider_feature_resource_set_path(void*, const char* package, const char* feature, const char* resource,
                                       const char* path) {
    if (package == nullptr || feature == nullptr || resource == nullptr || path == nullptr) return 0;
    std::string stored;
    if (!texture_folder_accepted(package, feature, resource, path, &stored)) return 0;
    RuntimeMods& mods = runtime_mods();
    return changed_if(mods.manager.set_feature_resource_path(package, feature, resource, stored, &mods.last_error));
}

int provider_feature_set_quick(void*, const char* package, const char* feature, int visible) {
    if (package == nullptr || feature == nullptr) return 0;
    RuntimeMods& mods = runtime_mods();
    std::string error;
    if (mods.manager.set_quick_visible(package, feature, visible != 0, &error)) return 1;
    mods.last_error = error;
    return 0;
}

int provider_commit(void*, const char* disc) {
    std::string error;
    const bool ok = mod_timed_call(ModTimedStage::provider_commit, "", "", [&] {
        return mod_runtime_prepare_for_launcher(disc != nullptr ? disc : "", &error, {});
    });
    runtime_mods().last_error = ok ? std::string() : error;
    return ok ? 1 : 0;
}

// The verified original disc is required; then the profile plan, the lobby plan or no mods.
int provider_commit_netplay(void*, const char* disc) {
    std::string error;
    const std::string path = disc != nullptr ? disc : "";
    const bool ok = mod_timed_call(ModTimedStage::provider_netplay_commit, "", "", [&] {
        if (!required_disc_content_matches(path, required_disc_sha256(), &error,
                                           required_disc_fps())) {
            return false;
        }
        if (psx_mod_netplay_profile() != nullptr) return mod_runtime_commit_netplay(path, &error);
        if (mod_runtime_netplay_content_negotiation()) return mod_runtime_commit_for_netplay(path, &error);
        mod_runtime_clear_for_netplay(&error);
        return true;
    });
    runtime_mods().last_error = ok ? std::string() : error;
    return ok ? 1 : 0;
}

}  // namespace PSXZorvV4
