// The launcher's side of the binding stores: the remembered files, both keys of each button in the
// PS1 keyboard store, the gamepad source of each button and the labels the controller page shows.
#include "launcher/bindings/launcher_binds.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/bindings/key_labels.h"
#include "launcher/model/controller_ops.h"
#include "launcher/model/launcher_model.h"
#include "launcher/bindings/pad_binds_store.h"
#include "launcher/bindings/psx_keybinds.h"
#include "launcher/bindings/sibling_binds.h"
#include "launcher/model/system_profiles.h"
#include "runtime/atomic_write.h"

namespace {

constexpr int kKeyboardPlayers = 5;  // the PS1 keyboard store's players

char s_config_path[1024];
char s_keybinds_path[1024];
char s_input_ini_path[1024];
bool s_keys_unsaved = false;  // the last change of keybinds.ini was not written
bool s_pads_unsaved = false;  // the last change of input.ini was not written
std::string s_keys_reason;    // why, when the write said so
std::string s_pads_reason;

void note_keys(bool written) {
    s_keys_unsaved = !written;
    const char* store = vui_psx_binds_unwritten_reason();
    s_keys_reason = written ? std::string() : store[0] != '\0' ? std::string(store) : psx::atomic_write_last_failure();
}

void note_pads(bool written) {
    s_pads_unsaved = !written;
    s_pads_reason = written ? std::string() : psx::atomic_write_last_failure();
}

bool is_psx(const LauncherModel* m) {
    return m->profile != nullptr && m->profile->id != nullptr && std::strcmp(m->profile->id, "psx") == 0;
}

bool store_ready(const LauncherModel* m) { return m != nullptr && is_psx(m); }

bool pad_store_ready(const LauncherModel* m) { return m != nullptr && s_input_ini_path[0] != '\0' && is_psx(m); }

void set_label(char* label, const char* text) { std::snprintf(label, 32, "%s", text); }

void refresh_player(LauncherModel* m, int player) {
    const int buttons = launcher_model_active_button_count(m, player);
    auto& rows = m->bind_labels[player];
    for (int b = 0; b < buttons && b < 24; ++b) {
        // The profile's buttons are the keyboard store's inputs, in the same order.
        const bool kept = player < kKeyboardPlayers;
        set_label(rows[b][0], scancode_label(kept ? vui_psx_binds_get_slot(s_keybinds_path, player, b, 0) : 0));
        set_label(rows[b][2], scancode_label(kept ? vui_psx_binds_get_slot(s_keybinds_path, player, b, 1) : 0));
        if (pad_store_ready(m)) {
            vui_psx_pad_binds_label(s_input_ini_path, m->settings.gamepad_guid[player], b, rows[b][1], 32);
        }
    }
}

}  // namespace

const char* launcher_binds_config_path() { return s_config_path; }

const char* launcher_binds_keybinds_path() { return s_keybinds_path; }

const char* launcher_binds_input_ini_path() { return s_input_ini_path; }

extern "C" void launcher_binds_refresh(LauncherModel* m) {
    if (sibling_binds_profile(m)) {
        sibling_binds_refresh(m);
        return;
    }
    if (m == nullptr || !is_psx(m)) return;
    for (int player = 0; player < 8; ++player) refresh_player(m, player);
}

extern "C" void launcher_binds_load(LauncherModel* m, const char* config_path, const char* keybinds_path) {
    if (m == nullptr) return;
    const bool given = keybinds_path != nullptr && keybinds_path[0] != '\0';
    std::snprintf(s_config_path, sizeof s_config_path, "%s", config_path != nullptr ? config_path : "");
    std::snprintf(s_keybinds_path, sizeof s_keybinds_path, "%s", given ? keybinds_path : "keybinds.ini");
    // input.ini lives beside keybinds.ini, the default one included.
    s_input_ini_path[0] = '\0';
    note_keys(true);
    note_pads(true);
    vui_pad_binds_sibling_path(s_keybinds_path, "input.ini", s_input_ini_path, sizeof s_input_ini_path);
    if (sibling_binds_profile(m)) {
        sibling_binds_load(m, keybinds_path);
        return;
    }
    if (store_ready(m)) vui_psx_binds_init(s_keybinds_path);
    if (pad_store_ready(m)) vui_psx_pad_binds_init(s_input_ini_path);
    launcher_binds_hydrate_psx_pad_names(m);
    launcher_binds_refresh(m);
}

