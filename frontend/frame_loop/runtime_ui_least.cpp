// Stand-in until the generic in-game menu object is built: the rows of one page in item order under
// their section names, navigation with wrap-around, value changes and actions through the caller's
// callbacks, a status toast, and an 8 x 8 text drawing.
#include "frontend/frame_loop/runtime_ui_least.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "frontend/frame_loop/overlay_canvas.h"

struct ZorvRuntimeUi {
    ZorvRuntimeUiDesc desc;
    bool open;
    int row;
    int status_frames;
    char status[48];
};

namespace {

constexpr int kStatusFrames = 180;
constexpr int kSavedFrames = 90;

const ZorvRuntimeUiItem& current(const ZorvRuntimeUi* ui) { return ui->desc.items[ui->row]; }

bool item_enabled(const ZorvRuntimeUi* ui, const ZorvRuntimeUiItem& item) {
    return ui->desc.enabled == nullptr || ui->desc.enabled(ui->desc.user, &item) != 0;
}

void show_status(ZorvRuntimeUi* ui, const char* text, int frames) {
    std::snprintf(ui->status, sizeof ui->status, "%s", text != nullptr ? text : "");
    ui->status_frames = ui->status[0] != '\0' ? frames : 0;
}

// The selected row's new value for a step of delta (accept steps forward).
int stepped(const ZorvRuntimeUiItem& item, int value, int delta, bool* ok) {
    *ok = true;
    const int d = delta < 0 ? -1 : 1;
    switch (item.kind) {
        case 0:
            return value == 0 ? 1 : 0;
        case 1: {
            const int step = item.step < 2 ? 1 : item.step;
            const int n = value + d * step;
            return n < item.min ? item.min : (n > item.max ? item.max : n);
        }
        case 2: {
            const int k = item.choice_count != 0 ? int(item.choice_count) : item.max - item.min + 1;
            if (k < 1) break;
            if (item.choice_values != nullptr) {
                int i = 0;
                while (i < k && item.choice_values[i] != value) ++i;
                return item.choice_values[(k + (i < k ? i : 0) + d) % k];
            }
            return item.min + ((value + d + k - item.min) % k + k) % k;
        }
        default:
            break;
    }
    *ok = false;
    return value;
}

void adjust(ZorvRuntimeUi* ui, int delta, bool accept, bool repeat) {
    const ZorvRuntimeUiItem& item = current(ui);
    if (!item_enabled(ui, item)) return;
    const ZorvRuntimeUiDesc& d = ui->desc;
    if (item.kind == 3) {
        if (accept && !repeat && d.action != nullptr && d.action(d.user, &item)) show_status(ui, "Done", kSavedFrames);
        return;
    }
    int value = 0;
    if (item.kind == 0 && repeat) return;
    if (d.set == nullptr || d.get == nullptr || !d.get(d.user, &item, &value)) return;
    bool ok = false;
    const int next = stepped(item, value, delta, &ok);
    if (!ok || next == value || !d.set(d.user, &item, next)) return;
    show_status(ui, "Saved", kSavedFrames);
    if (d.changed != nullptr) d.changed(d.user);
}

// The value column: ">" for actions, the choice label, "On"/"Off", the number, or "?".
void value_text(const ZorvRuntimeUi* ui, const ZorvRuntimeUiItem& item, char* out, size_t size) {
    int value = 0;
    if (item.kind == 3) {
        std::snprintf(out, size, ">");
    } else if (ui->desc.get == nullptr || !ui->desc.get(ui->desc.user, &item, &value)) {
        std::snprintf(out, size, "?");
    } else if (item.kind == 0) {
        std::snprintf(out, size, "%s", value != 0 ? "On" : "Off");
    } else if (item.kind == 2 && item.choice_labels != nullptr) {
        const int k = item.choice_count != 0 ? int(item.choice_count) : item.max - item.min + 1;
        const int i = value - item.min;
        std::snprintf(out, size, "%s", i >= 0 && i < k ? item.choice_labels[i] : "?");
    } else {
        std::snprintf(out, size, "%d", value);
    }
}

}  // namespace

extern "C" ZorvRuntimeUi* zorv_runtime_ui_create(const ZorvRuntimeUiDesc* desc) {
    if (desc == nullptr || desc->items == nullptr || desc->item_count == 0) return nullptr;
    ZorvRuntimeUi* ui = new (std::nothrow) ZorvRuntimeUi{};
    if (ui != nullptr) ui->desc = *desc;
    return ui;
}

