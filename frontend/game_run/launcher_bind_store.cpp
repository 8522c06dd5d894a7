// The launcher edits the same keyboard bindings the game run reads from keybinds.ini.
#include "frontend/game_run/launcher_bind_store.h"

#include "devices/input/keybinds.h"
#include "launcher/launcher_binds.h"

namespace {

int get_key(int player, int button, int slot) {
    return slot == 0 ? psx_keybinds_get_button(player, button) : psx_keybinds_get_button_alt(player, button);
}

int set_key(int player, int button, int slot, int code) {
    if (slot == 0) {
        psx_keybinds_set_button(player, button, code);
    } else {
        psx_keybinds_set_button_alt(player, button, code);
    }
    return psx_keybinds_save();
}

int reset_player(int player) {
    psx_keybinds_reset_player(player);
    return psx_keybinds_save();
}

int set_player(int player, const int* primary, const int* alternate) {
    psx_keybinds_set_player_row(player, primary, alternate);
    return psx_keybinds_save();
}

const LauncherBindStore kStore = {psx_keybinds_init,         get_key,      set_key,  keybinds_scancode_to_name,
                                  kKeybindPlayers,           reset_player, keybinds_name_to_scancode,
                                  psx_keybinds_default_button, set_player};

}  // namespace

void install_launcher_bind_store() { launcher_binds_set_store(&kStore); }
