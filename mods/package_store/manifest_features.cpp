// manifest.toml: features, the implicit "legacy" feature, and options with their kinds.
#include "mods/package_store/manifest_keys.h"
#include "mods/package_store/option_values.h"

namespace PSXZorvV4::manifest {

namespace {

// Slider, binding and wheel rules of one option table.
void check_option_presentation(const toml::value& table, const ModPackage& package, const std::string& type,
                               bool slider, bool allow_wheel, int64_t divisor) {
    const bool has_divisor = entry(table, "display_divisor") != nullptr;
    if (has_divisor) {
        if (package.format_version < 13 || type != "integer" || !slider) {
            refuse("display_divisor requires a format-13 integer slider");
        }
        const bool power_of_ten = divisor == 1 || divisor == 10 || divisor == 100 || divisor == 1000 ||
                                  divisor == 10000 || divisor == 100000 || divisor == 1000000;
        if (!power_of_ten) refuse("display_divisor must be a power of ten from 1 to 1000000");
    }
    if (slider || has_divisor) {
        if (package.format_version < 12) refuse("binding/slider options require format_version 12");
        if (type != "integer") refuse("slider requires an integer option");
    } else if ((type == "binding" || allow_wheel) && package.format_version < 12) {
        refuse("binding/slider options require format_version 12");
    }
    if (allow_wheel && type != "binding") refuse("allow_wheel requires a binding option");
}

// The kind-specific keys of one option table.
void read_option_value_rules(const toml::value& table, const std::string& type, ModOption& option) {
    if (type == "boolean") {
        option.kind = ModOptionKind::boolean;
        // A TOML boolean is not a string and reads as "false".
        option.default_value = lenient_string(table, "default", "false");
        if (option.default_value != "true" && option.default_value != "false") {
            refuse("boolean default must be true or false");
        }
    } else if (type == "choice") {
        option.kind = ModOptionKind::choice;
        option.default_value = required_string(table, "default");
        for (const toml::value& choice : required_tables(table, "choices")) {
            option.choices.push_back({required_string(choice, "value"), required_string(choice, "label")});
        }
        if (!valid_option_value(option, option.default_value)) refuse("choice default is not declared");
    } else if (type == "integer") {
        option.kind = ModOptionKind::integer;
        option.min = required_int(table, "min");
        option.max = required_int(table, "max");
        option.step = lenient_int(table, "step", 1);
        const int64_t value = required_int(table, "default");
        option.default_value = std::to_string(value);
        if (option.max < option.min || option.step < 1 || !valid_option_value(option, option.default_value)) {
            refuse("invalid integer bounds/default");
        }
    } else if (type == "decimal") {
        option.kind = ModOptionKind::decimal;
        option.min = required_int(table, "min");
        option.max = required_int(table, "max");
        option.default_value = required_string(table, "default");
        if (option.max < option.min || !valid_option_value(option, option.default_value)) {
            refuse("invalid decimal bounds/default");
        }
    } else if (type == "binding") {
        option.kind = ModOptionKind::binding;
        option.default_value = required_string(table, "default");
        if (!valid_option_value(option, option.default_value)) refuse("invalid input binding default");
    } else {
        refuse("unknown option type");
    }
}

}  // namespace

void read_features(Reading& reading) {
    const toml::value& document = reading.document;
    ModPackage& package = reading.package;
    const toml::array* features = table_array(document, "feature");
    if (features == nullptr) {
        ModFeature legacy;
        legacy.id = "legacy";
        legacy.name = package.name;
        legacy.author = package.author;
        legacy.description = package.description;
        legacy.channel = package.channel;
        legacy.legacy = true;
        package.features.push_back(legacy);
        reading.features.insert(legacy.id);
        return;
    }
    for (const toml::value& table : *features) {
        ModFeature feature;
        feature.id = required_string(table, "id");
        feature.name = required_string(table, "name");
        feature.author = optional_string(table, "author", "");
        feature.description = optional_string(table, "description", "");
        feature.group = optional_string(table, "group", "General");
        feature.default_enabled = lenient_bool(table, "default_enabled", false);
        feature.hidden = lenient_bool(table, "hidden", false);
        feature.quick = lenient_bool(table, "quick", false);
        if (entry(table, "vsync") != nullptr) {
            const std::string vsync = required_string(table, "vsync");
            if (package.format_version < 11) refuse("feature vsync requires format_version 11");
            if (vsync != "off") refuse("feature vsync must be \"off\"");
            feature.vsync_off = true;
        }
        feature.channel = package.channel;
        if (entry(table, "channel") != nullptr) {
            const std::string channel = required_string(table, "channel");
            if (package.format_version < 6) refuse("per-feature channel requires format_version 6");
            if (!mod_channel_from_name(channel, feature.channel)) {
                refuse("channel must be stable, experimental or developer");
            }
        }
        if (!valid_mod_id(feature.id) || reading.has_feature(feature.id)) refuse("invalid or duplicate feature id");
        if (feature.name.empty()) refuse("feature name is empty");
        package.features.push_back(feature);
        reading.features.insert(feature.id);
    }
    if (package.features.empty()) refuse("package has no [[feature]] entries");
}

void read_options(Reading& reading) {
    const toml::value& document = reading.document;
    ModPackage& package = reading.package;
    if (const toml::array* options = table_array(document, "option")) {
        for (const toml::value& table : *options) {
            ModOption option;
            option.feature = entry_feature(document, table);
            option.id = required_string(table, "id");
            option.label = required_string(table, "label");
            option.description = optional_string(table, "description", "");
            option.group = optional_string(table, "group", "General");
            option.disabled_by = optional_string(table, "disabled_by", "");
            const std::string context = optional_string(table, "display_context", "any");
            if (context == "any") {
                option.display_context = ModDisplayContext::any;
            } else if (context == "offline") {
                option.display_context = ModDisplayContext::offline;
            } else if (context == "online") {
                option.display_context = ModDisplayContext::online;
            } else {
                refuse("option display_context must be any, offline or online");
            }
            const std::string type = required_string(table, "type");
            option.slider = lenient_bool(table, "slider", false);
            option.allow_wheel = lenient_bool(table, "allow_wheel", false);
            option.display_divisor = lenient_int(table, "display_divisor", 1);
            check_option_presentation(table, package, type, option.slider, option.allow_wheel, option.display_divisor);
            if (!reading.has_feature(option.feature)) refuse("option references unknown feature");
            if (!valid_mod_id(option.id) || reading.option(option.feature, option.id) != nullptr) {
                refuse("invalid or duplicate option id");
            }
            read_option_value_rules(table, type, option);
            package.options.push_back(option);
            reading.options.emplace(std::make_pair(option.feature, option.id), package.options.size() - 1);
        }
    }
    for (const ModOption& option : package.options) {
        if (option.disabled_by.empty()) continue;
        if (option.disabled_by == option.id) refuse("option disabled_by references itself");
        const ModOption* governor = reading.option(option.feature, option.disabled_by);
        if (governor == nullptr || governor->kind != ModOptionKind::boolean) {
            refuse("option disabled_by must name a boolean option in the same feature");
        }
    }
}

}  // namespace PSXZorvV4::manifest
