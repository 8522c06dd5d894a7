// Controller operations of the launcher model: sources, mouse pairing, pad modes and captures.
#include "launcher/model/controller_ops.h"

#include <cstring>
#include <utility>

#include "launcher/bindings/launcher_binds.h"
#include "launcher/model/system_profiles.h"

namespace {

enum Source { kNone = 0, kKeyboard = 1, kGamepad = 2, kMouse = 3, kGunCon = 4 };
enum PadMode { kAnalog = 1, kDigital = 2, kNegcon = 3 };

// Map-all order, as indices into the PlayStation button list.
constexpr int32_t kPsxGamepadBindOrder[24] = {0,  1,  2,  3,  16, 17, 18, 19, 6,  5,  7,  4,
                                              20, 21, 22, 23, 8,  9,  10, 11, 14, 15, 12, 13};
constexpr const char* kSrcNames[] = {"None", "Keyboard", "Gamepad", "PS1 Mouse", "GunCon"};

int32_t clamp(int32_t value, int32_t low, int32_t high) { return value < low ? low : value > high ? high : value; }

float clampf(float value, float low, float high) { return value < low ? low : value > high ? high : value; }

int32_t seat(int player) { return clamp(player, 0, 7); }

bool is_psx(const LauncherModel* m) {
    return m->profile != nullptr && m->profile->id != nullptr && std::strcmp(m->profile->id, "psx") == 0;
}

bool game_flag(const LauncherModel* m, int32_t ZorvLauncherCGameInfo::* field) {
    return m->game != nullptr && m->game->*field != 0;
}

bool pad_mode_table(const LauncherModel* m) {
    return m->profile != nullptr && m->profile->pad_modes != nullptr && m->profile->pad_mode_count > 0;
}

const LauncherPadMode* table_mode(const LauncherModel* m, int32_t id) {
    if (!pad_mode_table(m)) return nullptr;
    for (int32_t i = 0; i < m->profile->pad_mode_count; ++i) {
        if (m->profile->pad_modes[i].id == id) return &m->profile->pad_modes[i];
    }
    return nullptr;
}

bool negcon_allowed(const LauncherModel* m) { return is_psx(m) && game_flag(m, &ZorvLauncherCGameInfo::negcon_offered); }

bool pad_modes_editable(const LauncherModel* m) {
    return game_flag(m, &ZorvLauncherCGameInfo::pad_modes_offered) &&
           game_flag(m, &ZorvLauncherCGameInfo::analog_allowed);
}

void clear_identity(LauncherModel* m, int32_t p) {
    m->gamepad_device[p] = 0;
    m->settings.gamepad_slot[p] = 0;
    m->gamepad_name[p][0] = '\0';
    m->settings.gamepad_guid[p][0] = '\0';
}

void apply_default_pad_mode(LauncherModel* m, int32_t p) {
    if (!pad_modes_editable(m) || pad_mode_table(m) || m->settings.pad_mode[p] == kNegcon) return;
    if (m->settings.source[p] == kGamepad) m->settings.pad_mode[p] = kAnalog;
    if (m->settings.source[p] == kKeyboard) m->settings.pad_mode[p] = kDigital;
}

void clear_player(LauncherModel* m, int32_t p) {
    m->settings.source[p] = kNone;
    clear_identity(m, p);
    apply_default_pad_mode(m, p);
}

void swap_first_players(LauncherModel* m) {
    ZorvLauncherCSettings& s = m->settings;
    std::swap(s.source[0], s.source[1]);
    std::swap(s.pad_mode[0], s.pad_mode[1]);
    std::swap(s.deadzone[0], s.deadzone[1]);
    std::swap(s.gamepad_guid[0], s.gamepad_guid[1]);
    std::swap(s.gamepad_slot[0], s.gamepad_slot[1]);
    std::swap(m->gamepad_name[0], m->gamepad_name[1]);
    std::swap(m->gamepad_device[0], m->gamepad_device[1]);
}

bool source_available(const LauncherModel* m, int32_t kind) {
    if (kind == kMouse) return launcher_model_mouse_source_available(m) != 0;
    if (kind == kGunCon) return launcher_model_guncon_source_available(m) != 0;
    return kind >= kNone && kind <= kGamepad;
}

int32_t assist_count(const LauncherModel* m) { return m->game != nullptr ? clamp(m->game->assist_count, 0, 16) : 0; }

int32_t assist_modifier(const LauncherModel* m) {
    const int32_t value = m->game != nullptr ? m->game->assist_modifier : 0;
    return value >= 1 && value <= assist_count(m) ? value - 1 : -1;
}

void start_capture(LauncherModel* m, int32_t button, bool second_slot, bool pad) {
    m->capture_active = true;
    m->capture_button = button;
    m->capture_second_slot = second_slot;
    m->capture_pad = pad;
    m->capture_fresh = true;
    m->capture_mouse_ok = true;
    m->capture_assist = false;
    m->hotkey_capture = false;
}

bool capturable(const LauncherModel* m, int button) {
    return button >= 0 && button < launcher_model_active_button_count(m, launcher_model_player_tab(m));
}

// A captured pad code (0 none, 1..99 button + 1, 100 + 2 x axis + 1 for a positive direction) as
// the gamepad binding store takes it, into the capture's slot.
void store_pad_binding(LauncherModel* m, int player, int button, int slot, int code) {
    if (code >= 1 && code < 100) {
        launcher_binds_set_pad_button_slot(m, player, button, slot, 1, code - 1, 1);
    } else if (code >= 100 && code < 1000) {
        launcher_binds_set_pad_button_slot(m, player, button, slot, 2, (code - 100) / 2, (code & 1) != 0 ? 1 : -1);
    } else {
        launcher_binds_set_pad_button_slot(m, player, button, slot, 0, 0, 0);
    }
}

// Stores a captured key or pad button into the assist table or the open tab's bindings.
void store_capture(LauncherModel* m, int value, bool pad) {
    if (!m->capture_active || m->capture_pad != pad) return;
    if (m->capture_assist) {
        if (m->capture_button >= 0 && m->capture_button < assist_count(m)) {
            (pad ? m->settings.assist_pads : m->settings.assist_keys)[m->capture_button] = value;
        }
    } else {
        const int32_t p = launcher_model_player_tab(m);
        if (m->capture_button >= 0 && m->capture_button < launcher_model_active_button_count(m, p)) {
            if (!m->capture_second_slot) {
                (pad ? m->settings.pad_binds : m->settings.key_binds)[p][m->capture_button] = value;
            }
            // The files the game run reads: keybinds.ini for both keys, input.ini for both pad slots.
            const int slot = m->capture_second_slot ? 1 : 0;
            if (!pad && slot == 0) {
                launcher_binds_set_button(m, p + 1, m->capture_button, value);  // every console's primary key
            } else if (!pad) {
                launcher_binds_set_button_slot(m, p + 1, m->capture_button, slot, value);
            } else {
                store_pad_binding(m, p + 1, m->capture_button, slot, value);
            }
        }
    }
    m->capture_fresh = false;
    if (!m->map_all) m->capture_active = m->capture_pad = m->capture_assist = false;
}

}  // namespace

