// The bindings facade for the family's other consoles: each profile's stores, the rows they fill
// and the nes camera and light-gun settings.
#include "launcher/bindings/sibling_binds.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/bindings/controller_keybinds.h"
#include "launcher/bindings/gb_binds.h"
#include "launcher/bindings/genesis_binds.h"
#include "launcher/bindings/key_labels.h"
#include "launcher/bindings/launcher_binds.h"
#include "launcher/bindings/n64_binds.h"
#include "launcher/bindings/nes_binds.h"
#include "launcher/bindings/pad_binds_store.h"
#include "launcher/bindings/sibling_pad_binds.h"
#include "launcher/bindings/snes_gamepad_map.h"
#include "launcher/model/controller_ops.h"
#include "launcher/model/launcher_model.h"
#include "launcher/model/system_profiles.h"

namespace {

enum class Kind { kOther, kN64, kSnes, kNes, kGenesis, kGb, kGba };

constexpr int kGamepadSource = 2;
constexpr int kKbIndexSnes[12] = {8, 9, 10, 11, 0, 1, 2, 3, 4, 5, 6, 7};
constexpr int kGbaKbIndex[10] = {8, 9, 10, 11, 0, 1, 4, 5, 6, 7};

char s_path[1024];      // the profile's key file
char s_pad_path[1024];  // input.ini beside it (n64, gba)
bool s_nes_open = false;

Kind kind_of(const LauncherModel* m) {
    const char* id = m != nullptr && m->profile != nullptr && m->profile->id != nullptr ? m->profile->id : "";
    static const struct {
        const char* id;
        Kind kind;
    } kKinds[] = {{"n64", Kind::kN64}, {"snes", Kind::kSnes}, {"nes", Kind::kNes}, {"genesis", Kind::kGenesis},
                  {"gb", Kind::kGb},   {"gbc", Kind::kGb},    {"gba", Kind::kGba}};
    for (const auto& k : kKinds) {
        if (std::strcmp(id, k.id) == 0) return k.kind;
    }
    return Kind::kOther;
}

const char* default_file(Kind kind) {
    switch (kind) {
        case Kind::kN64: return "input.cfg";
        case Kind::kGenesis: return "settings.ini";
        case Kind::kGb: return "runtime_prefs.ini";
        default: return "keybinds.ini";
    }
}

const char* config_file() {
    const char* path = launcher_binds_config_path();
    return path[0] != '\0' ? path : "config.ini";
}

bool host_managed(const LauncherModel* m) { return m->game != nullptr && m->game->assist_shortcuts != 0; }

const char* guid_of(const LauncherModel* m, int player) { return m->settings.gamepad_guid[player - 1]; }

bool on_gamepad(const LauncherModel* m, int player) { return m->settings.source[player - 1] == kGamepadSource; }

void set_label(char* row, const char* text) { std::snprintf(row, 32, "%s", text); }

std::string genesis_pad_label(int kind, int index, int sign) {
    const char* name = nullptr;
    if (kind == 2) {
        name = SDL_GameControllerGetStringForAxis(static_cast<SDL_GameControllerAxis>(index));
        return std::string(name != nullptr ? name : "axis") + (sign < 0 ? "-" : "+");
    }
    if (kind == 1) name = SDL_GameControllerGetStringForButton(static_cast<SDL_GameControllerButton>(index));
    return name != nullptr ? std::string(name).substr(0, 31) : "(unbound)";
}

std::string n64_key_label(int field) {
    uint32_t kind = 0;
    int32_t value = -1;
    vui_n64_binds_get(s_path, 0, field, 0, &kind, &value);
    char text[32];
    vui_n64_binds_label(kind, value, text, sizeof text);
    return text;
}

// input.cfg follows input.ini: a button, an axis direction, or nothing.
void n64_mirror_pad_bind_to_cfg(int field, int kind, int index, int sign) {
    if (kind == 1) {
        vui_n64_binds_set(s_path, 1, field, 0, 2, index);
    } else if (kind == 2) {
        vui_n64_binds_set(s_path, 1, field, 0, sign >= 0 ? 3 : 4, index);
    } else {
        vui_n64_binds_set(s_path, 1, field, 0, 0, -1);
    }
}

void fill_player(LauncherModel* m, int player) {
    if (player < 1 || player > 8) return;
    auto& rows = m->bind_labels[player - 1];
    const char* guid = guid_of(m, player);
    char text[32];
    switch (kind_of(m)) {
        case Kind::kN64:
            for (int f = 0; f < 18; ++f) {
                set_label(rows[f][0], n64_key_label(f).c_str());
                vui_n64_pad_binds_source(s_pad_path, guid, f, rows[f][1], 32);
            }
            break;
        case Kind::kNes:
            if (host_managed(m) || player > 4) break;
            for (int b = 0; b < 8; ++b) set_label(rows[b][0], scancode_label(vui_nes_binds_get(s_path, player - 1, b)));
            break;
        case Kind::kGenesis:
            if (player > 2) break;
            for (int b = 0; b < 12; ++b) {
                int kind = 0, index = 0, sign = 0;
                set_label(rows[b][0], scancode_label(vui_genesis_binds_get_key(s_path, player - 1, b)));
                vui_genesis_binds_get_pad(s_path, player - 1, b, &kind, &index, &sign);
                set_label(rows[b][1], genesis_pad_label(kind, index, sign).c_str());
            }
            break;
        case Kind::kGb:
            if (player != 1) break;
            for (int b = 0; b < 8; ++b) {
                set_label(rows[b][0], scancode_label(vui_gb_binds_get_slot(s_path, b, 0)));
                set_label(rows[b][2], scancode_label(vui_gb_binds_get_slot(s_path, b, 1)));
            }
            break;
        case Kind::kGba:
            for (int b = 0; b < 10; ++b) {
                set_label(rows[b][0], scancode_label(zorvui_keybinds_get_button(player, kGbaKbIndex[b])));
                if (player != 1) continue;
                vui_pad_binds_label(&kVuiGbaPadSpec, s_pad_path, guid, b, text, sizeof text);
                set_label(rows[b][1], text);
                vui_pad_binds_label(&kVuiGbaPadSpec, s_pad_path, guid, b + 10, text, sizeof text);
                set_label(rows[b][3], text);
            }
            break;
        case Kind::kSnes: {
            const SnesLayout layout = snes_gamepad_read_config_order(config_file(), player - 1);
            for (int b = 0; b < 12; ++b) {
                set_label(rows[b][1], snes_gamepad_label(layout.entry[kSnesUiToGamepadConfig[b]]).c_str());
            }
        }
            [[fallthrough]];
        case Kind::kOther:
            for (int b = 0; b < 12; ++b) set_label(rows[b][0], scancode_label(zorvui_keybinds_get_button(player, kKbIndexSnes[b])));
            break;
    }
}

void refresh_all(LauncherModel* m) {
    for (int p = 1; p <= 8; ++p) fill_player(m, p);
}

void set_pad_n64(LauncherModel* m, int player, int field, int kind, int index, int sign) {
    const char* guid = guid_of(m, player);
    if (field < 0 || field >= 18 || guid[0] == '\0') return;
    const int bound = vui_n64_pad_binds_set(s_pad_path, guid, field, kind, index, sign);
    const int remembered = vui_n64_pad_binds_remember(s_pad_path, guid, m->gamepad_name[player - 1], -1);
    n64_mirror_pad_bind_to_cfg(field, kind, index, sign);
    launcher_binds_note_pads_written(bound != 0 && remembered != 0 ? 1 : 0);
    refresh_all(m);
}

}  // namespace

