// The player's settings.toml: the run-only overrides and the values start-up reads.
#pragma once

#include <cstdint>
#include <string>

namespace PSXZorvV4 {

struct UserSettings {
    int32_t settings_format = 0;
    bool parse_failed = false;
    bool has_volume = false;
    int32_t volume = 100;
    bool has_renderer = false;
    int32_t renderer = 1;
    bool has_fullscreen = false;
    int32_t fullscreen = 0;
    bool has_skip_launcher = false;
    bool skip_launcher = false;
    bool has_bios_path = false;
    std::string bios_path;
    bool has_disc_path = false;
    std::string disc_path;
    bool has_memcard_dir = false;
    std::string memcard_dir;
    bool has_card1 = false;
    std::string card1;
    bool has_card2 = false;
    std::string card2;
};

// Whether settings.toml has (section, key).
bool user_settings_known_key(const std::string& section, const std::string& key);
// Adds one "SECTION.KEY=VALUE" override for every later load of the override path; false with
// the reason in *error (when given) for a malformed text or an unknown key.
bool add_user_settings_run_override(const std::string& text, std::string* error);
void set_user_settings_run_override_path(const std::string& path);
void clear_user_settings_run_overrides();
// Reads settings.toml (a missing file gives the defaults) with the run-only overrides applied.
UserSettings load_user_settings(const std::string& path);

}  // namespace PSXZorvV4
