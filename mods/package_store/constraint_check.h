// The ordered-integer constraint evaluation over option values.
#pragma once

#include <functional>
#include <string>

#include "mods/package_store/package_model.h"

namespace PSXZorvV4 {

// Whether the values of an ordered_integer constraint's options, in list order, never decrease
// (nondecreasing) or never increase (nonincreasing). `value_of` maps an option id to its value
// text. False for other kinds; on a violation *reason (when given) names the failing pair.
bool constraint_satisfied(const ModPackage& package, const ModConstraint& constraint,
                          const std::function<std::string(const std::string&)>& value_of, std::string* reason);

}  // namespace PSXZorvV4
