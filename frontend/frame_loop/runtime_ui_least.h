// Stand-in until the generic in-game menu object is built: one page of rows, navigation, value
// changes through the caller's callbacks, a status toast and an ARGB drawing.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

struct ZorvRuntimeUiItem {
    const char* key;
    const char* section;
    const char* label;
    const char* help;
    uint32_t kind;  // 0 toggle, 1 integer, 2 choice, 3 action, 4 text
    int32_t min, max, step;
    const char* const* choice_labels;
    size_t choice_count;  // 0: max - min + 1
    const int32_t* choice_values;
};

struct ZorvRuntimeUiDesc {
    const char* title;
    const char* subtitle;
    const ZorvRuntimeUiItem* items;
    size_t item_count;
    void* user;
    int (*get)(void* user, const ZorvRuntimeUiItem* item, int* out);
    int (*set)(void* user, const ZorvRuntimeUiItem* item, int value);
    int (*action)(void* user, const ZorvRuntimeUiItem* item);
    int (*enabled)(void* user, const ZorvRuntimeUiItem* item);
    void (*changed)(void* user);
    void (*visibility)(void* user, int open);
    int (*get_text)(void* user, const ZorvRuntimeUiItem* item, char* buffer, size_t size);
    int (*commit_text)(void* user, const ZorvRuntimeUiItem* item, const char* text);
    const char* platform;
    const char* accept_hint;
    const char* back_hint;
    uint32_t layout_flags;
    uint32_t nav_flags;
};

struct ZorvRuntimeUi;

// Null when the descriptor, its items or its count is missing.
ZorvRuntimeUi* zorv_runtime_ui_create(const ZorvRuntimeUiDesc* desc);
void zorv_runtime_ui_destroy(ZorvRuntimeUi* ui);
int zorv_runtime_ui_is_open(const ZorvRuntimeUi* ui);
void zorv_runtime_ui_open(ZorvRuntimeUi* ui);
void zorv_runtime_ui_close(ZorvRuntimeUi* ui);
// Codes: 0 open/close, 1 back, 2 up, 3 down, 4 left, 5 right, 6 accept; 1 when consumed.
int zorv_runtime_ui_handle_input(ZorvRuntimeUi* ui, int code, int pressed, int repeat);
// A toast of at most 47 characters for 180 drawn frames; null or empty removes it.
void zorv_runtime_ui_set_status(ZorvRuntimeUi* ui, const char* text);
// Draws the open menu over the ARGB buffer (pitch in bytes) and counts the toast down one frame.
void zorv_runtime_ui_render_argb8888(ZorvRuntimeUi* ui, uint32_t* pixels, int width, int height, int pitch);

}  // extern "C"
