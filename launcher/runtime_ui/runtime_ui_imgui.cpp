// The in-game menu drawn with Dear ImGui: a centred window with the sections, the page's rows, a
// footer with the hints, the status line and Resume, and the toast.
#include "launcher/runtime_ui/runtime_ui_imgui.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "imgui.h"

namespace {

ImVec4 col(const ZuzColor& c, float alpha_scale = 1.0f) { return ImVec4(c.r, c.g, c.b, c.a * alpha_scale); }

// What a list last scrolled into view: its page and the entry selected there.
struct ListScroll {
    ImGuiID page_key;
    ImGuiID selection_key;
    int page;
};

// The list's keys in the current window's storage, taken outside the entries' own IDs so that one
// record serves the whole list; `page` names what the list shows.
ListScroll list_scroll(const char* list, const char* page) {
    ImGui::PushID(list);
    const ListScroll scroll{ImGui::GetID("page"), ImGui::GetID("selection"), int(ImGui::GetID(page))};
    ImGui::PopID();
    return scroll;
}

// Scrolls the selected entry into view once per change of selection or of page, a wrap from the
// last entry to the first included.
void scroll_once(const ListScroll& scroll, int selection, float ratio) {
    ImGuiStorage* storage = ImGui::GetStateStorage();
    if (storage->GetInt(scroll.page_key, 0) == scroll.page && storage->GetInt(scroll.selection_key, -1) == selection)
        return;
    storage->SetInt(scroll.page_key, scroll.page);
    storage->SetInt(scroll.selection_key, selection);
    ImGui::SetScrollHereY(ratio);
}

void value_text(const ZorvRuntimeUi* ui, const ZorvRuntimeUiItem* item, char* out, size_t size) {
    int v = 0;
    if (item->kind == 4) {
        zorv_runtime_ui_current_text(ui, item, out, size);
        if (out[0] == '\0') std::snprintf(out, size, "(not set)");
        return;
    }
    if (item->kind == 3) {
        std::snprintf(out, size, "OPEN");
        return;
    }
    if (!zorv_runtime_ui_current_value(ui, item, &v)) {
        std::snprintf(out, size, "Unavailable");
        return;
    }
    if (item->kind == 0) {
        std::snprintf(out, size, "%s", v != 0 ? "On" : "Off");
    } else if (item->kind == 2) {
        runtime_ui_value_text(ui, item, out, size);
        if (std::strcmp(out, "?") == 0) std::snprintf(out, size, "Unavailable");
    } else if (item->key != nullptr && std::strcmp(item->key, "input.gyro_sensitivity") == 0) {
        std::snprintf(out, size, "%.2fx", v / 100.0);
    } else {
        std::snprintf(out, size, "%d", v);
    }
}

}  // namespace

void runtime_ui_status_tick(ZorvRuntimeUi* ui, float seconds) {
    if (ui->status_frames <= 0 || !(seconds > 0.0f)) return;
    const float t = seconds * 60.0f + ui->status_frac;
    if (t >= float(ui->status_frames)) {
        ui->status_frames = 0;
        ui->status_frac = 0.0f;
        return;
    }
    const int whole = int(t);
    ui->status_frames -= whole;
    ui->status_frac = t - float(whole);
}

void draw_toast(const ZorvRuntimeUi* ui, const LauncherTheme& th) {
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    if (display.x <= 0.0f || display.y <= 0.0f) return;
    ImGui::SetNextWindowPos(ImVec2(display.x * 0.5f, th.gap_lg), ImGuiCond_Always, ImVec2(0.5f, 0.0f));
    ImGui::SetNextWindowBgAlpha(ui->opacity * 0.92f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, th.rounding_lg);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(th.gap_lg, th.gap_md));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, col(th.panel));
    ImGui::PushStyleColor(ImGuiCol_Border, col(th.highlight, 0.85f));
    ImGui::PushStyleColor(ImGuiCol_Text, col(th.text));
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                                   ImGuiWindowFlags_NoInputs | ImGuiWindowFlags_NoFocusOnAppearing |
                                   ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoSavedSettings;
    if (ImGui::Begin("##zorv-runtime-ui-toast", nullptr, flags)) {
        if (ui->toast_title[0] != '\0') ImGui::TextColored(col(th.highlight), "%s", ui->toast_title);
        if (ui->toast_title[0] != '\0' && ui->toast_body[0] != '\0') ImGui::Separator();
        if (ui->toast_body[0] != '\0') ImGui::TextUnformatted(ui->toast_body);
    }
    ImGui::End();
    ImGui::PopStyleColor(3);
    ImGui::PopStyleVar(3);
}