extern "C" void launcher_model_set_source(LauncherModel* m, int player, int kind, int device_index, const char* name,
                                          const char* guid) {
    if (m == nullptr) return;
    const int32_t p = seat(player);
    int32_t chosen = kind < 0 ? kNone : kind > kGunCon ? kGunCon : kind;
    if (chosen >= kMouse && !source_available(m, chosen)) chosen = kNone;
    m->settings.source[p] = chosen;
    if (chosen == kGamepad) {
        m->gamepad_device[p] = device_index;
        m->settings.gamepad_slot[p] = device_index + 1;
        copy_str(m->gamepad_name[p], sizeof m->gamepad_name[p], name != nullptr ? name : "Gamepad");
        copy_str(m->settings.gamepad_guid[p], sizeof m->settings.gamepad_guid[p], guid);
    } else {
        clear_identity(m, p);
    }
    apply_default_pad_mode(m, p);
}

extern "C" void launcher_model_cycle_player_src(LauncherModel* m, int player) {
    if (m == nullptr) return;
    const int32_t p = seat(player);
    int32_t kind = clamp(m->settings.source[p], kNone, kGunCon);
    do {
        kind = (kind + 1) % (kGunCon + 1);
    } while (!source_available(m, kind));
    m->settings.source[p] = kind;
    if (kind != kGamepad) clear_identity(m, p);
    apply_default_pad_mode(m, p);
}

