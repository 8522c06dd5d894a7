// The rules over one package and a selection (stored or a candidate): whether a feature is on,
// what an option's value is, requirement application and constraint evaluation.
#pragma once

#include <map>
#include <set>
#include <string>

#include "mods/package_store/package_manager.h"

namespace PSXZorvV4 {

bool is_legacy_package(const ModPackage& package);
// The stored selection of a package, or an empty one when it has none.
const ModSelection& selection_or_empty(const std::map<std::string, ModSelection>& selections, const std::string& id);
const ModFeature* find_feature(const ModPackage& package, const std::string& feature_id);
// The stored entry of an existing, non-legacy feature, or null.
const ModFeatureSelection* find_feature_selection(const ModPackage& package, const ModSelection& selection,
                                                  const std::string& feature_id);
// The feature state rule; a feature the package lacks is off.
bool feature_on(const ModPackage& package, const ModSelection& selection, const std::string& feature_id);
// At least one feature of the package is on.
bool package_active(const ModPackage& package, const ModSelection& selection);
// The option value rule: the stored value, else the option's default, else empty.
std::string effective_option_value(const ModPackage& package, const ModSelection& selection,
                                   const std::string& feature_id, const std::string& option_id);

// Switches on, in `candidate`, every feature that `feature_id` requires, recursively; false with
// "<feature>: has an invalid feature requirement" in `error`.
bool apply_feature_requirements(const ModPackage& package, ModSelection& candidate, const std::string& feature_id,
                                std::set<std::string>& visiting, std::string& error);
// Switches off the features whose requirements no longer hold, until nothing changes.
void cascade_unsatisfied_feature_requirements(const ModPackage& package, ModSelection& candidate);
bool runtime_constraint_satisfied(const ModPackage& package, const ModSelection& selection,
                                  const ModConstraint& constraint, std::string* reason);
// Every constraint holds; otherwise false with "<package>/<feature>: <reason>" in `error`, the
// feature being `fallback_feature` for a constraint without one.
bool package_constraints_satisfied(const ModPackage& package, const ModSelection& candidate,
                                   const std::string& fallback_feature, std::string& error);

}  // namespace PSXZorvV4
