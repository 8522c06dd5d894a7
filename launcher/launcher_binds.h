// The binding stores behind the controller page: the key-binding file the launcher was opened with
// and the store that keeps each button's second key. The store itself lives with the host input;
// the product installs it before the launcher opens.
#pragma once

struct LauncherModel;

// Codes are 0 unbound, SDL scancodes 1..511 and 512 + mouse button. Players count from 1, buttons
// are the store's own indices; `players` is how many players the store keeps.
struct LauncherBindStore {
    void (*load)(const char* keybinds_path);
    int (*get_key)(int player, int button, int slot);
    void (*set_key)(int player, int button, int slot, int code);  // stores and writes the file
    const char* (*key_name)(int code);
    int players;
};

// Null removes the store (no second-slot bindings).
void launcher_binds_set_store(const LauncherBindStore* store);

extern "C" {

// Remembers both paths and, for the PlayStation profile, loads the key-binding file
// ("keybinds.ini" when none is given) and refreshes the binding labels.
void launcher_binds_load(LauncherModel* m, const char* config_path, const char* keybinds_path);
// Binds a key (slot 0 or 1) of `target` (the profile's button index) for `player` (from 1) in the
// store and refreshes the labels.
void launcher_binds_set_button_slot(LauncherModel* m, int player, int target, int slot, int key);
// Re-reads the second-key labels of the open controller tab's player from the store.
void launcher_binds_refresh(LauncherModel* m);

}  // extern "C"

// The paths launcher_binds_load remembered (empty before).
const char* launcher_binds_config_path();
const char* launcher_binds_keybinds_path();
