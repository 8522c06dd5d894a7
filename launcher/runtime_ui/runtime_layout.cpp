// In-game menu geometry for a target size, and pointer input hit-tested against it.
#include "launcher/runtime_ui/runtime_layout.h"

#include <algorithm>
#include <cstring>

namespace {

enum Target { kNone, kRow, kMinus, kPlus, kBack, kUp, kDown, kClose };

bool inside(int x, int y, int bx, int by, int bw, int bh) { return x >= bx && x < bx + bw && y >= by && y < by + bh; }

struct Hit {
    int target;
    size_t row;
};

Hit hit_test(const ZorvRuntimeUi* ui, const RuntimeLayout& l, int x, int y) {
    const int s = l.scale;
    if (!inside(x, y, l.panel_x, l.panel_y, l.panel_w, l.panel_h)) return {kNone, 0};
    if (l.touch) {
        const RuntimeLayoutButton* buttons[] = {&l.back, &l.up, &l.down, &l.close};
        for (int k = 0; k < 4; ++k) {
            if (inside(x, y, buttons[k]->x, buttons[k]->y, buttons[k]->w, buttons[k]->h)) return {kBack + k, 0};
        }
    }
    if (x < l.panel_x + l.pad / 2 || x >= l.panel_x + l.pad / 2 + l.panel_w - l.pad) return {kNone, 0};
    const size_t shown = l.row_count > l.first_row ? l.row_count - l.first_row : 0;
    for (size_t i = 0; int(i) < l.visible_rows && i < shown; ++i) {
        const int top = l.header_h - 3 * s + int(i) * l.row_h;
        if (y < top || y >= top + l.row_h) continue;
        const size_t row = l.first_row + i;
        if (!ui->in_section) return {kRow, row};
        const ZorvRuntimeUiItem* item = zorv_runtime_ui_page_entry(ui, row, nullptr, 0);
        if (item != nullptr && (ui->desc.nav_flags & 1u) != 0 && !zorv_runtime_ui_item_enabled(ui, item)) {
            return {kNone, 0};
        }
        if (l.touch && item != nullptr && item->kind <= 2) {
            char value[96];
            runtime_ui_value_text(ui, item, value, sizeof value);
            const int n = runtime_text_chars(value);
            const int plus_x = l.panel_x + l.panel_w - l.pad - 22 * s;
            const int minus_x = plus_x - 22 * s - (6 * n + 8) * s;
            const int by = l.header_h + int(i) * l.row_h - s;
            if (inside(x, y, minus_x, by, 22 * s, 22 * s)) return {kMinus, row};
            if (inside(x, y, plus_x, by, 22 * s, 22 * s)) return {kPlus, row};
        }
        return {kRow, row};
    }
    return {kNone, 0};
}

void act(ZorvRuntimeUi* ui, const Hit& hit) {
    switch (hit.target) {
        case kBack:
            zorv_runtime_ui_handle_input(ui, 1, 1, 0);
            return;
        case kUp:
            zorv_runtime_ui_handle_input(ui, 2, 1, 0);
            return;
        case kDown:
            zorv_runtime_ui_handle_input(ui, 3, 1, 0);
            return;
        case kClose:
            zorv_runtime_ui_close(ui);
            return;
        default:
            break;
    }
    if (!ui->in_section) {
        if (hit.row < ui->section_count) zorv_runtime_ui_enter_section(ui, hit.row);
        return;
    }
    ui->row = hit.row;
    const ZorvRuntimeUiItem* item = zorv_runtime_ui_page_entry(ui, hit.row, nullptr, 0);
    if (item == nullptr) {
        zorv_runtime_ui_enter_folder(ui, hit.row);
    } else if (hit.target == kMinus || hit.target == kPlus) {
        zorv_runtime_ui_adjust_current(ui, hit.target == kMinus ? -1 : 1, 0, 0);
    } else if (item->kind == 0 || item->kind == 3) {
        zorv_runtime_ui_adjust_current(ui, 1, 1, 0);
    }
}

}  // namespace

int runtime_text_chars(const char* text) {
    int n = 0;
    for (const char* p = text; p != nullptr && *p != '\0'; ++p) {
        if (static_cast<unsigned char>(*p) < 0x80) ++n;
    }
    return n;
}

const char* runtime_layout_subtitle(const ZorvRuntimeUi* ui, char* buf, size_t size) {
    if (ui->in_section && ui->folder[0] != '\0') {
        zorv_runtime_ui_page_title(ui, buf, size);
        return buf;
    }
    return ui->desc.subtitle != nullptr ? ui->desc.subtitle : "";
}

void runtime_layout(RuntimeLayout* out, const ZorvRuntimeUi* ui, int w, int h) {
    RuntimeLayout l{};
    const int s = h >= 224 ? h / 224 : 1;
    l.scale = s;
    l.pad = 8 * s;
    l.touch = (ui->desc.layout_flags & 1u) != 0 ? 1 : 0;
    l.panel_w = std::max(1, std::min(244 * s, w - 12 * s));
    l.panel_x = (w - l.panel_w) / 2;
    l.panel_y = 6 * s;
    l.panel_h = h - 12 * s;
    char crumb[256];
    const char* subtitle = runtime_layout_subtitle(ui, crumb, sizeof crumb);
    if (subtitle[0] != '\0') {
        const int n = runtime_text_chars(ui->desc.title != nullptr ? ui->desc.title : "Settings") +
                      runtime_text_chars(subtitle);
        l.title_extra = n * 6 * s + 4 * s > l.panel_w - 16 * s ? 10 * s : 0;
    }
    l.header_h = 38 * s + l.title_extra;
    l.list_bottom = l.panel_h + 6 * s - (l.touch ? 32 * s : 28 * s);
    l.row_h = l.touch ? 26 * s : 15 * s;
    l.visible_rows = std::max(1, (l.list_bottom - l.header_h) / l.row_h);
    l.row_count = ui->in_section ? zorv_runtime_ui_page_entry_count(ui) : ui->section_count;
    const size_t sel = ui->in_section ? ui->row : ui->section;
    l.first_row = sel >= size_t(l.visible_rows) ? sel - size_t(l.visible_rows) + 1 : 0;
    const int bw = (l.panel_w - 28 * s) / 4;
    RuntimeLayoutButton* buttons[] = {&l.back, &l.up, &l.down, &l.close};
    for (int k = 0; k < 4; ++k) *buttons[k] = {l.panel_x + 8 * s + k * (bw + 4 * s), l.list_bottom + s, bw, 22 * s};
    *out = l;
}

extern "C" int zorv_runtime_ui_handle_pointer(ZorvRuntimeUi* ui, int w, int h, int x, int y, int state) {
    if (ui == nullptr) return 0;
    if (!ui->open || state < 0) {
        ui->ptr_armed = 0;
        return ui->open ? 1 : 0;
    }
    if (w <= 0 || h <= 0) {
        ui->ptr_armed = 0;
        return 1;
    }
    RuntimeLayout l;
    runtime_layout(&l, ui, w, h);
    const Hit hit = hit_test(ui, l, x, y);
    if (state > 0) {
        if (!ui->ptr_armed) {
            ui->ptr_armed = 1;
            ui->ptr_target = hit.target;
            ui->ptr_row = hit.row;
        }
        return 1;
    }
    if (ui->ptr_armed && hit.target != kNone && hit.target == ui->ptr_target) {
        ui->ptr_armed = 0;
        if (hit.row == ui->ptr_row) act(ui, hit);
        return 1;
    }
    ui->ptr_armed = 0;
    return 1;
}
