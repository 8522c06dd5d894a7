// Gamepad mapping: the 24 console-button slots, their gamepad sources and the per-gamepad mappings.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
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
using PsxButtonMapping = std::array<PsxButtonMap, kPsxButtonMapSlots>;

// The default mapping ([mapping] of input.ini): up, down, left, right, cross, circle, square,
// triangle, l1, r1, l2, r2, l3, r3, start, select, then ls_up/down/left/right and
// rs_up/down/left/right. The sources are empty until input.ini is read; the left-stick slots also
// press the matching d-pad bit.
PsxButtonMapping& gamepad_default_map();
// The per-gamepad mappings ([mapping.<guid>]), keyed by lowercase GUID text.
std::map<std::string, PsxButtonMapping>& gamepad_device_maps();
// The built-in source text of slot `index` ("dpup" .. "rightx+").
const char* gamepad_builtin_source(size_t index);
// The sources named by a comma-separated list ("dpup, lefty-"); unknown names add nothing.
std::vector<MapSource> parse_source_list(const std::string& text);
// Replaces the sources of the slot called `slot` by the parsed list; an unknown slot changes nothing.
void apply_sources_to_map(PsxButtonMapping& map, const std::string& slot, const std::string& text);
// The text without leading and trailing white space.
std::string trim_copy(const std::string& text);
