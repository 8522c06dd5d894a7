// The package store: roots, the scan into the catalogue, the legacy root migration, developer
// content removal and the version a selection stands for.
#include <algorithm>
#include <set>
#include <system_error>
#include <utility>

#include "mods/package_store/package_manager.h"
#include "mods/package_store/selection/resource_paths.h"
#include "mods/package_store/semver.h"

namespace PSXZorvV4 {

namespace fs = std::filesystem;

namespace {

fs::path g_user_state_dir;

// The sub-folders of `folder` (links to folders count), in directory order; false when the folder
// cannot be opened or walked.
bool list_folders(const fs::path& folder, std::vector<fs::path>& out, std::error_code& ec) {
    out.clear();
    fs::directory_iterator it(folder, ec);
    if (ec) return false;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code kind;
        if (it->is_directory(kind)) out.push_back(it->path());
    }
    return !ec;
}

template <typename T>
void erase_owned(std::vector<T>& items, const std::set<std::string>& features) {
    std::erase_if(items, [&](const T& item) { return features.count(item.feature) != 0; });
}

// Copies `source` to `destination` through a temporary folder that is renamed into place only when
// the copy is whole, so an interrupted copy never looks like a package version.
bool copy_whole(const fs::path& source, const fs::path& temporary, const fs::path& destination) {
    std::error_code ec;
    fs::remove_all(temporary, ec);
    fs::create_directories(temporary.parent_path(), ec);
    if (ec) return false;
    fs::copy(source, temporary, fs::copy_options::recursive, ec);
    if (!ec) fs::rename(temporary, destination, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove_all(temporary, ignored);
        return false;
    }
    return true;
}

}  // namespace

ModPackageManager::ModPackageManager(fs::path root) : mods_root(std::move(root)) {}

void ModPackageManager::set_user_state_dir(fs::path folder) { g_user_state_dir = std::move(folder); }

fs::path ModPackageManager::state_dir() const { return g_user_state_dir.empty() ? mods_root : g_user_state_dir; }

void ModPackageManager::set_root(fs::path root) {
    mods_root = std::move(root);
    packages.clear();
    selections.clear();
    shared_sources.clear();
    generated_defaults.clear();
}

fs::path ModPackageManager::installed_root() const { return mods_root / "installed"; }

bool ModPackageManager::scan(std::string* error) {
    packages.clear();
    scan_errors.clear();
    migrate_legacy_root();
    if (!scan_root(mods_root / "bundled", ModPackageOrigin::bundled, error)) return false;
    return scan_root(installed_root(), ModPackageOrigin::installed, error);
}

bool ModPackageManager::scan_root(const fs::path& root, ModPackageOrigin origin, std::string* error) {
    std::error_code ec;
    if (!fs::exists(root, ec) || ec) return true;
    std::vector<fs::path> ids;
    std::vector<fs::path> versions;
    if (list_folders(root, ids, ec)) {
        for (const fs::path& id_folder : ids) {
            if (!list_folders(id_folder, versions, ec)) break;
            for (const fs::path& version_folder : versions) {
                const fs::path manifest = version_folder / "manifest.toml";
                std::error_code missing;
                if (!fs::exists(manifest, missing)) continue;
                ModPackage package;
                std::string reason;
                if (!read_manifest(manifest, package, &reason)) {
                    scan_errors.push_back(manifest.string() + ": " + reason);
                    continue;
                }
                if (id_folder.filename().string() != package.id ||
                    version_folder.filename().string() != package.version) {
                    scan_errors.push_back(manifest.string() + ": package path does not match manifest id/version");
                    continue;
                }
                if (std::find(excluded_packages.begin(), excluded_packages.end(), package.id) !=
                    excluded_packages.end())
                    continue;
                if (!keep_developer_features && !strip_developer_features(package)) continue;
                package.origin = origin;
                packages[package.id][package.version] = std::move(package);
            }
        }
    }
    if (ec) {
        if (error) *error = "cannot scan packages: " + ec.message();
        return false;
    }
    return true;
}

void ModPackageManager::migrate_legacy_root() {
    const fs::path legacy = mods_root / "packages";
    const fs::path installed = installed_root();
    const fs::path bundled = mods_root / "bundled";
    std::error_code ec;
    if (!fs::exists(legacy, ec) || ec) return;
    int failed = 0;
    // A folder reached through a link that leaves the mods root is neither moved nor deleted: the
    // migration would empty a folder that is not the store's.
    const auto outside = [&](const fs::path& folder) {
        if (canonically_inside(folder, mods_root)) return false;
        scan_errors.push_back(folder.string() + ": leads out of the mods root; not migrated");
        ++failed;
        return true;
    };
    std::vector<fs::path> ids;
    std::vector<fs::path> versions;
    if (!outside(legacy) && list_folders(legacy, ids, ec)) {
        for (const fs::path& id_folder : ids) {
            if (outside(id_folder)) continue;
            if (!list_folders(id_folder, versions, ec)) break;
            for (const fs::path& version_folder : versions) {
                if (outside(version_folder)) continue;
                const fs::path id = id_folder.filename();
                const fs::path version = version_folder.filename();
                const fs::path destination = installed / id / version;
                std::error_code status;
                if (fs::exists(bundled / id / version, status) || fs::exists(destination, status)) {
                    fs::remove_all(version_folder, status);
                    continue;
                }
                std::error_code step;
                fs::create_directories(installed / id, step);
                if (step) {
                    ++failed;
                    continue;
                }
                fs::rename(version_folder, destination, step);
                if (!step) continue;
                const fs::path temporary =
                    mods_root / ".staging" / ("migrate-" + id.string() + "-" + version.string());
                if (!copy_whole(version_folder, temporary, destination)) {
                    ++failed;
                    continue;
                }
                fs::remove_all(version_folder, status);
            }
        }
    }
    if (failed > 0 || ec) {
        scan_errors.push_back(legacy.string() + ": could not migrate " + std::to_string(failed) +
                              " package version(s) to " + installed.string() + "; the old catalog was left in place");
        return;
    }
    fs::remove_all(legacy, ec);
}

std::map<std::string, ModSelection> ModPackageManager::exchange_selections(
    std::map<std::string, ModSelection> replacement) {
    std::swap(selections, replacement);
    return replacement;
}

bool strip_developer_features(ModPackage& package) {
    std::set<std::string> developer;
    for (const ModFeature& feature : package.features)
        if (feature.channel == ModChannel::developer) developer.insert(feature.id);
    if (!developer.empty()) {
        std::erase_if(package.features,
                      [&](const ModFeature& feature) { return developer.count(feature.id) != 0; });
        erase_owned(package.options, developer);
        erase_owned(package.constraints, developer);
        erase_owned(package.requirements, developer);
        erase_owned(package.patches, developer);
        erase_owned(package.overlays, developer);
        erase_owned(package.plugins, developer);
        erase_owned(package.resources, developer);
    }
    return !package.features.empty();
}

const ModPackage* find_selected(const ModCatalogue& packages, const std::string& id, const ModSelection& selection) {
    const auto found = packages.find(id);
    if (found == packages.end() || found->second.empty()) return nullptr;
    const auto& versions = found->second;
    if (!selection.version.empty()) {
        const auto exact = versions.find(selection.version);
        return exact == versions.end() ? nullptr : &exact->second;
    }
    const ModPackage* kept = nullptr;
    for (const auto& [text, package] : versions)
        if (kept == nullptr || compare_semver(text, kept->version) > 0) kept = &package;
    return kept;
}

}  // namespace PSXZorvV4
