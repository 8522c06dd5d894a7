// Effective selections: suppression between packages and cross-package feature requirements.
#include <set>
#include <tuple>

#include "mods/package_store/selection/selection_rules.h"
#include "mods/package_store/semver.h"

namespace PSXZorvV4 {

namespace {

enum class Visit { unvisited, in_progress, done };

struct Suppression {
    const ModPackageManager& store;
    const std::set<std::string>& active;
    std::vector<std::string>* errors;
    std::map<std::string, Visit> state;
    std::vector<std::string> finished;

    void walk(const std::string& id) {
        Visit& visit = state[id];
        if (visit == Visit::done) return;
        if (visit == Visit::in_progress) {
            if (errors) errors->push_back("cyclic package suppression: " + id);
            return;
        }
        visit = Visit::in_progress;
        const ModPackage* package = store.selected_package(id);
        if (package != nullptr)
            for (const std::string& disabled : package->disables)
                if (active.count(disabled) != 0) walk(disabled);
        state[id] = Visit::done;
        finished.push_back(id);
    }
};

}  // namespace

std::map<std::string, ModSelection> ModPackageManager::effective_selections(
    std::vector<ModResolution::ImplicitFeature>* implicit, std::vector<ModResolution::Diagnostic>* diagnostics,
    std::vector<std::string>* errors) const {
    std::map<std::string, ModSelection> result = selections;

    std::set<std::string> active;
    for (const auto& [id, versions] : packages) {
        const ModPackage* package = selected_package(id);
        if (package != nullptr && package_active(*package, selection_or_empty(result, id))) active.insert(id);
    }

    Suppression suppression{*this, active, errors, {}, {}};
    for (const std::string& id : active) suppression.walk(id);
    std::set<std::string> suppressed;
    for (auto it = suppression.finished.rbegin(); it != suppression.finished.rend(); ++it) {
        if (suppressed.count(*it) != 0) continue;
        if (const ModPackage* package = selected_package(*it))
            suppressed.insert(package->disables.begin(), package->disables.end());
    }
    for (const std::string& id : suppressed) {
        const ModPackage* package = selected_package(id);
        if (package == nullptr) continue;
        ModSelection& selection = result[id];
        for (const ModFeature& feature : package->features) {
            ModFeatureSelection& entry = selection.features[feature.id];
            entry.enabled = false;
            entry.enabled_set = true;
        }
        selection.enabled = false;
    }

    std::set<std::tuple<std::string, std::string, std::string, std::string>> applied;
    for (bool applied_one = true; applied_one;) {
        applied_one = false;
        for (const auto& [user_id, versions] : packages) {
            const ModSelection& user_selection = selection_or_empty(result, user_id);
            const ModPackage* user = find_selected(packages, user_id, user_selection);
            if (user == nullptr) continue;
            for (const ModFeatureRequirement& requirement : user->requirements) {
                // The selection may have changed through an earlier requirement of this pass.
                const ModSelection& current = selection_or_empty(result, user_id);
                if (!feature_on(*user, current, requirement.feature)) continue;
                bool conditions_hold = true;
                for (const auto& [option, value] : requirement.conditions)
                    conditions_hold = conditions_hold &&
                                      effective_option_value(*user, current, requirement.feature, option) == value;
                if (!conditions_hold) continue;
                if (!applied.emplace(user_id, requirement.feature, requirement.package, requirement.requires_feature)
                         .second)
                    continue;
                const std::string& target_id = requirement.package;
                const std::string& wanted = requirement.requires_feature;
                std::vector<std::string> reasons;
                const ModPackage* target = nullptr;
                const auto target_versions = packages.find(target_id);
                if (suppressed.count(target_id) != 0) {
                    reasons.push_back("the package is disabled by an active mod");
                } else if (target_versions == packages.end() || target_versions->second.empty()) {
                    reasons.push_back("package " + target_id + " is not in this build's mod catalog");
                } else if ((target = find_selected(packages, target_id, selection_or_empty(result, target_id))) ==
                           nullptr) {
                    reasons.push_back("the selected version of " + target_id + " is not installed");
                } else if (!version_satisfies(target->version, requirement.version)) {
                    reasons.push_back(target_id + " " + target->version + " does not satisfy " + requirement.version);
                } else if (find_feature(*target, wanted) == nullptr || find_feature(*target, wanted)->legacy) {
                    reasons.push_back(target_id + " " + target->version + " has no feature " + wanted);
                } else if (feature_on(*target, selection_or_empty(result, target_id), wanted)) {
                    continue;
                } else {
                    for (const std::string& disabled_id : target->disables) {
                        const ModPackage* disabled = selected_package(disabled_id);
                        if (disabled != nullptr && package_active(*disabled, selection_or_empty(result, disabled_id)))
                            reasons.push_back("the dependency would disable active package " + disabled_id);
                    }
                    if (reasons.empty()) {
                        ModSelection candidate = selection_or_empty(result, target_id);
                        ModFeatureSelection& entry = candidate.features[wanted];
                        entry.enabled = true;
                        entry.enabled_set = true;
                        std::set<std::string> visiting;
                        std::string failure;
                        if (!apply_feature_requirements(*target, candidate, wanted, visiting, failure)) {
                            reasons.push_back(failure);
                        } else {
                            result[target_id] = std::move(candidate);
                            suppressed.insert(target->disables.begin(), target->disables.end());
                            if (implicit) implicit->push_back({target_id, wanted, user_id, requirement.feature});
                            applied_one = true;
                        }
                    }
                }
                for (const std::string& reason : reasons) {
                    ModResolution::Diagnostic diagnostic{
                        user_id + "/" + requirement.feature + " requires " + target_id + "/" + wanted + ", but " + reason,
                        "requirement:" + target_id + "/" + wanted,
                        user_id,
                        requirement.feature,
                        target_id,
                        wanted};
                    if (errors) errors->push_back(diagnostic.message);
                    if (diagnostics) diagnostics->push_back(std::move(diagnostic));
                }
            }
        }
    }
    return result;
}

bool ModPackageManager::feature_implicitly_enabled(const std::string& package_id, const std::string& feature_id) const {
    if (feature_enabled(package_id, feature_id)) return false;
    std::vector<ModResolution::ImplicitFeature> implicit;
    effective_selections(&implicit, nullptr, nullptr);
    for (const ModResolution::ImplicitFeature& entry : implicit)
        if (entry.package == package_id && entry.feature == feature_id) return true;
    return false;
}

std::string ModPackageManager::feature_option_value(const ModResolution& resolution, const std::string& package_id,
                                                    const std::string& feature_id, const std::string& option_id) const {
    const ModPackage* package = selected_package(package_id);
    if (package == nullptr) return {};
    return effective_option_value(*package, selection_or_empty(resolution.selections, package_id), feature_id,
                                  option_id);
}

}  // namespace PSXZorvV4
