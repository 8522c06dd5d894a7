// UI group assignment: HUD items that belong together share one anchor x.
#pragma once

#include <cstdint>

struct WsUiItem {
    int32_t join_key;
    int32_t x, width, y, height;
    int32_t anchor_x;  // output
    int32_t group;     // output: index of the group's representative item
};

extern "C" {

// Fills anchor x and group of every item (nothing for null items, count 0 or W <= 0). Dense: every item
// is its own group anchored at W/2; in place: a group anchors at its own centre instead of by thirds.
void ws_ui_group_assign(WsUiItem* items, int32_t count, int32_t display_width, int dense, int in_place);
// The thirds rule for one rectangle: 0, W/2 or W.
int32_t ws_ui_anchor_for_bounds(int32_t x, int32_t width, int32_t display_width);

}  // extern "C"

// Horizontal distance within which items with equal join keys join.
constexpr int32_t WS_UI_JOIN_GAP = 24;