extern "C" void launcher_binds_set_button(LauncherModel* m, int player, int button, int key) {
    if (sibling_binds_profile(m)) {
        sibling_binds_set_button(m, player, button, key);
        return;
    }
    launcher_binds_set_button_slot(m, player, button, 0, key);
}

extern "C" void launcher_binds_set_button_slot(LauncherModel* m, int player, int target, int slot, int key) {
    if (sibling_binds_profile(m)) {
        sibling_binds_set_button_slot(m, player, target, slot, key);
        return;
    }
    const bool code_ok = key >= 0 && key < 518 && key != 512;
    if (!store_ready(m) || player < 1 || player > kKeyboardPlayers || target < 0 || target >= 24 || slot < 0 ||
        slot > 1 || !code_ok) {
        return;
    }
    note_keys(vui_psx_binds_set_slot(s_keybinds_path, player - 1, target, slot, key) != 0);
    launcher_binds_refresh(m);
}

extern "C" void launcher_binds_save_psx_keyboard(LauncherModel* m, int player) {
    if (!store_ready(m)) return;
    note_keys(vui_psx_binds_save(s_keybinds_path) != 0);
    if (player >= 1 && player <= 8) refresh_player(m, player - 1);
}

extern "C" int launcher_binds_keys_unsaved(void) { return s_keys_unsaved ? 1 : 0; }

extern "C" int launcher_binds_pads_unsaved(void) { return s_pads_unsaved ? 1 : 0; }

extern "C" const char* launcher_binds_keys_unsaved_reason(void) { return s_keys_reason.c_str(); }

extern "C" const char* launcher_binds_pads_unsaved_reason(void) { return s_pads_reason.c_str(); }

extern "C" void launcher_binds_note_keys_written(int written) { note_keys(written != 0); }

extern "C" void launcher_binds_note_pads_written(int written) { note_pads(written != 0); }

extern "C" void launcher_binds_set_pad_button_slot(LauncherModel* m, int player, int button, int slot, int kind,
                                                   int index, int sign) {
    if (sibling_binds_profile(m)) {
        sibling_binds_set_pad_button_slot(m, player, button, slot, kind, index, sign);
    } else if (slot == 0) {
        launcher_binds_set_pad_button(m, player, button, kind, index, sign);
    }
}

extern "C" void launcher_binds_set_pad_button(LauncherModel* m, int player, int button, int kind, int index, int sign) {
    if (sibling_binds_profile(m)) {
        sibling_binds_set_pad_button_slot(m, player, button, 0, kind, index, sign);
        return;
    }
    if (!pad_store_ready(m) || player < 1 || player > 8 || button < 0 || button >= 24) return;
    const char* guid = m->settings.gamepad_guid[player - 1];
    if (guid[0] == '\0') return;
    const int bound = vui_psx_pad_binds_set(s_input_ini_path, guid, button, kind, index, sign);
    const int remembered = vui_psx_pad_binds_remember(s_input_ini_path, guid, m->gamepad_name[player - 1], -1);
    note_pads(bound != 0 && remembered != 0);
    launcher_binds_refresh(m);
}

extern "C" int launcher_binds_reset_player(LauncherModel* m, int player) {
    if (sibling_binds_profile(m)) {
        sibling_binds_reset_player(m, player);
        return 1;
    }
    if (m == nullptr || !is_psx(m) || player < 1 || player > 8) return 1;
    const char* guid = m->settings.gamepad_guid[player - 1];
    int written = 1;
    if (guid[0] != '\0') {
        if (pad_store_ready(m)) {
            written = vui_psx_pad_binds_reset(s_input_ini_path, guid);
            note_pads(written != 0);
        }
    } else if (player <= kKeyboardPlayers) {
        note_keys(vui_psx_binds_reset(s_keybinds_path, player - 1) != 0);
    }
    launcher_binds_refresh(m);
    return written;
}
