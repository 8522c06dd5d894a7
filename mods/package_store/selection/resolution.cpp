// Resolution: which package versions take part, their checks and dependency order, what each one
// contributes, the conflict checks and the fingerprint.
#include <algorithm>

#include "mods/runtime/mod_services.h"
#include "mods/package_store/option_values.h"
#include "mods/package_store/package_files.h"
#include "mods/runtime/patches/patch_writes.h"
#include "mods/package_store/selection/plan_conflicts.h"
#include "mods/package_store/selection/plan_text.h"
#include "mods/package_store/selection/resource_paths.h"
#include "mods/package_store/selection/selection_rules.h"
#include "mods/package_store/semver.h"

namespace PSXZorvV4 {

namespace {

constexpr char kBuiltinPrefix[] = "builtin:";
constexpr size_t kBuiltinPrefixLength = sizeof kBuiltinPrefix - 1;

using Bytes = std::shared_ptr<const std::vector<uint8_t>>;

bool target_matches(const ModTarget& target, const std::string& game_id, const std::string& exe_sha256,
                    const std::string& disc_sha256) {
    return (target.game_id == "*" || target.game_id == game_id) &&
           (target.exe_sha256.empty() || target.exe_sha256 == exe_sha256) &&
           (target.disc_sha256.empty() || target.disc_sha256 == disc_sha256);
}

bool builtin_resolver(const ModPackage& package, std::string& id) {
    if (package.resolver.compare(0, kBuiltinPrefixLength, kBuiltinPrefix) != 0) return false;
    id = package.resolver.substr(kBuiltinPrefixLength);
    return true;
}

// A file of the package that exists but resolves, through links, to somewhere outside its folder.
bool escapes_package(const std::filesystem::path& path, const ModPackage& package) {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(path, ec)) &&
           !canonically_inside(path, package.root);
}

template <typename T>
std::vector<const T*> by_order(std::vector<const T*> entries) {
    std::stable_sort(entries.begin(), entries.end(), [](const T* a, const T* b) { return a->order < b->order; });
    return entries;
}

struct Resolver {
    const ModPackageManager& store;
    const std::map<std::string, ModSelection>& effective;
    const bool preview;
    ModResolution& plan;
    std::map<std::string, const ModPackage*> taking;
    std::map<std::string, int> visit;  // 0 unvisited, 1 in progress, 2 done
    std::map<std::string, ModPackage> builtin_packages;

    void error(const std::string& text) { plan.errors.push_back(text); }

    void check_package(const std::string& id, const ModPackage& package) {
        const ModSelection& selection = selection_or_empty(effective, id);
        for (const ModRequirement& dependency : package.dependencies) {
            const auto found = taking.find(dependency.id);
            if (found == taking.end())
                error(id + " requires enabled package " + dependency.id);
            else if (!version_satisfies(found->second->version, dependency.version))
                error(id + " requires " + dependency.id + " " + dependency.version);
        }
        for (const std::string& conflict : package.conflicts)
            if (taking.count(conflict) != 0) error(id + " conflicts with " + conflict);
        std::string reason;
        if (!package_constraints_satisfied(package, selection, "", reason)) error(reason);
        if (effective.count(id) != 0) {
            for (const ModOption& option : package.options) {
                const ModFeature* feature = find_feature(package, option.feature);
                if (feature == nullptr) continue;
                const std::map<std::string, std::string>* values = nullptr;
                if (feature->legacy) {
                    if (selection.enabled) values = &selection.values;
                } else if (feature_on(package, selection, feature->id)) {
                    const auto stored = selection.features.find(feature->id);
                    if (stored != selection.features.end()) values = &stored->second.values;
                }
                if (values == nullptr) continue;
                const auto value = values->find(option.id);
                if (value != values->end() && !valid_option_value(option, value->second))
                    error(id + "/" + feature->id + ": invalid value for " + option.id);
            }
        }
        std::string resolver;
        if (builtin_resolver(package, resolver) && find_builtin_resolver(resolver) == nullptr)
            error(id + ": built-in resolver is unavailable: " + resolver);
    }

    void order(const std::string& id) {
        int& state = visit[id];
        if (state == 2) return;
        if (state == 1) {
            error("dependency cycle includes " + id);
            return;
        }
        state = 1;
        const ModPackage& package = *taking.at(id);
        std::vector<std::string> dependencies;
        for (const ModRequirement& dependency : package.dependencies)
            if (taking.count(dependency.id) != 0) dependencies.push_back(dependency.id);
        std::sort(dependencies.begin(), dependencies.end());
        for (const std::string& dependency : dependencies) order(dependency);
        visit[id] = 2;
        plan.packages.push_back(&package);
    }

