// The standard in-game menu: the family's common rows chosen by a bit set, then the console's own.
#pragma once

#include <cstddef>
#include <cstdint>

#include "launcher/runtime_ui/runtime_ui.h"

extern "C" {

struct ZorvRuntimeUiStandardDesc {
    ZorvRuntimeUiDesc base;  // items and item_count are ignored
    uint64_t std_rows;       // bits of the standard rows wanted
    uint32_t view_modes;     // bit 1: second view mode, bit 2: third
    const char* view_label_native;
    const char* view_label_fixed;
    const char* view_label_live;
    int32_t window_scale_max;      // 0 or less: 8
    int32_t resolution_scale_max;  // 0 or less: 8
    const ZorvRuntimeUiItem* extra_items;
    size_t extra_count;
    int32_t state_slots;  // 0 or less: 10
};

// The new menu, owning its rows, view-mode arrays and confirmation texts; null when no row was
// placed or memory runs out. Extra rows are copied by value (their texts must outlive the menu).
ZorvRuntimeUi* zorv_runtime_ui_create_standard(const ZorvRuntimeUiStandardDesc* desc);

}  // extern "C"

extern const char* const kFullscreenChoices[3];
extern const char* const kTextureFilterChoices[2];
extern const char* const kFmvFilterChoices[4];
