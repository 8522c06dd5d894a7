// The package store of mod packages: the catalogue of package versions found on disk, the player's
// stored choices, and the operations over them.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "mods/package_store/package_model.h"
#include "mods/package_store/selection/resolution.h"
#include "mods/package_store/selection/selection_model.h"

namespace PSXZorvV4 {

class ModPackageManager {
public:
    explicit ModPackageManager(std::filesystem::path root);

    // Reads and checks the manifest.toml at `manifest` into `package`. On the first problem returns
    // false with "<manifest>: <reason>" in *error (when given); `package` then holds a partial record.
    static bool read_manifest(const std::filesystem::path& manifest, ModPackage& package, std::string* error);

    static void set_user_state_dir(std::filesystem::path folder);
    std::filesystem::path state_dir() const;
    void set_root(std::filesystem::path root);
    std::filesystem::path installed_root() const;

    // Rebuilds the catalogue from the "bundled" and "installed" roots after moving the legacy
    // "packages" root into "installed".
    bool scan(std::string* error);
    bool scan_root(const std::filesystem::path& root, ModPackageOrigin origin, std::string* error);
    void migrate_legacy_root();
    std::map<std::string, ModSelection> exchange_selections(std::map<std::string, ModSelection> replacement);

    // Checks, extracts and publishes a ZIP package as installed_root()/<id>/<version>, then
    // catalogues it.
    bool install_archive(const std::filesystem::path& archive, std::string* id, std::string* version,
                         std::string* error);

    // state.toml in state_dir(): written through state.toml.tmp, flushed to disk and renamed (not
    // written again while it holds the same text); loading
    // replaces the selections, quick-mods flags and shared sources.
    bool save_state(std::string* error) const;
    bool load_state(std::string* error);
    bool quick_visible(const std::string& package_id, const std::string& feature_id) const;
    // Stores the flag and saves; a failed save undoes the change.
    bool set_quick_visible(const std::string& package_id, const std::string& feature_id, bool visible,
                           std::string* error);

    // The catalogued version the selection in force stands for, and one feature of it.
    const ModPackage* selected_package(const std::string& package_id) const;
    const ModFeature* selected_feature(const std::string& package_id, const std::string& feature_id) const;
    // The stored selection, or the empty one; never creates an entry.
    ModSelection selection_in_force(const std::string& package_id) const;

    // The player's changes. Each refuses with one line in *error and then changes no stored choice.
    bool set_enabled(const std::string& package_id, bool enabled, std::string* error);
    bool select_version(const std::string& package_id, const std::string& version, std::string* error);
    bool set_option(const std::string& package_id, const std::string& option_id, const std::string& value,
                    std::string* error);
    // Enabling pulls in required features and switches off disabled packages; disabling switches off
    // the features that required it.
    bool set_feature_enabled(const std::string& package_id, const std::string& feature_id, bool enabled,
                             std::string* error);
    bool set_feature_option(const std::string& package_id, const std::string& feature_id, const std::string& option_id,
                            const std::string& value, std::string* error);
    bool set_feature_resource_path(const std::string& package_id, const std::string& feature_id,
                                   const std::string& resource_id, const std::string& path, std::string* error);
    // Records where a media preparer put generated content, relative to the mods root.
    bool set_generated_feature_resource_default(const std::string& package_id, const std::string& feature_id,
                                                const std::string& resource_id, const std::string& path,
                                                std::string* error);
    std::string generated_resource_default(const std::string& package_id, const std::string& feature_id,
                                           const std::string& resource_id) const;
    // Ids of stored selections whose package has no installed version.
    std::vector<std::string> dormant_selections() const;
    bool feature_enabled(const std::string& package_id, const std::string& feature_id) const;
    std::string feature_option_value(const std::string& package_id, const std::string& feature_id,
                                     const std::string& option_id) const;

    // The selections in force once packages act on one another: suppression by `disables` and
    // cross-package requirements. Reports are appended to the lists that are given.
    std::map<std::string, ModSelection> effective_selections(std::vector<ModResolution::ImplicitFeature>* implicit,
                                                             std::vector<ModResolution::Diagnostic>* diagnostics,
                                                             std::vector<std::string>* errors) const;
    // Off by feature_enabled but switched on through another package's requirement.
    bool feature_implicitly_enabled(const std::string& package_id, const std::string& feature_id) const;
    // The option value rule under the selection the plan recorded for the package.
    std::string feature_option_value(const ModResolution& resolution, const std::string& package_id,
                                     const std::string& feature_id, const std::string& option_id) const;

    // Whether the resource's conditions hold under the selection in force.
    bool feature_resource_active(const std::string& package_id, const std::string& feature_id,
                                 const std::string& resource_id) const;
    // The path the resource resolves to (a shared source's binding first), or empty.
    std::string feature_resource_path(const std::string& package_id, const std::string& feature_id,
                                      const std::string& resource_id) const;
    // Runs the media preparer of every enabled feature of the packages for the game that name one and
    // stores the prepared paths in the selections; on any failure nothing is kept.
    bool prepare_resources(const std::string& game_id, const std::filesystem::path& disc_path,
                           const std::filesystem::path& imports_dir, std::string* error, bool use_second,
                           const std::function<bool(float, const std::string&)>& progress);
    // Whether an active package needs the disc image's SHA-256 to be resolved.
    bool needs_disc_digest(const std::string& game_id, const std::string& exe_sha256) const;

    // The plan for one game, executable and disc. A preview leaves out the resource-backed overlays
    // and the resources of packages with a media preparer.
    ModResolution resolve(const std::string& game_id, const std::string& exe_sha256, const std::string& disc_sha256,
                          bool preview) const;

    // Deletes an installed version that is neither bundled, active nor required. A stored selection
    // that named it explicitly is cleared of that version.
    bool remove_version(const std::string& package_id, const std::string& version, std::string* error);

    std::map<std::tuple<std::string, std::string, std::string>, std::filesystem::path> generated_defaults;
    std::filesystem::path mods_root;
    bool keep_developer_features = false;
    std::vector<std::string> scan_errors;
    ModCatalogue packages;
    std::vector<std::string> excluded_packages;
    std::map<std::string, ModSelection> selections;
    std::map<std::string, bool> quick_mods;
    std::map<std::string, std::string> shared_sources;
};

// Removes developer-channel features and everything they own; false when no feature remains.
bool strip_developer_features(ModPackage& package);
// The version a selection stands for: its chosen version, or the highest installed one.
const ModPackage* find_selected(const ModCatalogue& packages, const std::string& id, const ModSelection& selection);

}  // namespace PSXZorvV4
