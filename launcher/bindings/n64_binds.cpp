// N64 binding store: input.cfg's dotted "<dev>.<input>.<idx>=<field>" lines; SNES token conversions.
#include "launcher/bindings/n64_binds.h"

#include <SDL.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/atomic_write.h"

namespace {

constexpr int kInputs = 18;

struct Binding {
    uint32_t kind;
    int32_t value;
};

constexpr Binding kNone = {0, -1};

constexpr const char* kN64InputKey[kInputs] = {"A",       "B",         "Z",         "START",      "DPAD_UP",  "DPAD_DOWN",
                                               "DPAD_LEFT", "DPAD_RIGHT", "L",       "R",          "C_UP",     "C_DOWN",
                                               "C_LEFT",  "C_RIGHT",   "STICK_UP",  "STICK_DOWN", "STICK_LEFT", "STICK_RIGHT"};

constexpr Binding kN64DefaultsKb[kInputs][2] = {
    {{1, 27}, kNone}, {{1, 29}, kNone}, {{1, 225}, {1, 44}}, {{1, 40}, {1, 88}}, {{1, 82}, kNone}, {{1, 81}, kNone},
    {{1, 80}, kNone}, {{1, 79}, kNone}, {{1, 20}, kNone},    {{1, 8}, kNone},    {{1, 12}, kNone}, {{1, 14}, kNone},
    {{1, 13}, kNone}, {{1, 15}, kNone}, {{1, 26}, kNone},    {{1, 22}, kNone},   {{1, 4}, kNone},  {{1, 7}, kNone}};

constexpr Binding kN64DefaultsPad[kInputs][2] = {
    {{2, 0}, kNone},  {{2, 1}, kNone},  {{3, 4}, {3, 5}}, {{2, 6}, kNone}, {{2, 11}, kNone}, {{2, 12}, kNone},
    {{2, 13}, kNone}, {{2, 14}, kNone}, {{2, 9}, kNone},  {{2, 10}, kNone}, {{4, 3}, kNone}, {{3, 3}, kNone},
    {{4, 2}, kNone},  {{3, 2}, kNone},  {{4, 1}, kNone},  {{3, 1}, kNone},  {{4, 0}, kNone}, {{3, 0}, kNone}};

constexpr const char* kDevice[2] = {"kb", "pad"};
constexpr const char* kKindWord[8] = {"none", "key", "button", "axis+", "axis-", "joybtn", "joyaxis+", "joyaxis-"};

Binding s_table[2][kInputs][2];
bool s_loaded = false;

const char* path_or_default(const char* path) { return path != nullptr && path[0] != '\0' ? path : "input.cfg"; }

void set_defaults(int device) {
    std::memcpy(s_table[device], device == 0 ? kN64DefaultsKb : kN64DefaultsPad, sizeof s_table[device]);
}

// Whole decimal text (an optional "-" then digits), else false.
bool number(const std::string& text, int32_t* out) {
    if (text.empty()) return false;
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || *end != '\0') return false;
    *out = int32_t(v);
    return true;
}

void read_line(const std::string& line) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos) return;
    const std::string key = line.substr(0, eq);
    const std::string field = line.substr(eq + 1);
    const size_t first = key.find('.');
    const size_t last = key.rfind('.');
    if (first == std::string::npos || first == last) return;
    const std::string dev = key.substr(0, first);
    const int device = dev == "kb" ? 0 : dev == "pad" ? 1 : -1;
    if (device < 0) return;
    const std::string name = key.substr(first + 1, last - first - 1);
    int input = -1;
    for (int i = 0; i < kInputs; ++i) {
        if (name == kN64InputKey[i]) input = i;
    }
    int32_t index = -1;
    if (input < 0 || !number(key.substr(last + 1), &index) || index < 0 || index > 1) return;
    Binding b = kNone;
    if (field != "none") {
        const size_t colon = field.find(':');
        if (colon == std::string::npos || !number(field.substr(colon + 1), &b.value)) return;
        const std::string word = field.substr(0, colon);
        b.kind = 0;
        for (uint32_t k = 1; k < 8; ++k) {
            if (word == kKindWord[k]) b.kind = k;
        }
        if (b.kind == 0) return;
    }
    s_table[device][input][index] = b;
    if (index == 0) s_table[device][input][1] = kNone;
}

void load_file(const char* path) {
    set_defaults(0);
    set_defaults(1);
    FILE* file = std::fopen(path_or_default(path), "r");
    if (file == nullptr) return;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, file) != nullptr) {
        std::string line(buffer);
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        read_line(line);
    }
    std::fclose(file);
}

// Every binding gets its line, a cleared one "none", so that it does not read back as its default.
int save_file(const char* path) {
    std::string out =
        "# GlimmerholdZorv input bindings - managed by the launcher's\n"
        "# per-controller rebinding menu. Format: <dev>.<input>.<idx>=<field>\n"
        "#   dev:   kb (keyboard) | pad (controller, shared by all gamepads)\n"
        "#   field: key:<scancode> | button:<n> | axis+:<n> | axis-:<n> | none\n";
    char line[96];
    for (int d = 0; d < 2; ++d) {
        for (int i = 0; i < kInputs; ++i) {
            for (int x = 0; x < 2; ++x) {
                const Binding& b = s_table[d][i][x];
                if (b.kind >= 1 && b.kind <= 7) {
                    std::snprintf(line, sizeof line, "%s.%s.%d=%s:%d\n", kDevice[d], kN64InputKey[i], x, kKindWord[b.kind], b.value);
                } else {
                    std::snprintf(line, sizeof line, "%s.%s.%d=none\n", kDevice[d], kN64InputKey[i], x);
                }
                out += line;
            }
        }
    }
    std::string error;
    if (psx::atomic_write_file(path_or_default(path), out, &error)) return 1;
    std::fprintf(stderr, "[n64_binds] Could not write %s: %s\n", path_or_default(path), error.c_str());
    return 0;
}

