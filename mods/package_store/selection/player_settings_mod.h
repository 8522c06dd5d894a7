// The player settings as the launcher's pseudo-mod "psx.runtime.settings": three pages of options,
// each change validated and saved to settings.toml at once.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include "config/settings/user_settings.h"
#include "mods/package_store/selection/launcher_provider.h"

// The table to hand the launcher: a copy of `inner` with the seven player-settings entries in place,
// when `inner` has feature_count, feature_get, feature_option_get, feature_enable and
// feature_set_option; otherwise `inner` itself (no pseudo-mod).
const ZorvLauncherCModProvider* player_settings_wrap_provider(const ZorvLauncherCModProvider* inner);

extern "C" {
const char* player_settings_error(void* context);
int player_settings_count(void* context);
int player_settings_feature(void* context, int index, ZorvLauncherCModFeature* out);
int player_settings_option(void* context, const char* package, const char* feature, int index,
                           ZorvLauncherCModOption* out);
int player_settings_choice(void* context, const char* package, const char* feature, const char* option, int index,
                           ZorvLauncherCModChoice* out);
int player_settings_enable(void* context, const char* package, const char* feature, int enabled);
int player_settings_set(void* context, const char* package, const char* feature, const char* option, const char* value);
}

// Each of the 37 identifiers with the current value of the coming game run, as text.
std::map<std::string, std::string> player_settings_baseline(bool fast_boot, bool bios_hle, bool keep_intro,
                                                            int32_t audio_buffer_ms,
                                                            const std::filesystem::path& memcard_folder);
// Remembers the settings path and shows the file's values over the baseline.
void player_settings_configure(const std::filesystem::path& settings_path, std::map<std::string, std::string> baseline);
// Copies the values saved in settings.toml into the live record.
void player_settings_merge(PSXZorvV4::UserSettings& settings);
// Tests reset the pages' state through it.
void player_settings_mod_reset();
