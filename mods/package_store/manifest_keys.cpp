// Key reading shared by the manifest.toml sections: required, optional and lenient keys, refused
// rules and entry conditions.
#include "mods/package_store/manifest_keys.h"

#include <algorithm>
#include <map>

#include "mods/package_store/option_values.h"

namespace PSXZorvV4::manifest {

void refuse(const std::string& message) { throw Refusal(message); }

namespace {

// The most tables of one [[name]] array: more is a hostile manifest, not a package.
constexpr size_t kMaxEntries = 10000;

void check_count(size_t count, const std::string& name) {
    if (count > kMaxEntries) refuse(name + " has more than " + std::to_string(kMaxEntries) + " entries");
}

// Runs a typed read of `key`; the library's type error does not name the key, so it is added.
template <typename Read>
auto typed(const std::string& key, Read read) -> decltype(read()) {
    try {
        return read();
    } catch (const toml::type_error& e) {
        throw std::runtime_error("key \"" + key + "\": " + toml_error_line(e));
    }
}

}  // namespace

const toml::value* entry(const toml::value& table, const std::string& key) { return toml_find(table, key); }

std::string required_string(const toml::value& table, const std::string& key) {
    return typed(key, [&] { return toml_string(table, key); });
}

int64_t required_int(const toml::value& table, const std::string& key) {
    return typed(key, [&] { return toml_int(table, key); });
}

bool required_bool(const toml::value& table, const std::string& key) {
    return typed(key, [&] { return toml_bool(table, key); });
}

std::vector<std::string> required_strings(const toml::value& table, const std::string& key) {
    return typed(key, [&] { return toml_strings(table, key); });
}

std::string optional_string(const toml::value& table, const std::string& key, const std::string& fallback) {
    const toml::value* value = entry(table, key);
    return value ? typed(key, [&] { return value->as_string().str; }) : fallback;
}

std::string lenient_string(const toml::value& table, const std::string& key, const std::string& fallback) {
    const toml::value* value = entry(table, key);
    return value && value->is_string() ? value->as_string().str : fallback;
}

int64_t lenient_int(const toml::value& table, const std::string& key, int64_t fallback) {
    const toml::value* value = entry(table, key);
    return value && value->is_integer() ? value->as_integer() : fallback;
}

bool lenient_bool(const toml::value& table, const std::string& key, bool fallback) {
    const toml::value* value = entry(table, key);
    return value && value->is_boolean() ? value->as_boolean() : fallback;
}

const toml::array* table_array(const toml::value& table, const std::string& key) {
    if (entry(table, key) == nullptr) return nullptr;
    return &required_tables(table, key);
}

const toml::array& required_tables(const toml::value& table, const std::string& key) {
    const toml::value& list = toml::find(table, key);
    if (list.is_array()) check_count(list.as_array().size(), "[[" + key + "]]");
    return typed(key, [&]() -> const toml::array& { return toml_tables(table, key); });
}

const toml::value& sub_table(const toml::value& table, const std::string& key) {
    const toml::value& value = toml::find(table, key);
    typed(key, [&] { value.as_table(); });
    return value;
}

void refuse_unknown_keys(const toml::value& table, std::initializer_list<const char*> allowed, const std::string& message) {
    // The smallest unknown key in byte order, so the message does not depend on the table's hashing.
    const std::string* first = nullptr;
    for (const auto& item : table.as_table()) {
        const std::string& key = item.first;
        const bool known = std::any_of(allowed.begin(), allowed.end(), [&](const char* name) { return key == name; });
        if (!known && (first == nullptr || key < *first)) first = &key;
    }
    if (first != nullptr) refuse(message + *first);
}

bool feature_style(const toml::value& document) { return entry(document, "feature") != nullptr; }

const ModOption* Reading::option(const std::string& feature, const std::string& id) const {
    const auto it = options.find({feature, id});
    return it == options.end() ? nullptr : &package.options[it->second];
}

std::string entry_feature(const toml::value& document, const toml::value& table) {
    return feature_style(document) ? required_string(table, "feature") : "legacy";
}

void read_conditions(const toml::value& table, const Reading& reading, const std::string& feature,
                     ModConditions& conditions, const std::string& kind) {
    const std::string when_option = optional_string(table, "when_option", "");
    const std::string when_value = optional_string(table, "when_value", "");
    if (when_option.empty() != when_value.empty()) refuse(kind + " condition requires both when_option and when_value");
    if (!when_option.empty()) conditions[when_option] = when_value;
    if (entry(table, "when") != nullptr) {
        // Ascending key order, whatever order the table keeps.
        std::map<std::string, std::string> when;
        for (const auto& item : sub_table(table, "when").as_table()) {
            const toml::value& value = item.second;
            when[item.first] = typed("when", [&] { return value.as_string().str; });
        }
        for (const auto& [key, value] : when) {
            const auto it = conditions.find(key);
            if (it != conditions.end() && it->second != value) refuse(kind + " has conflicting conditions for " + key);
            conditions[key] = value;
        }
    }
    for (const auto& [key, value] : conditions) {
        const ModOption* option = reading.option(feature, key);
        if (option == nullptr) refuse(kind + " references unknown option");
        if (!valid_option_value(*option, value)) refuse(kind + " condition has invalid option value");
    }
}

}  // namespace PSXZorvV4::manifest