extern "C" void launcher_model_set_primary_source(LauncherModel* m, int kind, int device_index, const char* name,
                                                  const char* guid) {
    if (m == nullptr) return;
    if (!launcher_model_mouse_pair_available(m)) {
        launcher_model_set_source(m, 0, kind, device_index, name, guid);
        return;
    }
    ZorvLauncherCSettings& s = m->settings;
    if (kind == kMouse) {
        if (s.source[0] == kMouse || s.source[1] == kMouse) return;
        if (s.source[1] == kNone && s.source[0] != kNone) swap_first_players(m);
        s.source[0] = kMouse;
        clear_identity(m, 0);
        apply_default_pad_mode(m, 0);
        return;
    }
    if (s.source[1] == kMouse) clear_player(m, 1);
    launcher_model_set_source(m, 0, kind, device_index, name, guid);
    if (s.source[0] == kGamepad && s.gamepad_guid[0][0] != '\0' &&
        std::strcmp(s.gamepad_guid[0], s.gamepad_guid[1]) == 0) {
        clear_player(m, 1);  // one pad cannot serve two ports
    }
}

extern "C" void launcher_model_set_mouse_source(LauncherModel* m, int on) {
    if (m == nullptr || !game_flag(m, &ZorvLauncherCGameInfo::keyboard_mouse_offered)) return;
    m->settings.source[0] = kKeyboard;
    clear_identity(m, 0);
    apply_default_pad_mode(m, 0);
    m->settings.keyboard_mouse = on != 0 ? 1 : 0;
}

extern "C" int launcher_model_mouse_source_available(const LauncherModel* m) {
    return m != nullptr && game_flag(m, &ZorvLauncherCGameInfo::mouse_allowed) && is_psx(m);
}

extern "C" int launcher_model_guncon_source_available(const LauncherModel* m) {
    return m != nullptr && game_flag(m, &ZorvLauncherCGameInfo::guncon_allowed) && is_psx(m);
}

extern "C" int launcher_model_source_is_pointer(int kind) { return kind == kMouse || kind == kGunCon; }

extern "C" const char* launcher_model_player_src_label(const LauncherModel* m, int player) {
    if (m == nullptr) return kSrcNames[kNone];
    const int32_t p = seat(player);
    switch (m->settings.source[p]) {
        case kKeyboard:
            return p == 0 && game_flag(m, &ZorvLauncherCGameInfo::keyboard_mouse_offered) &&
                           m->settings.keyboard_mouse != 0
                       ? "Keyboard + Mouse"
                       : kSrcNames[kKeyboard];
        case kGamepad:
            if (m->gamepad_name[p][0] != '\0' && std::strcmp(m->gamepad_name[p], "Gamepad") != 0) {
                return m->gamepad_name[p];
            }
            return m->settings.gamepad_guid[p][0] != '\0' ? m->settings.gamepad_guid[p] : kSrcNames[kGamepad];
        case kMouse:
        case kGunCon:
            return source_available(m, m->settings.source[p]) ? kSrcNames[m->settings.source[p]] : kSrcNames[kNone];
        default:
            return kSrcNames[kNone];
    }
}

extern "C" int launcher_model_mouse_pair_available(const LauncherModel* m) {
    return launcher_model_mouse_source_available(m) && m->player_count == 1;
}

extern "C" int launcher_model_mouse_pair_port(const LauncherModel* m) {
    if (!launcher_model_mouse_pair_available(m)) return 0;
    if (m->settings.source[0] == kMouse) return 1;
    return m->settings.source[1] == kMouse ? 2 : 0;
}

extern "C" int launcher_model_mouse_pair_pad_seat(const LauncherModel* m) {
    const int port = launcher_model_mouse_pair_port(m);
    return port == 1 ? 1 : port == 2 ? 0 : -1;
}

extern "C" void launcher_model_set_mouse_pair_port(LauncherModel* m, int port) {
    const int current = launcher_model_mouse_pair_port(m);
    if (current == 0 || (port != 1 && port != 2) || port == current) return;
    swap_first_players(m);
}

