// Gamepad mapping: the 24 console-button slots, their gamepad sources and the per-gamepad mappings.
#include "devices/input/pads/gamepad_map.h"

#include <cctype>

#include "platform/sdl/sdl3.h"

namespace {

struct Slot {
    const char* name;
    uint16_t mask;
    uint16_t dpad_mask;
    const char* builtin;
};

// Bits of the console's digital pad word.
constexpr Slot s_slots[kPsxButtonMapSlots] = {
    {"up", 0x0010, 0, "dpup"},
    {"down", 0x0040, 0, "dpdown"},
    {"left", 0x0080, 0, "dpleft"},
    {"right", 0x0020, 0, "dpright"},
    {"cross", 0x4000, 0, "a"},
    {"circle", 0x2000, 0, "b"},
    {"square", 0x8000, 0, "x"},
    {"triangle", 0x1000, 0, "y"},
    {"l1", 0x0400, 0, "leftshoulder"},
    {"r1", 0x0800, 0, "rightshoulder"},
    {"l2", 0x0100, 0, "lefttrigger"},
    {"r2", 0x0200, 0, "righttrigger"},
    {"l3", 0x0002, 0, "leftstick"},
    {"r3", 0x0004, 0, "rightstick"},
    {"start", 0x0008, 0, "start"},
    {"select", 0x0001, 0, "back"},
    {"ls_up", 0, 0x0010, "lefty-"},
    {"ls_down", 0, 0x0040, "lefty+"},
    {"ls_left", 0, 0x0080, "leftx-"},
    {"ls_right", 0, 0x0020, "leftx+"},
    {"rs_up", 0, 0, "righty-"},
    {"rs_down", 0, 0, "righty+"},
    {"rs_left", 0, 0, "rightx-"},
    {"rs_right", 0, 0, "rightx+"},
};

PsxButtonMapping build_default_map() {
    PsxButtonMapping map;
    for (size_t i = 0; i < kPsxButtonMapSlots; ++i) {
        map[i].mask = s_slots[i].mask;
        map[i].name = s_slots[i].name;
        map[i].dpad_mask = s_slots[i].dpad_mask;
    }
    return map;
}

PsxButtonMapping s_default_map = build_default_map();
std::map<std::string, PsxButtonMapping> s_device_maps;

constexpr int kButton = 1;
constexpr int kAxisPositive = 2;
constexpr int kAxisNegative = 3;

// Adds the source(s) one lowercase token names; `dir` is '+', '-' or 0.
void add_named_source(std::vector<MapSource>& out, const std::string& name, char dir) {
    struct ButtonName {
        const char* name;
        int button;
    };
    static constexpr ButtonName buttons[] = {
        {"a", 0},         {"b", 1},          {"x", 2},           {"y", 3},           {"back", 4},
        {"view", 4},      {"select", 4},     {"guide", 5},       {"start", 6},       {"menu", 6},
        {"leftstick", 7}, {"rightstick", 8}, {"leftshoulder", 9}, {"lb", 9},         {"l1", 9},
        {"rightshoulder", 10}, {"rb", 10},   {"r1", 10},         {"dpup", 11},       {"dpadup", 11},
        {"dpdown", 12},   {"dpaddown", 12},  {"dpleft", 13},     {"dpadleft", 13},   {"dpright", 14},
        {"dpadright", 14},
    };
    for (const ButtonName& b : buttons) {
        if (name == b.name) {
            out.push_back({kButton, b.button});
            return;
        }
    }
    const int trigger_kind = dir == '-' ? kAxisNegative : kAxisPositive;
    if (name == "lefttrigger" || name == "lt" || name == "l2") {
        out.push_back({trigger_kind, 4});
        return;
    }
    if (name == "righttrigger" || name == "rt" || name == "r2") {
        out.push_back({trigger_kind, 5});
        return;
    }
    static constexpr const char* sticks[] = {"leftx", "lefty", "rightx", "righty"};
    for (int axis = 0; axis < 4; ++axis) {
        if (name == sticks[axis]) {
            if (dir != 0) out.push_back({dir == '+' ? kAxisPositive : kAxisNegative, axis});
            return;
        }
    }
    struct Direction {
        const char* name;
        int kind;
        int axis;
    };
    static constexpr Direction directions[] = {
        {"lsright", kAxisPositive, 0}, {"lsleft", kAxisNegative, 0}, {"lsdown", kAxisPositive, 1},
        {"lsup", kAxisNegative, 1},    {"rsright", kAxisPositive, 2}, {"rsleft", kAxisNegative, 2},
        {"rsdown", kAxisPositive, 3},  {"rsup", kAxisNegative, 3},
    };
    for (const Direction& d : directions) {
        if (name == d.name) {
            out.push_back({d.kind, d.axis});
            return;
        }
    }
    const SDL_GamepadButton button = SDL_GetGamepadButtonFromString(name.c_str());
    if (button != SDL_GAMEPAD_BUTTON_INVALID) {
        out.push_back({kButton, int(button)});
        return;
    }
    const SDL_GamepadAxis axis = SDL_GetGamepadAxisFromString(name.c_str());
    if (axis != SDL_GAMEPAD_AXIS_INVALID) out.push_back({dir == '-' ? kAxisNegative : kAxisPositive, int(axis)});
}

}  // namespace

PsxButtonMapping& gamepad_default_map() { return s_default_map; }

std::map<std::string, PsxButtonMapping>& gamepad_device_maps() { return s_device_maps; }

const char* gamepad_builtin_source(size_t index) { return index < kPsxButtonMapSlots ? s_slots[index].builtin : ""; }

std::string trim_copy(const std::string& text) {
    size_t b = 0, e = text.size();
    while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
    return text.substr(b, e - b);
}

std::vector<MapSource> parse_source_list(const std::string& text) {
    std::vector<MapSource> out;
    size_t start = 0;
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos) comma = text.size();
        std::string token = trim_copy(text.substr(start, comma - start));
        for (char& c : token) c = char(std::tolower(static_cast<unsigned char>(c)));
        start = comma + 1;
        if (token.empty() || token == "none" || token == "disabled") continue;
        char dir = 0;
        if (token.size() >= 2 && (token.back() == '+' || token.back() == '-')) {
            const unsigned char before = static_cast<unsigned char>(token[token.size() - 2]);
            if (std::isalnum(before) || before == '_') {
                dir = token.back();
                token.pop_back();
            }
        }
        add_named_source(out, token, dir);
    }
    return out;
}

void apply_sources_to_map(PsxButtonMapping& map, const std::string& slot, const std::string& text) {
    for (PsxButtonMap& entry : map) {
        if (entry.name == slot) {
            entry.sources = parse_source_list(text);
            return;
        }
    }
}
