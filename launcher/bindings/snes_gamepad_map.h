// The SNES runner's gamepad layouts and stored gamepad profiles in config.ini: [GamepadMap]
// "Controls"/"ControlsP<n>" lists of twelve SDL button names in config order, and [Controller.<guid>].
#pragma once

#include <string>

struct LauncherModel;
struct LauncherGamepadInfo;

// Config order: up, down, left, right, select, start, a, b, x, y, l, r. Display order (the
// launcher's buttons): up, down, left, right, a, b, x, y, l, r, start, select.
constexpr int kSnesLayoutCount = 12;
extern const int kSnesUiToGamepadConfig[kSnesLayoutCount];

struct SnesLayout {
    std::string entry[kSnesLayoutCount];
};

SnesLayout snes_gamepad_default_layout();
// The player's (0..7) list from config.ini over the default list, in config order.
SnesLayout snes_gamepad_read_config_order(const char* config_path, int player);
// Writes the list joined by ", "; 1 when config.ini was written.
int snes_gamepad_write_config_order(const char* config_path, int player, const SnesLayout& layout);
// The text shown for a layout name ("(unbound)" for an empty one).
std::string snes_gamepad_label(const std::string& name);
// Binds display button 0..11: kind 0 unbound, 1 SDL button 0..14, 2 a trigger (axis 4 or 5) pulled
// toward its positive end; anything else changes nothing. 1 when written.
int snes_gamepad_set_button(const char* config_path, int player, int button, int kind, int index, int sign);
// The value of `key` in [Controller.<guid>], cut to `size`; 1 when it is not empty.
int snes_profile_get(const char* config_path, const char* guid, const char* key, char* out, int size);

extern "C" {

int launcher_binds_snes_profile_exists(LauncherModel* m, int player);
void launcher_binds_hydrate_snes_pad_names(LauncherModel* m, const LauncherGamepadInfo* pads, int count);
void launcher_binds_apply_snes_pad_profile(LauncherModel* m, int player);
void launcher_binds_save_snes_gamepad(LauncherModel* m, int player);
void launcher_binds_rename_snes_gamepad(LauncherModel* m, int player, const char* name);
void launcher_binds_delete_snes_gamepad(LauncherModel* m, int player);

}  // extern "C"
