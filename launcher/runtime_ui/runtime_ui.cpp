// In-game menu model: sections and folders from the rows' paths, navigation, value changes.
#include "launcher/runtime_ui/runtime_ui.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kStatusFrames = 180;
constexpr int kSavedFrames = 90;
constexpr size_t kFolderMax = 191;

const char* item_path(const ZorvRuntimeUiItem& item) {
    return item.section != nullptr && item.section[0] != '\0' ? item.section : "Settings";
}

// A path beginning or ending with "/" or holding "//" belongs nowhere.
bool path_valid(const char* path) {
    const size_t n = std::strlen(path);
    return path[0] != '/' && path[n - 1] != '/' && std::strstr(path, "//") == nullptr;
}

const char* key_of(const ZorvRuntimeUiItem* item) { return item->key != nullptr ? item->key : ""; }

bool section_valid(const ZorvRuntimeUi* ui) { return ui->section < ui->section_count; }

// One entry of the current page: an item, or the folder named by [name, name + len).
struct Entry {
    const ZorvRuntimeUiItem* item;
    const char* name;
    size_t len;
};

// Walks the page in array order; calls visit(entry, index) until it returns true. Returns the count.
template <typename Visit>
size_t walk_page(const ZorvRuntimeUi* ui, Visit visit) {
    if (!section_valid(ui)) return 0;
    char page[256];
    runtime_ui_page_path(ui, page, sizeof page);
    const size_t plen = std::strlen(page);
    size_t count = 0;
    const ZorvRuntimeUiItem* items = ui->desc.items;
    for (size_t i = 0; i < ui->desc.item_count; ++i) {
        const char* path = item_path(items[i]);
        if (!path_valid(path)) continue;
        if (std::strcmp(path, page) == 0) {
            if (visit(Entry{&items[i], nullptr, 0}, count)) return count + 1;
            ++count;
            continue;
        }
        if (std::strncmp(path, page, plen) != 0 || path[plen] != '/') continue;
        const char* name = path + plen + 1;
        const size_t len = std::strcspn(name, "/");
        bool repeat = false;
        for (size_t j = 0; j < i && !repeat; ++j) {
            const char* other = item_path(items[j]);
            if (!path_valid(other) || std::strncmp(other, page, plen) != 0 || other[plen] != '/') continue;
            const char* oname = other + plen + 1;
            repeat = std::strcspn(oname, "/") == len && std::strncmp(oname, name, len) == 0;
        }
        if (repeat) continue;
        if (visit(Entry{nullptr, name, len}, count)) return count + 1;
        ++count;
    }
    return count;
}

bool page_entry(const ZorvRuntimeUi* ui, size_t index, Entry* out) {
    bool found = false;
    walk_page(ui, [&](const Entry& e, size_t i) {
        if (i != index) return false;
        *out = e;
        found = true;
        return true;
    });
    return found;
}

bool entry_disabled(const ZorvRuntimeUi* ui, const Entry& e) {
    return e.item != nullptr && zorv_runtime_ui_item_enabled(ui, e.item) == 0;
}

void select_first_row(ZorvRuntimeUi* ui) {
    ui->row = 0;
    if ((ui->desc.nav_flags & 1u) == 0) return;
    walk_page(ui, [&](const Entry& e, size_t i) {
        if (entry_disabled(ui, e)) return false;
        ui->row = i;
        return true;
    });
}

void reset_view(ZorvRuntimeUi* ui) {
    ui->in_section = 0;
    ui->row = 0;
    ui->folder[0] = '\0';
    ui->depth = 0;
}

void enter(ZorvRuntimeUi* ui, size_t index) {
    ui->section = index;
    ui->in_section = 1;
    ui->folder[0] = '\0';
    ui->depth = 0;
    select_first_row(ui);
}

void move_row(ZorvRuntimeUi* ui, int dir) {
    if (!ui->in_section) {
        const size_t n = ui->section_count;
        if (n == 0) return;
        ui->section = dir < 0 ? (ui->section + n - 1) % n : (ui->section + 1) % n;
        return;
    }
    const size_t n = zorv_runtime_ui_page_entry_count(ui);
    if (n == 0) return;
    const bool skip = (ui->desc.nav_flags & 1u) != 0;
    size_t row = ui->row;
    for (size_t tries = 0; tries < n; ++tries) {
        row = dir < 0 ? (row + n - 1) % n : (row + 1) % n;
        Entry e{};
        if (!skip || !page_entry(ui, row, &e) || !entry_disabled(ui, e)) {
            ui->row = row;
            return;
        }
    }
}

