// The feature state and option value rules, requirement application and constraint evaluation.
#include "mods/package_store/selection/selection_rules.h"

#include <map>

#include "mods/package_store/constraint_check.h"

namespace PSXZorvV4 {

const ModSelection& selection_or_empty(const std::map<std::string, ModSelection>& selections, const std::string& id) {
    static const ModSelection empty;
    const auto found = selections.find(id);
    return found == selections.end() ? empty : found->second;
}

bool is_legacy_package(const ModPackage& package) {
    return package.features.size() == 1 && package.features[0].legacy;
}

const ModFeature* find_feature(const ModPackage& package, const std::string& feature_id) {
    for (const ModFeature& feature : package.features)
        if (feature.id == feature_id) return &feature;
    return nullptr;
}

const ModFeatureSelection* find_feature_selection(const ModPackage& package, const ModSelection& selection,
                                                  const std::string& feature_id) {
    const ModFeature* feature = find_feature(package, feature_id);
    if (feature == nullptr || feature->legacy) return nullptr;
    const auto found = selection.features.find(feature_id);
    return found == selection.features.end() ? nullptr : &found->second;
}

bool feature_on(const ModPackage& package, const ModSelection& selection, const std::string& feature_id) {
    const ModFeature* feature = find_feature(package, feature_id);
    if (feature == nullptr) return false;
    if (feature->legacy) return selection.enabled;
    const ModFeatureSelection* stored = find_feature_selection(package, selection, feature_id);
    return stored != nullptr && stored->enabled_set ? stored->enabled : feature->default_enabled;
}

bool package_active(const ModPackage& package, const ModSelection& selection) {
    for (const ModFeature& feature : package.features)
        if (feature_on(package, selection, feature.id)) return true;
    return false;
}

std::string effective_option_value(const ModPackage& package, const ModSelection& selection,
                                   const std::string& feature_id, const std::string& option_id) {
    const ModFeature* feature = find_feature(package, feature_id);
    if (feature != nullptr && feature->legacy) {
        const auto value = selection.values.find(option_id);
        if (value != selection.values.end()) return value->second;
    } else if (feature != nullptr) {
        const auto stored = selection.features.find(feature_id);
        if (stored != selection.features.end()) {
            const auto value = stored->second.values.find(option_id);
            if (value != stored->second.values.end()) return value->second;
        }
    }
    const ModOption* option = find_option(package, feature_id, option_id);
    return option == nullptr ? std::string() : option->default_value;
}

bool apply_feature_requirements(const ModPackage& package, ModSelection& candidate, const std::string& feature_id,
                                std::set<std::string>& visiting, std::string& error) {
    if (!visiting.insert(feature_id).second) return true;
    for (const ModConstraint& constraint : package.constraints) {
        if (constraint.kind != ModConstraintKind::requires_feature || constraint.feature != feature_id) continue;
        const ModFeature* required = find_feature(package, constraint.requires_feature);
        if (required == nullptr || required->legacy) {
            visiting.erase(feature_id);
            error = feature_id + ": has an invalid feature requirement";
            return false;
        }
        ModFeatureSelection& entry = candidate.features[required->id];
        entry.enabled = true;
        entry.enabled_set = true;
        if (!constraint.requires_option.empty()) entry.values[constraint.requires_option] = constraint.requires_value;
        if (!apply_feature_requirements(package, candidate, required->id, visiting, error)) {
            visiting.erase(feature_id);
            error = feature_id + ": has an invalid feature requirement";
            return false;
        }
    }
    visiting.erase(feature_id);
    return true;
}

void cascade_unsatisfied_feature_requirements(const ModPackage& package, ModSelection& candidate) {
    for (bool changed = true; changed;) {
        changed = false;
        for (const ModConstraint& constraint : package.constraints) {
            if (constraint.kind != ModConstraintKind::requires_feature) continue;
            const ModFeature* owner = find_feature(package, constraint.feature);
            if (owner == nullptr || owner->legacy || !feature_on(package, candidate, owner->id)) continue;
            if (runtime_constraint_satisfied(package, candidate, constraint, nullptr)) continue;
            ModFeatureSelection& entry = candidate.features[owner->id];
            entry.enabled = false;
            entry.enabled_set = true;
            changed = true;
        }
    }
}

namespace {

bool refuse(std::string* reason, const std::string& text) {
    if (reason) *reason = text;
    return false;
}

std::string option_label(const ModPackage& package, const std::string& feature_id, const std::string& option_id) {
    const ModOption* option = find_option(package, feature_id, option_id);
    return option != nullptr && !option->label.empty() ? option->label : option_id;
}

}  // namespace

bool runtime_constraint_satisfied(const ModPackage& package, const ModSelection& selection,
                                  const ModConstraint& constraint, std::string* reason) {
    if (!feature_on(package, selection, constraint.feature)) return true;
    const auto value_of = [&](const std::string& option_id) {
        return effective_option_value(package, selection, constraint.feature, option_id);
    };
    switch (constraint.kind) {
        case ModConstraintKind::requires_feature: {
            const ModFeature* required = find_feature(package, constraint.requires_feature);
            const std::string name =
                required != nullptr && !required->name.empty() ? required->name : constraint.requires_feature;
            if (!feature_on(package, selection, constraint.requires_feature))
                return refuse(reason, "requires " + name + " to be enabled");
            if (!constraint.requires_option.empty() &&
                effective_option_value(package, selection, constraint.requires_feature, constraint.requires_option) !=
                    constraint.requires_value) {
                return refuse(reason, "requires " + name + " " +
                                          option_label(package, constraint.requires_feature, constraint.requires_option) +
                                          " = " + constraint.requires_value);
            }
            return true;
        }
        case ModConstraintKind::distinct_values: {
            std::map<std::string, std::string> seen;  // value to the option that had it first
            for (const std::string& option_id : constraint.options) {
                const std::string value = value_of(option_id);
                const auto earlier = seen.find(value);
                if (earlier != seen.end()) {
                    return refuse(reason, option_label(package, constraint.feature, earlier->second) + " and " +
                                              option_label(package, constraint.feature, option_id) +
                                              " must use different choices");
                }
                seen.emplace(value, option_id);
            }
            return true;
        }
        case ModConstraintKind::ordered_integer:
            return constraint_satisfied(package, constraint, value_of, reason);
    }
    return refuse(reason, "unsupported constraint kind");
}

bool package_constraints_satisfied(const ModPackage& package, const ModSelection& candidate,
                                   const std::string& fallback_feature, std::string& error) {
    for (const ModConstraint& constraint : package.constraints) {
        std::string reason;
        if (runtime_constraint_satisfied(package, candidate, constraint, &reason)) continue;
        error = package.id + "/" + (constraint.feature.empty() ? fallback_feature : constraint.feature) + ": " + reason;
        return false;
    }
    return true;
}

}  // namespace PSXZorvV4
