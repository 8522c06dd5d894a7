// Resource preparation: the registered media preparers turn a feature's input resources into its
// verified resources, whose paths go into the selections only when every preparer succeeded.
#include <stdexcept>

#include "mods/runtime/mod_services.h"
#include "mods/package_store/selection/resource_paths.h"
#include "mods/package_store/selection/selection_rules.h"

namespace PSXZorvV4 {

namespace {

bool targets_game(const ModPackage& package, const std::string& game_id) {
    for (const ModTarget& target : package.targets)
        if (target.game_id == "*" || target.game_id == game_id) return true;
    return false;
}

}  // namespace

bool ModPackageManager::prepare_resources(const std::string& game_id, const std::filesystem::path& disc_path,
                                          const std::filesystem::path& imports_dir, std::string* error,
                                          bool use_second, const std::function<bool(float, const std::string&)>& progress) {
    const auto fail = [](const std::string& text) { throw std::runtime_error(text); };
    std::map<std::string, ModSelection> working = selections;
    try {
        const std::map<std::string, ModSelection> effective = effective_selections(nullptr, nullptr, nullptr);
        for (const auto& [id, versions] : packages) {
            const ModPackage* package = selected_package(id);
            if (package == nullptr || package->prepare.empty() || !targets_game(*package, game_id)) continue;
            const ModSelection& selection = selection_or_empty(effective, id);
            for (const ModFeature& feature : package->features) {
                if (!feature_on(*package, selection, feature.id)) continue;
                const MediaPreparer* preparer = find_media_preparer(package->prepare);
                if (preparer == nullptr) fail(package->name + ": media preparer is not installed");
                if (progress && !progress(-1.0f, "Preparing " + feature.name)) fail("Preparation canceled.");

                ModPrepareContext context;
                context.package = package;
                context.feature = feature.id;
                context.disc_path = disc_path;
                context.imports_dir = imports_dir;
                context.data_root = mods_root.parent_path();
                context.progress = progress;
                for (const ModResource& resource : package->resources) {
                    if (resource.feature != feature.id || !resource.input_only ||
                        !conditions_match(*package, selection, feature.id, resource.conditions))
                        continue;
                    const std::string path = feature_resource_path(id, feature.id, resource.id);
                    if (path.empty() && resource.required) fail(package->name + ": select " + resource.label);
                    context.inputs[resource.id] = path;
                }

                std::map<std::string, std::filesystem::path> outputs;
                std::string reason;
                const ModPrepareCallable& callable = use_second ? preparer->second : preparer->first;
                const bool prepared = mod_timed_call(ModTimedStage::media_provider, id, feature.id, [&] {
                    return callable && callable(context, outputs, reason);
                });
                if (!prepared) fail(package->name + ": " + reason);

                for (const auto& [resource_id, path] : outputs) {
                    const ModResource* resource = find_resource(*package, feature.id, resource_id);
                    if (resource == nullptr || resource->input_only || resource->sha256.empty() ||
                        !conditions_match(*package, selection, feature.id, resource->conditions))
                        fail("preparer returned an undeclared or unverified output");
                    working[id].features[feature.id].resource_paths[resource_id] = path.string();
                }
                for (const ModResource& resource : package->resources) {
                    if (resource.feature != feature.id || resource.input_only || !resource.required ||
                        !conditions_match(*package, selection, feature.id, resource.conditions))
                        continue;
                    if (outputs.count(resource.id) == 0) fail(package->name + ": preparer omitted " + resource.label);
                }
            }
        }
        if (progress && !progress(-1.0f, "Verifying prepared content")) fail("Preparation canceled.");
    } catch (const std::exception& failure) {
        if (error) *error = failure.what();
        return false;
    }
    selections = std::move(working);
    return true;
}

}  // namespace PSXZorvV4
