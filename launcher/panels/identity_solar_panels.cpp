// Identity and solar panels of the panel registry.
#include "launcher/panels/identity_solar_panels.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>

#include "launcher/model/cartridge_features.h"
#include "launcher/model/launcher_i18n.h"
#include "launcher/model/launcher_model.h"
#include "launcher/window/launcher_theme.h"
#include "launcher/window/ui_widgets.h"

namespace {

// The solar panel's edit state (one launcher window per process).
bool s_zip_editing = false;
char s_zip[16];
bool s_country_editing = false;
char s_country[8];

ImVec4 vec(const ZuzColor& c) { return ImVec4(c.r, c.g, c.b, c.a); }

void caption(const LauncherTheme* th, const char* text) {
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(vec(th->text_muted), "%s", launcher_i18n_text(text));
    ImGui::SameLine(0.0f, th->gap_md);
}

// Moves the cursor so that a control of `right` pixels ends at the row's right edge.
void right_aligned(float row_x, float row_width, float right) { ImGui::SetCursorPosX(row_x + row_width - right); }

// One editable text row: the stored text with Edit, or the field with Save and Cancel.
void edit_row(LauncherModel* m, const LauncherTheme* th, const char* id, char* buffer, int size, bool* editing,
              const char* stored, const char* empty_text, float minimum, const char* save, const char* cancel,
              const char* edit, void (*apply)(LauncherModel*, const char*), float row_x, float row_width) {
    const float small = th->gap_sm;
    if (*editing) {
        ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x - 156.0f - 2.0f * small, minimum));
        const bool enter = ImGui::InputText(id, buffer, static_cast<size_t>(size), ImGuiInputTextFlags_EnterReturnsTrue);
        ImGui::SameLine(0.0f, small);
        const bool saved = ImGui::Button(launcher_i18n_text(save), ImVec2(78.0f, 28.0f));
        ImGui::SameLine(0.0f, small);
        const bool cancelled = ImGui::Button(launcher_i18n_text(cancel), ImVec2(78.0f, 28.0f));
        if (enter || saved) {
            apply(m, buffer);
            *editing = false;
        } else if (cancelled) {
            *editing = false;
        }
        return;
    }
    if (stored[0] != '\0') {
        ImGui::TextColored(vec(th->text), "%s", stored);
    } else {
        ImGui::TextColored(vec(th->text_muted), "%s", launcher_i18n_text(empty_text));
    }
    ImGui::SameLine();
    right_aligned(row_x, row_width, 78.0f);
    if (ImGui::Button(launcher_i18n_text(edit), ImVec2(78.0f, 28.0f))) {
        std::snprintf(buffer, static_cast<size_t>(size), "%s", stored);
        *editing = true;
    }
}

}  // namespace

int solar_full_sun_shown(int stored) { return stored <= 0 ? 900 : stored; }

void panel_identity_draw(LauncherModel* m, const LauncherTheme* th) {
    if (m == nullptr || th == nullptr) return;
    const unsigned key = begin_fit_child("identity", 0.0f, true, 0);
    eyebrow_tracked(launcher_i18n_text("ONLINE"));
    ImGui::TextUnformatted(launcher_i18n_text("Player name"));
    ImGui::SetNextItemWidth(-1.0f);
    ImGui::InputTextWithHint("##identity_name", launcher_i18n_text("console default"), m->settings.netplay_nickname,
                             sizeof m->settings.netplay_nickname);
    if (ImGui::IsItemHovered()) {
        ImGui::SetTooltip("%s", launcher_i18n_text("The name other players see online (the console nickname). Leave "
                                                   "empty for the default."));
    }
    const char* note = m->game != nullptr ? static_cast<const char*>(m->game->identity_data) : nullptr;
    if (note != nullptr && note[0] != '\0') {
        ImGui::Dummy(ImVec2(0.0f, 4.0f));
        ImGui::PushTextWrapPos(0.0f);
        ImGui::TextColored(vec(th->text_muted), "%s", note);
        ImGui::PopTextWrapPos();
    }
    end_fit_child(key);
}

void panel_solar_draw(LauncherModel* m, const LauncherTheme* th) {
    if (m == nullptr || th == nullptr) return;
    const unsigned key = begin_fit_child("solar", 0.0f, true, 0);
    eyebrow_tracked(launcher_i18n_text("SOLAR SENSOR"));
    const float small = th->gap_sm;
    const ZorvLauncherCSettings& s = m->settings;
    float row_x = ImGui::GetCursorPosX();
    float row_width = ImGui::GetContentRegionAvail().x;
    caption(th, "Light source");
    right_aligned(row_x, row_width, 192.0f + small);
    const bool live = s.solar_source == 0;
    if (ImGui::Button(live ? "Live \xE2\x9C\x93" : "Live", ImVec2(96.0f, 28.0f))) launcher_model_set_solar_source(m, 0);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", launcher_i18n_text("Read the current sunlight where you are."));
    ImGui::SameLine(0.0f, small);
    if (ImGui::Button(!live ? "Fixed \xE2\x9C\x93" : "Fixed", ImVec2(96.0f, 28.0f))) launcher_model_set_solar_source(m, 1);
    if (ImGui::IsItemHovered()) {
        ImGui::SetTooltip("%s", launcher_i18n_text("Hold a chosen level. Makes no network request."));
    }
    ImGui::Dummy(ImVec2(0.0f, 4.0f));
    if (!live) {
        caption(th, "Level");
        right_aligned(row_x, row_width, 200.0f);
        int step = s.solar_manual_step;
        ImGui::SetNextItemWidth(200.0f);
        if (ImGui::SliderInt("##solarlevel", &step, 0, 8, "%d / 8")) launcher_model_set_solar_manual_step(m, step);
        end_fit_child(key);
        return;
    }
    caption(th, "Postal code");
    edit_row(m, th, "##solarzip", s_zip, sizeof s_zip, &s_zip_editing, s.solar_zip,
             "(not set \xE2\x80\x94 sensor stays dark)", 80.0f, "Save", "Cancel", "Edit", launcher_model_set_solar_zip,
             row_x, row_width);
    ImGui::Dummy(ImVec2(0.0f, 4.0f));
    caption(th, "Country");
    edit_row(m, th, "##solarcc", s_country, sizeof s_country, &s_country_editing, s.solar_country, "us", 60.0f,
             "Save##cc", "Cancel##cc", "Edit##cc", launcher_model_set_solar_country, row_x, row_width);
    ImGui::Dummy(ImVec2(0.0f, 4.0f));
    caption(th, "Full sun");
    right_aligned(row_x, row_width, 200.0f);
    int full = solar_full_sun_shown(s.solar_full_sun);
    ImGui::SetNextItemWidth(200.0f);
    if (ImGui::SliderInt("##solarfullsun", &full, 300, 1200, "%d W/m\xC2\xB2")) launcher_model_set_solar_full_sun(m, full);
    if (ImGui::IsItemHovered()) {
        ImGui::SetTooltip("%s", launcher_i18n_text("Irradiance that reads as a full gauge. Lower it in winter or at high "
                                                   "latitude."));
    }
    end_fit_child(key);
}
