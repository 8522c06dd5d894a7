// Run-only overrides as the settings reader and writer see them.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <toml.hpp>

namespace PSXZorvV4 {

struct UserSettingsRunOverride {
    std::string section;
    std::string key;
    toml::value value;
};

// Empty when the settings reader takes `value` for [section] key; otherwise the key's message,
// "[section] key must be ..., got '{shown}'".
std::string user_settings_value_error(const std::string& section, const std::string& key, const toml::value& value,
                                      const std::string& shown);

// The overrides in the order they were added (the last one of a key wins and stands last).
const std::vector<UserSettingsRunOverride>& user_settings_run_overrides();
// Sets every override into `document` as if the file held it; a section bound to a non-table value
// becomes a table holding only the overrides.
void merge_user_settings_run_overrides(toml::value& document);

}  // namespace PSXZorvV4
