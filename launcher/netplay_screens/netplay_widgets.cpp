#include "launcher/netplay_screens/netplay_widgets.h"

#include <imgui.h>

#include "launcher/window/launcher_theme.h"

namespace {

ImU32 colour(const ZuzColor& c, float alpha = 1.0f) { return ImGui::GetColorU32(ImVec4(c.r, c.g, c.b, c.a * alpha)); }

}  // namespace

void np_copyable_readonly_input(const char* id, char* buffer, size_t size, const LauncherTheme* th) {
    const ImVec4 frame(th->control.r * 0.65f, th->control.g * 0.65f, th->control.b * 0.65f, th->control.a);
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(th->text_muted.r, th->text_muted.g, th->text_muted.b, th->text_muted.a));
    ImGui::PushStyleColor(ImGuiCol_FrameBg, frame);
    ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, frame);
    ImGui::PushStyleColor(ImGuiCol_FrameBgActive, frame);
    ImGui::InputText(id, buffer, size, ImGuiInputTextFlags_ReadOnly);
    ImGui::PopStyleColor(4);
}

bool neon_cta(const char* id, const char* label, ImVec2 size, bool enabled, bool play_icon) {
    const LauncherTheme* th = g_th;
    const ImVec2 a = ImGui::GetCursorScreenPos();
    const ImVec2 b(a.x + size.x, a.y + size.y);
    ImGui::BeginDisabled(!enabled);
    const bool pressed = ImGui::InvisibleButton(id, size) && enabled;
    ImGui::EndDisabled();
    if (th == nullptr) return pressed;
    const bool hovered = enabled && ImGui::IsItemHovered();
    const bool focused = ImGui::IsItemFocused();
    const float r = th->rounding_sm;
    ImDrawList* d = ImGui::GetWindowDrawList();
    if (enabled) {
        const float o = hovered ? 0.16f : 0.1f;
        const float grow[6] = {12.0f, 10.0f, 8.0f, 6.0f, 4.0f, 2.0f};
        for (int k = 1; k <= 6; ++k) {
            const float g = grow[k - 1];
            d->AddRectFilled(ImVec2(a.x - g, a.y - g), ImVec2(b.x + g, b.y + g), colour(th->accent, o * float(k) / 6.0f),
                             r + g);
        }
    }
    const ZuzColor& top = enabled ? th->accent : th->panel_hover;
    const ZuzColor& bottom = enabled ? th->accent_active : th->panel;
    d->AddRectFilled(a, b, colour(bottom), r);
    d->PushClipRect(a, b, true);
    d->AddRectFilledMultiColor(a, b, colour(top), colour(top), colour(bottom), colour(bottom));
    d->PopClipRect();
    d->AddRect(a, b, enabled ? colour(th->accent, hovered ? 0.9f : 0.5f) : colour(th->border), r, 0, 1.0f);
    if (focused) {
        d->AddRect(ImVec2(a.x - 2.0f, a.y - 2.0f), ImVec2(b.x + 2.0f, b.y + 2.0f), colour(th->neon), r + 2.0f, 0,
                   th->glow_width);
    }
    const ImVec2 text = ImGui::CalcTextSize(label);
    const float block = text.x + (play_icon ? 21.0f : 0.0f);
    const float x = a.x + (size.x - block) / 2.0f;
    const float middle = a.y + size.y / 2.0f;
    const ImU32 ink = enabled ? colour(th->on_accent) : colour(th->text_muted);
    if (play_icon) {
        d->AddTriangleFilled(ImVec2(x, middle - 6.05f), ImVec2(x, middle + 6.05f), ImVec2(x + 11.0f, middle), ink);
    }
    d->AddText(ImVec2(x + (play_icon ? 21.0f : 0.0f), middle - ImGui::GetTextLineHeight() / 2.0f), ink, label);
    return pressed;
}
