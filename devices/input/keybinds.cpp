// Keyboard bindings: keys and mouse buttons for the pads of five players and the GunCon, and
// the file keybinds.ini that stores them.
#include "devices/input/keybinds.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "devices/input/input_host_hooks.h"
#include "devices/input/key_name_list.h"
#include "platform/sdl/sdl3.h"
#include "runtime/atomic_write.h"

namespace {

struct ButtonInfo {
    const char* name;
    const char* label;
    uint16_t mask;
};

constexpr ButtonInfo s_buttons[kKeybindButtons] = {
    {"up", "Up", 0x0010},
    {"down", "Down", 0x0040},
    {"left", "Left", 0x0080},
    {"right", "Right", 0x0020},
    {"cross", "Cross (X)", 0x4000},
    {"circle", "Circle (O)", 0x2000},
    {"square", "Square", 0x8000},
    {"triangle", "Triangle", 0x1000},
    {"l1", "L1", 0x0400},
    {"r1", "R1", 0x0800},
    {"l2", "L2", 0x0100},
    {"r2", "R2", 0x0200},
    {"l3", "L3 (stick)", 0x0002},
    {"r3", "R3 (stick)", 0x0004},
    {"start", "Start", 0x0008},
    {"select", "Select", 0x0001},
    {"ls_up", "L-Stick Up", 0},
    {"ls_down", "L-Stick Down", 0},
    {"ls_left", "L-Stick Left", 0},
    {"ls_right", "L-Stick Right", 0},
    {"rs_up", "R-Stick Up", 0},
    {"rs_down", "R-Stick Down", 0},
    {"rs_left", "R-Stick Left", 0},
    {"rs_right", "R-Stick Right", 0},
};

constexpr int32_t s_default_binds[kKeybindButtons] = {82, 81, 80, 79, 27, 22, 29, 4,  20, 26, 8, 21,
                                                      23, 28, 40, 229, 82, 81, 80, 79, 0,  0,  0, 0};

constexpr const char* s_guncon_names[kKeybindGunconInputs] = {"trigger", "a", "b", "no_light", "offscreen_shot"};
constexpr int32_t s_guncon_defaults[kKeybindGunconInputs][2] = {{513, 0}, {515, 4}, {514, 7}, {516, 0}, {26, 0}};

constexpr int kCodeLimit = 518;

int32_t kb_binds[kKeybindPlayers][kKeybindButtons];
int32_t kb_alt_binds[kKeybindPlayers][kKeybindButtons];
int32_t kb_guncon_binds[kKeybindGunconInputs][2];
int32_t kb_session_rows[kKeybindPlayers][kKeybindButtons];
bool kb_session_active[kKeybindPlayers];
bool s_suppressed[kKeybindPlayers][kCodeLimit];
char s_keybinds_path[1024];
bool s_read_only = false;  // the file exists but could not be read: it is never rewritten

void reset_tables() {
    for (int p = 0; p < kKeybindPlayers; ++p) {
        std::memcpy(kb_binds[p], s_default_binds, sizeof s_default_binds);
        std::memset(kb_alt_binds[p], 0, sizeof kb_alt_binds[p]);
    }
    std::memcpy(kb_guncon_binds, s_guncon_defaults, sizeof s_guncon_defaults);
    std::memset(kb_session_rows, 0, sizeof kb_session_rows);
    std::memset(kb_session_active, 0, sizeof kb_session_active);
    std::memset(s_suppressed, 0, sizeof s_suppressed);
    s_keybinds_path[0] = '\0';
    s_read_only = false;
}

struct TablesAtLoad {
    TablesAtLoad() { reset_tables(); }
} s_tables_at_load;

bool valid_player(int player) { return player >= 1 && player <= kKeybindPlayers; }

std::string trim(const std::string& text) {
    size_t b = 0, e = text.size();
    while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
    return text.substr(b, e - b);
}

std::string lower(std::string text) {
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool code_down(const uint8_t* keys, int code) {
    if (code > kKeybindMouseBase && code < kCodeLimit) {
        return (SDL_GetMouseState(nullptr, nullptr) & SDL_BUTTON(code - kKeybindMouseBase)) != 0;
    }
    return code >= 1 && code < kKeybindMouseBase && keys[code] != 0;
}

// One binding of player index `p`: a suppressed code does not count, and its mark goes once it is up.
bool binding_held(const uint8_t* keys, int p, int code) {
    if (code <= 0 || code >= kCodeLimit) return false;
    const bool down = code_down(keys, code);
    if (s_suppressed[p][code]) {
        if (!down) s_suppressed[p][code] = false;
        return false;
    }
    return down;
}

bool held(const uint8_t* keys, int player, int index) {
    const int p = player - 1;
    if (kb_session_active[p]) return binding_held(keys, p, kb_session_rows[p][index]);
    const bool primary = binding_held(keys, p, kb_binds[p][index]);
    const bool alternate = binding_held(keys, p, kb_alt_binds[p][index]);
    return primary || alternate;
}

// Writes "name = primary[, alternate]" with the name padded to `width`.
void append_binding(std::string& out, int width, const char* name, int primary, int alternate) {
    char line[160];
    if (alternate != 0) {
        std::snprintf(line, sizeof line, "%-*s = %s, %s\n", width, name, keybinds_scancode_to_name(primary),
                      keybinds_scancode_to_name(alternate));
    } else {
        std::snprintf(line, sizeof line, "%-*s = %s\n", width, name, keybinds_scancode_to_name(primary));
    }
    out += line;
}

std::string ini_text() {
    std::string out =
        "# PSXZorv Keyboard Keybinds (keyboard -> DualShock).\n"
        "# Edit values and restart, or rebind live in the launcher's Controls page.\n"
        "# Use SDL key names. Common: A B C ... Z, 0-9, F1-F12, Up Down Left Right,\n"
        "# Return, Tab, Space, Left Shift, Right Shift, Left Ctrl, Right Ctrl,\n"
        "# Backspace, Escape, Backslash. Use \"None\" to leave an input unbound.\n"
        "# Mouse buttons also bind: Mouse1 (left), Mouse2 (middle), Mouse3 (right),\n"
        "# Mouse4/Mouse5 (side); aliases LMB, MMB, RMB.\n"
        "# Each input accepts an optional SECOND binding after a comma - both\n"
        "# assert the input:  cross = X, Mouse1\n"
        "#\n"
        "# Buttons: up/down/left/right, cross/circle/square/triangle, l1/r1/l2/r2,\n"
        "# l3/r3 (stick clicks), start/select. ls_* / rs_* are the left/right\n"
        "# analog-stick DIRECTIONS driven from the keyboard (analog pad modes).\n"
        "#\n"
        "# Every player slot defaults to the same keyboard map. Rebind per slot\n"
        "# for simultaneous multi-keyboard play (route a port to \"Keyboard\").\n"
        "\n";
    for (int p = 0; p < kKeybindPlayers; ++p) {
        out += "[player" + std::to_string(p + 1) + "]\n";
        for (int i = 0; i < kKeybindButtons; ++i) {
            append_binding(out, 9, s_buttons[i].name, kb_binds[p][i], kb_alt_binds[p][i]);
        }
        out += "\n";
    }
    out +=
        "[guncon]\n"
        "# GunCon light gun (a player whose device is \"guncon\"). The pointer\n"
        "# aims. a / b are the gun's side buttons (A left side, B right side).\n"
        "# no_light: held, the gun sees no light (aim off-screen, e.g. reload).\n"
        "# offscreen_shot: held, no light AND trigger.\n";
    for (int g = 0; g < kKeybindGunconInputs; ++g) {
        append_binding(out, 14, s_guncon_names[g], kb_guncon_binds[g][0], kb_guncon_binds[g][1]);
    }
    out += "\n";
    return out;
}

bool write_ini() {
    if (s_read_only) return false;
    std::string error;
    if (!psx::atomic_write_file(s_keybinds_path, ini_text(), &error)) {
        std::fprintf(stderr, "[Keybinds] Could not write %s: %s\n", s_keybinds_path, error.c_str());
        const InputHostHooks& h = input_host_hooks();
        if (h.osd_notice != nullptr) h.osd_notice("Key bindings not saved: keybinds.ini could not be written", 4000);
        return false;
    }
    std::printf("[Keybinds] Wrote %s\n", s_keybinds_path);
    return true;
}

void choose_path(const char* location) {
    std::string dir;
    if (location != nullptr && location[0] != '\0') {
        const std::string loc = location;
        struct stat st {};
        if (loc.back() == '/' || loc.back() == '\\') {
            dir = loc;
        } else if (stat(location, &st) == 0 && S_ISDIR(st.st_mode)) {
            dir = loc + "/";
        } else {
            const size_t cut = loc.find_last_of("/\\");
            if (cut != std::string::npos) dir = loc.substr(0, cut + 1);
        }
    }
    std::snprintf(s_keybinds_path, sizeof s_keybinds_path, "%skeybinds.ini", dir.c_str());
}

// Reads one "key = primary[, alternate]" value into a binding pair; a key named with a comma
// ("," or "Keypad ,") keeps its comma.
void read_pair(const std::string& value, int (*code_of)(const char*), int32_t* primary, int32_t* alternate) {
    const std::vector<std::string> names =
        key_name_list_split(value, [code_of](const std::string& name) { return code_of(name.c_str()) != 0; });
    *primary = names.empty() ? 0 : code_of(names[0].c_str());
    *alternate = names.size() < 2 ? 0 : code_of(names[1].c_str());
}

void read_ini(FILE* file) {
    std::memcpy(kb_guncon_binds, s_guncon_defaults, sizeof s_guncon_defaults);
    keybinds_read_file(file, keybinds_name_to_scancode, kb_binds, kb_alt_binds, kb_guncon_binds, nullptr);
    for (int p = 0; p < kKeybindPlayers; ++p) {
        bool any = false;
        for (int i = 0; i < kKeybindButtons; ++i) any = any || kb_binds[p][i] != 0;
        if (!any) std::memcpy(kb_binds[p], s_default_binds, sizeof s_default_binds);
    }
    std::printf("[Keybinds] Loaded %s\n", s_keybinds_path);
}

}  // namespace

int keybinds_read_file(FILE* file, int (*code_of)(const char* name), int32_t primary[][kKeybindButtons],
                       int32_t alternate[][kKeybindButtons], int32_t guncon[][2], unsigned* sections) {
    if (sections != nullptr) *sections = 0;
    if (file == nullptr || code_of == nullptr) return 0;
    int named = 0;
    int player = -1;
    bool in_guncon = false;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, file) != nullptr) {
        const std::string line = trim(buffer);
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        if (line[0] == '[') {
            const std::string header = line.substr(0, line.find(']'));
            player = -1;
            in_guncon = header == "[guncon";
            if (header.compare(0, 7, "[player") == 0) {
                const int n = std::atoi(header.c_str() + 7);
                if (n >= 1 && n <= kKeybindPlayers) player = n - 1;
            }
            if (player >= 0 && sections != nullptr) *sections |= 1u << player;
            continue;
        }
        const size_t eq = line.find('=');
        if (eq == std::string::npos || (player < 0 && !in_guncon)) continue;
        const std::string key = lower(trim(line.substr(0, eq)));
        const std::string value = trim(line.substr(eq + 1));
        if (player >= 0) {
            for (int i = 0; i < kKeybindButtons; ++i) {
                if (key != s_buttons[i].name) continue;
                read_pair(value, code_of, &primary[player][i], &alternate[player][i]);
                ++named;
            }
        } else if (guncon != nullptr) {
            for (int g = 0; g < kKeybindGunconInputs; ++g) {
                if (key == s_guncon_names[g]) read_pair(value, code_of, &guncon[g][0], &guncon[g][1]);
            }
        }
    }
    return named;
}

