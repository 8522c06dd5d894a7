// Queries of the selection in force: the selected version of a package and its features.
#include "mods/package_store/selection/selection_rules.h"

namespace PSXZorvV4 {

const ModPackage* ModPackageManager::selected_package(const std::string& package_id) const {
    const auto stored = selections.find(package_id);
    return find_selected(packages, package_id, stored == selections.end() ? ModSelection{} : stored->second);
}

const ModFeature* ModPackageManager::selected_feature(const std::string& package_id, const std::string& feature_id) const {
    const ModPackage* package = selected_package(package_id);
    if (package == nullptr) return nullptr;
    for (const ModFeature& feature : package->features)
        if (feature.id == feature_id) return &feature;
    return nullptr;
}

std::string ModPackageManager::generated_resource_default(const std::string& package_id, const std::string& feature_id,
                                                          const std::string& resource_id) const {
    const auto found = generated_defaults.find({package_id, feature_id, resource_id});
    return found == generated_defaults.end() ? std::string() : found->second.string();
}

std::vector<std::string> ModPackageManager::dormant_selections() const {
    std::vector<std::string> dormant;
    for (const auto& [id, selection] : selections) {
        const auto found = packages.find(id);
        if (found == packages.end() || found->second.empty()) dormant.push_back(id);
    }
    return dormant;
}

bool ModPackageManager::feature_enabled(const std::string& package_id, const std::string& feature_id) const {
    const ModPackage* package = selected_package(package_id);
    return package != nullptr && find_feature(*package, feature_id) != nullptr &&
           feature_on(*package, selection_in_force(package_id), feature_id);
}

std::string ModPackageManager::feature_option_value(const std::string& package_id, const std::string& feature_id,
                                                    const std::string& option_id) const {
    const ModPackage* package = selected_package(package_id);
    if (package == nullptr) return {};
    return effective_option_value(*package, selection_in_force(package_id), feature_id, option_id);
}

}  // namespace PSXZorvV4