void draw_sections(ZorvRuntimeUi* ui, const LauncherTheme& th, int one_column) {
    const ListScroll scroll = list_scroll("##visible-section", "sections");
    for (size_t i = 0; i < ui->section_count; ++i) {
        const bool current = i == ui->section;
        ImGui::PushID(int(i));
        if (ImGui::Selectable(ui->section_names[i], current, 0, ImVec2(0.0f, th.touch_row))) {
            if (one_column) {
                zorv_runtime_ui_enter_section(ui, i);
            } else if (!current) {
                const int in_section = ui->in_section;
                zorv_runtime_ui_enter_section(ui, i);
                ui->in_section = in_section;
            }
        } else if (!one_column && !current && ImGui::IsItemHovered()) {
            const int in_section = ui->in_section;
            zorv_runtime_ui_enter_section(ui, i);
            ui->in_section = in_section;
        }
        if (current) scroll_once(scroll, int(i), 0.5f);
        ImGui::PopID();
    }
}

void draw_items(ZorvRuntimeUi* ui, const LauncherTheme& th, int touch, float f) {
    char page[256];
    zorv_runtime_ui_page_title(ui, page, sizeof page);
    const ListScroll scroll = list_scroll("##visible-selection", page);
    const size_t count = zorv_runtime_ui_page_entry_count(ui);
    for (size_t i = 0; i < count; ++i) {
        char name[192];
        const ZorvRuntimeUiItem* item = zorv_runtime_ui_page_entry(ui, i, name, sizeof name);
        const bool selected = ui->in_section && i == ui->row;
        ImGui::PushID(int(i));
        if (item == nullptr) {
            if (name[0] != '\0') {
                char label[200];
                std::snprintf(label, sizeof label, "%s  >", name);
                if (ImGui::Selectable(label, selected, 0, ImVec2(0.0f, th.touch_row))) {
                    ui->row = i;
                    ui->in_section = 1;
                    if (zorv_runtime_ui_enter_folder(ui, i)) {
                        ImGui::PopID();
                        return;
                    }
                } else if (ImGui::IsItemHovered()) {
                    ui->row = i;
                }
                if (selected) scroll_once(scroll, int(i), 0.5f);
            }
            ImGui::PopID();
            continue;
        }
        char value[128];
        value_text(ui, item, value, sizeof value);
        const bool enabled = zorv_runtime_ui_item_enabled(ui, item) != 0;
        const float width = ImGui::GetContentRegionAvail().x;
        const bool touch_layout = touch != 0;
        const float m = touch_layout ? std::max(0.9f * th.touch_row, 76.0f) : 38.0f * f;
        const float gap = touch_layout ? 12.0f : 6.0f * f;
        const bool buttons = item->kind == 1 && enabled;
        const float buttons_w = buttons ? th.gap_sm + 2 * m + gap : 0.0f;
        // The help line wraps before the - and + buttons, which stand over the whole row.
        const float help_w = std::max(1.0f, width - 2 * th.gap_md - buttons_w);
        const bool has_help = item->help != nullptr && item->help[0] != '\0';
        float h = th.touch_row;
        if (has_help) {
            const float help_h = ImGui::CalcTextSize(item->help, nullptr, false, help_w).y;
            h += th.gap_sm + std::max(0.0f, help_h - ImGui::GetTextLineHeight());
        }
        if (!enabled) ImGui::BeginDisabled();
        const ImVec2 pos = ImGui::GetCursorScreenPos();
        const ImGuiSelectableFlags sflags =
            item->kind == 1 || item->kind == 4 ? ImGuiSelectableFlags_AllowItemOverlap : ImGuiSelectableFlags_None;
        if (ImGui::Selectable("##setting", selected, sflags, ImVec2(0.0f, h))) {
            ui->row = i;
            ui->in_section = 1;
            if (item->kind != 1) zorv_runtime_ui_adjust_current(ui, 1, 1, 0);
        } else if (ImGui::IsItemHovered()) {
            ui->row = i;
        }
        if (selected) scroll_once(scroll, int(i), 0.5f);
        ImDrawList* draw = ImGui::GetWindowDrawList();
        const ImVec4 label_c = enabled ? col(th.text) : col(th.text_muted, 0.65f);
        draw->AddText(ImVec2(pos.x + th.gap_md, pos.y + th.gap_sm), ImGui::GetColorU32(label_c),
                      item->label != nullptr ? item->label : "");
        const bool editing = selected && item->kind == 4 && ui->text_active;
        if (!editing) {
            const float vw = ImGui::CalcTextSize(value).x;
            const ImVec4 value_c = selected && enabled ? col(th.highlight) : col(th.text_muted);
            draw->AddText(ImVec2(pos.x + width - th.gap_md - buttons_w - vw, pos.y + th.gap_sm),
                          ImGui::GetColorU32(value_c), value);
        }
        if (has_help) {
            const ImVec2 help_pos(pos.x + th.gap_md, pos.y + th.gap_sm + ImGui::GetTextLineHeight() + 2 * f);
            draw->AddText(ImGui::GetFont(), ImGui::GetFontSize(), help_pos, ImGui::GetColorU32(col(th.text_muted)),
                          item->help, nullptr, help_w);
        }
        if (editing) {
            const float ew = touch_layout ? std::clamp(0.42f * width, 240.0f, 520.0f) : 200.0f * f;
            ImGui::SetCursorScreenPos(
                ImVec2(pos.x + width - th.gap_md - ew, pos.y + (h - ImGui::GetFrameHeight()) * 0.5f));
            ImGui::SetNextItemWidth(ew);
            if (!ImGui::IsAnyItemActive()) ImGui::SetKeyboardFocusHere();
            if (ImGui::InputText("##edit", ui->text_buf, sizeof ui->text_buf,
                                 ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_AutoSelectAll)) {
                zorv_runtime_ui_commit_text(ui, item, ui->text_buf);
                ui->text_active = 0;
            } else if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape)) ||
                       (!ImGui::IsItemActive() && ImGui::IsAnyItemActive())) {
                ui->text_active = 0;
            }
        }
        if (buttons) {
            const float bh = touch_layout ? std::max(ImGui::GetFrameHeight(), 0.72f * h) : ImGui::GetFrameHeight();
            const float plus_x = pos.x + width - th.gap_sm - m;
            const float by = pos.y + (h - bh) * 0.5f;
            ImGui::SetCursorScreenPos(ImVec2(plus_x - gap - m, by));
            if (ImGui::Button("-", ImVec2(m, bh))) {
                ui->row = i;
                ui->in_section = 1;
                zorv_runtime_ui_adjust_current(ui, -1, 1, 0);
            }
            ImGui::SetCursorScreenPos(ImVec2(plus_x, by));
            if (ImGui::Button("+", ImVec2(m, bh))) {
                ui->row = i;
                ui->in_section = 1;
                zorv_runtime_ui_adjust_current(ui, 1, 1, 0);
            }
        }
        ImGui::SetCursorScreenPos(ImVec2(pos.x, pos.y + h + ImGui::GetStyle().ItemSpacing.y));
        ImGui::Dummy(ImVec2(0.0f, 0.0f));
        if (!enabled) ImGui::EndDisabled();
        ImGui::PopID();
    }
}

