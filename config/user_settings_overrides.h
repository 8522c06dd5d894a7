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

// The overrides in the order they were added (the last one of a key wins and stands last).
const std::vector<UserSettingsRunOverride>& user_settings_run_overrides();
// Sets every override into `document` as if the file held it; a section bound to a non-table value
// becomes a table holding only the overrides.
void merge_user_settings_run_overrides(toml::value& document);

}  // namespace PSXZorvV4