int keybinds_name_to_scancode(const char* name) {
    if (name == nullptr || name[0] == '\0') return 0;
    const int code = int(SDL_GetScancodeFromName(name));
    if (code != 0) return code;
    const std::string n = lower(name);
    struct Alias {
        const char* name;
        int code;
    };
    static constexpr Alias aliases[] = {
        {"enter", 40},     {"return", 40},      {"tab", 43},         {"space", 44},       {"lshift", 225},
        {"rshift", 229},   {"lctrl", 224},      {"rctrl", 228},      {"lalt", 226},       {"ralt", 230},
        {"backslash", 49}, {"escape", 41},      {"esc", 41},         {"backspace", 42},   {"none", 0},
        {"lmb", 513},      {"mouse left", 513}, {"mmb", 514},        {"mouse middle", 514}, {"rmb", 515},
        {"mouse right", 515}, {"mouse x1", 516}, {"mouse x2", 517},
    };
    for (const Alias& a : aliases) {
        if (n == a.name) return a.code;
    }
    if (n.size() == 6 && n.compare(0, 5, "mouse") == 0 && n[5] >= '1' && n[5] <= '5') return 512 + (n[5] - '0');
    return 0;
}

const char* keybinds_scancode_to_name(int code) {
    static constexpr const char* mouse[] = {"Mouse1", "Mouse2", "Mouse3", "Mouse4", "Mouse5"};
    if (code == 0) return "None";
    if (code > kKeybindMouseBase && code < kCodeLimit) return mouse[code - kKeybindMouseBase - 1];
    const char* name = SDL_GetScancodeName(SDL_Scancode(code));
    return name != nullptr && name[0] != '\0' ? name : "None";
}

