// The dashboard's shared widgets, drawn with Dear ImGui at the cursor; none keeps state between
// frames.
#include "launcher/window/ui_widgets.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "launcher/model/launcher_i18n.h"
#include "launcher/window/launcher_theme.h"

namespace {

constexpr const char* kEllipsis = "\xE2\x80\xA6";

ImU32 packed(const ZuzColor& c) { return ImGui::GetColorU32(ImVec4(c.r, c.g, c.b, c.a)); }

ImU32 packed_alpha(const ZuzColor& c, float factor) { return ImGui::GetColorU32(ImVec4(c.r, c.g, c.b, c.a * factor)); }

// Bytes of the UTF-8 sequence starting with this byte (1 for stray continuation bytes).
int utf8_length(unsigned char lead) {
    if (lead >= 0xF0) return 4;
    if (lead >= 0xE0) return 3;
    if (lead >= 0xC0) return 2;
    return 1;
}

float text_width(const char* begin, const char* end) { return ImGui::CalcTextSize(begin, end).x; }

}  // namespace

uint32_t vui_packed(const ZuzColor& colour) { return packed(colour); }

bool texture_present(const LauncherTexture& t) { return t.id != 0 && t.width >= 1 && t.height >= 1; }

VuiTabGrid vui_tab_grid(int count, int selected, int step, float widest_tab, float width, float gap,
                        int max_columns) {
    VuiTabGrid grid{};
    grid.count = std::min(count, 8);
    if (count < 1) return grid;
    const int n = grid.count;
    int s = selected < 0 ? 0 : (selected >= n ? n - 1 : selected);
    if (step != 0) s = ((s + n + step) % n + n) % n;
    grid.selected = s;
    int k = std::min(max_columns, n);
    if (k < 2) k = 1;
    if (k >= 2 && (width - gap * static_cast<float>(k - 1)) / static_cast<float>(k) < widest_tab) {
        k = (k == 2 || (width - gap) / 2.0f < widest_tab) ? 1 : 2;
    }
    grid.columns = k;
    grid.tab_width = (width - gap * static_cast<float>(k - 1)) / static_cast<float>(k);
    return grid;
}

VuiPlayerTabsLook dash_tabs_look(const LauncherTheme* th) {
    VuiPlayerTabsLook look{};
    look.bg = packed(th->control);
    look.bg_hover = packed(th->control_hover);
    look.bg_active = packed(th->panel);
    look.border_active = packed(th->border);
    look.text = packed(th->text_muted);
    look.text_active = packed(th->text);
    look.underline = packed(th->accent);
    look.dot_on = packed(th->good);
    look.dot_off = packed(th->text_muted);
    look.height = 34.0f;
    look.gap = 4.0f;
    look.rounding = th->rounding_sm;
    return look;
}

int vui_tab_rows(const char* id, int count, int selected, const char* const* labels, const bool* dots, float width,
                 const VuiPlayerTabsLook& look, int max_columns, int step) {
    if (count < 1) return 0;
    float widest = 0.0f;
    for (int i = 0; i < std::min(count, 8); ++i) widest = std::max(widest, ImGui::CalcTextSize(labels[i]).x);
    const VuiTabGrid grid = vui_tab_grid(count, selected, step, widest + 32.0f, width, look.gap, max_columns);
    const int s = grid.selected;
    int result = s;
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const float line = ImGui::GetTextLineHeight();
    ImGui::PushID(id);
    for (int i = 0; i < grid.count; ++i) {
        ImGui::PushID(i);
        if (i > 0) {
            if (i % grid.columns != 0) {
                ImGui::SameLine(0.0f, look.gap);
            } else {
                ImGui::SetCursorPosY(ImGui::GetCursorPosY() - ImGui::GetStyle().ItemSpacing.y + look.gap);
            }
        }
        if (ImGui::InvisibleButton("##tab", ImVec2(grid.tab_width, look.height))) result = i;
        if (step != 0 && i == s) ImGui::SetKeyboardFocusHere(-1);
        const bool hovered = ImGui::IsItemHovered();
        const ImVec2 lo = ImGui::GetItemRectMin();
        const ImVec2 hi = ImGui::GetItemRectMax();
        draw->AddRectFilled(lo, hi, i == s ? look.bg_active : (hovered ? look.bg_hover : look.bg), look.rounding);
        if (i == s) {
            draw->AddRect(lo, hi, look.border_active, look.rounding, 0, 1.0f);
            draw->AddRectFilled(ImVec2(lo.x + look.rounding, hi.y - 3.0f), ImVec2(hi.x - look.rounding, hi.y),
                                look.underline, 1.5f);
        }
        const float label_width = ImGui::CalcTextSize(labels[i]).x;
        const float x0 = lo.x + (grid.tab_width - (label_width + 16.0f)) / 2.0f;
        const ImVec2 centre(x0 + 5.0f, lo.y + look.height / 2.0f);
        if (dots != nullptr && dots[i]) {
            draw->AddCircleFilled(centre, 5.0f, look.dot_on);
        } else {
            draw->AddCircle(centre, 5.0f, look.dot_off, 0, 1.5f);
        }
        draw->AddText(ImVec2(x0 + 16.0f, lo.y + (look.height - line) / 2.0f), i == s ? look.text_active : look.text,
                      labels[i]);
        ImGui::PopID();
    }
    ImGui::PopID();
    return result;
}

