// The ordered-integer constraint evaluation over option values.
#include "mods/package_store/constraint_check.h"

#include <cstdint>

#include "mods/package_store/option_values.h"

namespace PSXZorvV4 {

bool constraint_satisfied(const ModPackage& package, const ModConstraint& constraint,
                          const std::function<std::string(const std::string&)>& value_of, std::string* reason) {
    if (constraint.kind != ModConstraintKind::ordered_integer) return false;
    const auto fail = [&](const std::string& text) {
        if (reason) *reason = text;
        return false;
    };
    const auto label_of = [&](const std::string& id) {
        const ModOption* option = find_option(package, constraint.feature, id);
        return option ? option->label : id;
    };
    for (size_t i = 1; i < constraint.options.size(); ++i) {
        const std::string& previous = constraint.options[i - 1];
        const std::string& current = constraint.options[i];
        int64_t before = 0;
        int64_t after = 0;
        if (!parse_canonical_int64(value_of(previous), before) || !parse_canonical_int64(value_of(current), after)) {
            return fail("constraint references a non-integer value");
        }
        if (constraint.direction == ModOrderDirection::nondecreasing && after < before) {
            return fail(label_of(previous) + " must be less than or equal to " + label_of(current));
        }
        if (constraint.direction == ModOrderDirection::nonincreasing && before < after) {
            return fail(label_of(previous) + " must be greater than or equal to " + label_of(current));
        }
    }
    return true;
}

}  // namespace PSXZorvV4