    // The named feature's state for a when-feature condition: off unless its package takes part.
    bool named_feature_on(const std::string& package_id, const std::string& feature_id) const {
        const auto found = taking.find(package_id);
        if (found == taking.end() || find_feature(*found->second, feature_id) == nullptr) return false;
        return feature_on(*found->second, selection_or_empty(effective, package_id), feature_id);
    }

    void contribute(const ModPackage& package) {
        const std::string& id = package.id;
        const ModSelection& selection = selection_or_empty(effective, id);
        std::map<std::pair<std::string, std::string>, Bytes> cache;
        const auto load = [&](const ModResource& resource, Bytes& bytes, std::string& reason) {
            const auto key = std::make_pair(resource.feature, resource.id);
            const auto cached = cache.find(key);
            if (cached != cache.end()) {
                bytes = cached->second;
                return true;
            }
            const std::string path = effective_resource_path(package, selection, resource.feature, resource.id, "");
            if (!load_mod_media(path, resource.format, static_cast<uint64_t>(resource.size), resource.sha256, bytes,
                                &reason))
                return false;
            cache.emplace(key, bytes);
            return true;
        };

        std::string resolver_id;
        if (!builtin_resolver(package, resolver_id)) {
            if (package.resolver == "declarative") {
                const bool legacy = !package.features.empty() && package.features[0].legacy;
                if (legacy && selection.enabled) {
                    for (const ModDerivedDisc& disc : package.derived_discs) {
                        if (!conditions_match(package, selection, "legacy", disc.conditions)) continue;
                        if (escapes_package(disc.patch, package)) {
                            error(id + "/legacy: derived disc patch leaves the package folder");
                            continue;
                        }
                        plan.derived_discs.push_back(
                            {disc.kind, disc.patch.string(), disc.patch_sha256, disc.output_size, disc.output_sha256, id,
                             disc.disc_sha256});
                    }
                }
                append_patch_writes(package, selection, plan);
            }
        } else if (const ModBuiltinResolver* resolver = find_builtin_resolver(resolver_id)) {
            if (builtin_packages.empty())
                for (const auto& [taking_id, taking_package] : taking) builtin_packages.emplace(taking_id, *taking_package);
            const ModBuiltinResolverContext context{builtin_packages, effective};
            if (!(*resolver)(package, selection, context, plan.writes, plan.errors) && plan.errors.empty())
                error(id + ": built-in resolver failed");
        }

        std::vector<const ModOverlay*> overlays;
        for (const ModOverlay& overlay : package.overlays) {
            if (preview && !package.prepare.empty() && !overlay.resource.empty()) continue;
            if (!feature_on(package, selection, overlay.feature) ||
                !conditions_match(package, selection, overlay.feature, overlay.conditions))
                continue;
            if (overlay.has_when_feature &&
                named_feature_on(overlay.when_feature_package, overlay.when_feature_feature) !=
                    overlay.when_feature_enabled)
                continue;
            overlays.push_back(&overlay);
        }
        for (const ModOverlay* overlay : by_order(std::move(overlays))) {
            const std::string owner = id + "/" + overlay->feature + ": ";
            std::vector<uint8_t> payload;
            std::string reason;
            if (overlay->resource.empty()) {
                if (escapes_package(overlay->file, package)) {
                    error(owner + "overlay file leaves the package folder");
                    continue;
                }
                if (!read_file(overlay->file, payload, &reason)) {
                    error(owner + reason);
                    continue;
                }
            } else {
                const ModResource* resource = find_resource(package, overlay->feature, overlay->resource);
                Bytes bytes;
                if (resource == nullptr || !load(*resource, bytes, reason) ||
                    overlay->resource_offset > bytes->size() ||
                    bytes->size() - overlay->resource_offset < overlay->size) {
                    error(owner + (reason.empty() ? "overlay resource is unavailable or out of bounds" : reason));
                    continue;
                }
                const auto first = bytes->begin() + static_cast<std::ptrdiff_t>(overlay->resource_offset);
                payload.assign(first, first + static_cast<std::ptrdiff_t>(overlay->size));
            }
            if (payload.size() != overlay->size ||
                fingerprint_text(std::string(payload.begin(), payload.end())) != overlay->sha256) {
                error(owner + "overlay payload changed after installation");
                continue;
            }
            plan.overlays.push_back({overlay->target, overlay->offset, std::move(payload), overlay->sha256,
                                     overlay->expected_sha256, id, overlay->feature});
        }

        std::vector<const ModPlugin*> plugins;
        for (const ModPlugin& plugin : package.plugins)
            if (feature_on(package, selection, plugin.feature) &&
                conditions_match(package, selection, plugin.feature, plugin.conditions))
                plugins.push_back(&plugin);
        for (const ModPlugin* plugin : by_order(std::move(plugins))) {
            if (!mod_plugin_registered(plugin->id)) {
                error(id + "/" + plugin->feature + ": trusted plugin is unavailable: " + plugin->id);
                continue;
            }
            plan.plugins.push_back({plugin->id, id, plugin->feature, plugin->netplay_local_view, plugin->netplay_input,
                                    plugin->netplay_host_output, plugin->netplay_host_only});
        }

        for (const ModResource& resource : package.resources) {
            if (resource.input_only || (preview && !package.prepare.empty())) continue;
            if (!feature_on(package, selection, resource.feature) ||
                !conditions_match(package, selection, resource.feature, resource.conditions))
                continue;
            const std::string owner = id + "/" + resource.feature + ": ";
            const std::string path =
                effective_resource_path(package, selection, resource.feature, resource.id,
                                        store.generated_resource_default(id, resource.feature, resource.id));
            if (path.empty()) {
                if (resource.required) error(owner + "required resource not selected: " + resource.id);
                continue;
            }
            if (resource.sha256.empty()) {
                plan.resources.push_back({id, resource.feature, resource.id, path, resource.format, "", nullptr});
                continue;
            }
            Bytes bytes;
            std::string reason;
            if (!load(resource, bytes, reason)) {
                error(owner + resource.id + ": " + reason);
                continue;
            }
            plan.resources.push_back(
                {id, resource.feature, resource.id, path, resource.format, resource.sha256, std::move(bytes)});
        }
    }
};

}  // namespace