int choice_count(const ZorvRuntimeUiItem& item) {
    return item.choice_count != 0 ? int(item.choice_count) : item.max - item.min + 1;
}

// The new value of a toggle, integer or choice row for a step of delta; false when none.
bool stepped(const ZorvRuntimeUiItem& item, int v, int delta, int repeat, int* n) {
    const int d = delta < 0 ? -1 : 1;
    switch (item.kind) {
        case 0:
            if (repeat) return false;  // a held direction does not flicker a toggle
            *n = v == 0 ? 1 : 0;
            return true;
        case 1: {
            const int s = item.step < 2 ? 1 : item.step;
            long long x = (long long)v + (d < 0 ? -s : s);
            if (x < item.min) x = item.min;
            if (x > item.max) x = item.max;
            *n = int(x);
            return true;
        }
        case 2: {
            const int k = choice_count(item);
            if (k < 1) return false;
            if (item.choice_values != nullptr) {
                int i = 0;
                while (i < k && item.choice_values[i] != v) ++i;
                if (i == k) i = 0;
                *n = item.choice_values[(k + i + d) % k];
            } else {
                const long long m = ((long long)v + d + k - item.min) % k;
                *n = item.min + int(m < 0 ? m + k : m);
            }
            return true;
        }
        default:
            return false;
    }
}

void run_action(ZorvRuntimeUi* ui, const ZorvRuntimeUiItem* item) {
    if (ui->desc.action(ui->desc.user, item) != 0) {
        runtime_ui_show_status(ui, "Done", kSavedFrames);
    }
}

void copy_bounded(char* out, size_t size, const char* text) {
    std::snprintf(out, size, "%s", text != nullptr ? text : "");
}

}  // namespace

void runtime_ui_page_path(const ZorvRuntimeUi* ui, char* out, size_t size) {
    if (!section_valid(ui)) {
        if (size > 0) out[0] = '\0';
        return;
    }
    if (ui->folder[0] != '\0') {
        std::snprintf(out, size, "%s/%s", ui->section_names[ui->section], ui->folder);
    } else {
        std::snprintf(out, size, "%s", ui->section_names[ui->section]);
    }
}

void runtime_ui_show_status(ZorvRuntimeUi* ui, const char* text, int frames) {
    copy_bounded(ui->status, sizeof ui->status, text);
    ++ui->status_serial;
    ui->status_frames = ui->status[0] != '\0' ? frames : 0;
    ui->status_frac = 0.0f;
    ui->pending_confirm = nullptr;
}

void runtime_ui_value_text(const ZorvRuntimeUi* ui, const ZorvRuntimeUiItem* item, char* out, size_t size) {
    if (size == 0) return;
    out[0] = '\0';
    const ZorvRuntimeUiDesc& d = ui->desc;
    if (item->kind == 4) {
        if (d.get_text == nullptr || d.get_text(d.user, item, out, size) == 0) out[0] = '\0';
        out[size - 1] = '\0';
        return;
    }
    if (item->kind == 3) {
        copy_bounded(out, size, ">");
        return;
    }
    int v = 0;
    if (d.get == nullptr || d.get(d.user, item, &v) == 0) {
        copy_bounded(out, size, "?");
    } else if (item->kind == 0) {
        copy_bounded(out, size, v != 0 ? "On" : "Off");
    } else if (item->kind == 2 && item->choice_labels != nullptr) {
        const int k = choice_count(*item);
        int index = -1;
        if (item->choice_values != nullptr) {
            for (int i = 0; i < k && index < 0; ++i) {
                if (item->choice_values[i] == v) index = i;
            }
        } else if (v >= item->min && (long long)v - item->min < k) {
            index = v - item->min;
        }
        copy_bounded(out, size, index >= 0 ? item->choice_labels[index] : "?");
    } else {
        std::snprintf(out, size, "%d", v);
    }
}