extern "C" void zorv_runtime_ui_render_imgui(ZorvRuntimeUi* ui) {
    if (ui == nullptr || ImGui::GetCurrentContext() == nullptr) return;
    LauncherTheme th = launcher_theme_by_name(ui->desc.platform);
    if (!ui->open) {
        if (zorv_runtime_ui_toast_visible(ui)) draw_toast(ui, th);
        return;
    }
    ImGuiIO& io = ImGui::GetIO();
    const ImVec2 display = io.DisplaySize;
    if (display.x <= 0.0f || display.y <= 0.0f) return;
    ImGui::GetBackgroundDrawList()->AddRectFilled(
        ImVec2(0, 0), display, IM_COL32(0, 0, 0, int(std::lround(ui->dim * 255.0f))));
    const bool touch = (ui->desc.layout_flags & 1u) != 0;
    const float m = std::min(display.x, display.y);
    float g, f;
    if (touch) {
        g = std::clamp(0.085f * m, 92.0f, 124.0f) / th.touch_row;
        f = 1.0f;
    } else {
        g = f = std::clamp(m / 720.0f, 1.0f, 3.0f);
    }
    if (g != 1.0f) {
        for (float* v : {&th.gap_sm, &th.gap_md, &th.gap_lg, &th.rounding_sm, &th.rounding_lg, &th.touch_row}) *v *= g;
    }
    const float margin = touch ? 2.0f * std::max(0.025f * m, 20.0f) : 2.0f * 24.0f * f;
    const ImVec2 size = touch ? ImVec2(display.x - margin, display.y - margin)
                              : ImVec2(std::min(780.0f * f, display.x - margin), std::min(680.0f * f, display.y - margin));
    ImGui::SetNextWindowPos(ImVec2(display.x * 0.5f, display.y * 0.5f), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(size, ImGuiCond_Always);
    const ImGuiStyle& style = ImGui::GetStyle();
    const float scrollbar = touch ? std::max(1.5f * th.gap_lg, 30.0f) : style.ScrollbarSize * f;
    const float grab = touch ? std::max(1.5f * th.gap_lg, 30.0f) : style.GrabMinSize * f;
    const ImVec2 frame_pad(style.FramePadding.x * f, style.FramePadding.y * f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, th.rounding_lg);
    ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, th.rounding_sm);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, th.rounding_sm);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(th.gap_lg, th.gap_lg));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(th.gap_sm, th.gap_sm));
    ImGui::PushStyleVar(ImGuiStyleVar_ScrollbarSize, scrollbar);
    ImGui::PushStyleVar(ImGuiStyleVar_GrabMinSize, grab);
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, frame_pad);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, col(th.bg, ui->opacity * 0.98f));
    ImGui::PushStyleColor(ImGuiCol_ChildBg, col(th.panel, ui->opacity * 0.96f));
    ImGui::PushStyleColor(ImGuiCol_Border, col(th.border));
    ImGui::PushStyleColor(ImGuiCol_Text, col(th.text));
    ImGui::PushStyleColor(ImGuiCol_TextDisabled, col(th.text_muted));
    ImGui::PushStyleColor(ImGuiCol_Header, col(th.control_hover));
    ImGui::PushStyleColor(ImGuiCol_HeaderHovered, col(th.panel_hover));
    ImGui::PushStyleColor(ImGuiCol_HeaderActive, col(th.accent_active));
    ImGui::PushStyleColor(ImGuiCol_Button, col(th.control));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, col(th.control_hover));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, col(th.accent_active));
    ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                             ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse |
                             ImGuiWindowFlags_NoSavedSettings;
    if (!ui->text_active) flags |= ImGuiWindowFlags_NoNav;
    if (ImGui::Begin("##zorv-runtime-ui", nullptr, flags)) {
        float scale;
        if (touch) {
            const float base = ImGui::GetFontSize() * io.FontGlobalScale;
            scale = std::clamp(std::clamp(0.036f * m, 34.0f, 48.0f) / (base > 0.0f ? base : 1.0f), 1.0f, 4.0f);
        } else {
            scale = std::max(f / (io.FontGlobalScale != 0.0f ? io.FontGlobalScale : 1.0f), 1.0f);
        }
        ImGui::SetWindowFontScale(scale);
        ImGui::TextColored(col(th.highlight), "%s", ui->desc.title != nullptr ? ui->desc.title : "Settings");
        const char* subtitle = ui->desc.subtitle != nullptr ? ui->desc.subtitle : "";
        if (subtitle[0] != '\0') {
            ImGui::SameLine();
            const float w = ImGui::CalcTextSize(subtitle).x;
            ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), ImGui::GetWindowContentRegionMax().x - w));
            ImGui::TextDisabled("%s", subtitle);
        }
        ImGui::Separator();
        const float avail_w = ImGui::GetContentRegionAvail().x;
        const float resume_text = ImGui::CalcTextSize("Resume").x + 2 * th.gap_lg;
        const float resume_w = std::min(0.4f * avail_w, touch ? std::max(resume_text, 320.0f) : resume_text);
        const float resume_h = touch ? std::max(ImGui::GetFrameHeight(), 0.82f * th.touch_row) : ImGui::GetFrameHeight();
        char footer[256];
        if (touch) {
            std::snprintf(footer, sizeof footer, "Tap a section or setting");
        } else {
            std::snprintf(footer, sizeof footer, "%s  Select    %s  Back    D-pad / Arrows  Navigate",
                          ui->desc.accept_hint != nullptr ? ui->desc.accept_hint : "Select",
                          ui->desc.back_hint != nullptr ? ui->desc.back_hint : "Back");
        }
        const float footer_w = std::max(1.0f, avail_w - resume_w - th.gap_sm);
        // The hints keep to one line: where the footer is narrower than they are, they are drawn
        // smaller, to a pixel short of the footer's width (the footer's window rounds its size down).
        const float hints_w = ImGui::CalcTextSize(footer).x;
        const float hints_room = std::max(1.0f, std::floor(footer_w) - 1.0f);
        const float hints_scale = hints_w > hints_room ? hints_room / hints_w : 1.0f;
        float footer_h = hints_scale * ImGui::GetTextLineHeight();
        if (ui->status_frames > 0) {
            footer_h += th.gap_sm + ImGui::CalcTextSize(ui->status, nullptr, false, footer_w).y;
        }
        footer_h = std::max(footer_h, resume_h);
        const float body_h = std::max(1.0f, ImGui::GetContentRegionAvail().y - (th.gap_lg + footer_h + 2.0f));
        const bool two_columns = size.x >= (touch ? 900.0f : 640.0f * f);
        char title[256];
        if (two_columns) {
            const float left = touch ? std::clamp(0.2f * size.x, 280.0f, 520.0f) : 190.0f * f;
            if (ImGui::BeginChild("##sections", ImVec2(left, body_h), true)) draw_sections(ui, th, 0);
            ImGui::EndChild();
            ImGui::SameLine();
            if (ImGui::BeginChild("##items", ImVec2(0.0f, body_h), true)) {
                if (ui->folder[0] != '\0' && ImGui::SmallButton("< Back")) zorv_runtime_ui_leave_folder(ui);
                zorv_runtime_ui_page_title(ui, title, sizeof title);
                ImGui::TextColored(col(th.highlight), "%s", title);
                ImGui::Separator();
                draw_items(ui, th, touch ? 1 : 0, f);
            }
            ImGui::EndChild();
        } else {
            if (ImGui::BeginChild("##content", ImVec2(0.0f, body_h), true)) {
                if (ui->in_section) {
                    if (ImGui::SmallButton("< Back") && !zorv_runtime_ui_leave_folder(ui)) {
                        zorv_runtime_ui_leave_section(ui);
                    }
                    zorv_runtime_ui_page_title(ui, title, sizeof title);
                    ImGui::TextColored(col(th.highlight), "%s", title);
                    ImGui::Separator();
                    draw_items(ui, th, touch ? 1 : 0, f);
                } else {
                    draw_sections(ui, th, 1);
                }
            }
            ImGui::EndChild();
        }
        ImGui::Separator();
        if (ImGui::BeginChild("##footer", ImVec2(footer_w, footer_h), false, ImGuiWindowFlags_NoScrollbar)) {
            ImGui::SetWindowFontScale(hints_scale);
            ImGui::TextDisabled("%s", footer);
            ImGui::SetWindowFontScale(1.0f);
            ImGui::PushTextWrapPos(0.0f);
            if (ui->status_frames > 0) ImGui::TextColored(col(th.highlight), "%s", ui->status);
            ImGui::PopTextWrapPos();
        }
        ImGui::EndChild();
        runtime_ui_status_tick(ui, io.DeltaTime);
        ImGui::SameLine();
        if (ImGui::Button("Resume", ImVec2(resume_w, resume_h))) zorv_runtime_ui_close(ui);
    }
    ImGui::End();
    ImGui::PopStyleColor(11);
    ImGui::PopStyleVar(8);
    if (zorv_runtime_ui_toast_visible(ui)) draw_toast(ui, th);
}
