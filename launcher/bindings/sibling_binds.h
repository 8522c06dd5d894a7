// The bindings facade's road for the family's other consoles (n64, snes, nes, genesis, gb, gbc,
// gba and any other profile): which store each operation reaches and the rows it refills.
#pragma once

struct LauncherModel;

// 1 when the model has a profile other than "psx"; the routing functions below do nothing otherwise.
// Players count from 1; rows are refilled for the player of the open controller tab.
bool sibling_binds_profile(const LauncherModel* m);
// Opens the profile's stores at `keybinds_path` (its default file when null or empty).
void sibling_binds_load(LauncherModel* m, const char* keybinds_path);
void sibling_binds_refresh(LauncherModel* m);
void sibling_binds_set_button(LauncherModel* m, int player, int button, int code);
void sibling_binds_set_button_slot(LauncherModel* m, int player, int button, int slot, int code);
void sibling_binds_set_pad_button_slot(LauncherModel* m, int player, int button, int slot, int kind, int index,
                                       int sign);
void sibling_binds_reset_player(LauncherModel* m, int player);

extern "C" {

// n64: one binding of input.cfg (field 0..17, slot, kind as input.cfg's, value); the pad device when
// the kind is not a key and the player plays on a gamepad.
void launcher_binds_set_field(LauncherModel* m, int player, int field, int slot, int kind, int value);
void launcher_binds_save_n64_gamepad(LauncherModel* m, int player);
void launcher_binds_rename_n64_gamepad(LauncherModel* m, int player, const char* name);
void launcher_binds_delete_n64_gamepad(LauncherModel* m, int player);
// nes without the product's own host shortcuts: the twelve camera keys and their rows.
void launcher_binds_refresh_camera(LauncherModel* m);
void launcher_binds_set_camera(LauncherModel* m, int control, int code);
void launcher_binds_reset_camera(LauncherModel* m);
// nes: the light-gun flags in the nes keybinds.ini (1 when written).
int launcher_binds_set_zapper(int mouse, int crosshair);

}  // extern "C"
