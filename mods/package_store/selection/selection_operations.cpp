// Selection operations: the player's changes to stored choices, each checked before it is stored.
// A refused call changes no stored choice.
#include <system_error>

#include "mods/package_store/option_values.h"
#include "mods/package_store/selection/selection_rules.h"

namespace PSXZorvV4 {

namespace fs = std::filesystem;

namespace {

bool refuse(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
}

}  // namespace

ModSelection ModPackageManager::selection_in_force(const std::string& package_id) const {
    const auto stored = selections.find(package_id);
    return stored == selections.end() ? ModSelection{} : stored->second;
}

bool ModPackageManager::set_enabled(const std::string& package_id, bool enabled, std::string* error) {
    if (packages.count(package_id) == 0) return refuse(error, "package is not installed");
    const ModPackage* package = selected_package(package_id);
    if (package == nullptr) return refuse(error, "package/version is not installed");
    if (!is_legacy_package(*package)) return refuse(error, "feature-style packages must be enabled per feature");
    selections[package_id].enabled = enabled;
    return true;
}

bool ModPackageManager::select_version(const std::string& package_id, const std::string& version, std::string* error) {
    const auto found = packages.find(package_id);
    if (found == packages.end() || found->second.count(version) == 0)
        return refuse(error, "package version is not installed");
    selections[package_id].version = version;
    return true;
}

bool ModPackageManager::set_option(const std::string& package_id, const std::string& option_id,
                                   const std::string& value, std::string* error) {
    const ModPackage* package = selected_package(package_id);
    if (package == nullptr) return refuse(error, "package/version is not installed");
    if (!is_legacy_package(*package)) return refuse(error, "feature-style package options must name a feature");
    const ModOption* option = find_option(*package, "legacy", option_id);
    if (option == nullptr) return refuse(error, "unknown package option");
    if (!valid_option_value(*option, value)) return refuse(error, "invalid option value");
    selections[package_id].values[option_id] = value;
    return true;
}

bool ModPackageManager::set_feature_enabled(const std::string& package_id, const std::string& feature_id, bool enabled,
                                            std::string* error) {
    const ModPackage* package = selected_package(package_id);
    const ModFeature* feature = package == nullptr ? nullptr : find_feature(*package, feature_id);
    if (feature == nullptr || feature->legacy) return refuse(error, "unknown package feature");
    ModSelection candidate = selection_in_force(package_id);
    if (enabled) {
        for (const auto& [other_id, versions] : packages) {
            if (other_id == package_id) continue;
            const ModPackage* other = selected_package(other_id);
            if (other == nullptr || !package_active(*other, selection_in_force(other_id))) continue;
            for (const std::string& disabled : other->disables)
                if (disabled == package_id) return refuse(error, package->name + " is disabled by " + other->name);
        }
        std::set<std::string> visiting;
        std::string reason;
        if (!apply_feature_requirements(*package, candidate, feature_id, visiting, reason)) return refuse(error, reason);
    }
    ModFeatureSelection& entry = candidate.features[feature_id];
    entry.enabled = enabled;
    entry.enabled_set = true;
    if (!enabled) cascade_unsatisfied_feature_requirements(*package, candidate);
    std::string reason;
    if (!package_constraints_satisfied(*package, candidate, feature_id, reason)) return refuse(error, reason);
    const std::vector<std::string> disables = package->disables;
    selections[package_id] = std::move(candidate);
    if (enabled) {
        for (const std::string& disabled_id : disables) {
            const ModPackage* disabled = selected_package(disabled_id);
            if (disabled == nullptr) continue;
            ModSelection& stored = selections[disabled_id];
            for (const ModFeature& off : disabled->features) {
                ModFeatureSelection& off_entry = stored.features[off.id];
                off_entry.enabled = false;
                off_entry.enabled_set = true;
            }
            stored.enabled = false;
        }
    }
    return true;
}

bool ModPackageManager::set_feature_option(const std::string& package_id, const std::string& feature_id,
                                           const std::string& option_id, const std::string& value, std::string* error) {
    const ModPackage* package = selected_package(package_id);
    const ModFeature* feature = package == nullptr ? nullptr : find_feature(*package, feature_id);
    const ModOption* option =
        feature == nullptr || feature->legacy ? nullptr : find_option(*package, feature_id, option_id);
    if (option == nullptr) return refuse(error, "unknown feature option");
    if (!valid_option_value(*option, value)) return refuse(error, "invalid feature option value");
    ModSelection candidate = selection_in_force(package_id);
    candidate.features[feature_id].values[option_id] = value;
    cascade_unsatisfied_feature_requirements(*package, candidate);
    std::string reason;
    if (!package_constraints_satisfied(*package, candidate, feature_id, reason)) return refuse(error, reason);
    selections[package_id] = std::move(candidate);
    return true;
}

bool ModPackageManager::set_feature_resource_path(const std::string& package_id, const std::string& feature_id,
                                                  const std::string& resource_id, const std::string& path,
                                                  std::string* error) {
    const ModPackage* package = selected_package(package_id);
    const ModFeature* feature = package == nullptr ? nullptr : find_feature(*package, feature_id);
    const ModResource* resource =
        feature == nullptr || feature->legacy ? nullptr : find_resource(*package, feature_id, resource_id);
    if (resource == nullptr) return refuse(error, "unknown feature resource");
    if (path.empty()) return refuse(error, "resource path is empty");
    const bool folder = resource->format == "folder" || resource->format == "directory";
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (folder && !fs::is_directory(status)) return refuse(error, "selected resource path is not a directory");
    if (!folder && !fs::is_regular_file(status)) return refuse(error, "selected resource path is not a file");
    if (!resource->shared_source.empty()) {
        shared_sources[resource->shared_source] = path;
        return true;
    }
    selections[package_id].features[feature_id].resource_paths[resource_id] = path;
    return true;
}

bool ModPackageManager::set_generated_feature_resource_default(const std::string& package_id,
                                                               const std::string& feature_id,
                                                               const std::string& resource_id, const std::string& path,
                                                               std::string* error) {
    const ModPackage* package = selected_package(package_id);
    const ModResource* resource = package == nullptr ? nullptr : find_resource(*package, feature_id, resource_id);
    const fs::path relative(path);
    if (resource == nullptr || !resource->shared_source.empty() || path.empty() || relative.has_root_name() ||
        relative.has_root_directory())
        return refuse(error, "invalid generated resource default");
    for (const fs::path& element : relative) {
        const std::string text = element.string();
        if (text.empty() || text == "." || text == "..")
            return refuse(error, "generated resource default must stay relative to mods root");
    }
    std::error_code ec;
    const fs::path absolute = fs::absolute(mods_root / relative, ec);
    if (ec) return refuse(error, ec.message());
    generated_defaults[{package_id, feature_id, resource_id}] = absolute;
    return true;
}

}  // namespace PSXZorvV4
