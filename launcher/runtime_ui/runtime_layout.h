// In-game menu geometry for a target size, and pointer input hit-tested against it.
#pragma once

#include <cstddef>

#include "launcher/runtime_ui/runtime_ui.h"

struct RuntimeLayoutButton {
    int x, y, w, h;
};

struct RuntimeLayout {
    int scale;
    int pad;
    int touch;
    int title_extra;
    int header_h;
    int list_bottom;
    int row_h;
    int visible_rows;
    int panel_x, panel_y, panel_w, panel_h;
    RuntimeLayoutButton back, up, down, close;
    size_t row_count;
    size_t first_row;
};

// The panel, rows and buttons of the menu on a w x h target; ui must be a valid menu.
void runtime_layout(RuntimeLayout* out, const ZorvRuntimeUi* ui, int w, int h);
// The subtitle shown: the breadcrumb inside a folder, else the descriptor's subtitle (never null).
const char* runtime_layout_subtitle(const ZorvRuntimeUi* ui, char* buf, size_t size);
// Number of bytes below 0x80, the characters the menu font draws.
int runtime_text_chars(const char* text);

extern "C" {
// State: negative cancels, 0 releases, positive presses. 1 while the menu is open.
int zorv_runtime_ui_handle_pointer(ZorvRuntimeUi* ui, int w, int h, int x, int y, int state);
}