extern "C" ZorvRuntimeUi* zorv_runtime_ui_create(const ZorvRuntimeUiDesc* desc) {
    if (desc == nullptr || desc->items == nullptr || desc->item_count == 0) return nullptr;
    auto* ui = static_cast<ZorvRuntimeUi*>(std::calloc(1, sizeof(ZorvRuntimeUi)));
    if (ui == nullptr) return nullptr;
    ui->desc = *desc;
    ui->dim = 0.5882353f;
    ui->opacity = 1.0f;
    ui->section_names = static_cast<char**>(std::calloc(desc->item_count, sizeof(char*)));
    if (ui->section_names == nullptr) {
        std::free(ui);
        return nullptr;
    }
    for (size_t i = 0; i < desc->item_count; ++i) {
        const char* path = item_path(desc->items[i]);
        if (!path_valid(path)) continue;
        const size_t len = std::strcspn(path, "/");
        bool known = false;
        for (size_t s = 0; s < ui->section_count && !known; ++s) {
            known = std::strlen(ui->section_names[s]) == len && std::strncmp(ui->section_names[s], path, len) == 0;
        }
        if (known) continue;
        char* name = static_cast<char*>(std::malloc(len + 1));
        if (name == nullptr) continue;
        std::memcpy(name, path, len);
        name[len] = '\0';
        ui->section_names[ui->section_count++] = name;
    }
    return ui;
}

extern "C" void zorv_runtime_ui_destroy(ZorvRuntimeUi* ui) {
    if (ui == nullptr) return;
    if (ui->open && ui->desc.visibility != nullptr) ui->desc.visibility(ui->desc.user, 0);
    for (size_t s = 0; s < ui->section_count; ++s) std::free(ui->section_names[s]);
    std::free(ui->section_names);
    std::free(ui->confirm_texts);
    std::free(ui->owned_items);
    std::free(ui->owned_labels);
    std::free(ui->owned_values);
    std::free(ui);
}

extern "C" int zorv_runtime_ui_is_open(const ZorvRuntimeUi* ui) { return ui != nullptr && ui->open ? 1 : 0; }

extern "C" void zorv_runtime_ui_open(ZorvRuntimeUi* ui) {
    if (ui == nullptr) return;
    reset_view(ui);
    if (ui->open) return;
    ui->ptr_armed = 0;
    ui->open = 1;
    if (ui->desc.visibility != nullptr) ui->desc.visibility(ui->desc.user, 1);
}

extern "C" void zorv_runtime_ui_close(ZorvRuntimeUi* ui) {
    if (ui == nullptr) return;
    ui->text_active = 0;
    if (ui->pending_confirm != nullptr) {
        ui->pending_confirm = nullptr;
        ui->status_frames = 0;
        ui->status[0] = '\0';
    }
    if (!ui->open) return;
    ui->ptr_armed = 0;
    ui->open = 0;
    ui->in_section = 0;
    ui->folder[0] = '\0';
    ui->depth = 0;
    if (ui->desc.visibility != nullptr) ui->desc.visibility(ui->desc.user, 0);
}

extern "C" int zorv_runtime_ui_handle_input(ZorvRuntimeUi* ui, int code, int pressed, int repeat) {
    if (ui == nullptr) return 0;
    ui->ptr_armed = 0;
    if (!ui->open) {
        if (code != 0 || !pressed || repeat) return 0;
        zorv_runtime_ui_open(ui);
        return 1;
    }
    if (!pressed) return 1;
    switch (code) {
        case 0:
            if (!repeat) zorv_runtime_ui_close(ui);
            break;
        case 1:
            if (repeat) break;
            if (!ui->in_section) {
                zorv_runtime_ui_close(ui);
            } else if (!zorv_runtime_ui_leave_folder(ui)) {
                reset_view(ui);
            }
            break;
        case 2:
        case 3:
            move_row(ui, code == 2 ? -1 : 1);
            break;
        case 4:
        case 5:
            if (ui->in_section) zorv_runtime_ui_adjust_current(ui, code == 4 ? -1 : 1, 0, repeat);
            break;
        case 6:
            if (ui->in_section) {
                zorv_runtime_ui_adjust_current(ui, 1, 1, repeat);
            } else if (!repeat && section_valid(ui)) {
                enter(ui, ui->section);
            }
            break;
        default:
            break;
    }
    return 1;
}