bool sibling_binds_profile(const LauncherModel* m) {
    return m != nullptr && m->profile != nullptr && (m->profile->id == nullptr || std::strcmp(m->profile->id, "psx") != 0);
}

void sibling_binds_load(LauncherModel* m, const char* keybinds_path) {
    if (!sibling_binds_profile(m)) return;
    const Kind kind = kind_of(m);
    const bool given = keybinds_path != nullptr && keybinds_path[0] != '\0';
    std::snprintf(s_path, sizeof s_path, "%s", given ? keybinds_path : default_file(kind));
    vui_pad_binds_sibling_path(s_path, "input.ini", s_pad_path, sizeof s_pad_path);
    s_nes_open = false;
    switch (kind) {
        case Kind::kN64:
            vui_n64_binds_init(s_path);
            vui_n64_pad_binds_init(s_pad_path);
            break;
        case Kind::kNes:
            if (host_managed(m)) {
                m->zapper_mouse = m->settings.zapper_mouse >= 0;
                m->zapper_crosshair = m->settings.zapper_crosshair >= 0;
            } else {
                int mouse = 1, crosshair = 1;
                vui_nes_binds_init(s_path);
                vui_nes_zapper_get(s_path, &mouse, &crosshair);
                m->zapper_mouse = mouse != 0;
                m->zapper_crosshair = crosshair != 0;
                s_nes_open = true;
            }
            break;
        case Kind::kGenesis: vui_genesis_binds_init(s_path); break;
        case Kind::kGb: vui_gb_binds_init(s_path); break;
        case Kind::kGba:
            zorvui_keybinds_init(nullptr);
            vui_pad_binds_init(&kVuiGbaPadSpec, s_pad_path);
            break;
        default: zorvui_keybinds_init(nullptr); break;
    }
    refresh_all(m);
    launcher_binds_refresh_camera(m);
}

