// Host key map: a static table rebuilt by every load.
#include "frontend/frame_loop/input/host_keymap.h"

#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "devices/input/key_name_list.h"
#include "launcher/bindings/ini_kv_write.h"
#include "platform/sdl/sdl3.h"
#include "runtime/bounded_file.h"

namespace {

struct Action {
    HostKeyBinding bindings[HOST_KEY_MAX_BINDINGS];
    int32_t count;
    int32_t unbound;
};

Action s_actions[HOST_KEY_ACTION_COUNT];

const char* const kNames[HOST_KEY_ACTION_COUNT] = {
    "Fullscreen", "Turbo",        "VolumeUp",    "VolumeDown",  "DisplayPerf",         "Rewind",
    "SaveStateMenu", "Scanlines", "TurboToggle", "CaptureMark", "OpenLauncher",        "MouseCapture",
    "ReplayRecord", "RuntimeMenu", "SwapControllerPorts", "AnalogMode", "QuickSave", "QuickLoad", "Screenshot"};

struct Default {
    int action;
    SDL_Keycode key;
    SDL_Scancode scancode;
    uint32_t modifiers;
};

const Default kDefaults[] = {
    {HOST_KEY_FULLSCREEN, SDLK_F11, SDL_SCANCODE_F11, 0},
    {HOST_KEY_FULLSCREEN, SDLK_RETURN, SDL_SCANCODE_RETURN, HOST_KEY_ALT},
    {HOST_KEY_FULLSCREEN, SDLK_f, SDL_SCANCODE_F, HOST_KEY_CTRL},
    {HOST_KEY_TURBO, SDLK_TAB, SDL_SCANCODE_TAB, 0},
    {HOST_KEY_VOLUME_UP, SDLK_KP_PLUS, SDL_SCANCODE_KP_PLUS, 0},
    {HOST_KEY_VOLUME_DOWN, SDLK_KP_MINUS, SDL_SCANCODE_KP_MINUS, 0},
    {HOST_KEY_DISPLAY_PERF, SDLK_f, SDL_SCANCODE_F, 0},
    {HOST_KEY_REWIND, SDLK_F8, SDL_SCANCODE_F8, 0},
    {HOST_KEY_SAVE_STATE_MENU, SDLK_F7, SDL_SCANCODE_F7, 0},
    {HOST_KEY_SCANLINES, SDLK_F6, SDL_SCANCODE_F6, 0},
    {HOST_KEY_TURBO_TOGGLE, SDLK_F9, SDL_SCANCODE_F9, 0},
    {HOST_KEY_CAPTURE_MARK, SDLK_m, SDL_SCANCODE_M, HOST_KEY_CTRL},
    {HOST_KEY_OPEN_LAUNCHER, SDLK_l, SDL_SCANCODE_L, HOST_KEY_CTRL},
    {HOST_KEY_OPEN_LAUNCHER, SDLK_F10, SDL_SCANCODE_F10, 0},
    {HOST_KEY_MOUSE_CAPTURE, SDLK_F10, SDL_SCANCODE_F10, HOST_KEY_CTRL},
    {HOST_KEY_REPLAY_RECORD, SDLK_F12, SDL_SCANCODE_F12, 0},
    {HOST_KEY_RUNTIME_MENU, SDLK_F1, SDL_SCANCODE_F1, 0},
    {HOST_KEY_SWAP_CONTROLLER_PORTS, SDLK_F6, SDL_SCANCODE_F6, HOST_KEY_CTRL},
    {HOST_KEY_ANALOG_MODE, SDLK_F3, SDL_SCANCODE_F3, 0},
    {HOST_KEY_QUICK_SAVE, SDLK_F5, SDL_SCANCODE_F5, 0},
    {HOST_KEY_QUICK_LOAD, SDLK_F5, SDL_SCANCODE_F5, HOST_KEY_SHIFT},
    {HOST_KEY_SCREENSHOT, SDLK_PRINTSCREEN, SDL_SCANCODE_PRINTSCREEN, 0},
};

bool starts_with_nocase(const std::string& s, const char* prefix) {
    return strncasecmp(s.c_str(), prefix, std::strlen(prefix)) == 0;
}

int action_by_name(const std::string& name) {
    for (int i = 0; i < HOST_KEY_ACTION_COUNT; ++i) {
        if (strcasecmp(name.c_str(), kNames[i]) == 0) return i;
    }
    return -1;
}

// Takes the modifier prefixes off a chord; the rest is the key's name.
std::string chord_key_name(std::string entry, uint32_t* modifiers) {
    *modifiers = 0;
    for (bool more = true; more;) {
        more = false;
        for (const auto& [prefix, mask] : {std::pair{"Shift+", HOST_KEY_SHIFT}, std::pair{"Ctrl+", HOST_KEY_CTRL},
                                           std::pair{"Alt+", HOST_KEY_ALT}}) {
            if (starts_with_nocase(entry, prefix)) {
                *modifiers |= uint32_t(mask);
                entry = entry.substr(std::strlen(prefix));
                more = true;
            }
        }
    }
    return key_name_trim(entry);
}

bool names_key(const std::string& chord) {
    uint32_t modifiers = 0;
    return SDL_GetKeyFromName(chord_key_name(key_name_trim(chord), &modifiers).c_str()) != SDLK_UNKNOWN;
}

void read_entry(Action& action, std::string entry) {
    entry = key_name_trim(entry);
    if (strcasecmp(entry.c_str(), "(unbound)") == 0 || strcasecmp(entry.c_str(), "None") == 0) return;
    uint32_t modifiers = 0;
    const std::string name = chord_key_name(entry, &modifiers);
    const SDL_Keycode key = SDL_GetKeyFromName(name.c_str());
    if (key == SDLK_UNKNOWN) {
        std::fprintf(stderr, "host_keymap: unknown key '%s'\n", name.c_str());
        return;
    }
    if (action.count < HOST_KEY_MAX_BINDINGS) {
        action.bindings[action.count++] = HostKeyBinding{key, SDL_GetScancodeFromName(name.c_str()), modifiers};
    }
}

void read_file(const char* path) {
    // A FIFO or a device as config.ini is not waited on or read: the defaults stay.
    FILE* file = bounded_file_open(path, kLauncherIniMaxBytes, nullptr);
    if (!file) return;
    char line[512];
    bool in_section = false;
    while (std::fgets(line, sizeof line, file)) {
        const char* p = line;
        while (*p == ' ' || *p == '\t') ++p;
        if (*p == '\0' || *p == '\n' || *p == '\r' || *p == ';' || *p == '#') continue;
        if (*p == '[') {
            const char* end = std::strchr(p, ']');
            const std::string name = end ? std::string(p + 1, size_t(end - p - 1)) : std::string(p + 1);
            in_section = strcasecmp(name.c_str(), "KeyMap") == 0;
            continue;
        }
        if (!in_section) continue;
        const char* eq = std::strchr(p, '=');
        if (!eq) continue;
        const int index = action_by_name(key_name_trim(std::string(p, size_t(eq - p))));
        if (index < 0) continue;
        Action& action = s_actions[index];
        action = Action{};
        std::string value = key_name_trim(eq + 1);
        if (value.size() > 255) value.resize(255);
        // A chord of the comma key ("," or "Ctrl+,") keeps its comma.
        for (const std::string& entry : key_name_list_split(value, names_key)) read_entry(action, entry);
        if (action.count == 0) action.unbound = 1;
    }
    std::fclose(file);
}

bool modifiers_match(uint32_t a, uint32_t b) {
    return ((a & HOST_KEY_CTRL) != 0) == ((b & HOST_KEY_CTRL) != 0) &&
           ((a & HOST_KEY_ALT) != 0) == ((b & HOST_KEY_ALT) != 0) &&
           ((a & HOST_KEY_SHIFT) != 0) == ((b & HOST_KEY_SHIFT) != 0);
}

const char* label_word(char c) {
    switch (c) {
        case '"': case '\'': return "APOS";
        case '+': return "PLUS";
        case ',': case '<': return "COMMA";
        case '-': case '_': return "MINUS";
        case '.': case '>': return "DOT";
        case '/': case '?': return "SLASH";
        case ':': case ';': return "SEMI";
        case '=': return "EQUAL";
        case '[': case '{': return "LBRK";
        case '\\': case '|': return "BSLH";
        case ']': case '}': return "RBRK";
        case '`': case '~': return "GRAVE";
        default: return nullptr;
    }
}

struct Loaded {
    Loaded() { host_keymap_load(nullptr); }
} s_loaded;

}  // namespace