int vui_player_tabs(int count, int selected, const bool* dots, float width, const VuiPlayerTabsLook& look,
                    const char* prefix) {
    const int n = std::min(count, 8);
    char labels[8][48];
    const char* pointers[8];
    for (int i = 0; i < n; ++i) {
        std::snprintf(labels[i], sizeof labels[i], "%s %d", prefix, i + 1);
        pointers[i] = labels[i];
    }
    const ImGuiIO& io = ImGui::GetIO();
    int step = 0;
    const bool blocked = io.WantTextInput || ImGui::IsAnyItemActive() ||
                         ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel) ||
                         io.NavInputs[ImGuiNavInput_Menu] > 0.0f;
    if (!blocked) {
        // Shoulder presses only: the first frame the input is down, never its repeats.
        if (io.NavInputs[ImGuiNavInput_FocusNext] > 0.0f && io.NavInputsDownDuration[ImGuiNavInput_FocusNext] == 0.0f) {
            step += 1;
        }
        if (io.NavInputs[ImGuiNavInput_FocusPrev] > 0.0f && io.NavInputsDownDuration[ImGuiNavInput_FocusPrev] == 0.0f) {
            step -= 1;
        }
    }
    return vui_tab_rows("player_tabs", n, selected, pointers, dots, width, look, 4, step);
}

bool segment_button(const char* id, const char* label, float width, float height, bool selected, bool enabled,
                    const LauncherTheme* th) {
    ImGui::PushID(id);
    const bool pressed = ImGui::InvisibleButton("##segment", ImVec2(width, height)) && enabled;
    const bool hovered = ImGui::IsItemHovered();
    const ImVec2 lo = ImGui::GetItemRectMin();
    const ImVec2 hi = ImGui::GetItemRectMax();
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ZuzColor& fill = selected ? th->accent : (enabled && hovered ? th->control_hover : th->control);
    draw->AddRectFilled(lo, hi, packed(fill), th->rounding_sm);
    draw->AddRect(lo, hi, packed(th->border), th->rounding_sm, 0, 1.0f);
    const char* text = launcher_i18n_text(label);
    const ImVec2 size = ImGui::CalcTextSize(text);
    const ImVec2 at(std::floor(lo.x + (width - size.x) / 2.0f), std::floor(lo.y + (height - size.y) / 2.0f));
    draw->AddText(at, packed(selected ? th->on_accent : (enabled ? th->text : th->text_muted)), text);
    ImGui::PopID();
    return pressed;
}

float vui_fit_width(const char* label, float minimum) {
    const float text = ImGui::CalcTextSize(label != nullptr ? label : "", nullptr, true).x;
    return std::max(minimum, text + 2.0f * ImGui::GetStyle().FramePadding.x);
}