void ensure_loaded(const char* path) {
    if (!s_loaded) vui_n64_binds_init(path);
}

}  // namespace

extern "C" void vui_n64_binds_init(const char* path) {
    load_file(path);
    s_loaded = true;
}

extern "C" void vui_n64_binds_get(const char* path, int device, int input, int index, uint32_t* kind, int32_t* value) {
    if (kind != nullptr) *kind = 0;
    if (value != nullptr) *value = -1;
    if (input < 0 || input >= kInputs || device < 0 || device > 1 || index < 0 || index > 1) return;
    ensure_loaded(path);
    if (kind != nullptr) *kind = s_table[device][input][index].kind;
    if (value != nullptr) *value = s_table[device][input][index].value;
}

extern "C" int vui_n64_binds_set(const char* path, int device, int input, int index, uint32_t kind, int32_t value) {
    if (input < 0 || input >= kInputs || device < 0 || device > 1 || index < 0 || index > 1) return 0;
    ensure_loaded(path);
    s_table[device][input][index] = Binding{kind, value};
    return save_file(path);
}

extern "C" int vui_n64_binds_reset_device(const char* path, int device) {
    if (device < 0 || device > 1) return 0;
    ensure_loaded(path);
    set_defaults(device);
    return save_file(path);
}

extern "C" int vui_n64_binds_label(uint32_t kind, int32_t value, char* buffer, int size) {
    static constexpr const char* kButtons[15] = {"A",  "B",  "X",        "Y",          "Back",       "Guide",      "Start",
                                                 "L3", "R3", "LB",       "RB",         "D-Pad Up",   "D-Pad Down", "D-Pad Left",
                                                 "D-Pad Right"};
    static constexpr const char* kAxisPlus[6] = {"L-Stick Right", "L-Stick Down", "R-Stick Right", "R-Stick Down", "LT", "RT"};
    static constexpr const char* kAxisMinus[6] = {"L-Stick Left", "L-Stick Up", "R-Stick Left", "R-Stick Up", "LT", "RT"};
    std::string text;
    char number_text[32];
    switch (kind) {
        case 1: {
            const char* name = value > 0 && value < SDL_NUM_SCANCODES ? SDL_GetScancodeName(static_cast<SDL_Scancode>(value)) : "";
            std::snprintf(number_text, sizeof number_text, "Key %d", value);
            text = name != nullptr && name[0] != '\0' ? name : number_text;
            break;
        }
        case 2: text = value >= 0 && value < 15 ? kButtons[value] : "Button"; break;
        case 3: text = value >= 0 && value < 6 ? kAxisPlus[value] : "Axis+"; break;
        case 4: text = value >= 0 && value < 6 ? kAxisMinus[value] : "Axis-"; break;
        case 5: std::snprintf(number_text, sizeof number_text, "Btn %d", value); text = number_text; break;
        case 6: std::snprintf(number_text, sizeof number_text, "Axis %d+", value); text = number_text; break;
        case 7: std::snprintf(number_text, sizeof number_text, "Axis %d-", value); text = number_text; break;
        default: text = "\xE2\x80\x94"; break;  // an em dash
    }
    if (buffer == nullptr || size <= 0) return int(text.size());
    return std::snprintf(buffer, size_t(size), "%s", text.c_str());
}

extern "C" const char* vui_snes_pad_binds_legacy_token(const char* token) {
    static constexpr struct {
        const char* old_token;
        const char* name;
    } kLegacyToken[] = {{"dpadup", "dpup"},         {"dpaddown", "dpdown"},      {"dpadleft", "dpleft"},
                        {"dpadright", "dpright"},   {"a", "a"},                  {"b", "b"},
                        {"x", "x"},                 {"y", "y"},                  {"back", "back"},
                        {"start", "start"},         {"guide", "guide"},          {"l1", "leftshoulder"},
                        {"lb", "leftshoulder"},     {"r1", "rightshoulder"},     {"rb", "rightshoulder"},
                        {"l2", "lefttrigger"},      {"r2", "righttrigger"},      {"l3", "leftstick"},
                        {"r3", "rightstick"}};
    if (token == nullptr || token[0] == '\0' || std::strlen(token) >= 24) return nullptr;
    std::string lowered(token);
    for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const auto& t : kLegacyToken) {
        if (lowered == t.old_token) return t.name;
    }
    return nullptr;
}

extern "C" int vui_snes_pad_binds_index_from_ui(int index) {
    static constexpr int kUiToStore[12] = {0, 1, 2, 3, 6, 7, 8, 9, 10, 11, 5, 4};
    return index >= 0 && index < 12 ? kUiToStore[index] : -1;
}
