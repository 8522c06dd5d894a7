// The keyboard store the product installs for the launcher, over the game run's own keybinds.ini,
// for the tests that check what a capture writes there.
#pragma once

#include "devices/input/keybinds.h"
#include "launcher/launcher_binds.h"

namespace launcher_keys_test {

inline int get_key(int player, int button, int slot) {
    return slot == 0 ? psx_keybinds_get_button(player, button) : psx_keybinds_get_button_alt(player, button);
}

inline void set_key(int player, int button, int slot, int code) {
    if (slot == 0) {
        psx_keybinds_set_button(player, button, code);
    } else {
        psx_keybinds_set_button_alt(player, button, code);
    }
    psx_keybinds_save();
}

inline void reset_player(int player) {
    psx_keybinds_reset_player(player);
    psx_keybinds_save();
}

inline const LauncherBindStore kStore = {psx_keybinds_init,         get_key,         set_key,
                                         keybinds_scancode_to_name, kKeybindPlayers, reset_player};

// What the game run reads from `path` now: a fresh read of the file.
inline int file_key(const char* path, int player, int store_button, int slot) {
    keybinds_reset();
    psx_keybinds_init(path);
    return get_key(player, store_button, slot);
}

}  // namespace launcher_keys_test