bool centered_button(const char* id, const char* text, float width, float height) {
    ImGui::PushID(id);
    const bool pressed = ImGui::InvisibleButton("##centered", ImVec2(width, height));
    const bool hovered = ImGui::IsItemHovered();
    const ImGuiCol fill = hovered && ImGui::IsItemActive() ? ImGuiCol_ButtonActive
                          : hovered                         ? ImGuiCol_ButtonHovered
                                                            : ImGuiCol_Button;
    const ImVec2 lo = ImGui::GetItemRectMin();
    const ImVec2 hi = ImGui::GetItemRectMax();
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddRectFilled(lo, hi, ImGui::GetColorU32(fill), ImGui::GetStyle().FrameRounding);
    const char* shown = text != nullptr ? text : "";
    const ImVec2 size = ImGui::CalcTextSize(shown);
    draw->PushClipRect(lo, hi, true);
    draw->AddText(ImVec2(std::floor(lo.x + (width - size.x) / 2.0f), std::floor(lo.y + (height - size.y) / 2.0f)),
                  ImGui::GetColorU32(ImGuiCol_Text), shown);
    draw->PopClipRect();
    ImGui::PopID();
    return pressed;
}

void draw_dot(bool on, uint32_t on_colour, uint32_t off_colour) {
    const ImVec2 cursor = ImGui::GetCursorScreenPos();
    const float line = ImGui::GetTextLineHeight();
    const ImVec2 centre(cursor.x + 5.0f, cursor.y + line / 2.0f);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    if (on) {
        draw->AddCircleFilled(centre, 5.0f, on_colour);
    } else {
        draw->AddCircle(centre, 5.0f, off_colour, 0, 1.5f);
    }
    ImGui::Dummy(ImVec2(10.0f, line));
    ImGui::SameLine(0.0f, 8.0f);
}

void state_mark(bool ok, const LauncherTheme* th, const ZuzColor* cross) {
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const float h = ImGui::GetTextLineHeight();
    const float cy = p.y + h / 2.0f;
    ImDrawList* draw = ImGui::GetWindowDrawList();
    if (ok) {
        const ImU32 c = packed(th->good);
        draw->AddLine(ImVec2(p.x + 0.16f * h, cy), ImVec2(p.x + 0.40f * h, cy + 0.26f * h), c, 2.0f);
        draw->AddLine(ImVec2(p.x + 0.40f * h, cy + 0.26f * h), ImVec2(p.x + 0.84f * h, cy - 0.26f * h), c, 2.0f);
    } else {
        const ImU32 c = packed(cross != nullptr ? *cross : th->warn);
        draw->AddLine(ImVec2(p.x + 0.22f * h, cy - 0.24f * h), ImVec2(p.x + 0.78f * h, cy + 0.24f * h), c, 2.0f);
        draw->AddLine(ImVec2(p.x + 0.78f * h, cy - 0.24f * h), ImVec2(p.x + 0.22f * h, cy + 0.24f * h), c, 2.0f);
    }
    ImGui::Dummy(ImVec2(h, h));
}

void kv_row(const char* key, const char* value, const LauncherTheme* th, bool with_mark, bool ok,
            const ZuzColor* cross) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ImGui::TextColored(ImVec4(th->text_muted.r, th->text_muted.g, th->text_muted.b, th->text_muted.a), "%s",
                       launcher_i18n_text(key));
    ImGui::TableNextColumn();
    ImGui::TextUnformatted(value);
    ImGui::TableNextColumn();
    if (with_mark) state_mark(ok, th, cross);
}

void eyebrow_tracked(const char* text) {
    const LauncherTheme* th = g_th;
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const float h = ImGui::GetTextLineHeight();
    const ImU32 colour = th != nullptr ? packed(th->highlight) : ImGui::GetColorU32(ImGuiCol_Text);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddRectFilled(ImVec2(p.x, p.y + 0.12f * h), ImVec2(p.x + 3.0f, p.y + 0.90f * h), colour, 1.5f);
    float x = p.x + 10.0f;
    const char* s = text != nullptr ? text : "";
    const char* end = s + std::strlen(s);
    while (s < end) {
        const char* next = std::min(s + utf8_length(static_cast<unsigned char>(*s)), end);
        draw->AddText(ImVec2(x, p.y), colour, s, next);
        x += text_width(s, next) + 2.2f;
        s = next;
    }
    ImGui::Dummy(ImVec2(x - p.x, h));
    ImGui::Spacing();
}

