// manifest.toml: constraints between options and features, and requirements on other packages.
#include <set>

#include "mods/package_store/constraint_check.h"
#include "mods/package_store/manifest_keys.h"
#include "mods/package_store/option_values.h"

namespace PSXZorvV4::manifest {

namespace {

void read_ordered_integer(const toml::value& table, const Reading& reading, ModConstraint& constraint) {
    const std::string direction = required_string(table, "direction");
    constraint.options = required_strings(table, "options");
    if (direction == "nondecreasing") {
        constraint.direction = ModOrderDirection::nondecreasing;
    } else if (direction == "nonincreasing") {
        constraint.direction = ModOrderDirection::nonincreasing;
    } else {
        refuse("ordered_integer direction must be nondecreasing or nonincreasing");
    }
    if (constraint.options.size() < 2) refuse("ordered_integer requires at least two options");
    std::set<std::string> seen;
    for (const std::string& id : constraint.options) {
        const ModOption* option = reading.option(constraint.feature, id);
        if (option == nullptr || option->kind != ModOptionKind::integer) {
            refuse("ordered_integer must reference same-feature integer options");
        }
        if (!seen.insert(id).second) refuse("ordered_integer contains a duplicate option");
    }
    const auto default_of = [&](const std::string& id) {
        const ModOption* option = reading.option(constraint.feature, id);
        return option ? option->default_value : std::string();
    };
    std::string reason;
    if (!constraint_satisfied(reading.package, constraint, default_of, &reason)) {
        refuse("constraint defaults are invalid: " + reason);
    }
}

void read_requires_feature(const toml::value& table, const Reading& reading, ModConstraint& constraint) {
    if (reading.package.format_version < 4) refuse("requires_feature constraints require format_version 4");
    constraint.requires_feature = required_string(table, "requires_feature");
    if (!reading.has_feature(constraint.requires_feature)) refuse("requires_feature references unknown feature");
    constraint.requires_option = lenient_string(table, "requires_option", "");
    constraint.requires_value = lenient_string(table, "requires_value", "");
    if (constraint.requires_option.empty() != constraint.requires_value.empty()) {
        refuse("requires_feature option constraint requires both requires_option and requires_value");
    }
    if (!constraint.requires_option.empty()) {
        const ModOption* option = reading.option(constraint.requires_feature, constraint.requires_option);
        if (option == nullptr) refuse("requires_feature references unknown option");
        if (!valid_option_value(*option, constraint.requires_value)) {
            refuse("requires_feature references invalid option value");
        }
    }
}

void read_distinct_values(const toml::value& table, const Reading& reading, ModConstraint& constraint) {
    if (reading.package.format_version < 11) refuse("distinct_values requires format_version 11");
    constraint.options = required_strings(table, "options");
    if (constraint.options.size() < 2) refuse("distinct_values requires at least two options");
    std::set<std::string> seen;
    std::set<std::string> defaults;
    for (const std::string& id : constraint.options) {
        const ModOption* option = reading.option(constraint.feature, id);
        if (option == nullptr || option->kind != ModOptionKind::choice || !seen.insert(id).second) {
            refuse("distinct_values must reference distinct same-feature choice options");
        }
        if (!defaults.insert(option->default_value).second) refuse("distinct_values defaults must be unique");
    }
}

}  // namespace

void read_constraints(Reading& reading) {
    const toml::value& document = reading.document;
    ModPackage& package = reading.package;
    if (entry(document, "constraint") == nullptr) return;
    if (package.format_version < 3) refuse("constraints require format_version 3");
    for (const toml::value& table : *table_array(document, "constraint")) {
        ModConstraint constraint;
        constraint.feature = required_string(table, "feature");
        const std::string kind = required_string(table, "kind");
        if (!reading.has_feature(constraint.feature)) refuse("constraint references unknown feature");
        if (kind == "ordered_integer") {
            constraint.kind = ModConstraintKind::ordered_integer;
            read_ordered_integer(table, reading, constraint);
        } else if (kind == "requires_feature") {
            constraint.kind = ModConstraintKind::requires_feature;
            read_requires_feature(table, reading, constraint);
        } else if (kind == "distinct_values") {
            constraint.kind = ModConstraintKind::distinct_values;
            read_distinct_values(table, reading, constraint);
        } else {
            refuse("unknown constraint kind");
        }
        package.constraints.push_back(constraint);
    }
}

void read_requirements(Reading& reading) {
    const toml::value& document = reading.document;
    ModPackage& package = reading.package;
    if (entry(document, "requirement") == nullptr) return;
    if (!feature_style(document)) refuse("requirements require explicit [[feature]] ownership");
    if (package.format_version < 7) refuse("requirements require format_version 7");
    for (const toml::value& table : *table_array(document, "requirement")) {
        refuse_unknown_keys(table, {"feature", "package", "version", "requires_feature", "when", "when_option", "when_value"},
                            "requirement has unknown field: ");
        ModFeatureRequirement requirement;
        requirement.feature = required_string(table, "feature");
        if (!reading.has_feature(requirement.feature)) refuse("requirement references unknown feature");
        requirement.package = required_string(table, "package");
        requirement.requires_feature = required_string(table, "requires_feature");
        requirement.version = lenient_string(table, "version", "*");
        if (!valid_mod_id(requirement.package) || !valid_mod_id(requirement.requires_feature)) {
            refuse("requirement references an invalid id");
        }
        if (requirement.package == package.id) {
            refuse("requirement names its own package; use a requires_feature [[constraint]] instead");
        }
        if (requirement.version.empty()) refuse("requirement version is empty");
        read_conditions(table, reading, requirement.feature, requirement.conditions, "requirement");
        package.requirements.push_back(requirement);
    }
}

}  // namespace PSXZorvV4::manifest