void keybinds_reset(void) { reset_tables(); }

extern "C" void psx_keybinds_init(const char* location) {
    choose_path(location);
    atomic_write_remove_stale_beside(s_keybinds_path);
    s_read_only = false;
    struct stat info {};
    const bool found = stat(s_keybinds_path, &info) == 0;
    const bool missing = !found && (errno == ENOENT || errno == ENOTDIR);
    FILE* file = found && S_ISREG(info.st_mode) ? std::fopen(s_keybinds_path, "r") : nullptr;
    if (file == nullptr) {
        // Only a missing file is written fresh; any other is the user's and stays as it is.
        if (!missing) {
            std::fprintf(stderr, "[Keybinds] %s exists but cannot be read: key bindings are not saved\n",
                         s_keybinds_path);
            s_read_only = true;
            return;
        }
        write_ini();
        return;
    }
    read_ini(file);
    std::fclose(file);
}

extern "C" int psx_keybinds_save(void) {
    if (s_keybinds_path[0] == '\0') std::snprintf(s_keybinds_path, sizeof s_keybinds_path, "keybinds.ini");
    return write_ini() ? 1 : 0;
}

extern "C" const int32_t* psx_keybinds_get(void) { return &kb_binds[0][0]; }

extern "C" int psx_keybinds_button_count(void) { return kKeybindButtons; }