extern "C" void launcher_model_set_pad_mode(LauncherModel* m, int player, int mode) {
    if (m == nullptr || !pad_modes_editable(m)) return;
    const int32_t p = seat(player);
    if (mode == kNegcon) {
        if (negcon_allowed(m)) m->settings.pad_mode[p] = kNegcon;
        return;
    }
    if (pad_mode_table(m)) {
        if (table_mode(m, mode) != nullptr) m->settings.pad_mode[p] = mode;
        return;
    }
    const bool analog = mode < kDigital;
    if (analog && m->settings.source[p] == kKeyboard) return;  // a keyboard has no stick
    m->settings.pad_mode[p] = analog ? kAnalog : kDigital;
}

extern "C" int launcher_model_negcon_mode_available(const LauncherModel* m) {
    return m != nullptr && negcon_allowed(m);
}

extern "C" const char* launcher_model_analog_note(const LauncherModel*) { return nullptr; }

extern "C" int launcher_model_active_button_count(const LauncherModel* m, int player) {
    if (m == nullptr || m->profile == nullptr) return 12;
    if (const LauncherPadMode* mode = table_mode(m, m->settings.pad_mode[seat(player)])) {
        return clamp(mode->button_count, 0, 24);
    }
    return clamp(m->profile->button_count, 0, 24);
}

extern "C" void launcher_model_deadzone_delta(LauncherModel* m, int player, int delta) {
    if (m == nullptr) return;
    int32_t& deadzone = m->settings.deadzone[seat(player)];
    deadzone = clamp(deadzone + delta, 0, 100);
}

extern "C" void launcher_model_set_deadzone(LauncherModel* m, int player, int value) {
    if (m != nullptr) m->settings.deadzone[seat(player)] = clamp(value, 0, 100);
}

extern "C" void launcher_model_set_mouse_sensitivity(LauncherModel* m, float value) {
    if (m != nullptr) m->settings.mouse_sensitivity = clampf(value, 0.01f, 0.5f);
}

extern "C" void launcher_model_toggle_mouse_invert_x(LauncherModel* m) {
    if (m != nullptr) m->settings.mouse_invert_x = m->settings.mouse_invert_x != 0 ? 0 : 1;
}

extern "C" void launcher_model_toggle_mouse_invert_y(LauncherModel* m) {
    if (m != nullptr) m->settings.mouse_invert_y = m->settings.mouse_invert_y != 0 ? 0 : 1;
}

extern "C" void launcher_model_set_mouse_bind(LauncherModel* m, int button, int pad_index) {
    if (m == nullptr || button < 0 || button > 2) return;
    m->settings.mouse_bind[button] = pad_index < 0 ? -1 : pad_index;
}

extern "C" void launcher_model_set_gyro_sensitivity(LauncherModel* m, float value) {
    if (m != nullptr && game_flag(m, &ZorvLauncherCGameInfo::gyro_offered)) {
        m->settings.gyro_sensitivity = clampf(value, 0.25f, 4.0f);
    }
}

extern "C" int launcher_model_multitap_available(const LauncherModel* m) {
    return m != nullptr && is_psx(m) && m->player_count > 2;
}

extern "C" int launcher_model_multitap_enabled(const LauncherModel* m) {
    return launcher_model_multitap_available(m) && m->settings.multitap != 0;
}

extern "C" void launcher_model_toggle_multitap(LauncherModel* m) {
    if (!launcher_model_multitap_available(m)) return;
    m->settings.multitap = m->settings.multitap != 0 ? 0 : 1;
    m->controller_tab = clamp(m->controller_tab, 0, launcher_model_visible_player_count(m) - 1);
}

extern "C" int launcher_model_multitap_analog_available(const LauncherModel* m) {
    if (!launcher_model_multitap_available(m)) return 0;
    return game_flag(m, &ZorvLauncherCGameInfo::analog_allowed) || m->game == nullptr || m->game->analog_policy != 2;
}

extern "C" int launcher_model_multitap_analog_enabled(const LauncherModel* m) {
    return launcher_model_multitap_analog_available(m) && m->settings.multitap_analog != 0;
}

extern "C" void launcher_model_toggle_multitap_analog(LauncherModel* m) {
    if (launcher_model_multitap_analog_available(m)) {
        m->settings.multitap_analog = m->settings.multitap_analog != 0 ? 0 : 1;
    }
}

