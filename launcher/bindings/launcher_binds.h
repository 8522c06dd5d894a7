// The binding stores behind the controller page: the key-binding file the launcher was opened with
// (both keys of each button, kept by the PS1 keyboard store) and the gamepad binding store in
// input.ini beside it; the family's other consoles reach their own stores.
#pragma once

#include <cstddef>

struct LauncherGamepadInfo;
struct LauncherModel;

extern "C" {

// Remembers both paths (copies) and, for the PlayStation profile, loads the key-binding file
// ("keybinds.ini" when none is given) and, when a key-binding path was given, the gamepad store of
// input.ini beside it; then refreshes the binding labels.
void launcher_binds_load(LauncherModel* m, const char* config_path, const char* keybinds_path);
// Binds the primary key of `button` for `player` (from 1): slot 0 of the PlayStation road, the
// profile's own store for the family's other consoles.
void launcher_binds_set_button(LauncherModel* m, int player, int button, int key);
// Binds a key (slot 0 or 1) of `target` (the profile's button index) for `player` (from 1) in the
// store and refreshes the labels. A write that fails leaves launcher_binds_keys_unsaved set.
void launcher_binds_set_button_slot(LauncherModel* m, int player, int target, int slot, int key);
// 1 while the last change of the key bindings could not be written to the key-binding file.
int launcher_binds_keys_unsaved(void);
// 1 while the last change of the gamepad bindings could not be written to input.ini.
int launcher_binds_pads_unsaved(void);
// Why the last change of the keys or of the gamepad bindings was not written ("" when unknown or
// written), as the file write gave it.
const char* launcher_binds_keys_unsaved_reason(void);
const char* launcher_binds_pads_unsaved_reason(void);
// Records whether a change of the keys made straight through the store was written.
void launcher_binds_note_keys_written(int written);
// Records whether a change of the gamepad bindings was written to input.ini.
void launcher_binds_note_pads_written(int written);
// Binds the gamepad source of `button` for `player` (from 1) in the entry of the player's pad
// (kind 1 an SDL button, 2 an SDL axis in the direction of sign, else unbound) and remembers the pad
// under its display name. Nothing happens for a player without a pad identity.
void launcher_binds_set_pad_button(LauncherModel* m, int player, int button, int kind, int index, int sign);
// The gamepad source of slot 0 or 1; the PlayStation road keeps one source per button (slot 1 does
// nothing), the gba one two.
void launcher_binds_set_pad_button_slot(LauncherModel* m, int player, int button, int slot, int kind, int index,
                                        int sign);
// A player with a pad identity gets its pad's default sources back, any other its default keys.
// 0 when the pad's input.ini could not be written.
int launcher_binds_reset_player(LauncherModel* m, int player);
// Re-reads the key and gamepad labels of the open controller tab's player from the stores.
void launcher_binds_refresh(LauncherModel* m);

// The PlayStation gamepads remembered in input.ini beside the key-binding file, in file order.
int launcher_binds_psx_known_count(void);
// Copies entry `index`'s GUID and name (cut to the sizes); 0 for an index out of range.
int launcher_binds_psx_known_at(int index, char* guid, int guid_size, char* name, int name_size);
// 1 when the player gave the remembered pad its name; 0 for unknown or empty GUIDs.
int launcher_binds_psx_name_is_custom(const char* guid);
// A gamepad player with a GUID takes the remembered name (unless empty or "Gamepad") and dead zone
// (10 for an unknown pad) of its pad.
void launcher_binds_apply_psx_pad_profile(LauncherModel* m, int player);
// Stores a gamepad player's (from 1) pad under its display name (or the fallback) with its dead zone;
// 0 when input.ini could not be written.
int launcher_binds_save_psx_gamepad(LauncherModel* m, int player);
// Gamepad players with a GUID but no usable name get the remembered name, else "Controller" with
// the end of the GUID.
void launcher_binds_hydrate_psx_pad_names(LauncherModel* m);
// Once a frame: gamepad players without a GUID take a free polled pad (or, with none polled, a
// free remembered one); the others find their pad again by device and GUID, or keep the GUID with
// no device while it is unplugged. A pad's new name is remembered unless the stored one is custom.
void launcher_binds_sync_psx_pad_sources(LauncherModel* m, const LauncherGamepadInfo* pads, int count);
// Before the game starts: every gamepad player gets a pad when it has none, and its GUID, name and
// dead zone are saved in input.ini with the pad's slot lines, which the game run reads.
void launcher_binds_prepare_psx_launch(LauncherModel* m, const LauncherGamepadInfo* pads, int count);

// Keyboard profiles of the PlayStation profile (players from 1; statuses of kb_profiles.h, 6 for
// another console). The folder is a static 1,024-byte text.
const char* launcher_binds_psx_kb_profiles_dir(void);
int launcher_binds_psx_kb_profile_list(LauncherModel* m, char* names, int capacity);
int launcher_binds_psx_kb_profile_in_use(LauncherModel* m, int player, char* out, int size);
int launcher_binds_psx_kb_profile_save_as(LauncherModel* m, int player, const char* name, int overwrite);
int launcher_binds_psx_kb_profile_load(LauncherModel* m, int player, const char* name);
int launcher_binds_psx_kb_profile_rename(LauncherModel* m, const char* old_name, const char* new_name);
int launcher_binds_psx_kb_profile_delete(LauncherModel* m, const char* name);
// Writes the whole PS1 keyboard store to the key-binding file and re-reads the player's (from 1) key
// labels; launcher_binds_keys_unsaved tells whether it was written.
void launcher_binds_save_psx_keyboard(LauncherModel* m, int player);
// Replaces the player's keys from a keybinds file (see vui_psx_binds_load_profile); 1 when replaced and
// written, -1 when keybinds.ini could not be written, 0 when unchanged.
int launcher_binds_load_psx_keyboard(LauncherModel* m, int player, const char* path);
// Renames the remembered pad of a gamepad player (a name the player chose) and shows the name.
void launcher_binds_rename_psx_gamepad(LauncherModel* m, int player, const char* name);
// Forgets the player's pad; every gamepad player on that pad goes back to the keyboard.
void launcher_binds_delete_psx_gamepad(LauncherModel* m, int player);

}  // extern "C"

// The name shown for a pad without one: "Controller", then the GUID when it has fewer than 8
// characters, else "…" and its last 8.
void launcher_binds_pad_fallback_name(const char* guid, char* out, size_t size);

// The paths launcher_binds_load remembered (empty before).
const char* launcher_binds_config_path();
const char* launcher_binds_keybinds_path();
// input.ini beside the key-binding path; empty when the launcher was given no key-binding path.
const char* launcher_binds_input_ini_path();
