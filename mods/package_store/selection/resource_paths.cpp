// Resource paths: conditions, the path a resource resolves to, shared sources, and whether the
// enabled packages need the disc digest.
#include "mods/package_store/selection/resource_paths.h"

#include "mods/package_store/selection/selection_rules.h"

namespace PSXZorvV4 {

namespace fs = std::filesystem;

namespace {

bool folder_format(const std::string& format) { return format == "folder" || format == "directory"; }

}  // namespace

bool canonically_inside(const fs::path& path, const fs::path& folder) {
    std::error_code ec;
    const fs::path canonical_path = fs::canonical(path, ec);
    if (ec) return false;
    const fs::path canonical_folder = fs::canonical(folder, ec);
    if (ec) return false;
    const fs::path relative = canonical_path.lexically_relative(canonical_folder);
    return !relative.empty() && !relative.has_root_directory() && *relative.begin() != ".." && relative != ".";
}

bool conditions_match(const ModPackage& package, const ModSelection& selection, const std::string& feature_id,
                      const ModConditions& conditions) {
    for (const auto& [option, value] : conditions)
        if (effective_option_value(package, selection, feature_id, option) != value) return false;
    return true;
}

std::string effective_resource_path(const ModPackage& package, const ModSelection& selection,
                                    const std::string& feature_id, const std::string& resource_id,
                                    const std::string& generated) {
    const ModFeature* feature = find_feature(package, feature_id);
    if (feature == nullptr || feature->legacy) return {};
    if (const ModFeatureSelection* stored = find_feature_selection(package, selection, feature_id)) {
        const auto path = stored->resource_paths.find(resource_id);
        if (path != stored->resource_paths.end() && !path->second.empty()) return path->second;
    }
    const ModResource* resource = find_resource(package, feature_id, resource_id);
    if (resource != nullptr && !resource->default_path.empty() && !package.root.empty()) {
        const fs::path candidate = package.root / resource->default_path;
        std::error_code ec;
        const fs::file_status status = fs::status(candidate, ec);
        const bool right_type =
            folder_format(resource->format) ? fs::is_directory(status) : fs::is_regular_file(status);
        return right_type && canonically_inside(candidate, package.root) ? candidate.string() : std::string();
    }
    return generated;
}

bool ModPackageManager::feature_resource_active(const std::string& package_id, const std::string& feature_id,
                                                const std::string& resource_id) const {
    const ModPackage* package = selected_package(package_id);
    const ModResource* resource = package == nullptr ? nullptr : find_resource(*package, feature_id, resource_id);
    return resource != nullptr &&
           conditions_match(*package, selection_in_force(package_id), feature_id, resource->conditions);
}

std::string ModPackageManager::feature_resource_path(const std::string& package_id, const std::string& feature_id,
                                                     const std::string& resource_id) const {
    const ModPackage* package = selected_package(package_id);
    if (package == nullptr) return {};
    const ModResource* resource = find_resource(*package, feature_id, resource_id);
    if (resource != nullptr && !resource->shared_source.empty()) {
        const std::string& source = resource->shared_source;
        const auto bound = shared_sources.find(source);
        if (bound != shared_sources.end()) return bound->second;
        for (const auto& [id, versions] : packages) {
            const auto stored = selections.find(id);
            if (stored == selections.end()) continue;
            const ModPackage* other = find_selected(packages, id, stored->second);
            if (other == nullptr) continue;
            for (const ModResource& candidate : other->resources) {
                if (candidate.shared_source != source) continue;
                const std::string path =
                    effective_resource_path(*other, stored->second, candidate.feature, candidate.id,
                                            generated_resource_default(id, candidate.feature, candidate.id));
                if (!path.empty()) return path;
            }
        }
        return {};
    }
    return effective_resource_path(*package, selection_in_force(package_id), feature_id, resource_id,
                                   generated_resource_default(package_id, feature_id, resource_id));
}

bool ModPackageManager::needs_disc_digest(const std::string& game_id, const std::string& exe_sha256) const {
    for (const auto& [id, versions] : packages) {
        const ModSelection selection = selection_in_force(id);
        const ModPackage* package = find_selected(packages, id, selection);
        if (package == nullptr || !package_active(*package, selection)) continue;
        if (!package->derived_discs.empty()) return true;
        bool pinned = false;
        bool unpinned = false;
        for (const ModTarget& target : package->targets) {
            if (target.game_id != "*" && target.game_id != game_id) continue;
            if (!target.exe_sha256.empty() && target.exe_sha256 != exe_sha256) continue;
            (target.disc_sha256.empty() ? unpinned : pinned) = true;
        }
        if (pinned && !unpinned) return true;
    }
    return false;
}

}  // namespace PSXZorvV4
