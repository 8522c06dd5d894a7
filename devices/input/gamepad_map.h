// Gamepad mapping: the 24 console-button slots and the default mapping built at load.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One gamepad source of a slot: kind 1 a button, 2 an axis in the positive direction, 3 an axis in
// the negative direction; index the SDL gamepad button or axis.
struct MapSource {
    int32_t kind = 0;
    int32_t index = 0;
};

// One console-button slot. A slot is pressed when any of its sources is; pressing clears `mask`
// and `dpad_mask` in the active-low pad word.
struct PsxButtonMap {
    uint16_t mask = 0;
    std::string name;
    std::vector<MapSource> sources;
    uint16_t dpad_mask = 0;
};

constexpr size_t kPsxButtonMapSlots = 24;

// The default mapping: up, down, left, right, cross, circle, square, triangle, l1, r1, l2, r2, l3,
// r3, start, select, then ls_up/down/left/right and rs_up/down/left/right. The sources are empty
// until input.ini is read; the left-stick slots also press the matching d-pad bit.
std::array<PsxButtonMap, kPsxButtonMapSlots>& gamepad_default_map();