extern "C" const char* psx_keybinds_button_name(int index) {
    return index >= 0 && index < kKeybindButtons ? s_buttons[index].name : "?";
}

extern "C" const char* psx_keybinds_button_label(int index) {
    return index >= 0 && index < kKeybindButtons ? s_buttons[index].label : "?";
}

extern "C" int psx_keybinds_get_button(int player, int index) {
    if (!valid_player(player) || index < 0 || index >= kKeybindButtons) return 0;
    return kb_binds[player - 1][index];
}

extern "C" void psx_keybinds_set_button(int player, int index, int code) {
    if (!valid_player(player) || index < 0 || index >= kKeybindButtons) return;
    const int p = player - 1;
    if (code != 0) {
        for (int i = 0; i < kKeybindButtons; ++i) {
            if (i != index && kb_binds[p][i] == code) kb_binds[p][i] = 0;
            if (kb_alt_binds[p][i] == code) kb_alt_binds[p][i] = 0;
        }
    }
    kb_binds[p][index] = code;
}

extern "C" int psx_keybinds_get_button_alt(int player, int index) {
    if (index < 0 || index >= kKeybindButtons) return 0;
    const int p = valid_player(player) ? player - 1 : 0;
    return kb_alt_binds[p][index];
}

extern "C" void psx_keybinds_set_button_alt(int player, int index, int code) {
    if (index < 0 || index >= kKeybindButtons) return;
    if (!valid_player(player)) {
        kb_alt_binds[0][index] = code;
        return;
    }
    const int p = player - 1;
    if (code != 0) {
        for (int i = 0; i < kKeybindButtons; ++i) {
            if (kb_binds[p][i] == code) kb_binds[p][i] = 0;
            if (i != index && kb_alt_binds[p][i] == code) kb_alt_binds[p][i] = 0;
        }
    }
    kb_alt_binds[p][index] = code;
}

