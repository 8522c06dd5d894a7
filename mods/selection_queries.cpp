// Queries of the selection in force: the selected version of a package and its features.
#include "mods/package_manager.h"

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

}  // namespace PSXZorvV4
