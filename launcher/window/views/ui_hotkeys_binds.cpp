// The launcher's hotkey chord store: each hotkey's chord list, read from and written to the
// [KeyMap] section of config.ini under the names the game's host key map reads.
#include <SDL.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "devices/input/key_name_list.h"
#include "launcher/model/controller_ops.h"
#include "launcher/bindings/ini_kv_write.h"
#include "launcher/bindings/launcher_binds.h"
#include "launcher/model/launcher_model.h"
#include "launcher/window/views/ui_hotkeys.h"

namespace {

struct HotkeyKey {
    const char* name;      // key of the [KeyMap] line
    const char* defaults;  // default chords, "None" without
};

const HotkeyKey kKeys[kLauncherHotkeyCount] = {
    {"Fullscreen", "F11,Alt+Return,Ctrl+F"},
    {"Reset", "None"},
    {"Pause", "None"},
    {"PauseDimmed", "None"},
    {"Turbo", "Tab"},
    {"WindowBigger", "None"},
    {"WindowSmaller", "None"},
    {"VolumeUp", "Keypad +"},
    {"VolumeDown", "Keypad -"},
    {"DisplayPerf", "F"},
    {"ToggleRenderer", "None"},
    {"SolarBrighter", "None"},
    {"SolarDimmer", "None"},
    {"SolarLive", "None"},
    {"Rewind", "F8"},
    {"SaveStateMenu", "F7"},
    {"OpenLauncher", "Ctrl+L,F10"},
    {"TurboToggle", "F9"},
    {"QuickSave", "F5"},
    {"QuickLoad", "Shift+F5"},
    {"Scanlines", "F6"},
    {"ReplayRecord", "F12"},
    {"AnalogMode", "F3"},
    {"RuntimeMenu", "F1"},
    {"SwapControllerPorts", "Ctrl+F6"},
    {"MouseCapture", "Ctrl+F10"},
    {"CaptureMark", "Ctrl+M"},
    {"Screenshot", "PrintScreen"},
};

char s_text[kLauncherHotkeyCount][260];
std::string s_loaded_from;  // the file read, with its change time and size
struct timespec s_loaded_time {};
off_t s_loaded_size = -1;
bool s_loaded = false;
int s_capture_slot = 0;
bool s_unsaved = false;  // the last [KeyMap] line could not be written
std::string s_unsaved_reason;  // why, when the write said so

const char* config_path(const LauncherModel* m) {
    const char* path = launcher_binds_config_path();
    if (path[0] != '\0') return path;
    return m->game != nullptr && m->game->settings_path != nullptr ? m->game->settings_path : "";
}

void set_text(LauncherModel* m, int hotkey, const std::string& joined) {
    const bool none =
        joined.empty() || strcasecmp(joined.c_str(), "None") == 0 || strcasecmp(joined.c_str(), "(unbound)") == 0;
    std::snprintf(s_text[hotkey], sizeof s_text[hotkey], "%s", none ? "" : joined.c_str());
    copy_str(m->hotkey_labels[hotkey], sizeof m->hotkey_labels[hotkey], none ? "(unbound)" : joined.c_str());
}

bool parse_chord(const char* chord, int* modifiers, SDL_Keycode* key);

// Where a comment after the chords begins: at a "#" that is not the key of a chord ("#", "Ctrl+#",
// "Keypad #"), one that ends the chord begun after the last ",".
size_t comment_start(const std::string& value) {
    for (size_t at = value.find('#'); at != std::string::npos; at = value.find('#', at + 1)) {
        size_t next = at + 1;
        while (next < value.size() && (value[next] == ' ' || value[next] == '\t')) ++next;
        const size_t comma = value.rfind(',', at);
        const size_t begin = comma == std::string::npos ? 0 : comma + 1;
        int modifiers = 0;
        SDL_Keycode key = SDLK_UNKNOWN;
        const bool closes = next == value.size() || value[next] == ',';
        if (!closes || !parse_chord(value.substr(begin, at + 1 - begin).c_str(), &modifiers, &key)) return at;
    }
    return std::string::npos;
}

// Reads [KeyMap] again whenever the configuration file changed (the game writes it too); hotkeys
// without a line keep their defaults.
void ensure_loaded(LauncherModel* m) {
    const std::string path = config_path(m);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) st.st_size = -1;
    if (s_loaded && path == s_loaded_from && st.st_size == s_loaded_size && st.st_mtim.tv_sec == s_loaded_time.tv_sec &&
        st.st_mtim.tv_nsec == s_loaded_time.tv_nsec) {
        return;
    }
    s_loaded = true;
    s_loaded_from = path;
    s_loaded_time = st.st_mtim;
    s_loaded_size = st.st_size;
    for (int i = 0; i < kLauncherHotkeyCount; ++i) set_text(m, i, kKeys[i].defaults);
    std::FILE* f = std::fopen(path.c_str(), "r");
    if (f == nullptr) return;
    char line[1024];
    bool in_section = false;
    while (std::fgets(line, sizeof line, f) != nullptr) {
        const std::string text = key_name_trim(line);
        if (!text.empty() && text[0] == '[') {
            in_section = strcasecmp(text.c_str(), "[KeyMap]") == 0;
            continue;
        }
        const size_t eq = text.find('=');
        if (!in_section || eq == std::string::npos || text[0] == ';' || text[0] == '#') continue;
        const std::string key = key_name_trim(text.substr(0, eq));
        std::string value = key_name_trim(text.substr(eq + 1));
        value = value.substr(0, comment_start(value));
        for (int i = 0; i < kLauncherHotkeyCount; ++i) {
            if (strcasecmp(key.c_str(), kKeys[i].name) == 0) set_text(m, i, key_name_trim(value));
        }
    }
    std::fclose(f);
}

