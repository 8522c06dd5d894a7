// In-game menu model: sections, nested folders, selection, value changes through the caller's
// callbacks, a status line, a press-again confirmation and a toast.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

struct ZorvRuntimeUiItem {
    const char* key;      // unique within the menu; null compares as ""
    const char* section;  // "Section/Folder/..."; null or "" means "Settings"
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
    uint32_t layout_flags;  // bit 0: touch layout
    uint32_t nav_flags;     // bit 0: selection skips disabled rows
};

struct ZorvRuntimeUiRow {
    const ZorvRuntimeUiItem* item;  // null for a section or folder
    char label[96];
    char value[96];
    int enabled;
};

enum { kRuntimeUiMaxDepth = 8 };

struct ZorvRuntimeUi {
    ZorvRuntimeUiDesc desc;
    char** section_names;
    size_t section_count;
    size_t section;
    size_t row;
    int open;
    int in_section;
    char folder[192];
    int depth;
    size_t row_stack[kRuntimeUiMaxDepth];
    int ptr_armed;
    int ptr_target;
    size_t ptr_row;
    int status_frames;
    float status_frac;
    char status[96];  // room for the longest status line, "Applies with a quick restart when you close the menu"
    unsigned status_serial;  // counts status lines shown, so a callback's own line is kept
    const ZorvRuntimeUiItem* pending_confirm;
    const char** confirm_texts;
    ZorvRuntimeUiItem* owned_items;
    const char** owned_labels;
    int32_t* owned_values;
    int text_active;
    char text_buf[128];
    float dim;
    float opacity;
    char toast_title[96];
    char toast_body[320];
};

// New menu, closed, at the section list; null without a descriptor, items or item count.
ZorvRuntimeUi* zorv_runtime_ui_create(const ZorvRuntimeUiDesc* desc);
// Calls visibility(user, 0) when open and frees the menu with everything it owns.
void zorv_runtime_ui_destroy(ZorvRuntimeUi* ui);
int zorv_runtime_ui_is_open(const ZorvRuntimeUi* ui);
void zorv_runtime_ui_open(ZorvRuntimeUi* ui);
void zorv_runtime_ui_close(ZorvRuntimeUi* ui);
// Codes: 0 menu, 1 back, 2 up, 3 down, 4 left, 5 right, 6 accept; 1 when consumed.
int zorv_runtime_ui_handle_input(ZorvRuntimeUi* ui, int code, int pressed, int repeat);
void zorv_runtime_ui_enter_section(ZorvRuntimeUi* ui, size_t index);
// Opens the menu on the named section; 1 when found.
int zorv_runtime_ui_open_section(ZorvRuntimeUi* ui, const char* name);
void zorv_runtime_ui_leave_section(ZorvRuntimeUi* ui);
// 1 when the folder at that row was entered (refused at depth 8 or past 191 characters).
int zorv_runtime_ui_enter_folder(ZorvRuntimeUi* ui, size_t row);
int zorv_runtime_ui_leave_folder(ZorvRuntimeUi* ui);
size_t zorv_runtime_ui_page_entry_count(const ZorvRuntimeUi* ui);
// The item at that entry; null for a folder (its name copied into name_buf) or past the end.
const ZorvRuntimeUiItem* zorv_runtime_ui_page_entry(const ZorvRuntimeUi* ui, size_t index, char* name_buf,
                                                    size_t name_size);
void zorv_runtime_ui_page_title(const ZorvRuntimeUi* ui, char* buf, size_t size);
size_t zorv_runtime_ui_section_item_count(const ZorvRuntimeUi* ui, size_t section);
const ZorvRuntimeUiItem* zorv_runtime_ui_section_item(const ZorvRuntimeUi* ui, size_t section, size_t n);
int zorv_runtime_ui_item_enabled(const ZorvRuntimeUi* ui, const ZorvRuntimeUiItem* item);
int zorv_runtime_ui_current_value(const ZorvRuntimeUi* ui, const ZorvRuntimeUiItem* item, int* out);
void zorv_runtime_ui_adjust_current(ZorvRuntimeUi* ui, int delta, int accept, int repeat);
// 1 when this is the confirming second press while the prompt still shows.
int zorv_runtime_ui_confirm(ZorvRuntimeUi* ui, const ZorvRuntimeUiItem* item, const char* prompt);
void zorv_runtime_ui_current_text(const ZorvRuntimeUi* ui, const ZorvRuntimeUiItem* item, char* buf, size_t size);
int zorv_runtime_ui_commit_text(ZorvRuntimeUi* ui, const ZorvRuntimeUiItem* item, const char* text);
int zorv_runtime_ui_wants_text_input(const ZorvRuntimeUi* ui);
void zorv_runtime_ui_set_backdrop(ZorvRuntimeUi* ui, float dim, float opacity);
// A status line of at most 47 characters for 180 drawn frames; null or "" removes it.
void zorv_runtime_ui_set_status(ZorvRuntimeUi* ui, const char* text);
void zorv_runtime_ui_set_toast(ZorvRuntimeUi* ui, const char* title, const char* body);
int zorv_runtime_ui_toast_visible(const ZorvRuntimeUi* ui);
size_t zorv_runtime_ui_view_row_count(const ZorvRuntimeUi* ui);
size_t zorv_runtime_ui_view_selected_row(const ZorvRuntimeUi* ui);
// Fills out for that row of the current view; 0 when the index is outside it.
int zorv_runtime_ui_view_row(const ZorvRuntimeUi* ui, size_t index, ZorvRuntimeUiRow* out);

}  // extern "C"

// The row's value text as shown (at most 95 characters).
void runtime_ui_value_text(const ZorvRuntimeUi* ui, const ZorvRuntimeUiItem* item, char* out, size_t size);
// The page path: the section name, then "/" and the folder when inside one; "" for a bad section.
void runtime_ui_page_path(const ZorvRuntimeUi* ui, char* out, size_t size);
// Shows a status text for a number of frames and drops the pending confirmation.
void runtime_ui_show_status(ZorvRuntimeUi* ui, const char* text, int frames);