char* elide_left(const char* text, float width, char* out, size_t out_size) {
    if (out == nullptr || out_size == 0) return out;
    const char* s = text != nullptr ? text : "";
    const size_t length = std::strlen(s);
    if (text_width(s, s + length) <= width) {
        std::snprintf(out, out_size, "%s", s);
        return out;
    }
    if (length >= 2) {
        char work[320];
        const char* rest = s;
        // k whole characters off the front, up to length - 1 of them.
        for (size_t k = 1; k < length; ++k) {
            rest += utf8_length(static_cast<unsigned char>(*rest));
            if (rest >= s + length) break;
            std::snprintf(work, sizeof work, "%s%s", kEllipsis, rest);
            if (text_width(work, nullptr) <= width) {
                std::snprintf(out, out_size, "%s", work);
                return out;
            }
        }
    }
    std::snprintf(out, out_size, "%s", kEllipsis);
    return out;
}

void field_show_end(const char* text) {
    if (ImGui::IsItemActive()) return;  // while edited, the field scrolls to its cursor itself
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    char shown[320];
    elide_left(text, max.x - min.x - 2.0f * style.FramePadding.x, shown, sizeof shown);
    if (std::strcmp(shown, text) == 0) return;
    const bool hovered = ImGui::IsItemHovered();
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const float inset = style.FrameBorderSize;
    // The field's own text, from its start, lies under this: the frame's colour, then the end.
    draw->AddRectFilled(ImVec2(min.x + inset, min.y + inset), ImVec2(max.x - inset, max.y - inset),
                        ImGui::GetColorU32(hovered ? ImGuiCol_FrameBgHovered : ImGuiCol_FrameBg), style.FrameRounding);
    draw->AddText(ImVec2(min.x + style.FramePadding.x, min.y + style.FramePadding.y), ImGui::GetColorU32(ImGuiCol_Text),
                  shown);
    if (hovered) ImGui::SetTooltip("%s", text);
}

void cut_right_to_fit(const char* text, float room, char* out, int size) {
    const size_t length = std::strlen(text);
    size_t best = 0;
    char work[160];
    for (size_t cut = 0; cut < length; cut += static_cast<size_t>(utf8_length(static_cast<unsigned char>(text[cut])))) {
        std::snprintf(work, sizeof work, "%.*s%s", static_cast<int>(cut), text, kEllipsis);
        if (text_width(work, nullptr) > room) break;
        best = cut;
    }
    if (best > 0) {
        std::snprintf(out, static_cast<size_t>(size), "%.*s%s", static_cast<int>(best), text, kEllipsis);
    } else {
        std::snprintf(out, static_cast<size_t>(size), "%s", kEllipsis);
    }
}

void image_fit_centered(const LauncherTexture& t, float max_width, float max_height, float available_width) {
    float w = max_width;
    float h = max_height;
    const bool present = texture_present(t);
    if (present) {
        const float scale = std::min(max_width / static_cast<float>(t.width), max_height / static_cast<float>(t.height));
        w = static_cast<float>(t.width) * scale;
        h = static_cast<float>(t.height) * scale;
    }
    if (available_width - w > 0.0f) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (available_width - w) / 2.0f);
    if (present) {
        ImGui::Image(reinterpret_cast<ImTextureID>(static_cast<uintptr_t>(t.id)), ImVec2(w, h), ImVec2(0, 0),
                     ImVec2(1, 1));
    } else {
        ImGui::Dummy(ImVec2(max_width, max_height));
    }
}

bool corner_button(const char* id, float s, bool enabled, int glyph, const LauncherTheme* th) {
    const float u = s / 30.0f;
    ImGui::BeginDisabled(!enabled);
    const bool clicked = ImGui::InvisibleButton(id, ImVec2(s, s)) && enabled;
    ImGui::EndDisabled();
    const bool hovered = enabled && ImGui::IsItemHovered();
    const ImVec2 lo = ImGui::GetItemRectMin();
    const ImVec2 hi = ImGui::GetItemRectMax();
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddRectFilled(lo, hi, packed(hovered ? th->control_hover : th->control), th->rounding_sm);
    draw->AddRect(lo, hi, packed(th->border), th->rounding_sm, 0, 1.0f);
    const ZuzColor& ink = !enabled ? th->text_muted : (hovered ? th->accent : th->text);
    const ImU32 c = packed_alpha(ink, enabled ? 1.0f : 0.45f);
    const float cx = (lo.x + hi.x) / 2.0f;
    const float cy = (lo.y + hi.y) / 2.0f;
    const float t = 2.0f * u;
    if (glyph == 0) {
        draw->AddLine(ImVec2(cx, cy - 8 * u), ImVec2(cx, cy + 3 * u), c, t);
        draw->AddLine(ImVec2(cx - 5 * u, cy - 2 * u), ImVec2(cx, cy + 3.5f * u), c, t);
        draw->AddLine(ImVec2(cx + 5 * u, cy - 2 * u), ImVec2(cx, cy + 3.5f * u), c, t);
        const ImVec2 tray[4] = {ImVec2(cx - 8 * u, cy + 4 * u), ImVec2(cx - 8 * u, cy + 8 * u),
                                ImVec2(cx + 8 * u, cy + 8 * u), ImVec2(cx + 8 * u, cy + 4 * u)};
        draw->AddPolyline(tray, 4, c, 0, t);
    } else {
        draw->AddRect(ImVec2(cx - 8 * u, cy - 8 * u), ImVec2(cx + 8 * u, cy + 8 * u), c, 3 * u, 0, t);
        draw->AddRectFilled(ImVec2(cx - 4 * u, cy - 4 * u), ImVec2(cx + 4 * u, cy + 4 * u), c, u);
    }
    return clicked;
}