extern "C" void zorv_runtime_ui_enter_section(ZorvRuntimeUi* ui, size_t index) {
    if (ui == nullptr || index >= ui->section_count) return;
    enter(ui, index);
}

extern "C" int zorv_runtime_ui_open_section(ZorvRuntimeUi* ui, const char* name) {
    if (ui == nullptr || name == nullptr) return 0;
    size_t index = 0;
    while (index < ui->section_count && std::strcmp(ui->section_names[index], name) != 0) ++index;
    if (index == ui->section_count) return 0;
    reset_view(ui);
    if (!ui->open) {
        ui->ptr_armed = 0;
        ui->open = 1;
        if (ui->desc.visibility != nullptr) ui->desc.visibility(ui->desc.user, 1);
    }
    enter(ui, index);
    return 1;
}

extern "C" void zorv_runtime_ui_leave_section(ZorvRuntimeUi* ui) {
    if (ui != nullptr) reset_view(ui);
}

extern "C" int zorv_runtime_ui_enter_folder(ZorvRuntimeUi* ui, size_t row) {
    if (ui == nullptr || ui->depth >= kRuntimeUiMaxDepth) return 0;
    Entry e{};
    if (!page_entry(ui, row, &e) || e.item != nullptr) return 0;
    const size_t cur = std::strlen(ui->folder);
    const size_t grown = cur + (cur > 0 ? 1 : 0) + e.len;
    if (grown > kFolderMax) return 0;
    char name[kFolderMax + 1];
    std::memcpy(name, e.name, e.len);  // e.name points into an item path, not into folder
    name[e.len] = '\0';
    ui->row_stack[ui->depth] = row;
    if (cur > 0) ui->folder[cur] = '/';
    std::memcpy(ui->folder + cur + (cur > 0 ? 1 : 0), name, e.len + 1);
    ++ui->depth;
    select_first_row(ui);
    return 1;
}

extern "C" int zorv_runtime_ui_leave_folder(ZorvRuntimeUi* ui) {
    if (ui == nullptr || ui->folder[0] == '\0') return 0;
    char* slash = std::strrchr(ui->folder, '/');
    if (slash != nullptr) {
        *slash = '\0';
    } else {
        ui->folder[0] = '\0';
    }
    if (ui->depth > 0) --ui->depth;
    ui->row = ui->depth < kRuntimeUiMaxDepth ? ui->row_stack[ui->depth] : 0;
    return 1;
}

extern "C" size_t zorv_runtime_ui_page_entry_count(const ZorvRuntimeUi* ui) {
    if (ui == nullptr) return 0;
    return walk_page(ui, [](const Entry&, size_t) { return false; });
}

extern "C" const ZorvRuntimeUiItem* zorv_runtime_ui_page_entry(const ZorvRuntimeUi* ui, size_t index, char* name_buf,
                                                               size_t name_size) {
    if (name_buf != nullptr && name_size > 0) name_buf[0] = '\0';
    if (ui == nullptr) return nullptr;
    Entry e{};
    if (!page_entry(ui, index, &e)) return nullptr;
    if (e.item != nullptr) return e.item;
    if (name_buf != nullptr && name_size > 0) {
        const size_t n = e.len < name_size - 1 ? e.len : name_size - 1;
        std::memcpy(name_buf, e.name, n);
        name_buf[n] = '\0';
    }
    return nullptr;
}

extern "C" void zorv_runtime_ui_page_title(const ZorvRuntimeUi* ui, char* buf, size_t size) {
    if (buf == nullptr || size == 0) return;
    buf[0] = '\0';
    if (ui == nullptr || !section_valid(ui)) return;
    char page[256];
    runtime_ui_page_path(ui, page, sizeof page);
    size_t n = 0;
    for (const char* p = page; *p != '\0' && n + 4 < size; ++p) {
        if (*p == '/') {
            std::memcpy(buf + n, " > ", 3);
            n += 3;
        } else {
            buf[n++] = *p;
        }
    }
    buf[n] = '\0';
}

