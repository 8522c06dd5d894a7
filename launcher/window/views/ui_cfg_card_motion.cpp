// The motion card of the Controller view: gyro sensitivity and a live meter of player 1's gyro.
#include <imgui.h>

#include <algorithm>
#include <cstring>

#include "launcher/model/controller_ops.h"
#include "launcher/window/launcher_gamepad.h"
#include "launcher/model/launcher_i18n.h"
#include "launcher/model/launcher_model.h"
#include "launcher/window/launcher_theme.h"
#include "launcher/window/views/ui_cfg_cards.h"
#include "launcher/window/ui_input.h"
#include "launcher/window/ui_widgets.h"

namespace {

// ImGui 1.86 children cannot grow to their content: the card keeps last frame's height.
float s_height = 0.0f;

ImU32 colour(const ZuzColor& c) { return ImGui::ColorConvertFloat4ToU32(ImVec4(c.r, c.g, c.b, c.a)); }

void meter(const LauncherTheme* th, float output, bool live) {
    const float w = std::min(ImGui::GetContentRegionAvail().x, 360.0f);
    const ImVec2 a = ImGui::GetCursorScreenPos();
    ImGui::InvisibleButton("##gyro_meter", ImVec2(w, 26.0f));
    const ImVec2 b(a.x + w, a.y + 26.0f);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(a, b, colour(th->control), th->rounding_sm);
    dl->AddRect(a, b, colour(th->border), th->rounding_sm, 0, 1.0f);
    const float mid = a.x + w / 2.0f;
    for (int k = -2; k <= 2; ++k) {
        const float x = mid + static_cast<float>(k) * 0.2f * w;
        dl->AddLine(ImVec2(x, a.y + 7.0f), ImVec2(x, b.y - 7.0f), colour(k == 0 ? th->text_muted : th->border),
                    k == 0 ? 2.0f : 1.0f);
    }
    const float x = mid + output / 1536.0f * w / 2.0f;
    if (output != 0.0f) {
        dl->AddRectFilled(ImVec2(std::min(mid, x), a.y + 9.0f), ImVec2(std::max(mid, x), b.y - 9.0f), colour(th->accent),
                          3.0f);
    }
    dl->AddLine(ImVec2(x, a.y + 3.0f), ImVec2(x, b.y - 3.0f), colour(live ? th->good : th->warn), 3.0f);
}

}  // namespace

int cfg_motion_pad(const LauncherModel* m, const LauncherGamepadInfo* pads, int count) {
    if (m == nullptr || pads == nullptr || count <= 0 || m->settings.source[0] != 2) return -1;
    const int device = m->gamepad_device[0];
    const char* guid = m->settings.gamepad_guid[0];
    for (int i = 0; i < count; ++i) {
        const bool by_id = device != 0 && static_cast<int>(pads[i].id) == device;
        const bool by_guid = guid[0] != '\0' && pads[i].guid[0] != '\0' && std::strcmp(pads[i].guid, guid) == 0;
        if (by_id || by_guid) return i;
    }
    return -1;
}

float cfg_motion_output(float rate, float sensitivity) {
    // Adding +0 turns the -0 of a resting sensor into 0, which the card prints as "+0".
    return std::clamp(-128.0f * rate * sensitivity, -1536.0f, 1536.0f) + 0.0f;
}

void cfg_card_motion(LauncherModel* m, const LauncherTheme* th, int player) {
    if (m == nullptr || th == nullptr || player != 0 || m->game == nullptr || m->game->gyro_offered == 0) return;
    ImGui::BeginChild("cfg_motion", ImVec2(0.0f, s_height > 0.0f ? s_height : 1.0f), true);
    eyebrow_tracked(launcher_i18n_text("MOTION"));
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(ImVec4(th->text_muted.r, th->text_muted.g, th->text_muted.b, th->text_muted.a), "%s",
                       launcher_i18n_text("Gyro sensitivity"));
    ImGui::SameLine(0.0f, th->gap_md);
    float sensitivity = m->settings.gyro_sensitivity;
    ImGui::SetNextItemWidth(200.0f);
    if (ImGui::SliderFloat("##gyrosens", &sensitivity, 0.25f, 4.0f, "%.2fx")) {
        launcher_model_set_gyro_sensitivity(m, sensitivity);
    }
    const LauncherGamepadInfo* pads = nullptr;
    const int count = launcher_input_polled_pads(&pads);
    const int found = cfg_motion_pad(m, pads, count);
    const bool live = found >= 0 && pads[found].has_gyro != 0;
    const float rate = live ? pads[found].gyro_z : 0.0f;
    const float output = cfg_motion_output(rate, m->settings.gyro_sensitivity);
    ImGui::Spacing();
    if (found < 0) {
        ImGui::TextUnformatted("No gyro controller detected");
    } else {
        ImGui::TextUnformatted(live ? pads[found].name : "Selected controller has no gyro sensor");
    }
    meter(th, output, live);
    ImGui::Text("Output %+.0f / 1536   Sensor %+.2f rad/s", output, rate);
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(th->text_muted.r, th->text_muted.g, th->text_muted.b, th->text_muted.a));
    ImGui::TextWrapped("%s", "A compatible controller motion sensor is used automatically. Mouse drag remains available "
                             "as a fallback.");
    ImGui::PopStyleColor();
    s_height = ImGui::GetCursorPosY() + ImGui::GetStyle().WindowPadding.y;
    ImGui::EndChild();
}
