// The SNES runner's gamepad layouts and stored gamepad profiles in config.ini, and the facade's SNES
// gamepad operations built on them.
#include "launcher/bindings/snes_gamepad_map.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>
#include <strings.h>

#include "launcher/bindings/ini_kv_write.h"
#include "launcher/bindings/launcher_binds.h"
#include "launcher/model/controller_ops.h"
#include "launcher/model/launcher_model.h"
#include "launcher/model/system_profiles.h"
#include "launcher/window/launcher_gamepad.h"
#include "runtime/bounded_file.h"

const int kSnesUiToGamepadConfig[kSnesLayoutCount] = {0, 1, 2, 3, 6, 7, 8, 9, 10, 11, 5, 4};

namespace {

constexpr int kGamepadSource = 2;

const char* const kDefaultLayout[kSnesLayoutCount] = {"DpadUp", "DpadDown", "DpadLeft", "DpadRight", "Back", "Start",
                                                      "B",      "A",        "Y",        "X",         "Lb",   "Rb"};
const char* const kButtonNames[15] = {"A",  "B",  "X",  "Y",  "Back",   "Guide",    "Start",   "L3",
                                      "R3", "Lb", "Rb", "DpadUp", "DpadDown", "DpadLeft", "DpadRight"};

bool is_snes(const LauncherModel* m) {
    return m != nullptr && m->profile != nullptr && m->profile->id != nullptr && std::strcmp(m->profile->id, "snes") == 0;
}

const char* config_file() {
    const char* path = launcher_binds_config_path();
    return path[0] != '\0' ? path : "config.ini";
}

std::string trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// config.ini's lines, trimmed, without empty ones; none when the file cannot be read.
std::vector<std::string> config_lines(const char* path) {
    std::vector<std::string> lines;
    std::string text;
    bounded_file_read_text(path != nullptr ? path : "", kLauncherIniMaxBytes, &text, nullptr);
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        line = trim(line);
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

// The section name of a header line, or "" for any other line.
std::string header_name(const std::string& line) {
    if (line[0] != '[') return {};
    const size_t end = line.find(']');
    return end == std::string::npos ? line.substr(1) : line.substr(1, end - 1);
}

std::string player_key(int player) {
    if (player == 0) return "Controls";
    return "ControlsP" + std::to_string(player + 1);
}

bool same_text(const std::string& a, const std::string& b) {
    return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

std::string join(const SnesLayout& layout) {
    std::string list;
    for (int i = 0; i < kSnesLayoutCount; ++i) list += (i > 0 ? ", " : "") + layout.entry[i];
    return list.substr(0, 767);
}

void set_row(LauncherModel* m, int player, int button, const std::string& name) {
    if (player < 0 || player > 7) return;
    std::snprintf(m->bind_labels[player][button][1], 32, "%s", snes_gamepad_label(name).c_str());
}

void fill_rows(LauncherModel* m, int player) {
    const SnesLayout layout = snes_gamepad_read_config_order(config_file(), player);
    for (int b = 0; b < kSnesLayoutCount; ++b) set_row(m, player, b, layout.entry[kSnesUiToGamepadConfig[b]]);
}

bool player_with_guid(const LauncherModel* m, int player) {
    return is_snes(m) && player >= 1 && player <= 8 && m->settings.gamepad_guid[player - 1][0] != '\0';
}

}  // namespace

SnesLayout snes_gamepad_default_layout() {
    SnesLayout layout;
    for (int i = 0; i < kSnesLayoutCount; ++i) layout.entry[i] = kDefaultLayout[i];
    return layout;
}

SnesLayout snes_gamepad_read_config_order(const char* config_path, int player) {
    SnesLayout layout = snes_gamepad_default_layout();
    const std::string key = player_key(player);
    bool in_map = false;
    for (const std::string& line : config_lines(config_path)) {
        if (line[0] == '#') continue;
        if (line[0] == '[') {
            in_map = same_text(header_name(line), "GamepadMap");
            continue;
        }
        const size_t eq = line.find('=');
        if (!in_map || eq == std::string::npos || !same_text(trim(line.substr(0, eq)), key)) continue;
        std::string value = line.substr(eq + 1);
        value = value.substr(0, value.find('#'));
        std::stringstream pieces(value);
        std::string piece;
        for (int i = 0; i < kSnesLayoutCount && std::getline(pieces, piece, ','); ++i) {
            layout.entry[i] = trim(piece).substr(0, 47);
        }
        break;
    }
    return layout;
}

int snes_gamepad_write_config_order(const char* config_path, int player, const SnesLayout& layout) {
    return launcher_ini_kv_write(config_path, "GamepadMap", player_key(player).c_str(), join(layout).c_str());
}

std::string snes_gamepad_label(const std::string& name) {
    static const char* const kShown[][2] = {{"DpadUp", "D-Pad Up"},       {"DpadDown", "D-Pad Down"},
                                            {"DpadLeft", "D-Pad Left"},   {"DpadRight", "D-Pad Right"},
                                            {"Lb", "L1"},                 {"L1", "L1"},
                                            {"Rb", "R1"},                 {"R1", "R1"}};
    if (name.empty()) return "(unbound)";
    for (const auto& pair : kShown) {
        if (same_text(name, pair[0])) return pair[1];
    }
    return name.substr(0, 31);
}

int snes_gamepad_set_button(const char* config_path, int player, int button, int kind, int index, int sign) {
    if (button < 0 || button >= kSnesLayoutCount) return 0;
    std::string name;
    if (kind == 1) {
        if (index < 0 || index >= 15) return 0;
        name = kButtonNames[index];
    } else if (kind == 2) {
        if ((index != 4 && index != 5) || sign < 0) return 0;  // only the triggers, pulled
        name = index == 4 ? "L2" : "R2";
    } else if (kind != 0) {
        return 0;
    }
    SnesLayout layout = snes_gamepad_read_config_order(config_path, player);
    layout.entry[kSnesUiToGamepadConfig[button]] = name;
    return snes_gamepad_write_config_order(config_path, player, layout);
}

int snes_profile_get(const char* config_path, const char* guid, const char* key, char* out, int size) {
    if (out == nullptr || size <= 0) return 0;
    out[0] = '\0';
    const std::string section = std::string("Controller.") + (guid != nullptr ? guid : "");
    bool inside = false;
    for (const std::string& line : config_lines(config_path)) {
        if (line[0] == '[') {
            inside = same_text(header_name(line), section);
            continue;
        }
        const size_t eq = line.find('=');
        if (!inside || line[0] == '#' || line[0] == ';' || eq == std::string::npos) continue;
        if (!same_text(trim(line.substr(0, eq)), key)) continue;
        std::snprintf(out, size_t(size), "%s", trim(line.substr(eq + 1)).c_str());
        return out[0] != '\0' ? 1 : 0;
    }
    return 0;
}

extern "C" int launcher_binds_snes_profile_exists(LauncherModel* m, int player) {
    if (!player_with_guid(m, player)) return 0;
    char value[768];
    const char* guid = m->settings.gamepad_guid[player - 1];
    return snes_profile_get(config_file(), guid, "Controls", value, sizeof value) != 0 ||
                   snes_profile_get(config_file(), guid, "Name", value, sizeof value) != 0
               ? 1
               : 0;
}

extern "C" void launcher_binds_apply_snes_pad_profile(LauncherModel* m, int player) {
    if (!player_with_guid(m, player)) return;
    const int p = player - 1;
    const char* guid = m->settings.gamepad_guid[p];
    char value[768];
    if (snes_profile_get(config_file(), guid, "Controls", value, sizeof value) != 0) {
        launcher_ini_kv_write(config_file(), "GamepadMap", player_key(p).c_str(), value);
    }
    int deadzone = 10;
    if (snes_profile_get(config_file(), guid, "Deadzone", value, sizeof value) != 0) {
        deadzone = std::clamp(std::atoi(value), 0, 100);
    }
    m->settings.deadzone[p] = deadzone;
    char name[64];
    if (snes_profile_get(config_file(), guid, "Name", name, sizeof name) != 0) {
        std::snprintf(m->gamepad_name[p], sizeof m->gamepad_name[p], "%s", name);
    }
    fill_rows(m, p);
}

extern "C" void launcher_binds_save_snes_gamepad(LauncherModel* m, int player) {
    if (!player_with_guid(m, player)) return;
    const int p = player - 1;
    const std::string section = std::string("Controller.") + m->settings.gamepad_guid[p];
    const std::string deadzone = std::to_string(std::clamp(m->settings.deadzone[p], 0, 100));
    launcher_ini_kv_write(config_file(), section.c_str(), "Controls",
                          join(snes_gamepad_read_config_order(config_file(), p)).c_str());
    launcher_ini_kv_write(config_file(), section.c_str(), "Deadzone", deadzone.c_str());
    if (m->gamepad_name[p][0] != '\0') launcher_ini_kv_write(config_file(), section.c_str(), "Name", m->gamepad_name[p]);
}

extern "C" void launcher_binds_rename_snes_gamepad(LauncherModel* m, int player, const char* name) {
    if (!player_with_guid(m, player) || name == nullptr || name[0] == '\0') return;
    const int p = player - 1;
    const std::string section = std::string("Controller.") + m->settings.gamepad_guid[p];
    launcher_ini_kv_write(config_file(), section.c_str(), "Name", name);
    launcher_ini_kv_write(config_file(), section.c_str(), "NameCustom", "1");
    std::snprintf(m->gamepad_name[p], sizeof m->gamepad_name[p], "%s", name);
}

extern "C" void launcher_binds_delete_snes_gamepad(LauncherModel* m, int player) {
    if (!player_with_guid(m, player)) return;
    const std::string section = std::string("Controller.") + m->settings.gamepad_guid[player - 1];
    for (const char* key : {"Controls", "Name", "Deadzone"}) launcher_ini_kv_write(config_file(), section.c_str(), key, "");
    launcher_ini_kv_write(config_file(), section.c_str(), "NameCustom", "0");
}

extern "C" void launcher_binds_hydrate_snes_pad_names(LauncherModel* m, const LauncherGamepadInfo* pads, int count) {
    if (!is_snes(m)) return;
    if (pads == nullptr) count = 0;
    const int players = std::min(std::max(m->player_count, 0), 8);
    auto claimed = [&](int player, uint32_t id) {
        for (int k = 0; k < players; ++k) {
            if (k != player && m->settings.source[k] == kGamepadSource &&
                m->settings.gamepad_slot[k] == static_cast<int>(id) + 1) {
                return true;
            }
        }
        return false;
    };
    for (int p = 0; p < players; ++p) {
        if (m->settings.source[p] != kGamepadSource) continue;
        char* guid = m->settings.gamepad_guid[p];
        if (count > 0 && guid[0] == '\0') {
            for (int i = 0; i < count; ++i) {
                if (pads[i].guid[0] == '\0' || claimed(p, pads[i].id)) continue;
                launcher_model_set_source(m, p, kGamepadSource, int(pads[i].id), pads[i].name, pads[i].guid);
                launcher_binds_apply_snes_pad_profile(m, p + 1);
                break;
            }
        } else if (count > 0) {
            bool kept = false;
            for (int i = 0; i < count; ++i) kept = kept || m->settings.gamepad_slot[p] == int(pads[i].id) + 1;
            if (!kept) {
                m->settings.gamepad_slot[p] = 0;
                for (int i = 0; i < count; ++i) {
                    if (std::strcmp(pads[i].guid, guid) != 0 || claimed(p, pads[i].id)) continue;
                    m->gamepad_device[p] = int(pads[i].id);
                    m->settings.gamepad_slot[p] = int(pads[i].id) + 1;
                    break;
                }
            }
        }
        if (guid[0] == '\0') continue;
        char name[64];
        if (snes_profile_get(config_file(), guid, "Name", name, sizeof name) != 0) {
            std::snprintf(m->gamepad_name[p], sizeof m->gamepad_name[p], "%s", name);
            continue;
        }
        for (int i = 0; i < count; ++i) {
            if (std::strcmp(pads[i].guid, guid) != 0) continue;
            std::snprintf(m->gamepad_name[p], sizeof m->gamepad_name[p], "%s", pads[i].name);
            m->gamepad_device[p] = int(pads[i].id);
            break;
        }
    }
}