extern "C" size_t zorv_runtime_ui_section_item_count(const ZorvRuntimeUi* ui, size_t section) {
    if (ui == nullptr || section >= ui->section_count) return 0;
    size_t n = 0;
    for (size_t i = 0; i < ui->desc.item_count; ++i) {
        const char* s = ui->desc.items[i].section;
        if (std::strcmp(s != nullptr ? s : "", ui->section_names[section]) == 0) ++n;
    }
    return n;
}

extern "C" const ZorvRuntimeUiItem* zorv_runtime_ui_section_item(const ZorvRuntimeUi* ui, size_t section, size_t n) {
    if (ui == nullptr || section >= ui->section_count) return nullptr;
    for (size_t i = 0; i < ui->desc.item_count; ++i) {
        const char* s = ui->desc.items[i].section;
        if (std::strcmp(s != nullptr ? s : "", ui->section_names[section]) != 0) continue;
        if (n-- == 0) return &ui->desc.items[i];
    }
    return nullptr;
}

extern "C" int zorv_runtime_ui_item_enabled(const ZorvRuntimeUi* ui, const ZorvRuntimeUiItem* item) {
    return ui->desc.enabled == nullptr || ui->desc.enabled(ui->desc.user, item) != 0 ? 1 : 0;
}

extern "C" int zorv_runtime_ui_current_value(const ZorvRuntimeUi* ui, const ZorvRuntimeUiItem* item, int* out) {
    return ui->desc.get != nullptr && ui->desc.get(ui->desc.user, item, out) != 0 ? 1 : 0;
}

extern "C" void zorv_runtime_ui_adjust_current(ZorvRuntimeUi* ui, int delta, int accept, int repeat) {
    Entry e{};
    if (!page_entry(ui, ui->row, &e)) return;
    if (e.item == nullptr) {
        if (accept && !repeat && e.len > 0) zorv_runtime_ui_enter_folder(ui, ui->row);
        return;
    }
    const ZorvRuntimeUiItem* item = e.item;
    if (!zorv_runtime_ui_item_enabled(ui, item)) return;
    const ZorvRuntimeUiDesc& d = ui->desc;
    if (item->kind == 4) {
        if (!accept || repeat) return;
        ui->text_buf[0] = '\0';
        if (d.get_text != nullptr && d.get_text(d.user, item, ui->text_buf, sizeof ui->text_buf) == 0) {
            ui->text_buf[0] = '\0';
        }
        ui->text_buf[sizeof ui->text_buf - 1] = '\0';
        ui->text_active = 1;
        return;
    }
    if (item->kind == 3) {
        if (!accept || repeat || d.action == nullptr) return;
        const size_t index = size_t(item - d.items);
        const char* prompt = ui->confirm_texts != nullptr && index < d.item_count ? ui->confirm_texts[index] : nullptr;
        if (prompt == nullptr) {
            run_action(ui, item);
            return;
        }
        if (ui->pending_confirm != nullptr && ui->status_frames != 0 &&
            std::strcmp(key_of(ui->pending_confirm), key_of(item)) == 0) {
            ui->pending_confirm = nullptr;
            run_action(ui, item);
            return;
        }
        runtime_ui_show_status(ui, prompt, kStatusFrames);
        ui->pending_confirm = item;
        return;
    }
    int v = 0;
    if (d.set == nullptr || d.get == nullptr || d.get(d.user, item, &v) == 0) return;
    int n = v;
    if (!stepped(*item, v, delta, repeat, &n) || n == v) return;
    const unsigned serial = ui->status_serial;
    if (d.set(d.user, item, n) == 0) return;
    // A callback that explained its change (a restart to come) keeps its line instead of "Saved".
    if (ui->status_serial == serial) {
        runtime_ui_show_status(ui, "Saved", kSavedFrames);
    } else {
        ui->pending_confirm = nullptr;
    }
    if (d.changed != nullptr) d.changed(d.user);
}

