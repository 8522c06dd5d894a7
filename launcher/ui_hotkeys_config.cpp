// The controller-configuration panel: the "Player N" tabs over the chosen player's configuration.
#include <imgui.h>

#include <cstdio>

#include "launcher/controller_ops.h"
#include "launcher/launcher_i18n.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_theme.h"
#include "launcher/ui_hotkeys.h"
#include "launcher/ui_widgets.h"

float launcher_cfg_tab_width(float available, bool* two_rows) {
    const float one_row = (available - 28.0f) / 8.0f;
    *two_rows = one_row < 88.0f;
    return *two_rows ? (available - 12.0f) / 4.0f : one_row;
}

extern "C" void panel_controller_config_draw(LauncherModel* m, const LauncherTheme* th) {
    if (m == nullptr || th == nullptr) return;
    const int p = launcher_model_player_tab(m);
    const int n = launcher_model_visible_player_count(m);
    bool two_rows = false;
    const float t = launcher_cfg_tab_width(ImGui::GetContentRegionAvail().x, &two_rows);
    ImGui::PushID("cfgtabs");
    for (int i = 0; i < 8; ++i) {
        if (i > 0 && !(two_rows && i == 4)) ImGui::SameLine(0.0f, 4.0f);
        const bool enabled = i < n;
        const bool selected = i == p && enabled;
        char id[8];
        std::snprintf(id, sizeof id, "tab%d", i);
        char label[64];
        std::snprintf(label, sizeof label, "%s %d", launcher_i18n_text("Player"), i + 1);
        if (segment_button(id, label, t, 30.0f, selected, enabled, th) && i != p) launcher_model_open_config(m, i);
    }
    ImGui::PopID();
    ImGui::Dummy(ImVec2(0.0f, 6.0f));
}
