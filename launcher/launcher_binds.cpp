// The launcher's side of the binding stores: the remembered files, the second key of each button
// and the labels the controller page shows for it.
#include "launcher/launcher_binds.h"

#include <cstdio>
#include <cstring>

#include "launcher/controller_ops.h"
#include "launcher/launcher_model.h"
#include "launcher/system_profiles.h"

namespace {

const LauncherBindStore* s_store = nullptr;
char s_config_path[1024];
char s_keybinds_path[1024];

// The store's index of each PlayStation button, in the profile's button order (Up, Down, Left,
// Right, Triangle, Circle, Cross, Square, L1, L2, R1, R2, L3, R3, Start, Select, sticks).
constexpr int kPsxStoreIndex[24] = {0,  1,  2,  3,  7,  5,  4,  6,  8,  10, 9,  11,
                                    12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23};

bool is_psx(const LauncherModel* m) {
    return m->profile != nullptr && m->profile->id != nullptr && std::strcmp(m->profile->id, "psx") == 0;
}

bool store_ready(const LauncherModel* m) { return m != nullptr && s_store != nullptr && is_psx(m); }

void set_label(char* label, const char* text) { std::snprintf(label, 32, "%s", text); }

}  // namespace

void launcher_binds_set_store(const LauncherBindStore* store) { s_store = store; }

const char* launcher_binds_config_path() { return s_config_path; }

const char* launcher_binds_keybinds_path() { return s_keybinds_path; }

extern "C" void launcher_binds_refresh(LauncherModel* m) {
    if (!store_ready(m)) return;
    const int player = launcher_model_player_tab(m);
    const int buttons = launcher_model_active_button_count(m, player);
    for (int b = 0; b < buttons && b < 24; ++b) {
        const int code = player < s_store->players ? s_store->get_key(player + 1, kPsxStoreIndex[b], 1) : 0;
        set_label(m->bind_labels[b][2], code != 0 ? s_store->key_name(code) : "(unbound)");
    }
}

extern "C" void launcher_binds_load(LauncherModel* m, const char* config_path, const char* keybinds_path) {
    if (m == nullptr) return;
    std::snprintf(s_config_path, sizeof s_config_path, "%s", config_path != nullptr ? config_path : "");
    std::snprintf(s_keybinds_path, sizeof s_keybinds_path, "%s",
                  keybinds_path != nullptr && keybinds_path[0] != '\0' ? keybinds_path : "keybinds.ini");
    launcher_binds_hydrate_psx_pad_names(m);
    if (!store_ready(m)) return;
    s_store->load(s_keybinds_path);
    launcher_binds_refresh(m);
}

extern "C" void launcher_binds_set_button_slot(LauncherModel* m, int player, int target, int slot, int key) {
    const bool code_ok = key >= 0 && key < 518 && key != 512;
    if (!store_ready(m) || player < 1 || player > s_store->players || target < 0 || target >= 24 || slot < 0 ||
        slot > 1 || !code_ok) {
        return;
    }
    s_store->set_key(player, kPsxStoreIndex[target], slot, key);
    launcher_binds_refresh(m);
}