extern "C" int host_keymap_load(const char* path) {
    for (Action& action : s_actions) action = Action{};
    if (path && path[0]) read_file(path);
    bool defaulted[HOST_KEY_ACTION_COUNT] = {};
    for (int i = 0; i < HOST_KEY_ACTION_COUNT; ++i) defaulted[i] = s_actions[i].count == 0 && !s_actions[i].unbound;
    for (const Default& d : kDefaults) {
        Action& action = s_actions[d.action];
        if (defaulted[d.action] && action.count < HOST_KEY_MAX_BINDINGS) {
            action.bindings[action.count++] = HostKeyBinding{d.key, d.scancode, d.modifiers};
        }
    }
    return 1;
}

extern "C" int32_t host_keymap_default_scancode(int action) {
    for (const Default& d : kDefaults) {
        if (d.action == action) return d.scancode;
    }
    return 0;
}

extern "C" int host_keymap_match_event(int action, int32_t keycode, int32_t scancode, uint32_t modifiers) {
    if (action < 0 || action >= HOST_KEY_ACTION_COUNT) return 0;
    const Action& a = s_actions[action];
    for (int i = 0; i < a.count; ++i) {
        const HostKeyBinding& b = a.bindings[i];
        const bool key = scancode > 0 ? (b.keycode == keycode || b.scancode == scancode) : b.keycode == keycode;
        if (key && modifiers_match(b.modifiers, modifiers)) return 1;
    }
    return 0;
}