void hero_boxart_size(const LauncherTexture& t, float height, float width, float* drawn_width, float* drawn_height) {
    float dw = std::min(width, 0.72f * height);
    float dh = height;
    if (texture_present(t)) {
        dw = height / static_cast<float>(t.height) * static_cast<float>(t.width);
        if (dw > width) {
            dw = width;
            dh = width / static_cast<float>(t.width) * static_cast<float>(t.height);
        }
    }
    *drawn_width = dw;
    *drawn_height = dh;
}

void hero_boxart_centered(const LauncherTexture& t, float height, float width) {
    const LauncherTheme* th = g_th;
    float dw = 0.0f;
    float dh = 0.0f;
    hero_boxart_size(t, height, width, &dw, &dh);
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (width - dw) / 2.0f);
    const ImVec2 lo = ImGui::GetCursorScreenPos();
    const ImVec2 hi(lo.x + dw, lo.y + dh);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImU32 border = th != nullptr ? packed(th->border) : ImGui::GetColorU32(ImGuiCol_Border);
    if (texture_present(t)) {
        draw->AddImageRounded(reinterpret_cast<ImTextureID>(static_cast<uintptr_t>(t.id)), lo, hi, ImVec2(0, 0),
                              ImVec2(1, 1), IM_COL32_WHITE, 4.0f);
        draw->AddRect(lo, hi, border, 4.0f, 0, 1.0f);
        ImGui::Dummy(ImVec2(dw, dh));
        return;
    }
    if (th != nullptr) {
        draw->AddRectFilled(lo, hi, packed(th->panel_hover), 6.0f);
        draw->AddRect(lo, hi, border, 6.0f, 0, 1.0f);
        const float cw = 0.52f * dw;
        const float ch = 1.04f * cw;
        const ImVec2 body(lo.x + (dw - cw) / 2.0f, lo.y + (dh - ch) / 2.0f);
        draw->AddRectFilled(body, ImVec2(body.x + cw, body.y + ch), packed(th->accent_active), 0.1f * cw);
        for (const float at : {0.20f, 0.44f, 0.68f}) {
            draw->AddRectFilled(ImVec2(body.x + at * cw, body.y - 0.05f * ch),
                                ImVec2(body.x + (at + 0.12f) * cw, body.y + 0.10f * ch), packed(th->accent),
                                0.03f * cw);
        }
        draw->AddRectFilled(ImVec2(body.x + 0.16f * cw, body.y + 0.30f * ch),
                            ImVec2(body.x + cw - 0.16f * cw, body.y + ch - 0.16f * ch), packed(th->panel), 0.04f * cw);
    }
    ImGui::Dummy(ImVec2(dw, dh));
}

unsigned begin_fit_child(const char* id, float width, bool border, int flags) {
    const ImGuiID key = ImGui::GetID(id);
    const float height = ImGui::GetStateStorage()->GetFloat(key, 0.0f);
    ImGui::BeginChild(id, ImVec2(width, height), border, flags | ImGuiWindowFlags_NoScrollbar);
    return key;
}

void end_fit_child(unsigned key) {
    const float height = ImGui::GetCursorPosY() - ImGui::GetStyle().ItemSpacing.y + ImGui::GetCursorStartPos().y;
    ImGui::EndChild();
    ImGui::GetStateStorage()->SetFloat(key, std::max(height, 1.0f));
}