extern "C" void psx_keybinds_reset_player(int player) {
    if (!valid_player(player)) return;
    std::memcpy(kb_binds[player - 1], s_default_binds, sizeof s_default_binds);
    std::memset(kb_alt_binds[player - 1], 0, sizeof kb_alt_binds[player - 1]);
}


extern "C" uint16_t psx_keybinds_pad_word(const uint8_t* keys, int player) {
    if (keys == nullptr || !valid_player(player)) return 0xFFFF;
    uint16_t word = 0xFFFF;
    for (int i = 0; i < 16; ++i) {
        if (held(keys, player, i)) word &= uint16_t(~s_buttons[i].mask);
    }
    return word;
}

extern "C" void psx_keybinds_sticks(const uint8_t* keys, int player, uint8_t* lx, uint8_t* ly, uint8_t* rx,
                                    uint8_t* ry) {
    if (keys == nullptr || !valid_player(player) || !lx || !ly || !rx || !ry) return;
    // Pairs of (negative, positive) directions: the positive one wins when both are held.
    uint8_t* bytes[4] = {lx, ly, rx, ry};
    constexpr int negative[4] = {18, 16, 22, 20};
    constexpr int positive[4] = {19, 17, 23, 21};
    for (int b = 0; b < 4; ++b) {
        if (held(keys, player, negative[b])) *bytes[b] = 0;
        if (held(keys, player, positive[b])) *bytes[b] = 255;
    }
}

extern "C" int psx_keybinds_dpad_active(const uint8_t* keys, int player) {
    if (keys == nullptr || !valid_player(player)) return 0;
    for (int i = 0; i < 4; ++i) {
        if (held(keys, player, i)) return 1;
    }
    return 0;
}

extern "C" void psx_keybinds_host_keys(const uint8_t* keys, uint8_t* out) {
    if (out == nullptr) return;
    if (keys == nullptr) {
        std::memset(out, 0, 512);
        return;
    }
    std::memcpy(out, keys, 512);
    for (int code = 1; code < kKeybindMouseBase; ++code) {
        if (s_suppressed[0][code]) out[code] = 0;
    }
}

extern "C" void psx_keybinds_suppress_control(int player, int code) {
    if (valid_player(player) && code >= 1 && code < kCodeLimit) s_suppressed[player - 1][code] = true;
}

extern "C" void psx_keybinds_release_control(int player, int code) {
    if (valid_player(player) && code >= 1 && code < kCodeLimit) s_suppressed[player - 1][code] = false;
}

extern "C" int psx_keybinds_control_suppressed(int player, int code) {
    return valid_player(player) && code >= 1 && code < kCodeLimit && s_suppressed[player - 1][code] ? 1 : 0;
}

extern "C" int psx_keybinds_guncon_held(const uint8_t* keys, int input) {
    if (keys == nullptr || input < 0 || input >= kKeybindGunconInputs) return 0;
    const bool primary = binding_held(keys, 0, kb_guncon_binds[input][0]);
    const bool alternate = binding_held(keys, 0, kb_guncon_binds[input][1]);
    return primary || alternate ? 1 : 0;
}

extern "C" int psx_keybinds_guncon_get(int input, int which) {
    if (input < 0 || input >= kKeybindGunconInputs) return 0;
    return kb_guncon_binds[input][which != 0 ? 1 : 0];
}

extern "C" const char* psx_keybinds_guncon_name(int input) {
    return input >= 0 && input < kKeybindGunconInputs ? s_guncon_names[input] : "?";
}

extern "C" int psx_keybinds_set_session_player(int player, const int32_t* row) {
    if (!valid_player(player) || row == nullptr) return 0;
    std::memcpy(kb_session_rows[player - 1], row, sizeof kb_session_rows[0]);
    kb_session_active[player - 1] = true;
    return 1;
}

extern "C" void psx_keybinds_clear_session_players(void) {
    std::memset(kb_session_rows, 0, sizeof kb_session_rows);
    std::memset(kb_session_active, 0, sizeof kb_session_active);
}
