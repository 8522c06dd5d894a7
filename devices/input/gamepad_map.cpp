// Gamepad mapping: the default mapping, built once before main runs.
#include "devices/input/gamepad_map.h"

namespace {

std::array<PsxButtonMap, kPsxButtonMapSlots> build_default_map() {
    struct Slot {
        const char* name;
        uint16_t mask;
        uint16_t dpad_mask;
    };
    // Bits of the console's digital pad word.
    constexpr Slot slots[kPsxButtonMapSlots] = {
        {"up", 0x0010, 0},      {"down", 0x0040, 0},     {"left", 0x0080, 0},    {"right", 0x0020, 0},
        {"cross", 0x4000, 0},   {"circle", 0x2000, 0},   {"square", 0x8000, 0},  {"triangle", 0x1000, 0},
        {"l1", 0x0400, 0},      {"r1", 0x0800, 0},       {"l2", 0x0100, 0},      {"r2", 0x0200, 0},
        {"l3", 0x0002, 0},      {"r3", 0x0004, 0},       {"start", 0x0008, 0},   {"select", 0x0001, 0},
        {"ls_up", 0, 0x0010},   {"ls_down", 0, 0x0040},  {"ls_left", 0, 0x0080}, {"ls_right", 0, 0x0020},
        {"rs_up", 0, 0},        {"rs_down", 0, 0},       {"rs_left", 0, 0},      {"rs_right", 0, 0},
    };
    std::array<PsxButtonMap, kPsxButtonMapSlots> map;
    for (size_t i = 0; i < kPsxButtonMapSlots; ++i) {
        map[i].mask = slots[i].mask;
        map[i].name = slots[i].name;
        map[i].dpad_mask = slots[i].dpad_mask;
    }
    return map;
}

std::array<PsxButtonMap, kPsxButtonMapSlots> s_default_map = build_default_map();

}  // namespace

std::array<PsxButtonMap, kPsxButtonMapSlots>& gamepad_default_map() { return s_default_map; }