extern "C" int host_keymap_match(int action, int32_t keycode, uint32_t modifiers) {
    return host_keymap_match_event(action, keycode, 0, modifiers);
}

extern "C" int host_keymap_down(int action, const uint8_t* key_state, uint32_t modifiers) {
    if (!key_state || action < 0 || action >= HOST_KEY_ACTION_COUNT) return 0;
    const Action& a = s_actions[action];
    for (int i = 0; i < a.count; ++i) {
        const int32_t sc = a.bindings[i].scancode;
        if (sc >= 1 && sc <= 511 && key_state[sc] && modifiers_match(a.bindings[i].modifiers, modifiers)) return 1;
    }
    return 0;
}

extern "C" const char* host_keymap_label(int action, char* buffer, size_t size) {
    if (!buffer || size == 0) return "";
    std::string text;
    const Action* a = action >= 0 && action < HOST_KEY_ACTION_COUNT ? &s_actions[action] : nullptr;
    if (!a || a->count == 0) {
        if (a && !a->unbound) {
            if (action == HOST_KEY_REWIND) text = "F8";
            if (action == HOST_KEY_SAVE_STATE_MENU) text = "F7";
            if (action == HOST_KEY_MOUSE_CAPTURE) text = "Ctrl+F10";
        }
    } else {
        const HostKeyBinding& b = a->bindings[0];
        if (b.modifiers & HOST_KEY_CTRL) text += "Ctrl+";
        if (b.modifiers & HOST_KEY_ALT) text += "Alt+";
        if (b.modifiers & HOST_KEY_SHIFT) text += "Shift+";
        std::string name = SDL_GetKeyName(b.keycode);
        if (name.empty()) name = "?";
        if (name.size() == 1) {
            if (const char* word = label_word(name[0])) name = word;
        }
        for (char c : name) {
            const char upper = char(std::toupper(static_cast<unsigned char>(c)));
            text += (upper >= 32 && upper <= 90) ? upper : '?';
        }
    }
    std::snprintf(buffer, size, "%s", text.c_str());
    return buffer;
}

extern "C" int host_keymap_bindings(int action, HostKeyBinding* out) {
    if (action < 0 || action >= HOST_KEY_ACTION_COUNT) return 0;
    const Action& a = s_actions[action];
    if (out) std::memcpy(out, a.bindings, sizeof(HostKeyBinding) * size_t(a.count));
    return a.count;
}
