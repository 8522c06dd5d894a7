// The controller-configuration panel: the "Player N" tabs over the chosen player's configuration
// cards, in two columns on a wide non-windowed screen.
#include <imgui.h>

#include <cstdio>

#include "launcher/model/controller_ops.h"
#include "launcher/bindings/launcher_binds.h"
#include "launcher/model/launcher_i18n.h"
#include "launcher/model/launcher_model.h"
#include "launcher/window/launcher_theme.h"
#include "launcher/window/views/ui_cfg_cards.h"
#include "launcher/window/views/ui_hotkeys.h"
#include "launcher/window/ui_widgets.h"

namespace {

// The right column of the two-column form: a gap of the panel gap between drawn cards.
void right_column(LauncherModel* m, const LauncherTheme* th, int p) {
    const bool above = cfg_card_assist(m, th, p);
    cfg_card_pak(m, th, p);
    const bool mouse = m->game != nullptr && m->game->keyboard_mouse_offered != 0 && m->settings.source[p] == 1;
    const bool motion = p == 0 && m->game != nullptr && m->game->gyro_offered != 0;
    const bool zapper = m->game != nullptr && m->game->zapper_offered != 0;
    if (mouse) {
        if (above) ImGui::Dummy(ImVec2(0.0f, th->gap_md));
        cfg_card_mouse(m, th, p);
    }
    if (motion) {
        if (above || mouse) ImGui::Dummy(ImVec2(0.0f, th->gap_md));
        cfg_card_motion(m, th, p);
    }
    cfg_card_camera(m, th, p);
    if (zapper) {
        if (above || mouse || motion) ImGui::Dummy(ImVec2(0.0f, th->gap_md));
        cfg_card_zapper(m, th);
    }
}

}  // namespace

int launcher_cfg_tab_count(const LauncherModel* m) {
    const int seats = m->player_count < 8 ? m->player_count : 8;
    const int visible = launcher_model_visible_player_count(m);
    return visible > seats ? visible : seats;
}

bool launcher_cfg_two_columns(int fullscreen, float available) { return fullscreen != 0 && available >= 760.0f; }

float launcher_cfg_tab_width(float available, bool* two_rows) {
    const float one_row = (available - 28.0f) / 8.0f;
    *two_rows = one_row < 88.0f;
    return *two_rows ? (available - 12.0f) / 4.0f : one_row;
}

extern "C" void panel_controller_config_draw(LauncherModel* m, const LauncherTheme* th) {
    if (m == nullptr || th == nullptr) return;
    const int p = launcher_model_player_tab(m);
    if (m->settings.source[p] == 2 && m->settings.gamepad_guid[p][0] != '\0' && m->gamepad_name[p][0] == '\0') {
        launcher_binds_hydrate_psx_pad_names(m);
    }
    const int n = launcher_model_visible_player_count(m);
    const int tabs = launcher_cfg_tab_count(m);
    bool two_rows = false;
    const float t = launcher_cfg_tab_width(ImGui::GetContentRegionAvail().x, &two_rows);
    ImGui::PushID("cfgtabs");
    for (int i = 0; i < tabs; ++i) {
        if (i > 0 && !(two_rows && i == 4)) ImGui::SameLine(0.0f, 4.0f);
        const bool enabled = i < n;
        const bool selected = i == p && enabled;
        char id[16];
        std::snprintf(id, sizeof id, "tab%d", i);
        char label[64];
        std::snprintf(label, sizeof label, "%s %d", launcher_i18n_text("Player"), i + 1);
        if (segment_button(id, label, t, 30.0f, selected, enabled, th) && i != p) launcher_model_open_config(m, i);
    }
    ImGui::PopID();
    ImGui::Dummy(ImVec2(0.0f, 6.0f));
    const float avail = ImGui::GetContentRegionAvail().x;
    if (!launcher_cfg_two_columns(m->settings.fullscreen, avail)) {
        cfg_card_source(m, th, p);
        cfg_card_pak(m, th, p);
        cfg_card_mouse(m, th, p);
        cfg_card_motion(m, th, p);
        cfg_card_camera(m, th, p);
        cfg_card_binds(m, th, p);
        cfg_card_zapper(m, th);
        cfg_card_assist(m, th, p);
        return;
    }
    const float gap = th->gap_md;
    const float cw = (avail - gap) / 2.0f;
    const ImVec2 top = ImGui::GetCursorPos();
    ImGui::BeginChild("cfg_left", ImVec2(cw, 0.0f), false, ImGuiWindowFlags_NoBackground);
    cfg_card_source(m, th, p);
    if (m->game == nullptr || m->game->hide_bindings_card == 0) {
        ImGui::Dummy(ImVec2(0.0f, gap));
        cfg_card_binds(m, th, p);
    }
    ImGui::EndChild();
    ImGui::SetCursorPos(ImVec2(top.x + cw + gap, top.y));
    ImGui::BeginChild("cfg_right", ImVec2(cw, 0.0f), false, ImGuiWindowFlags_NoBackground);
    right_column(m, th, p);
    ImGui::EndChild();
}