// Splits a chord into its modifier mask (1 Shift, 2 Ctrl, 4 Alt) and key; false when the key is
// not a known key name.
bool parse_chord(const char* chord, int* modifiers, SDL_Keycode* key) {
    std::string rest = key_name_trim(chord != nullptr ? chord : "");
    *modifiers = 0;
    for (bool more = true; more;) {
        more = false;
        const std::pair<const char*, int> prefixes[] = {{"Shift+", 1}, {"Ctrl+", 2}, {"Alt+", 4}};
        for (const auto& [prefix, bit] : prefixes) {
            const size_t n = std::strlen(prefix);
            if (rest.size() > n && strncasecmp(rest.c_str(), prefix, n) == 0) {
                *modifiers |= bit;
                rest = rest.substr(n);
                more = true;
            }
        }
    }
    *key = SDL_GetKeyFromName(key_name_trim(rest).c_str());
    return *key != SDLK_UNKNOWN;
}

// Empty for key 0 or a key SDL cannot name; other modifiers (the GUI keys) are no part of a chord.
std::string chord_text(int key, int modifiers) {
    const char* name = key != 0 ? SDL_GetKeyName(key) : nullptr;
    if (name == nullptr || name[0] == '\0') return {};
    std::string text;
    if ((modifiers & KMOD_CTRL) != 0) text += "Ctrl+";
    if ((modifiers & KMOD_ALT) != 0) text += "Alt+";
    if ((modifiers & KMOD_SHIFT) != 0) text += "Shift+";
    return text + name;
}

void write_line(LauncherModel* m, int hotkey, const std::string& joined) {
    const std::string path = config_path(m);
    s_unsaved = launcher_ini_kv_write(path.empty() ? "config.ini" : path.c_str(), "KeyMap", kKeys[hotkey].name,
                                      joined.empty() ? "None" : joined.c_str()) == 0;
    s_unsaved_reason = s_unsaved ? launcher_ini_kv_failure() : "";
    set_text(m, hotkey, joined);
}

}  // namespace

extern "C" int launcher_binds_hotkey_slots(LauncherModel* m, int hotkey, char chords[4][64]) {
    if (m == nullptr || hotkey < 0 || hotkey >= kLauncherHotkeyCount) return 0;
    ensure_loaded(m);
    int count = 0;
    // A chord of the comma key ("," or "Ctrl+,") keeps its comma.
    const std::vector<std::string> pieces = key_name_list_split(s_text[hotkey], [](const std::string& chord) {
        int modifiers = 0;
        SDL_Keycode key = SDLK_UNKNOWN;
        return parse_chord(chord.c_str(), &modifiers, &key);
    });
    for (const std::string& chord : pieces) {
        if (count == 4) break;
        if (strcasecmp(chord.c_str(), "(unbound)") != 0 && strcasecmp(chord.c_str(), "None") != 0) {
            if (chords != nullptr) std::snprintf(chords[count], 64, "%s", chord.c_str());
            ++count;
        }
    }
    return count;
}

extern "C" bool launcher_binds_hotkeys_equal(const char* a, const char* b) {
    int ma = 0;
    int mb = 0;
    SDL_Keycode ka = SDLK_UNKNOWN;
    SDL_Keycode kb = SDLK_UNKNOWN;
    return parse_chord(a, &ma, &ka) && parse_chord(b, &mb, &kb) && ma == mb && ka == kb;
}

extern "C" void launcher_binds_set_hotkey_slot(LauncherModel* m, int hotkey, int slot, int key, int modifiers) {
    if (m == nullptr || hotkey < 0 || hotkey >= kLauncherHotkeyCount || slot < 0 || slot > 3) return;
    char chords[4][64];
    const int count = launcher_binds_hotkey_slots(m, hotkey, chords);
    if (slot > count) return;
    std::string joined;
    for (int i = 0; i < count || i == slot; ++i) {
        const std::string chord = i == slot ? chord_text(key, modifiers) : chords[i];
        if (chord.empty()) continue;
        joined += (joined.empty() ? "" : ",") + chord;
    }
    write_line(m, hotkey, joined);
}

extern "C" void launcher_binds_reset_hotkeys(LauncherModel* m, uint32_t mask) {
    if (m == nullptr) return;
    launcher_model_cancel_hk_capture(m);
    ensure_loaded(m);
    for (int i = 0; i < kLauncherHotkeyCount; ++i) {
        if ((mask & (1u << i)) == 0) continue;
        const bool none = std::strcmp(kKeys[i].defaults, "None") == 0;
        write_line(m, i, none ? std::string() : kKeys[i].defaults);
    }
}

const char* launcher_hotkey_text(LauncherModel* m, int hotkey) {
    if (m == nullptr || hotkey < 0 || hotkey >= kLauncherHotkeyCount) return "(unbound)";
    ensure_loaded(m);
    return s_text[hotkey][0] != '\0' ? s_text[hotkey] : "(unbound)";
}

int launcher_hotkey_capture_slot() { return s_capture_slot; }

void launcher_hotkey_set_capture_slot(int slot) { s_capture_slot = slot; }

extern "C" int launcher_binds_hotkeys_unsaved(void) { return s_unsaved ? 1 : 0; }

extern "C" const char* launcher_binds_hotkeys_unsaved_reason(void) { return s_unsaved_reason.c_str(); }