extern "C" void zorv_runtime_ui_destroy(ZorvRuntimeUi* ui) {
    if (ui == nullptr) return;
    if (ui->open && ui->desc.visibility != nullptr) ui->desc.visibility(ui->desc.user, 0);
    delete ui;
}

extern "C" int zorv_runtime_ui_is_open(const ZorvRuntimeUi* ui) { return ui != nullptr && ui->open ? 1 : 0; }

extern "C" void zorv_runtime_ui_open(ZorvRuntimeUi* ui) {
    if (ui == nullptr) return;
    ui->row = 0;
    if (ui->open) return;
    ui->open = true;
    if (ui->desc.visibility != nullptr) ui->desc.visibility(ui->desc.user, 1);
}

extern "C" void zorv_runtime_ui_close(ZorvRuntimeUi* ui) {
    if (ui == nullptr || !ui->open) return;
    ui->open = false;
    if (ui->desc.visibility != nullptr) ui->desc.visibility(ui->desc.user, 0);
}

extern "C" int zorv_runtime_ui_handle_input(ZorvRuntimeUi* ui, int code, int pressed, int repeat) {
    if (ui == nullptr) return 0;
    if (!ui->open) {
        if (code != 0 || !pressed || repeat) return 0;
        zorv_runtime_ui_open(ui);
        return 1;
    }
    if (!pressed) return 1;
    const int rows = int(ui->desc.item_count);
    switch (code) {
        case 0:
        case 1:
            if (!repeat) zorv_runtime_ui_close(ui);
            break;
        case 2:
            ui->row = (ui->row + rows - 1) % rows;
            break;
        case 3:
            ui->row = (ui->row + 1) % rows;
            break;
        case 4:
        case 5:
            adjust(ui, code == 4 ? -1 : 1, false, repeat != 0);
            break;
        case 6:
            adjust(ui, 1, true, repeat != 0);
            break;
        default:
            break;
    }
    return 1;
}

extern "C" void zorv_runtime_ui_set_status(ZorvRuntimeUi* ui, const char* text) {
    if (ui != nullptr) show_status(ui, text, kStatusFrames);
}

extern "C" void zorv_runtime_ui_render_argb8888(ZorvRuntimeUi* ui, uint32_t* pixels, int width, int height, int pitch) {
    if (ui == nullptr || !ui->open || pixels == nullptr) return;
    const OverlayCanvas canvas{pixels, width, height, pitch / 4};
    const ZorvRuntimeUiDesc& d = ui->desc;
    canvas_fill(canvas, 0, 0, width, 60, 0xFF171B25u);
    canvas_text(canvas, 24, 14, d.title != nullptr ? d.title : "Settings", 0xFFFFD24Du, 2);
    canvas_text(canvas, 24, 40, d.subtitle, 0xFFB8BDC8u);
    int y = 76;
    const char* section = nullptr;
    char value[96];
    for (int i = 0; i < int(d.item_count); ++i) {
        const ZorvRuntimeUiItem& item = d.items[i];
        const char* name = item.section != nullptr && item.section[0] != '\0' ? item.section : "Settings";
        if (section == nullptr || std::strcmp(section, name) != 0) {
            section = name;
            canvas_text(canvas, 32, y + 4, name, 0xFF7F8796u);
            y += 20;
        }
        const bool selected = i == ui->row;
        const bool enabled = item_enabled(ui, item);
        if (selected) canvas_fill(canvas, 28, y, 584, 20, 0xFF2B2830u);
        const uint32_t colour = !enabled ? 0xFF596171u : (selected ? 0xFFFFD24Du : 0xFFE2E5EBu);
        canvas_text(canvas, 48, y + 6, item.label, colour);
        value_text(ui, item, value, sizeof value);
        canvas_text(canvas, 400, y + 6, value, colour);
        y += 24;
    }
    canvas_text(canvas, 32, 404, current(ui).help, 0xFFB2B8C2u);
    if (ui->status_frames > 0) {
        canvas_text(canvas, 32, 428, ui->status, 0xFFFFD24Du);
        --ui->status_frames;
    }
    char hints[128];
    std::snprintf(hints, sizeof hints, "%s: SELECT   %s: BACK", d.accept_hint != nullptr ? d.accept_hint : "Enter",
                  d.back_hint != nullptr ? d.back_hint : "Esc");
    canvas_text(canvas, 32, 452, hints, 0xFFB8BDC8u);
}
