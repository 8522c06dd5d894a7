// Keyboard profiles: one player's 24 PlayStation keys saved under a name as "<name>.ini" in a folder
// that every game of the family shares. "Default" (any letter case) is the built-in keys, never a
// file, and always heads a list.
#pragma once

// Status of the profile operations.
enum KbProfileStatus {
    kKbProfileDone = 0,
    kKbProfileBadName = 1,   // not a profile name (also a missing one)
    kKbProfileReserved = 2,  // the name is "Default"
    kKbProfileExists = 3,    // another profile has that name
    kKbProfileMissing = 4,   // no profile of that name in the folder
    kKbProfileNoKeys = 5,    // the file holds no usable keys; the player's keys are unchanged
    kKbProfileFailed = 6,    // a file could not be read or written, or there is no folder
};

constexpr int kKbProfileNameSlot = 33;  // a name of 1 to 32 characters and its NUL

extern "C" {

// PSXZORV_KEYBOARD_PROFILES_DIR, else $XDG_DATA_HOME/psxzorv/keyboard-profiles, else
// $HOME/.local/share/psxzorv/keyboard-profiles. 0 and "" when there is none or it does not fit.
int vui_psx_kb_profiles_dir(char* out, int size);
// 0 usable, 1 not a profile name, 2 the reserved "Default".
int vui_psx_kb_profile_check_name(const char* name);
// "Default", then the folder's profiles sorted without regard to letter case, into `capacity` slots
// of kKbProfileNameSlot bytes; the number of slots written.
int vui_psx_kb_profiles_list(const char* folder, char* slots, int capacity);
// Players count from 0; their keys are those of the PS1 keyboard store over `keybinds_path`. Names
// match listed profiles without regard to letter case. A load that keybinds.ini did not take is 6.
int vui_psx_kb_profile_save_as(const char* folder, const char* name, const char* keybinds_path, int player,
                               int overwrite);
int vui_psx_kb_profile_load(const char* folder, const char* name, const char* keybinds_path, int player);
int vui_psx_kb_profile_rename(const char* folder, const char* old_name, const char* new_name);
int vui_psx_kb_profile_delete(const char* folder, const char* name);
// The profile whose keys equal the player's ("Default" first), cut to `size`; 1 when there is one.
int vui_psx_kb_profile_in_use(const char* folder, const char* keybinds_path, int player, char* out, int size);

}  // extern "C"
