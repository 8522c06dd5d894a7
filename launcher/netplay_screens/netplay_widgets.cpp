#include "launcher/netplay_screens/netplay_widgets.h"

#include <imgui.h>

#include "launcher/window/launcher_theme.h"

void np_copyable_readonly_input(const char* id, char* buffer, size_t size, const LauncherTheme* th) {
    const ImVec4 frame(th->control.r * 0.65f, th->control.g * 0.65f, th->control.b * 0.65f, th->control.a);
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(th->text_muted.r, th->text_muted.g, th->text_muted.b, th->text_muted.a));
    ImGui::PushStyleColor(ImGuiCol_FrameBg, frame);
    ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, frame);
    ImGui::PushStyleColor(ImGuiCol_FrameBgActive, frame);
    ImGui::InputText(id, buffer, size, ImGuiInputTextFlags_ReadOnly);
    ImGui::PopStyleColor(4);
}
