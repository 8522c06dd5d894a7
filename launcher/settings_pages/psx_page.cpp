// The PS1 settings page: General and Display tabs of cards over the mod provider.
#include "launcher/settings_pages/psx_page.h"

#include <imgui.h>

#include <cstdio>

#include "launcher/model/cartridge_features.h"
#include "launcher/model/controller_ops.h"
#include "launcher/model/launcher_i18n.h"
#include "launcher/model/launcher_model.h"
#include "launcher/window/launcher_theme.h"
#include "launcher/setup/prep_job.h"
#include "launcher/settings_pages/audio_page.h"
#include "launcher/settings_pages/psx_cards.h"
#include "launcher/settings_pages/psx_feature_rows.h"
#include "launcher/settings_pages/psx_presets.h"
#include "launcher/settings_pages/settings_rows.h"
#include "launcher/settings_pages/system_page.h"
#include "launcher/window/views/ui_hotkeys.h"
#include "launcher/window/ui_widgets.h"
#include "mods/package_store/selection/launcher_provider.h"

namespace {

int s_last_display_tab_frame = -2;

const char* tr(const char* text) { return launcher_i18n_text(text); }
bool can_edit(const LauncherModel* m) { return launcher_model_can_open_mods(m) != 0; }

bool input_card_shown(const LauncherModel* m) {
    return launcher_model_multitap_available(m) != 0 || launcher_model_multitap_analog_available(m) != 0 ||
           launcher_model_virtual_stylus_available(m) != 0;
}

void general_tab(LauncherModel* m, const LauncherTheme* th) {
    const bool input = input_card_shown(m);
    const int columns = psx_general_columns(ImGui::GetContentRegionAvail().x, input);
    g_psx_compact_settings = true;
    if (ImGui::BeginTable("psx_general_groups", columns, ImGuiTableFlags_SizingStretchSame)) {
        ImGui::TableNextColumn();
        unsigned card = psx_begin_card("System");
        draw_system_controls(m, th);
        psx_runtime_rows(m, "general", "System", false);
        psx_advanced_section(m, "general", "System");
        end_fit_child(card);

        ImGui::TableNextColumn();
        card = psx_begin_card("Audio");
        draw_audio_controls(m, th);
        psx_runtime_rows(m, "general", "Audio", false);
        const ZorvLauncherCModProvider* p = psx_provider(m);
        ZorvLauncherCModFeature f;
        if (p != nullptr && p->feature_enable != nullptr &&
            psx_find_feature(p, "psx.enhancement.enhanced-audio", nullptr, &f)) {
            ImGui::PushID(f.package_id);
            ImGui::PushID(f.id);
            ImGui::BeginDisabled(!can_edit(m));
            psx_switch_row(m, th, "Enhanced Audio", f);
            ImGui::EndDisabled();
            ImGui::PopID();
            ImGui::PopID();
        }
        psx_advanced_section(m, "general", "Audio");
        end_fit_child(card);

        ImGui::TableNextColumn();
        psx_feature_card(m, th, "REWIND", "psx.feature.rewind");
        if (input) {
            ImGui::TableNextColumn();
            card = psx_begin_card("Input card");
            draw_input_controls(m, th);
            end_fit_child(card);
        }
        ImGui::EndTable();
    }
    g_psx_compact_settings = false;
}

void display_tab(LauncherModel* m, const LauncherTheme* th) {
    draw_psx_preset_row(m, th);
    ImGui::Spacing();
    const int frame = ImGui::GetFrameCount();
    const bool returning = s_last_display_tab_frame != frame - 1;
    s_last_display_tab_frame = frame;
    g_psx_compact_settings = true;
    if (ImGui::BeginTabBar("PSX display tabs")) {
        if (ImGui::BeginTabItem(tr("Display"), nullptr, returning ? ImGuiTabItemFlags_SetSelected : 0)) {
            psx_card_row(m, th, "psxdisp", psx_display_card, psx_image_quality_card);
            ImGui::EndTabItem();
        }
        if (ImGui::BeginTabItem(tr("PGXP"))) {
            psx_card_row(m, th, "psxpgxp", psx_pgxp_card, psx_pgxp_cpu_card);
            ImGui::EndTabItem();
        }
        if (ImGui::BeginTabItem(tr("Presentation"))) {
            psx_card_row(m, th, "psxpres", psx_presentation_card, psx_crt_card);
            ImGui::EndTabItem();
        }
        ImGui::EndTabBar();
    }
    g_psx_compact_settings = false;
}

}  // namespace

void psx_card_row(LauncherModel* m, const LauncherTheme* th, const char* id,
                  void (*left)(LauncherModel*, const LauncherTheme*),
                  void (*right)(LauncherModel*, const LauncherTheme*)) {
    const float available = ImGui::GetContentRegionAvail().x;
    const float gap = th->gap_md;
    if (available < 760.0f) {
        left(m, th);
        ImGui::Dummy(ImVec2(0.0f, gap));
        right(m, th);
        return;
    }
    const float half = (available - gap) / 2.0f;
    char name[64];
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    std::snprintf(name, sizeof name, "%s_l", id);
    unsigned key = begin_fit_child(name, half, false, 0);
    left(m, th);
    end_fit_child(key);
    ImGui::SameLine(0.0f, gap);
    std::snprintf(name, sizeof name, "%s_r", id);
    key = begin_fit_child(name, half, false, 0);
    right(m, th);
    end_fit_child(key);
    ImGui::PopStyleColor();
}

int psx_general_columns(float width, bool input_card) {
    if (width < 760.0f) return 1;
    if (width < 1180.0f) return 2;
    return input_card ? 4 : 3;
}

void draw_psx_settings_page(LauncherModel* m, const LauncherTheme* th, int tab) {
    if (m == nullptr || m->game == nullptr || th == nullptr) return;
    if (tab == 0) {
        general_tab(m, th);
    } else if (tab == 1) {
        display_tab(m, th);
    } else {
        panel_hotkeys_draw(m, th);
    }
}
