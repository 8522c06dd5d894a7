// Run-only overrides of settings.toml (--set SECTION.KEY=VALUE) and the install root.
#include "config/settings/user_settings_overrides.h"

#include "config/toml_read.h"
#include "config/settings/user_settings.h"

namespace fs = std::filesystem;

namespace PSXZorvV4 {

namespace {

std::vector<UserSettingsRunOverride> s_overrides;
fs::path s_override_path;
fs::path s_install_root;

// A value that is not valid TOML is kept as the text itself.
toml::value parse_override_value(const std::string& text) {
    try {
        const toml::value document = parse_toml_text("value = " + text + "\n", "--set");
        return toml::find(document, "value");
    } catch (const std::exception&) {
        return toml::value(text);
    }
}

}  // namespace

bool add_user_settings_run_override(const std::string& text, std::string* error) {
    const size_t equals = text.find('=');
    if (equals == std::string::npos) {
        if (error != nullptr) *error = "expected SECTION.KEY=VALUE";
        return false;
    }
    const std::string key_part = text.substr(0, equals);
    const size_t dot = key_part.find('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == key_part.size() ||
        key_part.find('.', dot + 1) != std::string::npos) {
        if (error != nullptr) *error = "expected SECTION.KEY=VALUE, got key '" + key_part + "'";
        return false;
    }
    const std::string section = key_part.substr(0, dot);
    const std::string key = key_part.substr(dot + 1);
    if (!user_settings_known_key(section, key)) {
        if (error != nullptr) *error = "unknown settings.toml key '" + key_part + "'";
        return false;
    }
    const std::string value_text = text.substr(equals + 1);
    toml::value value = parse_override_value(value_text);
    // A value the reader would not take is refused here, with the key's rule, not echoed as applied.
    if (std::string refusal = user_settings_value_error(section, key, value, value_text); !refusal.empty()) {
        if (error != nullptr) *error = std::move(refusal);
        return false;
    }
    std::erase_if(s_overrides, [&](const UserSettingsRunOverride& o) { return o.section == section && o.key == key; });
    s_overrides.push_back({section, key, std::move(value)});
    return true;
}

void set_user_settings_run_override_path(const fs::path& path) { s_override_path = path; }

void clear_user_settings_run_overrides() {
    s_overrides.clear();
    s_override_path.clear();
}

bool run_overrides_apply_to(const fs::path& path) {
    return !s_overrides.empty() && !s_override_path.empty() && !path.empty() &&
           path.lexically_normal() == s_override_path.lexically_normal();
}

void set_user_settings_install_root(const fs::path& path) { s_install_root = path; }
const fs::path& user_settings_install_root() { return s_install_root; }

const std::vector<UserSettingsRunOverride>& user_settings_run_overrides() { return s_overrides; }

void merge_user_settings_run_overrides(toml::value& document) {
    if (!document.is_table()) document = toml::table{};
    for (const UserSettingsRunOverride& entry : s_overrides) {
        toml::value& section = document[entry.section];
        if (!section.is_table()) section = toml::table{};
        section[entry.key] = entry.value;
    }
}

}  // namespace PSXZorvV4
