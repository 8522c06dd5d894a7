// The catalogue of player-adjustable game settings, their validation and typed access by identifier.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "config/settings/user_settings.h"

namespace PSXZorvV4 {

enum class PlayerSettingKind { Boolean = 0, Integer = 1, Number = 2, Text = 3, Choice = 4, Resolution = 5 };

struct PlayerSettingSpec {
    const char* section;
    const char* key;
    const char* label;
    const char* page;  // "General", "Display" or "Advanced"
    PlayerSettingKind kind;
    double min;
    double max;
    const char* choices;  // comma-separated, Choice kind only
};

// Settings with their own fields in UserSettings.
extern const PlayerSettingSpec kExistingPlayerSettings[7];
// Settings kept as text in UserSettings::player_setting_values, in the order the game run applies them.
extern const PlayerSettingSpec kExtraPlayerSettings[30];

// "section.key".
std::string player_setting_id(const PlayerSettingSpec& spec);
// Whether `text` is an acceptable value. Integer settings take plain decimal texts only.
bool player_setting_valid(const PlayerSettingSpec& spec, const std::string& text);
// The code of a resolution value (preset name or line count); false for anything else, "auto" included.
bool player_setting_resolution_code(const std::string& text, int32_t* code);

}  // namespace PSXZorvV4

// The catalogue entry with this exact identifier (existing settings first), or null.
const PSXZorvV4::PlayerSettingSpec* player_setting_named(const char* id);
// The record's value of the setting as text; false (text untouched) when the record holds none.
bool player_setting_typed_get(const PSXZorvV4::UserSettings& settings, const char* id, std::string& text);
// Stores the text without validating it; callers validate first. A number is stored as TOML writes
// it ("01.5" as 1.5, "2." as 2), so the saved file always reads back.
void player_setting_typed_set(PSXZorvV4::UserSettings& settings, const char* id, const std::string& text);
// A valid number text of an Integer or Number setting in its plain form: no leading zero, no bare point.
std::string player_setting_number_text(const PSXZorvV4::PlayerSettingSpec& spec, const std::string& text);
// Numbers as settings texts: integers in decimal, floats with up to 17 significant digits.
std::string player_setting_text(double value);
std::string player_setting_text(float value);
std::string player_setting_text(int32_t value);
