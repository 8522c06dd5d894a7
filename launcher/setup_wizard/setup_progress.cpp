// Setup progress window: the job's title, a fixed two-line progress slot, the bar and the job error,
// shown while the launcher's background job runs and opened again whenever it is closed.
#include <imgui.h>

#include <cstdio>
#include <cstring>

#include "launcher/model/launcher_model.h"
#include "launcher/window/launcher_theme.h"
#include "launcher/setup_wizard/setup_wizard.h"

namespace {

constexpr const char* kPopup = "Setup progress";

ImVec4 vec(const ZuzColor& c) { return ImVec4(c.r, c.g, c.b, c.a); }

}  // namespace

bool setup_progress_is_warning(const char* text) {
    if (text == nullptr) return false;
    return std::strncmp(text, "WARNING", 7) == 0 || std::strstr(text, "Do not close") != nullptr ||
           std::strstr(text, "DO NOT") != nullptr;
}

void draw_setup_progress_modal(LauncherModel* m, const LauncherTheme* th) {
    if (m == nullptr || th == nullptr) return;
    if (!ImGui::IsPopupOpen(kPopup)) ImGui::OpenPopup(kPopup);
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(480.0f, 0.0f), ImGuiCond_Always);
    if (!ImGui::BeginPopupModal(kPopup, nullptr,
                                ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
                                    ImGuiWindowFlags_AlwaysAutoResize)) {
        return;
    }
    const char* heading = m->job_title[0] != '\0' ? m->job_title
                          : m->game != nullptr && m->game->prepare_label != nullptr && m->game->prepare_label[0] != '\0'
                              ? m->game->prepare_label
                              : "Setup";
    ImGui::TextColored(vec(th->accent), "%s", heading);
    const char* title = m->game != nullptr && m->game->title != nullptr && m->game->title[0] != '\0' ? m->game->title
                                                                                                      : "this game";
    char please[256];
    std::snprintf(please, sizeof please, "Please wait \xE2\x80\x94 %s is working. Do not close this window.", title);
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextColored(vec(th->text_muted), "%s", please);
    ImGui::PopTextWrapPos();
    ImGui::Dummy(ImVec2(0.0f, 14.0f));

    const float slot = 2.0f * ImGui::GetTextLineHeight() + 1.0f;
    const float width = ImGui::GetContentRegionAvail().x;
    const std::string line = setup_progress_fit(m->progress_text, [width, slot](const std::string& candidate) {
        return ImGui::CalcTextSize(candidate.c_str(), nullptr, false, width).y <= slot;
    });
    const ImVec2 at = ImGui::GetCursorPos();
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextColored(vec(setup_progress_is_warning(m->progress_text) ? th->warn : th->accent), "%s", line.c_str());
    ImGui::PopTextWrapPos();
    // The slot keeps its height whether the line took one row or two.
    ImGui::SetCursorPos(ImVec2(at.x, at.y + slot));
    ImGui::Dummy(ImVec2(0.0f, 8.0f));
    ImGui::ProgressBar(m->progress >= 0.0f ? m->progress : m->spinner, ImVec2(-1.0f, 14.0f), "");
    if (m->job_error[0] != '\0') {
        ImGui::Dummy(ImVec2(0.0f, 8.0f));
        ImGui::PushTextWrapPos(0.0f);
        ImGui::TextColored(vec(th->warn), "%s", m->job_error);
        ImGui::PopTextWrapPos();
    }
    ImGui::EndPopup();
    if (m->job_busy && !ImGui::IsPopupOpen(kPopup)) ImGui::OpenPopup(kPopup);
}