extern "C" int zorv_runtime_ui_confirm(ZorvRuntimeUi* ui, const ZorvRuntimeUiItem* item, const char* prompt) {
    if (ui == nullptr || item == nullptr) return 0;
    if (ui->pending_confirm != nullptr && ui->status_frames != 0 &&
        std::strcmp(key_of(ui->pending_confirm), key_of(item)) == 0) {
        ui->pending_confirm = nullptr;
        return 1;
    }
    runtime_ui_show_status(ui, prompt != nullptr ? prompt : "Press again to confirm", kStatusFrames);
    ui->pending_confirm = item;
    return 0;
}

extern "C" void zorv_runtime_ui_current_text(const ZorvRuntimeUi* ui, const ZorvRuntimeUiItem* item, char* buf,
                                             size_t size) {
    if (buf == nullptr || size == 0) return;
    buf[0] = '\0';
    if (ui == nullptr || item == nullptr) return;
    if (ui->desc.get_text != nullptr && ui->desc.get_text(ui->desc.user, item, buf, size) == 0) buf[0] = '\0';
    buf[size - 1] = '\0';
}

extern "C" int zorv_runtime_ui_commit_text(ZorvRuntimeUi* ui, const ZorvRuntimeUiItem* item, const char* text) {
    if (ui == nullptr || item == nullptr || ui->desc.commit_text == nullptr) return 0;
    if (ui->desc.commit_text(ui->desc.user, item, text != nullptr ? text : "") == 0) return 0;
    runtime_ui_show_status(ui, "Saved", kSavedFrames);
    if (ui->desc.changed != nullptr) ui->desc.changed(ui->desc.user);
    return 1;
}

extern "C" int zorv_runtime_ui_wants_text_input(const ZorvRuntimeUi* ui) {
    return ui != nullptr && ui->open && ui->text_active ? 1 : 0;
}

extern "C" void zorv_runtime_ui_set_backdrop(ZorvRuntimeUi* ui, float dim, float opacity) {
    if (ui == nullptr) return;
    auto clamp01 = [](float v) { return !(v > 0.0f) ? 0.0f : (v > 1.0f ? 1.0f : v); };
    ui->dim = clamp01(dim);
    ui->opacity = clamp01(opacity);
}

extern "C" void zorv_runtime_ui_set_status(ZorvRuntimeUi* ui, const char* text) {
    if (ui != nullptr) runtime_ui_show_status(ui, text, kStatusFrames);
}

extern "C" void zorv_runtime_ui_set_toast(ZorvRuntimeUi* ui, const char* title, const char* body) {
    if (ui == nullptr) return;
    copy_bounded(ui->toast_title, sizeof ui->toast_title, title);
    copy_bounded(ui->toast_body, sizeof ui->toast_body, body);
}

extern "C" int zorv_runtime_ui_toast_visible(const ZorvRuntimeUi* ui) {
    return ui != nullptr && (ui->toast_title[0] != '\0' || ui->toast_body[0] != '\0') ? 1 : 0;
}

extern "C" size_t zorv_runtime_ui_view_row_count(const ZorvRuntimeUi* ui) {
    if (ui == nullptr) return 0;
    return ui->in_section ? zorv_runtime_ui_page_entry_count(ui) : ui->section_count;
}

extern "C" size_t zorv_runtime_ui_view_selected_row(const ZorvRuntimeUi* ui) {
    if (ui == nullptr) return 0;
    return ui->in_section ? ui->row : ui->section;
}

extern "C" int zorv_runtime_ui_view_row(const ZorvRuntimeUi* ui, size_t index, ZorvRuntimeUiRow* out) {
    if (ui == nullptr || out == nullptr || index >= zorv_runtime_ui_view_row_count(ui)) return 0;
    *out = ZorvRuntimeUiRow{};
    out->enabled = 1;
    if (!ui->in_section) {
        copy_bounded(out->label, sizeof out->label, ui->section_names[index]);
        return 1;
    }
    const ZorvRuntimeUiItem* item = zorv_runtime_ui_page_entry(ui, index, out->label, sizeof out->label);
    if (item == nullptr) return 1;
    out->item = item;
    copy_bounded(out->label, sizeof out->label, item->label);
    out->enabled = zorv_runtime_ui_item_enabled(ui, item);
    runtime_ui_value_text(ui, item, out->value, sizeof out->value);
    return 1;
}
