// Key reading shared by the manifest.toml sections: required, optional and lenient keys, refused
// rules and entry conditions. Included only by the manifest reader's own files.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <stdexcept>
#include <unordered_set>
#include <utility>
#include <string>
#include <vector>

#include "config/toml_read.h"
#include "mods/package_store/package_model.h"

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
// The array under `key` with every element checked to be a table; null when absent. More than
// 10,000 tables are refused.
const toml::array* table_array(const toml::value& table, const std::string& key);
// The required array of tables under `key`.
const toml::array& required_tables(const toml::value& table, const std::string& key);
// The value under `key` as a table (type error otherwise).
const toml::value& sub_table(const toml::value& table, const std::string& key);
// Refuses with `message` followed by the first key of `table` not in `allowed`.
void refuse_unknown_keys(const toml::value& table, std::initializer_list<const char*> allowed, const std::string& message);

// Whether the manifest declares [[feature]] tables (a feature-style package).
bool feature_style(const toml::value& document);
// The owning feature of an entry: required key `feature` in a feature-style package, else "legacy".
std::string entry_feature(const toml::value& document, const toml::value& table);

// One manifest being read into `package`, with look-ups over what has been read so far, so that a
// large manifest costs no more than a scan per entry.
struct Reading {
    const toml::value& document;
    ModPackage& package;
    std::unordered_set<std::string> features;                       // ids of package.features
    std::map<std::pair<std::string, std::string>, size_t> options;  // (feature, id) to its first option

    bool has_feature(const std::string& feature) const { return features.count(feature) != 0; }
    // What find_option gives, by the index.
    const ModOption* option(const std::string& feature, const std::string& id) const;
};

// when_option / when_value / when of an entry of `feature` into `conditions`; messages begin with
// `kind`.
void read_conditions(const toml::value& table, const Reading& reading, const std::string& feature,
                     ModConditions& conditions, const std::string& kind);

// The sections in reading order.
void read_package_keys(Reading& reading);
void check_package_keys(Reading& reading);
void read_targets_and_relations(Reading& reading);
void read_features(Reading& reading);
void read_options(Reading& reading);
void read_resources(Reading& reading);
void read_constraints(Reading& reading);
void read_requirements(Reading& reading);
void read_patches(Reading& reading);
void read_overlays(Reading& reading);
void read_plugins(Reading& reading);
void read_derived_discs(Reading& reading);
void mark_host_only_features(ModPackage& package);

}  // namespace PSXZorvV4::manifest
