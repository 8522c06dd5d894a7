// Controller keybinds store: the SNES-style keyboard bindings of eight players and their file.
#include "launcher/bindings/controller_keybinds.h"

#include <SDL.h>
#include <strings.h>

#include <cstring>
#include <string>

#include "runtime/atomic_write.h"

namespace {

constexpr int kPlayers = 8;
constexpr int kButtons = 16;

struct ButtonName {
    const char* name;
    int index;
};

constexpr ButtonName s_buttons[kButtons] = {
    {"a", 0},      {"b", 1},    {"x", 2},     {"y", 3},     {"l", 4},   {"r", 5},   {"start", 6}, {"select", 7},
    {"up", 8},     {"down", 9}, {"left", 10}, {"right", 11}, {"l2", 12}, {"r2", 13}, {"l3", 14},   {"r3", 15}};

constexpr int32_t kPlayerDefaults[kButtons] = {27, 29, 22, 4, 6, 25, 40, 229, 82, 81, 80, 79, 20, 8, 0, 0};

struct Table {
    int32_t codes[kPlayers][kButtons];
};

constexpr Table make_defaults() {
    Table t{};
    for (int b = 0; b < kButtons; ++b) {
        t.codes[0][b] = kPlayerDefaults[b];
        t.codes[1][b] = kPlayerDefaults[b];
    }
    return t;
}

constexpr Table s_default_binds = make_defaults();
Table s_binds = s_default_binds;
std::string s_path;
unsigned s_sections = 0;  // bit n: the last file read had [player(n+3)]

int player_row(int player) { return player >= 2 && player <= kPlayers ? player - 1 : 0; }

std::string trim(const std::string& text) {
    const char* blanks = " \t\r\n\v\f";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

int code_of(const std::string& name) {
    if (name.empty()) return 0;
    const SDL_Scancode code = SDL_GetScancodeFromName(name.c_str());
    if (code != SDL_SCANCODE_UNKNOWN) return code;
    static constexpr struct {
        const char* alias;
        int code;
    } kAliases[] = {{"enter", 40},   {"return", 40},    {"tab", 43},    {"space", 44}, {"lshift", 225},
                    {"rshift", 229}, {"lctrl", 224},    {"rctrl", 228}, {"backslash", 49}, {"escape", 41},
                    {"esc", 41},     {"backspace", 42}};
    const std::string cut = name.substr(0, 31);
    for (const auto& a : kAliases) {
        if (strcasecmp(cut.c_str(), a.alias) == 0) return a.code;
    }
    return 0;
}

const char* name_of(int32_t code) {
    if (code <= 0 || code >= SDL_NUM_SCANCODES) return "None";
    const char* name = SDL_GetScancodeName(static_cast<SDL_Scancode>(code));
    return name != nullptr && name[0] != '\0' ? name : "None";
}

void write_player_section(std::string* out, const char* section, const int32_t* codes) {
    char line[128];
    std::snprintf(line, sizeof line, "[%s]\n", section);
    *out += line;
    for (const ButtonName& b : s_buttons) {
        std::snprintf(line, sizeof line, "%-7s = %s\n", b.name, name_of(codes[b.index]));
        *out += line;
    }
    *out += "\n";
}

// The whole file from the table: header, players 1 and 2, then each later player that the last file
// read had or that has a key.
std::string file_text() {
    std::string out =
        "# Controller Keybinds\n"
        "# Edit values to customize. Restart the game to apply.\n"
        "# Use SDL key names. Common: A B C ... Z, 0-9, F1-F12, Up Down Left Right,\n"
        "# Return, Tab, Space, Left Shift, Right Shift, Left Ctrl, Right Ctrl,\n"
        "# Backspace, Escape, Backslash. Use \"None\" to leave a button unbound.\n"
        "#\n"
        "# l2/r2/l3/r3 are only used by systems with a deeper button set than\n"
        "# SNES (e.g. PSX L2/R2 shoulders, L3/R3 stick clicks); harmless if unused.\n"
        "#\n"
        "# Both players default to the same keys. Only a player whose Input\n"
        "# source is Keyboard reads them, so this is not a conflict unless you\n"
        "# put BOTH players on the keyboard -- rebind one if you do.\n"
        "\n";
    for (int p = 0; p < kPlayers; ++p) {
        bool keep = p < 2 || (s_sections & (1u << (p - 2))) != 0;
        for (int b = 0; b < kButtons && !keep; ++b) keep = s_binds.codes[p][b] != 0;
        if (!keep) continue;
        char section[16];
        std::snprintf(section, sizeof section, "player%d", p + 1);
        write_player_section(&out, section, s_binds.codes[p]);
    }
    return out;
}

int write_defaults() {
    std::string error;
    const std::string& path = s_path.empty() ? std::string("keybinds.ini") : s_path;
    if (!psx::atomic_write_file(path, file_text(), &error)) {
        std::fprintf(stderr, "[Keybinds] Could not write %s: %s\n", path.c_str(), error.c_str());
        return 0;
    }
    std::printf("[Keybinds] Wrote %s\n", path.c_str());
    return 1;
}

// -1 selects no player.
int section_player(const std::string& line) {
    const size_t close = line.find(']');
    const std::string name = line.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    if (name == "player1") return 0;
    if (name == "player2") return 1;
    if (name.size() == 7 && name.compare(0, 6, "player") == 0 && name[6] >= '3' && name[6] <= '8') {
        s_sections |= 1u << (name[6] - '3');
        return name[6] - '1';
    }
    return -1;
}

void read_file(FILE* file) {
    char buffer[256];
    int player = -1;
    while (std::fgets(buffer, sizeof buffer, file) != nullptr) {
        const std::string line = trim(buffer);
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        if (line[0] == '[') {
            player = section_player(line);
            continue;
        }
        const size_t eq = line.find('=');
        if (eq == std::string::npos || player < 0) continue;
        std::string key = trim(line.substr(0, eq));
        for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        for (const ButtonName& b : s_buttons) {
            if (key == b.name) s_binds.codes[player][b.index] = code_of(trim(line.substr(eq + 1)));
        }
    }
}

}  // namespace

extern "C" void zorvui_keybinds_init(const char* path) {
    s_path = "keybinds.ini";
    if (path != nullptr && path[0] != '\0') {
        const std::string given(path);
        const size_t slash = given.find_last_of("/\\");
        if (slash != std::string::npos && slash <= 497) s_path = given.substr(0, slash + 1) + "keybinds.ini";
    }
    s_sections = 0;
    FILE* file = std::fopen(s_path.c_str(), "r");
    if (file == nullptr) {
        write_defaults();
        return;
    }
    read_file(file);
    std::fclose(file);
    std::printf("[Keybinds] Loaded %s\n", s_path.c_str());
}

extern "C" const int32_t* zorvui_keybinds_get(void) { return &s_binds.codes[0][0]; }

extern "C" int zorvui_keybinds_button_count(void) { return kButtons; }

extern "C" const char* zorvui_keybinds_button_name(int index) {
    return index >= 0 && index < kButtons ? s_buttons[index].name : "?";
}

extern "C" int zorvui_keybinds_get_button(int player, int index) {
    return index >= 0 && index < kButtons ? s_binds.codes[player_row(player)][s_buttons[index].index] : 0;
}

extern "C" void zorvui_keybinds_set_button(int player, int index, int scancode) {
    if (index >= 0 && index < kButtons) s_binds.codes[player_row(player)][s_buttons[index].index] = scancode;
}

extern "C" void zorvui_keybinds_reset_player(int player) {
    const int row = player_row(player);
    std::memcpy(s_binds.codes[row], s_default_binds.codes[row], sizeof s_binds.codes[row]);
}

extern "C" int zorvui_keybinds_save(void) { return write_defaults(); }

extern "C" uint32_t zorvui_keybinds_read_player(const uint8_t* keys, int player) {
    if (keys == nullptr) return 0;
    // Button index of each pad bit, from bit 11 (B) down to bit 0 (R).
    static constexpr int kBits[12] = {1, 3, 7, 6, 8, 9, 10, 11, 0, 2, 4, 5};
    const int32_t* codes = s_binds.codes[player_row(player)];
    uint32_t word = 0;
    for (int i = 0; i < 12; ++i) {
        const int32_t code = codes[kBits[i]];
        if (code > 0 && code < SDL_NUM_SCANCODES && keys[code] != 0) word |= 1u << (11 - i);
    }
    return word;
}
