// NES binding store: the runner's keybinds.ini read whole and changed one key at a time.
#include "launcher/bindings/nes_binds.h"

#include <SDL.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/bindings/ini_kv_write.h"
#include "runtime/atomic_write.h"
#include "runtime/bounded_file.h"

namespace {

constexpr int kPlayers = 4;
constexpr int kButtons = 8;
constexpr int kCamera = 12;
constexpr const char* kNesKbKeyName[kButtons] = {"up", "down", "left", "right", "a", "b", "start", "select"};
constexpr int kNesDefaultsP1[kButtons] = {82, 81, 80, 79, 29, 27, 40, 49};
constexpr int kNesDefaultsP2[kButtons] = {26, 22, 4, 7, 14, 15, 49, 229};
constexpr const char* kNesCameraKeyName[kCamera] = {"look_up",   "look_down",  "look_left",      "look_right",
                                                    "roll_left", "roll_right", "zoom_in",        "zoom_out",
                                                    "sprite_smaller", "sprite_larger", "reset", "toggle"};
constexpr int kNesCameraDefaults[kCamera] = {96, 90, 92, 94, 95, 97, 87, 86, 89, 91, 93, 98};

int s_keys[kPlayers][kButtons];
int s_mouse = 1;
int s_crosshair = 1;
int s_camera[kCamera];
bool s_camera_read[kCamera];
bool s_loaded = false;

const char* name_of(int code) {
    if (code <= 0 || code >= SDL_NUM_SCANCODES) return "None";
    const char* name = SDL_GetScancodeName(static_cast<SDL_Scancode>(code));
    return name != nullptr && name[0] != '\0' ? name : "None";
}

std::string trim(const std::string& text) {
    const char* blanks = " \t\r\n\v\f";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

void default_keys(int player) {
    for (int b = 0; b < kButtons; ++b) s_keys[player][b] = player == 0 ? kNesDefaultsP1[b] : player == 1 ? kNesDefaultsP2[b] : 0;
}

std::string section_of(int player) { return "player" + std::to_string(player + 1); }

int write_key(const char* path, const std::string& section, const char* key, const char* value) {
    return launcher_ini_kv_write(path, section.c_str(), key, value);
}

std::string new_file() {
    std::string out =
        "# NES Controller Keybinds\n"
        "# Edit key names to customize. Use SDL key names.\n"
        "# Common keys: Z, X, Tab, Return, Up, Down, Left, Right\n"
        "# A, B, C, ..., W, S, D, K, L, Space, Left Shift, Right Shift\n"
        "\n";
    constexpr int kOrder[kButtons] = {4, 5, 7, 6, 0, 1, 2, 3};  // a, b, select, start, up, down, left, right
    for (int p = 0; p < 2; ++p) {
        out += "[" + section_of(p) + "]\n";
        for (int b : kOrder) out += std::string(kNesKbKeyName[b]) + " = " + name_of(s_keys[p][b]) + "\n";
        out += "\n";
    }
    out += "[zapper]\n"
           "# Mouse as the Zapper light gun (default on for Zapper games):\n"
           "# left click = trigger, mouse position = aim.  Set false to disable.\n";
    out += std::string("mouse = ") + (s_mouse != 0 ? "true" : "false") + "\n";
    out += "# Show a crosshair at the aim point (and hide the OS cursor).\n";
    out += std::string("crosshair = ") + (s_crosshair != 0 ? "true" : "false") + "\n\n";
    out += "[camera]\n# Optional Voxel/3D camera keys. Gamepad look defaults to the right stick.\n";
    for (int i = 0; i < kCamera; ++i) out += std::string(kNesCameraKeyName[i]) + " = " + name_of(s_camera[i]) + "\n";
    out += "\n";
    out += "# Gamepad bindings (SDL game-controller button names).\n"
           "# Values may list multiple buttons separated by commas, e.g. \"a, b\".\n"
           "# Valid names: a b x y back start guide leftshoulder rightshoulder\n"
           "#   leftstick rightstick dpup dpdown dpleft dpright (use \"none\" to unbind).\n"
           "# deadzone: left-stick threshold 0-32767.  analog: stick also moves the d-pad.\n"
           "# Names are positional (a=bottom, b=right, x=left, y=top on an Xbox pad).\n"
           "\n";
    for (int n = 1; n <= 2; ++n) {
        out += "[gamepad" + std::to_string(n) + "]\n";
        out += "a = a,b\nb = x,y\nselect = back\nstart = start\nup = dpup\ndown = dpdown\nleft = dpleft\n"
               "right = dpright\ndeadzone = 16000\nanalog = true\n\n";
    }
    return out;
}

void read_file(FILE* file, const char* path) {
    char buffer[256];
    enum { kNone, kPlayer, kZapper, kCameraSection } kind = kNone;
    int player = 0;
    while (std::fgets(buffer, sizeof buffer, file) != nullptr) {
        const std::string line = trim(buffer);
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        if (line[0] == '[') {
            const size_t close = line.find(']');
            const std::string name = line.substr(1, close == std::string::npos ? std::string::npos : close - 1);
            kind = kNone;
            for (int p = 0; p < kPlayers; ++p) {
                if (name == section_of(p)) {
                    kind = kPlayer;
                    player = p;
                }
            }
            if (name == "zapper") kind = kZapper;
            if (name == "camera") kind = kCameraSection;
            continue;
        }
        const size_t eq = line.find('=');
        if (eq == std::string::npos || kind == kNone) continue;
        const std::string key = lower(trim(line.substr(0, eq)));
        const std::string value = trim(line.substr(eq + 1));
        if (kind == kPlayer) {
            for (int b = 0; b < kButtons; ++b) {
                if (key == kNesKbKeyName[b]) s_keys[player][b] = nes_kb_name_to_scancode(value.c_str());
            }
        } else if (kind == kZapper) {
            const std::string v = lower(value.substr(0, 15));
            const int on = v == "true" || v == "1" || v == "yes" ? 1 : 0;
            if (key == "mouse") s_mouse = on;
            if (key == "crosshair") s_crosshair = on;
        } else {
            for (int i = 0; i < kCamera; ++i) {
                if (key != kNesCameraKeyName[i]) continue;
                s_camera[i] = nes_kb_name_to_scancode(value.c_str());
                s_camera_read[i] = true;
            }
        }
    }
    // An older file gains the camera keys it lacks.
    for (int i = 0; i < kCamera; ++i) {
        if (!s_camera_read[i]) write_key(path, "camera", kNesCameraKeyName[i], name_of(s_camera[i]));
    }
}

void ensure_loaded(const char* path) {
    if (!s_loaded) vui_nes_binds_init(path);
}

}  // namespace

extern "C" int nes_kb_name_to_scancode(const char* name) {
    if (name == nullptr || name[0] == '\0') return 0;
    const SDL_Scancode code = SDL_GetScancodeFromName(name);
    if (code != SDL_SCANCODE_UNKNOWN) return code;
    const std::string cut = lower(std::string(name, strnlen(name, 31)));
    static constexpr struct {
        const char* alias;
        int code;
    } kAliases[] = {{"enter", 40},     {"return", 40}, {"tab", 43},  {"space", 44},  {"lshift", 225}, {"rshift", 229},
                    {"lctrl", 224},    {"rctrl", 228}, {"backslash", 49}, {"escape", 41}, {"esc", 41}, {"backspace", 42}};
    for (const auto& a : kAliases) {
        if (cut == a.alias) return a.code;
    }
    return 0;
}

extern "C" void vui_nes_binds_init(const char* path) {
    for (int p = 0; p < kPlayers; ++p) default_keys(p);
    s_mouse = 1;
    s_crosshair = 1;
    std::memcpy(s_camera, kNesCameraDefaults, sizeof s_camera);
    std::memset(s_camera_read, 0, sizeof s_camera_read);
    s_loaded = true;
    if (path == nullptr) return;
    FILE* file = bounded_file_open(path, kLauncherIniMaxBytes, nullptr);
    // Only a missing file is written fresh: a FIFO, a device or a file past the cap stays as it is.
    if (file == nullptr && errno != ENOENT && errno != ENOTDIR) return;
    if (file == nullptr) {
        std::string error;
        if (!psx::atomic_write_file(path, new_file(), &error)) {
            std::fprintf(stderr, "[nes_binds] Could not write %s: %s\n", path, error.c_str());
        }
        return;
    }
    read_file(file, path);
    std::fclose(file);
}

extern "C" int vui_nes_binds_get(const char* path, int player, int button) {
    ensure_loaded(path);
    return player >= 0 && player < kPlayers && button >= 0 && button < kButtons ? s_keys[player][button] : 0;
}

extern "C" int vui_nes_binds_set(const char* path, int player, int button, int code) {
    ensure_loaded(path);
    if (player < 0 || player >= kPlayers || button < 0 || button >= kButtons) return 0;
    s_keys[player][button] = code;
    return write_key(path, section_of(player), kNesKbKeyName[button], name_of(code));
}

extern "C" int vui_nes_binds_reset(const char* path, int player) {
    ensure_loaded(path);
    if (player < 0 || player >= kPlayers) return 0;
    default_keys(player);
    int written = 1;
    for (int b = 0; b < kButtons; ++b) written &= write_key(path, section_of(player), kNesKbKeyName[b], name_of(s_keys[player][b]));
    return written;
}

extern "C" void vui_nes_zapper_get(const char* path, int* mouse, int* crosshair) {
    ensure_loaded(path);
    if (mouse != nullptr) *mouse = s_mouse;
    if (crosshair != nullptr) *crosshair = s_crosshair;
}

extern "C" int vui_nes_zapper_set(const char* path, int mouse, int crosshair) {
    s_mouse = mouse != 0 ? 1 : 0;
    s_crosshair = crosshair != 0 ? 1 : 0;
    const int written = write_key(path, "zapper", "mouse", s_mouse != 0 ? "true" : "false");
    return written & write_key(path, "zapper", "crosshair", s_crosshair != 0 ? "true" : "false");
}

extern "C" int vui_nes_camera_bind_get(const char* path, int index) {
    ensure_loaded(path);
    return index >= 0 && index < kCamera ? s_camera[index] : 0;
}

extern "C" int vui_nes_camera_bind_set(const char* path, int index, int code) {
    ensure_loaded(path);
    if (index < 0 || index >= kCamera) return 0;
    s_camera[index] = code;
    return write_key(path, "camera", kNesCameraKeyName[index], name_of(code));
}

extern "C" int vui_nes_camera_bind_reset(const char* path) {
    ensure_loaded(path);
    std::memcpy(s_camera, kNesCameraDefaults, sizeof s_camera);
    int written = 1;
    for (int i = 0; i < kCamera; ++i) written &= write_key(path, "camera", kNesCameraKeyName[i], name_of(s_camera[i]));
    return written;
}
