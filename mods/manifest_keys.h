// Key reading shared by the manifest.toml sections: required, optional and lenient keys, refused
// rules and entry conditions. Included only by the manifest reader's own files.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

#include "config/toml_read.h"
#include "mods/package_model.h"

namespace PSXZorvV4::manifest {

// A refused manifest rule; its message is reported unchanged after the manifest path.
struct Refusal : std::runtime_error {
    using std::runtime_error::runtime_error;
};
[[noreturn]] void refuse(const std::string& message);

// The entry or null. Required keys throw the TOML library's missing-key or type error; optional
// keys give the default when absent and the type error for another type; lenient keys give the
// default when absent or of another type.
const toml::value* entry(const toml::value& table, const std::string& key);
std::string required_string(const toml::value& table, const std::string& key);
int64_t required_int(const toml::value& table, const std::string& key);
bool required_bool(const toml::value& table, const std::string& key);
std::vector<std::string> required_strings(const toml::value& table, const std::string& key);
std::string optional_string(const toml::value& table, const std::string& key, const std::string& fallback);
std::string lenient_string(const toml::value& table, const std::string& key, const std::string& fallback);
int64_t lenient_int(const toml::value& table, const std::string& key, int64_t fallback);
bool lenient_bool(const toml::value& table, const std::string& key, bool fallback);
// The array under `key` with every element checked to be a table; null when absent.
const toml::array* table_array(const toml::value& table, const std::string& key);
// The required array of tables under `key`.
const toml::array& required_tables(const toml::value& table, const std::string& key);
// `element` of the array under `key`, checked to be a table.
const toml::value& table_element(const toml::value& element, const std::string& key);
// The value under `key` as a table (type error otherwise).
const toml::value& sub_table(const toml::value& table, const std::string& key);
// Refuses with `message` followed by the first key of `table` not in `allowed`.
void refuse_unknown_keys(const toml::value& table, std::initializer_list<const char*> allowed, const std::string& message);

// Whether the manifest declares [[feature]] tables (a feature-style package).
bool feature_style(const toml::value& document);
bool has_feature(const ModPackage& package, const std::string& feature);
// The owning feature of an entry: required key `feature` in a feature-style package, else "legacy".
std::string entry_feature(const toml::value& document, const toml::value& table);

// when_option / when_value / when of an entry of `feature` into `conditions`; messages begin with
// `kind`.
void read_conditions(const toml::value& table, const ModPackage& package, const std::string& feature,
                     ModConditions& conditions, const std::string& kind);

// The sections in reading order.
void read_package_keys(const toml::value& document, ModPackage& package);
void check_package_keys(const toml::value& document, ModPackage& package);
void read_targets_and_relations(const toml::value& document, ModPackage& package);
void read_features(const toml::value& document, ModPackage& package);
void read_options(const toml::value& document, ModPackage& package);
void read_resources(const toml::value& document, ModPackage& package);
void read_constraints(const toml::value& document, ModPackage& package);
void read_requirements(const toml::value& document, ModPackage& package);
void read_patches(const toml::value& document, ModPackage& package);
void read_overlays(const toml::value& document, ModPackage& package);
void read_plugins(const toml::value& document, ModPackage& package);
void read_derived_discs(const toml::value& document, ModPackage& package);
void mark_host_only_features(ModPackage& package);

}  // namespace PSXZorvV4::manifest