void sibling_binds_refresh(LauncherModel* m) {
    if (sibling_binds_profile(m)) refresh_all(m);
}

void sibling_binds_set_button(LauncherModel* m, int player, int button, int code) {
    if (!sibling_binds_profile(m) || player < 1 || player > 8) return;
    switch (kind_of(m)) {
        case Kind::kN64: launcher_binds_set_field(m, player, button, 0, 1, code); return;
        case Kind::kNes:
            if (button < 0 || button >= 8 || player > 4) return;
            launcher_binds_note_keys_written(vui_nes_binds_set(s_path, player - 1, button, code));
            break;
        case Kind::kGenesis:
            if (button < 0 || button >= 12 || player > 2) return;
            launcher_binds_note_keys_written(vui_genesis_binds_set_key(s_path, player - 1, button, code));
            break;
        case Kind::kGb: sibling_binds_set_button_slot(m, player, button, 0, code); return;
        case Kind::kGba:
            if (button < 0 || button >= 10) return;
            zorvui_keybinds_set_button(player, kGbaKbIndex[button], code);
            launcher_binds_note_keys_written(zorvui_keybinds_save());
            break;
        default:
            if (button < 0 || button >= 12) return;
            zorvui_keybinds_set_button(player, kKbIndexSnes[button], code);
            launcher_binds_note_keys_written(zorvui_keybinds_save());
            break;
    }
    fill_player(m, player);
}

void sibling_binds_set_button_slot(LauncherModel* m, int player, int button, int slot, int code) {
    if (kind_of(m) != Kind::kGb || !sibling_binds_profile(m) || player != 1 || button < 0 || button >= 8 || slot < 0 ||
        slot > 1) {
        return;
    }
    launcher_binds_note_keys_written(vui_gb_binds_set_slot(s_path, button, slot, code));
    fill_player(m, 1);
}

void sibling_binds_set_pad_button_slot(LauncherModel* m, int player, int button, int slot, int kind, int index,
                                       int sign) {
    if (!sibling_binds_profile(m) || player < 1 || player > 8) return;
    const Kind profile = kind_of(m);
    if (profile == Kind::kGba) {
        const char* guid = guid_of(m, 1);
        if (player != 1 || button < 0 || button >= 10 || slot < 0 || slot > 1 || guid[0] == '\0') return;
        const int bound = vui_pad_binds_set(&kVuiGbaPadSpec, s_pad_path, guid, button + 10 * slot, kind, index, sign);
        const int remembered = vui_pad_binds_remember(&kVuiGbaPadSpec, s_pad_path, guid, m->gamepad_name[0], -1);
        launcher_binds_note_pads_written(bound != 0 && remembered != 0 ? 1 : 0);
        refresh_all(m);
        return;
    }
    if (slot != 0) return;
    switch (profile) {
        case Kind::kN64: set_pad_n64(m, player, button, kind, index, sign); return;
        case Kind::kGenesis:
            if (button < 0 || button >= 12 || player > 2) return;
            launcher_binds_note_pads_written(vui_genesis_binds_set_pad(s_path, player - 1, button, kind, index, sign));
            break;
        case Kind::kSnes:
            if (button < 0 || button >= 12) return;
            snes_gamepad_set_button(config_file(), player - 1, button, kind, index, sign);
            break;
        default: return;
    }
    fill_player(m, player);
}

void sibling_binds_reset_player(LauncherModel* m, int player) {
    if (!sibling_binds_profile(m) || player < 1 || player > 8) return;
    const char* guid = guid_of(m, player);
    switch (kind_of(m)) {
        case Kind::kN64:
            if (on_gamepad(m, player) && guid[0] != '\0') {
                vui_n64_pad_binds_reset(s_pad_path, guid);
                vui_n64_binds_reset_device(s_path, 1);
            } else {
                vui_n64_binds_reset_device(s_path, 0);
            }
            break;
        case Kind::kNes:
            if (player > 4) return;
            vui_nes_binds_reset(s_path, player - 1);
            break;
        case Kind::kGenesis:
            if (player > 2) return;
            vui_genesis_binds_reset(s_path, player - 1);
            break;
        case Kind::kGb:
            if (player != 1) return;
            vui_gb_binds_reset(s_path);
            break;
        case Kind::kGba:
            if (player == 1 && on_gamepad(m, 1) && guid[0] != '\0') {
                vui_pad_binds_reset(&kVuiGbaPadSpec, s_pad_path, guid);
                break;
            }
            zorvui_keybinds_reset_player(player);
            zorvui_keybinds_save();
            break;
        case Kind::kSnes: {
            zorvui_keybinds_reset_player(player);
            zorvui_keybinds_save();
            snes_gamepad_write_config_order(config_file(), player - 1, snes_gamepad_default_layout());
            break;
        }
        case Kind::kOther:
            zorvui_keybinds_reset_player(player);
            zorvui_keybinds_save();
            break;
    }
    refresh_all(m);
}

