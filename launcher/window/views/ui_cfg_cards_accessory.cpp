// The accessory cards of the Controller view: the controller pak of each player with an accessory
// port, and the 3D camera keys while an enabled mod feature takes camera input.
#include <imgui.h>

#include "launcher/bindings/sibling_binds.h"
#include "launcher/model/controller_ops.h"
#include "launcher/model/launcher_i18n.h"
#include "launcher/model/launcher_model.h"
#include "launcher/setup/transfer_accessory.h"
#include "launcher/transfer_accessory_cards/pak_cards.h"
#include "launcher/window/launcher_theme.h"
#include "launcher/window/ui_widgets.h"
#include "launcher/window/views/ui_cfg_cards.h"
#include "mods/package_store/selection/launcher_provider.h"

namespace {

// ImGui 1.86 children cannot grow to their content: each card keeps last frame's height.
float s_pak_height = 0.0f;
float s_camera_height = 0.0f;

ImVec4 vec(const ZuzColor& c) { return ImVec4(c.r, c.g, c.b, c.a); }

void begin_card(const char* id, float height) {
    ImGui::BeginChild(id, ImVec2(0.0f, height > 0.0f ? height : 1.0f), true);
}

void end_card(float* height) {
    *height = ImGui::GetCursorPosY() + ImGui::GetStyle().WindowPadding.y;
    ImGui::EndChild();
}

constexpr int kCameraRows = 12;
constexpr const char* kActionLabels[kCameraRows] = {
    "Look up", "Look down", "Look left",       "Look right",     "Roll left",  "Roll right",
    "Zoom in", "Zoom out",  "Sprites smaller", "Sprites larger", "Reset view", "Toggle Voxel 3D"};
constexpr const char* kPadDefaults[kCameraRows] = {"Right stick up", "Right stick down", "Right stick left",
                                                   "Right stick right", "-", "-", "-", "-", "-", "-", "-", "-"};

// True when the mod provider lists an enabled feature that takes 3D-camera input.
bool camera_feature_enabled(const LauncherModel* m) {
    const ZorvLauncherCModProvider* p = m->game != nullptr ? m->game->mod_provider : nullptr;
    if (p == nullptr || p->feature_count == nullptr || p->feature_get == nullptr) return false;
    const int count = p->feature_count(p->context);
    for (int i = 0; i < count; ++i) {
        ZorvLauncherCModFeature feature{};
        if (p->feature_get(p->context, i, &feature) != 0 && feature.enabled != 0 && feature.camera_input != 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

void cfg_card_pak(LauncherModel* m, const LauncherTheme* th, int player) {
    if (m == nullptr || th == nullptr || player < 0 || player >= launcher_model_pak_ports(m)) return;
    begin_card("cfg_pak", s_pak_height);
    eyebrow_tracked(launcher_i18n_text("CONTROLLER PAK"));
    ImGui::PushID(player);
    pak_kind_picker(m, player, ImGui::GetContentRegionAvail().x);
    if (launcher_model_tpak_enabled(m, player) != 0) {
        ImGui::Dummy(ImVec2(0.0f, 8.0f));
        pak_body_transfer(m, th, player);
    }
    ImGui::PopID();
    end_card(&s_pak_height);
}

void cfg_card_camera(LauncherModel* m, const LauncherTheme* th, int player) {
    if (m == nullptr || th == nullptr || player != 0 || !camera_feature_enabled(m)) return;
    launcher_binds_refresh_camera(m);
    begin_card("cfg_camera", s_camera_height);
    eyebrow_tracked(launcher_i18n_text("3D CAMERA"));
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextColored(vec(th->text_muted), "%s",
                       "Active while the enabled Voxel mod is running. Right-stick look is the gamepad default; "
                       "keyboard actions use the numpad.");
    ImGui::PopTextWrapPos();
    ImGui::Spacing();
    if (ImGui::BeginTable("camera_binds", 3, ImGuiTableFlags_RowBg)) {
        ImGui::TableSetupColumn("Action", ImGuiTableColumnFlags_WidthStretch, 1.2f);
        ImGui::TableSetupColumn("Keyboard", ImGuiTableColumnFlags_WidthStretch, 1.0f);
        ImGui::TableSetupColumn("Gamepad default", ImGuiTableColumnFlags_WidthStretch, 1.0f);
        ImGui::TableHeadersRow();
        for (int j = 0; j < kCameraRows; ++j) {
            ImGui::PushID(j);
            ImGui::TableNextRow();
            ImGui::TableSetColumnIndex(0);
            ImGui::AlignTextToFramePadding();
            ImGui::TextUnformatted(kActionLabels[j]);
            ImGui::TableSetColumnIndex(1);
            const bool listening = m->camera_capture && m->camera_index == j;
            if (listening) ImGui::PushStyleColor(ImGuiCol_Button, vec(th->accent));
            if (ImGui::Button(listening ? "[ press a key... ]" : m->camera_labels[j], ImVec2(-1.0f, 0.0f))) {
                launcher_model_begin_camera_capture(m, j);
            }
            if (listening) ImGui::PopStyleColor();
            ImGui::TableSetColumnIndex(2);
            ImGui::TextColored(vec(th->text_muted), "%s", kPadDefaults[j]);
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    ImGui::Spacing();
    if (ImGui::Button("Reset Camera Bindings")) launcher_binds_reset_camera(m);
    if (m->camera_capture) ImGui::TextColored(vec(th->warn), "%s", "Listening... (Esc cancels, Backspace unbinds)");
    end_card(&s_camera_height);
}
