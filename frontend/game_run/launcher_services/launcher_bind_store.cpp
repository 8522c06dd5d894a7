// The launcher edits keybinds.ini through its PS1 keyboard store, in the host input's button order;
// the game run reads the file again when it starts.
#include "frontend/game_run/launcher_services/launcher_bind_store.h"

#include <string>

#include "devices/input/keybinds.h"
#include "launcher/bindings/psx_keybinds.h"
#include "launcher/bindings/launcher_binds.h"

namespace {

std::string s_path = "keybinds.ini";

// The store's input of each host-input button (cross, circle, square, triangle and the shoulders
// are ordered differently).
constexpr int kInput[kKeybindButtons] = {0, 1, 2, 3, 6, 5, 7, 4, 8, 10, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23};

int input_of(int button) { return button >= 0 && button < kKeybindButtons ? kInput[button] : -1; }

void load(const char* path) {
    s_path = path != nullptr && path[0] != '\0' ? path : "keybinds.ini";
    vui_psx_binds_init(s_path.c_str());
}

int get_key(int player, int button, int slot) {
    return vui_psx_binds_get_slot(s_path.c_str(), player - 1, input_of(button), slot);
}

int set_key(int player, int button, int slot, int code) {
    return vui_psx_binds_set_slot(s_path.c_str(), player - 1, input_of(button), slot, code);
}

int reset_player(int player) { return vui_psx_binds_reset(s_path.c_str(), player - 1); }

int default_key(int button) { return vui_psx_binds_default(input_of(button)); }

int set_player(int player, const int* primary, const int* alternate) {
    int32_t rows[2][kKeybindButtons];
    for (int b = 0; b < kKeybindButtons; ++b) {
        rows[0][kInput[b]] = primary[b];
        rows[1][kInput[b]] = alternate[b];
    }
    return vui_psx_binds_set_player(s_path.c_str(), player - 1, rows[0], rows[1]);
}

const LauncherBindStore kStore = {load,         get_key,          set_key,     psx_kb_scancode_to_name, kKeybindPlayers,
                                  reset_player, psx_kb_name_to_scancode, default_key, set_player};

}  // namespace

void install_launcher_bind_store() { launcher_binds_set_store(&kStore); }