extern "C" void launcher_binds_set_field(LauncherModel* m, int player, int field, int slot, int kind, int value) {
    if (kind_of(m) != Kind::kN64 || !sibling_binds_profile(m) || player < 1 || player > 8 || field < 0 || field >= 18) {
        return;
    }
    const int device = kind != 1 && on_gamepad(m, player) ? 1 : 0;
    launcher_binds_note_keys_written(vui_n64_binds_set(s_path, device, field, slot, uint32_t(kind), value));
    refresh_all(m);
}

extern "C" void launcher_binds_save_n64_gamepad(LauncherModel* m, int player) {
    if (kind_of(m) != Kind::kN64 || !sibling_binds_profile(m) || player < 1 || player > 8) return;
    const int p = player - 1;
    const char* guid = m->settings.gamepad_guid[p];
    if (!on_gamepad(m, player) || guid[0] == '\0') return;
    char name[64];
    const bool usable = m->gamepad_name[p][0] != '\0' && std::strcmp(m->gamepad_name[p], "Gamepad") != 0;
    if (usable) {
        std::snprintf(name, sizeof name, "%s", m->gamepad_name[p]);
    } else {
        launcher_binds_pad_fallback_name(guid, name, sizeof name);
    }
    const int deadzone = m->settings.deadzone[p] < 0 ? 0 : m->settings.deadzone[p] > 100 ? 100 : m->settings.deadzone[p];
    launcher_binds_note_pads_written(vui_n64_pad_binds_save_profile(
        s_pad_path, guid, name, vui_n64_pad_binds_name_is_custom(s_pad_path, guid), deadzone));
    std::snprintf(m->gamepad_name[p], sizeof m->gamepad_name[p], "%s", name);
    refresh_all(m);
}

extern "C" void launcher_binds_rename_n64_gamepad(LauncherModel* m, int player, const char* name) {
    if (kind_of(m) != Kind::kN64 || !sibling_binds_profile(m) || player < 1 || player > 8 || name == nullptr ||
        name[0] == '\0' || guid_of(m, player)[0] == '\0') {
        return;
    }
    launcher_binds_note_pads_written(vui_n64_pad_binds_rename(s_pad_path, guid_of(m, player), name));
    std::snprintf(m->gamepad_name[player - 1], sizeof m->gamepad_name[player - 1], "%s", name);
}

extern "C" void launcher_binds_delete_n64_gamepad(LauncherModel* m, int player) {
    if (kind_of(m) != Kind::kN64 || !sibling_binds_profile(m) || player < 1 || player > 8) return;
    char guid[40];
    std::snprintf(guid, sizeof guid, "%s", guid_of(m, player));
    if (guid[0] == '\0') return;
    launcher_binds_note_pads_written(vui_n64_pad_binds_delete(s_pad_path, guid));
    for (int p = 0; p < 8; ++p) {
        if (m->settings.source[p] == kGamepadSource && std::strcmp(m->settings.gamepad_guid[p], guid) == 0) {
            launcher_model_set_source(m, p, 1, 0, nullptr, nullptr);
        }
    }
    refresh_all(m);
}

extern "C" void launcher_binds_refresh_camera(LauncherModel* m) {
    if (kind_of(m) != Kind::kNes || !sibling_binds_profile(m) || host_managed(m)) return;
    for (int c = 0; c < 12; ++c) set_label(m->camera_labels[c], scancode_label(vui_nes_camera_bind_get(s_path, c)));
}

extern "C" void launcher_binds_set_camera(LauncherModel* m, int control, int code) {
    if (kind_of(m) != Kind::kNes || !sibling_binds_profile(m) || host_managed(m) || control < 0 || control >= 12) return;
    launcher_binds_note_keys_written(vui_nes_camera_bind_set(s_path, control, code));
    set_label(m->camera_labels[control], scancode_label(vui_nes_camera_bind_get(s_path, control)));
}

extern "C" void launcher_binds_reset_camera(LauncherModel* m) {
    if (kind_of(m) != Kind::kNes || !sibling_binds_profile(m) || host_managed(m)) return;
    launcher_binds_note_keys_written(vui_nes_camera_bind_reset(s_path));
    launcher_binds_refresh_camera(m);
}

extern "C" int launcher_binds_set_zapper(int mouse, int crosshair) {
    return s_nes_open ? vui_nes_zapper_set(s_path, mouse, crosshair) : 0;
}
