// Removing an installed package version that nothing uses.
#include <system_error>

#include "mods/package_store/selection/selection_rules.h"
#include "mods/package_store/semver.h"

namespace PSXZorvV4 {

namespace {

bool refuse(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
}

}  // namespace

bool ModPackageManager::remove_version(const std::string& package_id, const std::string& version, std::string* error) {
    std::vector<ModResolution::ImplicitFeature> implicit;
    const std::map<std::string, ModSelection> effective = effective_selections(&implicit, nullptr, nullptr);

    const ModSelection& own = selection_or_empty(effective, package_id);
    const ModPackage* chosen = find_selected(packages, package_id, own);
    if (chosen != nullptr && chosen->version == version && package_active(*chosen, own)) {
        for (const ModResolution::ImplicitFeature& entry : implicit)
            if (entry.package == package_id)
                return refuse(error, "cannot remove a version required by " + entry.required_by_package + "/" +
                                         entry.required_by_feature);
        return refuse(error, "cannot remove an active package version");
    }
    for (const auto& [other_id, versions] : packages) {
        if (other_id == package_id) continue;
        const ModSelection& selection = selection_or_empty(effective, other_id);
        const ModPackage* other = find_selected(packages, other_id, selection);
        if (other == nullptr || !package_active(*other, selection)) continue;
        for (const ModRequirement& dependency : other->dependencies)
            if (dependency.id == package_id && version_satisfies(version, dependency.version))
                return refuse(error, "cannot remove a version required by " + other_id);
    }
    const auto versions = packages.find(package_id);
    if (versions == packages.end() || versions->second.count(version) == 0)
        return refuse(error, "package version is not installed");
    const ModPackage& package = versions->second.at(version);
    if (package.origin == ModPackageOrigin::bundled)
        return refuse(error, "cannot remove a bundled package; it ships with the game");
    std::error_code ec;
    std::filesystem::remove_all(package.root, ec);
    if (ec) return refuse(error, "cannot remove package version: " + ec.message());
    versions->second.erase(version);
    if (versions->second.empty()) packages.erase(versions);
    // A selection that named the removed version would stand for nothing and fail every plan.
    const auto stored = selections.find(package_id);
    if (stored != selections.end() && stored->second.version == version) stored->second.version.clear();
    return true;
}

}  // namespace PSXZorvV4