extern "C" int launcher_model_visible_player_count(const LauncherModel* m) {
    if (m == nullptr) return 0;
    if (m->player_count == 1) {
        const bool mouse_seated = m->settings.source[0] == kMouse || m->settings.source[1] == kMouse;
        return launcher_model_mouse_source_available(m) && mouse_seated ? 2 : 1;
    }
    if (is_psx(m) && m->player_count > 2) return m->settings.multitap != 0 ? clamp(m->player_count, 0, 8) : 2;
    return clamp(m->player_count, 0, 8);
}

extern "C" int launcher_model_pak_ports(const LauncherModel* m) {
    if (m == nullptr) return 0;
    int32_t ports = launcher_model_visible_player_count(m);
    const int32_t offered = m->game != nullptr ? m->game->accessory_ports : 0;
    if ((m->profile == nullptr || m->profile->accessory_uncapped == 0) && ports > offered) ports = offered;
    return clamp(ports, 0, 4);
}

extern "C" int launcher_model_player_tabs(const LauncherModel* m) {
    if (m == nullptr || game_flag(m, &ZorvLauncherCGameInfo::single_controller_page)) return 0;
    if (m->profile == nullptr || m->profile->tabbed_dashboard == 0) return 0;
    const int visible = launcher_model_visible_player_count(m);
    if (m->player_count == 1) return visible == 2 ? 2 : 0;
    return visible;
}

extern "C" int launcher_model_player_tab(const LauncherModel* m) {
    const int tabs = launcher_model_player_tabs(m);
    return tabs > 0 ? clamp(m->controller_tab, 0, tabs - 1) : 0;
}

extern "C" void launcher_model_set_player_tab(LauncherModel* m, int tab) {
    if (m != nullptr) m->controller_tab = clamp(tab, 0, 7);
}

extern "C" void launcher_model_begin_capture(LauncherModel* m, int button) {
    if (m != nullptr && capturable(m, button)) start_capture(m, button, false, false);
}

extern "C" void launcher_model_begin_capture_slot(LauncherModel* m, int button, int slot) {
    if (m != nullptr && capturable(m, button)) start_capture(m, button, slot == 1, false);
}

extern "C" void launcher_model_begin_pad_capture(LauncherModel* m, int button) {
    if (m == nullptr) return;
    if (capturable(m, button)) {
        start_capture(m, button, false, true);
    } else if (m->capture_active) {
        m->capture_pad = true;
    }
}

extern "C" void launcher_model_begin_map_all(LauncherModel* m) {
    if (m == nullptr || !is_psx(m)) return;
    const int32_t p = launcher_model_player_tab(m);
    if (launcher_model_active_button_count(m, p) == 0) return;
    m->map_all = true;
    m->map_all_index = 0;
    m->map_all_pad = m->settings.source[p] == kGamepad && m->settings.gamepad_guid[p][0] != '\0';
    start_capture(m, kPsxGamepadBindOrder[0], false, m->map_all_pad);
}

extern "C" void launcher_model_map_all_advance(LauncherModel* m) {
    if (m == nullptr || !m->map_all) return;
    if (++m->map_all_index >= 24) {
        m->map_all = m->map_all_pad = false;
        m->capture_active = m->capture_pad = false;
        m->map_all_index = 0;
        return;
    }
    const int32_t button = kPsxGamepadBindOrder[m->map_all_index];
    if (m->map_all_pad) {
        start_capture(m, button, false, true);
    } else if (capturable(m, button)) {
        start_capture(m, button, false, false);
    } else {
        m->capture_active = false;
        m->capture_button = button;
    }
}

extern "C" void launcher_model_begin_assist_capture(LauncherModel* m, int action, int pad) {
    if (m == nullptr || action < 0 || action >= assist_count(m)) return;
    start_capture(m, action, false, pad != 0);
    m->capture_assist = true;
    m->capture_mouse_ok = false;  // a shortcut is a key or a pad input, never a mouse button
}

extern "C" void launcher_model_set_captured_key(LauncherModel* m, int key) {
    if (m != nullptr) store_capture(m, key, false);
}

extern "C" void launcher_model_set_captured_pad(LauncherModel* m, int pad) {
    if (m != nullptr) store_capture(m, pad, true);
}