ModResolution ModPackageManager::resolve(const std::string& game_id, const std::string& exe_sha256,
                                         const std::string& disc_sha256, bool preview) const {
    ModResolution plan;
    const std::map<std::string, ModSelection> effective =
        effective_selections(&plan.implicit_features, &plan.diagnostics, &plan.errors);
    Resolver resolver{*this, effective, preview, plan, {}, {}, {}};

    for (const auto& [id, versions] : packages) {
        const ModSelection& selection = selection_or_empty(effective, id);
        const ModPackage* package = find_selected(packages, id, selection);
        if (package == nullptr) {
            if (effective.count(id) != 0) resolver.error("selected package/version is not installed: " + id);
            continue;
        }
        if (!package_active(*package, selection)) continue;
        const bool targeted = std::any_of(package->targets.begin(), package->targets.end(), [&](const ModTarget& t) {
            return target_matches(t, game_id, exe_sha256, disc_sha256);
        });
        if (!targeted) {
            resolver.error("package does not target this game/image: " + id);
            continue;
        }
        resolver.taking.emplace(id, package);
    }
    for (const auto& [id, package] : resolver.taking) resolver.check_package(id, *package);
    for (const auto& [id, package] : resolver.taking) resolver.order(id);
    if (!plan.errors.empty()) {
        plan.packages.clear();
        return plan;
    }

    for (const ModPackage* package : plan.packages) resolver.contribute(*package);
    if (plan.derived_discs.size() > 1) {
        std::string providers;
        for (const ModResolution::DerivedDisc& disc : plan.derived_discs)
            providers += (providers.empty() ? "" : ", ") + disc.package;
        resolver.error("more than one derived-disc provider is active: " + providers);
    }
    check_plan_conflicts(plan);

    if (!plan.errors.empty()) {
        plan.packages.clear();
        plan.writes.clear();
        plan.overlays.clear();
        plan.derived_discs.clear();
        plan.plugins.clear();
        plan.resources.clear();
        return plan;
    }
    // The plan text reads the option values and feature states from the stored selections.
    plan.selections = effective;
    plan.fingerprint = fingerprint_text(canonical_plan_text(plan, disc_sha256));
    plan.ok = true;
    return plan;
}

}  // namespace PSXZorvV4
