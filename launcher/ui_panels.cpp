// Stand-in until the launcher's panels are built: each dashboard panel shows its heading and a few
// values of the model.
#include "launcher/ui_panels.h"

#include <imgui.h>

#include "launcher/controller_ops.h"
#include "launcher/image_report.h"
#include "launcher/launcher_i18n.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_theme.h"

namespace {

void heading(const LauncherTheme* theme, const char* text) {
    const ImVec4 accent = theme != nullptr ? ImVec4(theme->accent.r, theme->accent.g, theme->accent.b, theme->accent.a)
                                           : ImGui::GetStyle().Colors[ImGuiCol_Text];
    ImGui::TextColored(accent, "%s", launcher_i18n_text(text));
    ImGui::Separator();
}

}  // namespace

void draw_game_panel(LauncherModel* model, const LauncherTheme* theme) {
    heading(theme, "Game");
    ImGui::TextWrapped("%s", model->title);
    ImGui::TextDisabled("%s", model->image_file_name[0] != '\0' ? model->image_file_name : "(none)");
    char headline[64];
    launcher_model_rom_headline(model, headline, sizeof headline);
    if (headline[0] != '\0') ImGui::TextWrapped("%s", headline);
}

void draw_controller_panel(LauncherModel* model, const LauncherTheme* theme) {
    heading(theme, "Controller");
    const int players = launcher_model_visible_player_count(model);
    for (int i = 0; i < players; ++i) {
        ImGui::Text("%s %d: %s", launcher_i18n_text("Player"), i + 1, launcher_model_player_src_label(model, i));
    }
}

void draw_save_panel(LauncherModel* model, const LauncherTheme* theme) {
    heading(theme, "Save");
    const int slots = launcher_model_memcard_slot_count(model, 2);
    for (int i = 0; i < slots; ++i) {
        ImGui::Text("%s %d: %s", launcher_i18n_text("Memory Card"), i + 1,
                    launcher_i18n_text(launcher_model_memcard_enabled(model, i) != 0 ? "On" : "Off"));
    }
}