extern "C" int launcher_model_assist_pad_button_capture_binding(const LauncherModel* m, int action, int button) {
    if (m == nullptr || button < 0 || button >= 32) return 0;
    if (action >= 0 && action == assist_modifier(m)) return 1000 + static_cast<int>(1u << button);
    return button + 1;
}

extern "C" void launcher_model_reset_player_bindings(LauncherModel* m, int player) {
    if (m == nullptr || !m->defaults_present || !game_flag(m, &ZorvLauncherCGameInfo::settings_bindings)) return;
    const int32_t p = seat(player);
    std::memcpy(m->settings.key_binds[p], m->defaults.key_binds[p], sizeof m->settings.key_binds[p]);
    std::memcpy(m->settings.pad_binds[p], m->defaults.pad_binds[p], sizeof m->settings.pad_binds[p]);
}

extern "C" void launcher_model_reset_assist_bindings(LauncherModel* m) {
    if (m == nullptr) return;
    std::memcpy(m->settings.assist_keys, m->assist_key_defaults, sizeof m->settings.assist_keys);
    std::memcpy(m->settings.assist_pads, m->assist_pad_defaults, sizeof m->settings.assist_pads);
}

extern "C" void launcher_model_cancel_capture(LauncherModel* m) {
    if (m == nullptr) return;
    m->capture_active = m->capture_pad = m->capture_assist = m->capture_second_slot = false;
    m->capture_mouse_ok = false;
    m->map_all = m->map_all_pad = false;
    m->map_all_index = 0;
}

extern "C" void launcher_model_begin_hk_capture(LauncherModel* m, int hotkey) {
    if (m == nullptr || hotkey < 0 || hotkey >= kLauncherHotkeyCount) return;
    m->hotkey_capture = true;
    m->hotkey_index = hotkey;
}

extern "C" void launcher_model_cancel_hk_capture(LauncherModel* m) {
    if (m != nullptr) m->hotkey_capture = false;
}

extern "C" void launcher_model_begin_camera_capture(LauncherModel* m, int control) {
    if (m == nullptr || control < 0 || control > 11) return;
    m->camera_capture = true;
    m->camera_index = control;
}

extern "C" void launcher_model_cancel_camera_capture(LauncherModel* m) {
    if (m != nullptr) m->camera_capture = false;
}

void launcher_controller_validate(LauncherModel* m) {
    ZorvLauncherCSettings& s = m->settings;
    if (game_flag(m, &ZorvLauncherCGameInfo::pad_modes_offered)) {
        if (!game_flag(m, &ZorvLauncherCGameInfo::analog_allowed)) {
            for (int32_t& mode : s.pad_mode) mode = clamp(m->game->analog_policy, 0, 2);
        } else {
            for (int32_t p = 0; p < 8; ++p) {
                int32_t& mode = s.pad_mode[p];
                if (mode == kNegcon && negcon_allowed(m)) continue;
                if (pad_mode_table(m)) {
                    if (table_mode(m, mode) == nullptr) mode = m->profile->pad_modes[0].id;
                    continue;
                }
                if (mode != kAnalog && mode != kDigital) mode = kAnalog;
                if (s.source[p] == kKeyboard) mode = kDigital;
            }
        }
    }
    if (game_flag(m, &ZorvLauncherCGameInfo::keyboard_mouse_offered)) {
        if (s.mouse_sensitivity > 0.0f) {
            s.mouse_sensitivity = clampf(s.mouse_sensitivity, 0.01f, 0.5f);
        } else {  // a fresh record
            s.source[0] = kKeyboard;
            s.keyboard_mouse = 1;
            s.mouse_sensitivity = 0.06f;
            s.mouse_invert_x = 0;
            s.mouse_invert_y = 1;
            s.mouse_bind[0] = 0;
            s.mouse_bind[1] = 2;
            s.mouse_bind[2] = -1;
        }
    }
    if (game_flag(m, &ZorvLauncherCGameInfo::gyro_offered)) {
        s.gyro_sensitivity = s.gyro_sensitivity > 0.0f ? clampf(s.gyro_sensitivity, 0.25f, 4.0f) : 1.0f;
    }
    if (game_flag(m, &ZorvLauncherCGameInfo::coarse_deadzone)) {
        s.deadzone[0] = s.deadzone[1] = clamp(s.deadzone[0] / 5 * 5, 0, 50);
    }
}
