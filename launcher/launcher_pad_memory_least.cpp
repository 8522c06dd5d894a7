// Stand-in until the gamepad binding store is built: the PlayStation gamepads remembered in
// input.ini beside the key-binding file. Only the launcher's own lines are read and written (the
// [gamepads] names and each pad's "deadzone" and "name_custom" under [mapping.<guid>]), one key at
// a time, so the slot lines the game run reads stay as they are.
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "devices/input/input_config.h"
#include "launcher/controller_ops.h"
#include "launcher/ini_kv_write.h"
#include "launcher/launcher_binds.h"
#include "launcher/launcher_gamepad.h"
#include "launcher/launcher_model.h"
#include "launcher/system_profiles.h"
#include "runtime/atomic_write.h"

namespace {

constexpr int kEntries = 16;
constexpr int kDefaultDeadzone = 10;
constexpr int kGamepadSource = 2;
constexpr char kFallbackName[] = "Controller";

struct KnownPad {
    char guid[40];
    char name[64];
    bool custom;
    int deadzone;
};

// The entries in file order, and the file state they were read from.
KnownPad s_known[kEntries];
int s_count = 0;
std::string s_read_path;
timespec s_read_mtime{};
off_t s_read_size = -1;

bool is_psx(const LauncherModel* m) {
    return m != nullptr && m->profile != nullptr && m->profile->id != nullptr && std::strcmp(m->profile->id, "psx") == 0;
}

void copy_text(char* out, size_t size, const char* text) { std::snprintf(out, size, "%s", text != nullptr ? text : ""); }

bool usable_name(const char* name) { return name != nullptr && name[0] != '\0' && std::strcmp(name, "Gamepad") != 0; }

std::string store_path() {
    const std::string keybinds = launcher_binds_keybinds_path();
    const size_t slash = keybinds.rfind('/');
    return slash == std::string::npos ? "input.ini" : keybinds.substr(0, slash + 1) + "input.ini";
}

std::string trim(const std::string& text) {
    size_t a = 0;
    size_t b = text.size();
    while (a < b && std::isspace(static_cast<unsigned char>(text[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(text[b - 1]))) --b;
    return text.substr(a, b - a);
}

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

KnownPad* entry(const char* guid, bool create) {
    if (guid == nullptr || guid[0] == '\0') return nullptr;
    for (int i = 0; i < s_count; ++i) {
        if (std::strcmp(s_known[i].guid, guid) == 0) return &s_known[i];
    }
    if (!create || s_count >= kEntries) return nullptr;
    KnownPad& e = s_known[s_count++];
    e = KnownPad{};
    copy_text(e.guid, sizeof e.guid, guid);
    e.deadzone = kDefaultDeadzone;
    return &e;
}

void read_file(const std::string& path) {
    s_count = 0;
    std::ifstream in(path, std::ios::binary);
    std::string text;
    std::string section;
    KnownPad* device = nullptr;
    while (std::getline(in, text)) {
        const std::string line = trim(text);
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        if (line[0] == '[') {
            const size_t close = line.find(']');
            section = lower(line.substr(1, close == std::string::npos ? std::string::npos : close - 1));
            device = section.compare(0, 8, "mapping.") == 0 ? entry(section.c_str() + 8, true) : nullptr;
            continue;
        }
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = trim(line.substr(0, eq));
        const std::string value = trim(line.substr(eq + 1));
        if (section == "gamepads") {
            KnownPad* e = entry(lower(key).c_str(), true);
            if (e != nullptr) copy_text(e->name, sizeof e->name, value.c_str());
        } else if (device != nullptr) {
            const std::string k = lower(key);
            const int number = std::atoi(value.c_str());
            if (k == "deadzone") device->deadzone = number < 0 ? 0 : number > 100 ? 100 : number;
            if (k == "name_custom") device->custom = number != 0;
            if (k == "name" && device->name[0] == '\0') copy_text(device->name, sizeof device->name, value.c_str());
        }
    }
}

// The remembered pads as the file holds them now; re-read only when the file changed.
void refresh() {
    const std::string path = store_path();
    struct stat st {};
    const bool present = stat(path.c_str(), &st) == 0;
    const timespec mtime = present ? st.st_mtim : timespec{};
    const off_t size = present ? st.st_size : -1;
    if (path == s_read_path && mtime.tv_sec == s_read_mtime.tv_sec && mtime.tv_nsec == s_read_mtime.tv_nsec &&
        size == s_read_size) {
        return;
    }
    if (present) {
        read_file(path);
    } else {
        s_count = 0;
    }
    s_read_path = path;
    s_read_mtime = mtime;
    s_read_size = size;
}

void write_key(const char* section, const char* key, const char* value) {
    const std::string path = store_path();
    struct stat st {};
    // A new file starts from the game run's default text, which it writes only when the file is missing.
    if (stat(path.c_str(), &st) != 0 && errno == ENOENT) psx::atomic_write_file(path, input_ini_default_text());
    launcher_ini_kv_write(path.c_str(), section, key, value);
    s_read_size = -2;  // read the file again next time, whatever its time stamp says
}

void write_entry(const KnownPad& e, bool deadzone) {
    char section[64];
    std::snprintf(section, sizeof section, "mapping.%s", e.guid);
    if (e.name[0] != '\0') write_key("gamepads", e.guid, e.name);
    if (deadzone) write_key(section, "deadzone", std::to_string(e.deadzone).c_str());
    write_key(section, "name_custom", e.custom ? "1" : "0");
}

// Records a pad as known under a name (kept when the stored one is custom and non-empty).
void remember(const char* guid, const char* name) {
    refresh();
    KnownPad* e = entry(guid, true);
    if (e == nullptr) return;
    if (!(e->custom && e->name[0] != '\0')) copy_text(e->name, sizeof e->name, name);
    write_entry(*e, false);
}

// Pad `id` is held by a gamepad player other than `player`.
bool claimed(const LauncherModel* m, int player, uint32_t id) {
    for (int k = 0; k < 8; ++k) {
        if (k != player && m->settings.source[k] == kGamepadSource &&
            m->settings.gamepad_slot[k] == static_cast<int>(id) + 1) {
            return true;
        }
    }
    return false;
}

// The live pad of a player that has a GUID: its own device first, then any pad with its GUID.
const LauncherGamepadInfo* live_pad(const LauncherModel* m, int p, const LauncherGamepadInfo* pads, int count) {
    const char* guid = m->settings.gamepad_guid[p];
    for (int i = 0; i < count; ++i) {
        if (static_cast<int>(pads[i].id) + 1 == m->settings.gamepad_slot[p] && std::strcmp(pads[i].guid, guid) == 0 &&
            !claimed(m, p, pads[i].id)) {
            return &pads[i];
        }
    }
    for (int i = 0; i < count; ++i) {
        if (std::strcmp(pads[i].guid, guid) == 0 && !claimed(m, p, pads[i].id)) return &pads[i];
    }
    return nullptr;
}

// A listed pad no other gamepad player holds; null when every one is held.
const LauncherGamepadInfo* free_pad(const LauncherModel* m, int p, const LauncherGamepadInfo* pads, int count,
                                    bool need_guid) {
    for (int i = 0; i < count; ++i) {
        if ((!need_guid || pads[i].guid[0] != '\0') && !claimed(m, p, pads[i].id)) return &pads[i];
    }
    return nullptr;
}

void take_pad(LauncherModel* m, int p, const LauncherGamepadInfo& pad) {
    launcher_model_set_source(m, p, kGamepadSource, static_cast<int>(pad.id), pad.name, pad.guid);
}

void unplugged(LauncherModel* m, int p) {
    m->gamepad_device[p] = 0;
    m->settings.gamepad_slot[p] = 0;
}

// A known GUID no other gamepad player holds, for a player without one while no pad is listed.
const KnownPad* free_known(const LauncherModel* m, int p) {
    for (int i = 0; i < s_count; ++i) {
        bool held = false;
        for (int k = 0; k < 8; ++k) {
            if (k != p && m->settings.source[k] == kGamepadSource &&
                std::strcmp(m->settings.gamepad_guid[k], s_known[i].guid) == 0) {
                held = true;
            }
        }
        if (!held) return &s_known[i];
    }
    return nullptr;
}

}  // namespace

extern "C" int launcher_binds_psx_known_count(void) {
    refresh();
    return s_count;
}

extern "C" int launcher_binds_psx_known_at(int index, char* guid, int guid_size, char* name, int name_size) {
    refresh();
    if (index < 0 || index >= s_count) return 0;
    if (guid != nullptr && guid_size > 0) copy_text(guid, static_cast<size_t>(guid_size), s_known[index].guid);
    if (name != nullptr && name_size > 0) copy_text(name, static_cast<size_t>(name_size), s_known[index].name);
    return 1;
}

extern "C" int launcher_binds_psx_name_is_custom(const char* guid) {
    refresh();
    const KnownPad* e = entry(guid, false);
    return e != nullptr && e->custom ? 1 : 0;
}

extern "C" void launcher_binds_apply_psx_pad_profile(LauncherModel* m, int player) {
    if (!is_psx(m)) return;
    const int p = player < 0 ? 0 : player > 7 ? 7 : player;
    if (m->settings.source[p] != kGamepadSource || m->settings.gamepad_guid[p][0] == '\0') return;
    refresh();
    const KnownPad* e = entry(m->settings.gamepad_guid[p], false);
    if (e != nullptr && usable_name(e->name)) copy_text(m->gamepad_name[p], sizeof m->gamepad_name[p], e->name);
    launcher_model_set_deadzone(m, p, e != nullptr ? e->deadzone : kDefaultDeadzone);
    launcher_binds_refresh(m);
}

extern "C" void launcher_binds_hydrate_psx_pad_names(LauncherModel* m) {
    if (!is_psx(m)) return;
    refresh();
    for (int p = 0; p < 8; ++p) {
        if (m->settings.source[p] != kGamepadSource || m->settings.gamepad_guid[p][0] == '\0') continue;
        if (usable_name(m->gamepad_name[p])) continue;
        const KnownPad* e = entry(m->settings.gamepad_guid[p], false);
        copy_text(m->gamepad_name[p], sizeof m->gamepad_name[p],
                  e != nullptr && usable_name(e->name) ? e->name : kFallbackName);
    }
}

extern "C" void launcher_binds_sync_psx_pad_sources(LauncherModel* m, const LauncherGamepadInfo* pads, int count) {
    if (!is_psx(m)) return;
    if (pads == nullptr || count < 0) count = 0;
    const int visible = launcher_model_visible_player_count(m);
    for (int p = 0; p < visible && p < 8; ++p) {
        if (m->settings.source[p] != kGamepadSource) continue;
        if (m->settings.gamepad_guid[p][0] == '\0') {
            if (count > 0) {
                const LauncherGamepadInfo* pad = free_pad(m, p, pads, count, true);
                if (pad == nullptr) continue;
                take_pad(m, p, *pad);
            } else {
                refresh();
                const KnownPad* e = free_known(m, p);
                if (e == nullptr) continue;
                launcher_model_set_source(m, p, kGamepadSource, 0, usable_name(e->name) ? e->name : kFallbackName,
                                          e->guid);
                unplugged(m, p);
                continue;
            }
        }
        refresh();
        const KnownPad* known = entry(m->settings.gamepad_guid[p], false);
        const LauncherGamepadInfo* pad = live_pad(m, p, pads, count);
        if (pad != nullptr) {
            m->gamepad_device[p] = static_cast<int>(pad->id);
            m->settings.gamepad_slot[p] = static_cast<int>(pad->id) + 1;
            if (known != nullptr && known->custom) {
                if (known->name[0] != '\0') copy_text(m->gamepad_name[p], sizeof m->gamepad_name[p], known->name);
            } else if (usable_name(pad->name) && std::strcmp(m->gamepad_name[p], pad->name) != 0) {
                copy_text(m->gamepad_name[p], sizeof m->gamepad_name[p], pad->name);
                remember(pad->guid, pad->name);
            }
        } else {
            if (known != nullptr && usable_name(known->name)) {
                copy_text(m->gamepad_name[p], sizeof m->gamepad_name[p], known->name);
            } else if (!usable_name(m->gamepad_name[p])) {
                copy_text(m->gamepad_name[p], sizeof m->gamepad_name[p], kFallbackName);
            }
            unplugged(m, p);
        }
    }
}

extern "C" void launcher_binds_prepare_psx_launch(LauncherModel* m, const LauncherGamepadInfo* pads, int count) {
    if (!is_psx(m)) return;
    if (pads == nullptr || count < 0) count = 0;
    const int visible = launcher_model_visible_player_count(m);
    for (int p = 0; p < visible && p < 8; ++p) {
        if (m->settings.source[p] != kGamepadSource) continue;
        if (m->settings.gamepad_guid[p][0] == '\0' && count > 0) {
            const LauncherGamepadInfo* pad = free_pad(m, p, pads, count, false);
            if (pad != nullptr) take_pad(m, p, *pad);
        }
        if (m->settings.gamepad_guid[p][0] == '\0') continue;
        refresh();
        KnownPad* e = entry(m->settings.gamepad_guid[p], true);
        if (e == nullptr) continue;
        char name[64];
        if (e->custom) {
            copy_text(name, sizeof name, e->name[0] != '\0' ? e->name : kFallbackName);
        } else {
            copy_text(name, sizeof name, usable_name(m->gamepad_name[p]) ? m->gamepad_name[p] : kFallbackName);
            const LauncherGamepadInfo* pad = live_pad(m, p, pads, count);
            if (pad != nullptr) {
                if (pad->name[0] != '\0') copy_text(name, sizeof name, pad->name);
                copy_text(m->gamepad_name[p], sizeof m->gamepad_name[p], name);
                m->gamepad_device[p] = static_cast<int>(pad->id);
                m->settings.gamepad_slot[p] = static_cast<int>(pad->id) + 1;
            }
        }
        copy_text(e->name, sizeof e->name, name);
        const int dz = m->settings.deadzone[p];
        e->deadzone = dz < 0 ? 0 : dz > 100 ? 100 : dz;
        write_entry(*e, true);
    }
}
