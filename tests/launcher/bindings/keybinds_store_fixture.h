// Reading back what the launcher's keyboard store (the product's, over the game run's own
// keybinds.ini) wrote, for the tests that check what a capture writes there.
#pragma once

#include "devices/input/keybinds.h"

namespace launcher_keys_test {

// What the game run reads from `path` now: a fresh read of the file.
inline int file_key(const char* path, int player, int store_button, int slot) {
    keybinds_reset();
    psx_keybinds_init(path);
    return slot == 0 ? psx_keybinds_get_button(player, store_button)
                     : psx_keybinds_get_button_alt(player, store_button);
}

}  // namespace launcher_keys_test
