// The INPUT and SYSTEM cards and the BIOS picker request.
#include "launcher/settings_pages/system_page.h"

#include <imgui.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "launcher/model/bios_prompts.h"
#include "launcher/model/cartridge_features.h"
#include "launcher/model/controller_ops.h"
#include "launcher/model/launcher_i18n.h"
#include "launcher/model/launcher_model.h"
#include "launcher/window/launcher_theme.h"
#include "launcher/setup/prep_job.h"
#include "launcher/settings_pages/settings_rows.h"
#include "launcher/model/system_profiles.h"
#include "launcher/window/ui_browser.h"
#include "launcher/window/ui_widgets.h"

namespace {

const char* tr(const char* text) { return launcher_i18n_text(text); }
ImVec4 vec(const ZuzColor& c) { return ImVec4(c.r, c.g, c.b, c.a); }

bool is_platform(const LauncherModel* m, const char* id) {
    return m->profile != nullptr && m->profile->id != nullptr && std::strcmp(m->profile->id, id) == 0;
}

}  // namespace

const char* system_bios_placeholder(const char* platform_id, bool openbios_offered) {
    if (platform_id != nullptr && std::strcmp(platform_id, "gba") == 0) return "Retail GBA BIOS required";
    return openbios_offered ? "OpenBIOS" : "(none selected)";
}

bool system_fmv_optimize_enabled(const LauncherModel* m, const char** tooltip) {
    const bool enabled = m->image_path[0] != '\0' && std::strcmp(m->image_size_text, "--") != 0 && !m->job_busy;
    if (tooltip != nullptr) {
        *tooltip = enabled     ? "Instrument → play intro (~3 min) → rebuild with PGO. Uses existing generated C "
                                 "(no setup wizard)."
                   : m->job_busy ? "A build job is already running."
                                 : "Select a disc image first.";
    }
    return enabled;
}

PickRequest bios_pick_request(LauncherModel* m, const char* title, bool from_wizard) {
    PickRequest request;
    request.kind = 0;
    request.title = title != nullptr && title[0] != '\0' ? title : "Select BIOS file";
    const ZorvLauncherCGameInfo* g = m->game;
    if (g != nullptr && g->bios_patterns != nullptr && g->bios_pattern_count > 0) {
        for (int i = 0; i < g->bios_pattern_count; ++i) {
            if (g->bios_patterns[i] != nullptr) request.patterns.emplace_back(g->bios_patterns[i]);
        }
        request.description = g->bios_picker_title != nullptr && g->bios_picker_title[0] != '\0' ? g->bios_picker_title
                                                                                            : "BIOS image";
    } else {
        request.patterns = {"*.bin", "*.rom"};
        request.description = "BIOS image (.bin .rom)";
    }
    request.start_path = m->settings.bios_path;
    request.in_wizard = from_wizard;
    request.on_pick = [m](const char* path) {
        if (path != nullptr) launcher_model_request_bios_path(m, path);
    };
    return request;
}

void request_bios_picker(LauncherModel* m, const char* title, bool from_wizard) {
    if (m == nullptr) return;
    ui_pick(m, bios_pick_request(m, title, from_wizard));
}

void draw_input_controls(LauncherModel* m, const LauncherTheme* th) {
    if (m == nullptr || th == nullptr) return;
    eyebrow_tracked(tr("INPUT"));
    bool drawn = false;
    if (launcher_model_multitap_available(m) != 0) {
        bool on = launcher_model_multitap_enabled(m) != 0;
        if (ImGui::Checkbox(tr("Multitap"), &on) && on != (launcher_model_multitap_enabled(m) != 0)) {
            launcher_model_toggle_multitap(m);
        }
        settings_item_tooltip(settings_netplay_text(m, "Enable SCPH-1070 multitap for 3+ player seats. Off limits "
                                                       "Play Local to two native controller ports.",
                                                    " Netplay lobbies with 3 or more players always use multitap.")
                                  .c_str(),
                              true, 320.0f);
        drawn = true;
    }
    if (launcher_model_multitap_analog_available(m) != 0) {
        if (drawn) ImGui::Dummy(ImVec2(0.0f, th->gap_sm));
        bool on = launcher_model_multitap_analog_enabled(m) != 0;
        if (ImGui::Checkbox(tr("Multitap analog (hack)"), &on) &&
            on != (launcher_model_multitap_analog_enabled(m) != 0)) {
            launcher_model_toggle_multitap_analog(m);
        }
        settings_item_tooltip(settings_netplay_text(m, "Allow DualShock sticks on multitap tap seats (not faithful — "
                                                       "many titles expect digital taps). Saved to game.toml / settings.",
                                                    " Netplay hosts can enforce this for the lobby.")
                                  .c_str(),
                              true, 320.0f);
        drawn = true;
    }
    if (launcher_model_virtual_stylus_available(m) != 0) {
        if (drawn) ImGui::Dummy(ImVec2(0.0f, th->gap_sm));
        bool on = launcher_model_virtual_stylus_enabled(m) != 0;
        if (ImGui::Checkbox(tr("Virtual Stylus"), &on) && on != (launcher_model_virtual_stylus_enabled(m) != 0)) {
            launcher_model_toggle_virtual_stylus(m);
        }
    }
}

// The game record names no BIOS of its own in this program, so the card always shows the generic
// BIOS row.
void draw_system_controls(LauncherModel* m, const LauncherTheme* th) {
    if (m == nullptr || th == nullptr) return;
    eyebrow_tracked(tr("SYSTEM"));
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(14.0f, 8.0f));
    const bool gba = is_platform(m, "gba");
    const bool psx = is_platform(m, "psx");
    const bool openbios = launcher_model_bundled_bios_offered(m) != 0;
    const bool chosen = m->settings.bios_path[0] != '\0';
    const float row_x = ImGui::GetCursorPosX();
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(vec(th->text_muted), "%s", tr("BIOS"));
    ImGui::SameLine(0.0f, th->gap_md);
    const float value_x = row_x + ImGui::CalcTextSize(tr("BIOS")).x + th->gap_md;
    const float width = std::max(50.0f, ImGui::GetContentRegionAvail().x - 96.0f - th->gap_sm);
    const char* value = chosen ? m->settings.bios_path : tr(system_bios_placeholder(gba ? "gba" : "", openbios));
    char shown[192];
    elide_left(value, width, shown, sizeof shown);
    ImGui::TextColored(vec(chosen ? th->text : th->text_muted), "%s", shown);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", value);
    ImGui::SameLine();
    ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), ImGui::GetWindowContentRegionMax().x - 96.0f));
    if (ImGui::Button((std::string(tr("Browse")) + "##bios").c_str(), ImVec2(96.0f, 34.0f))) {
        request_bios_picker(m, gba ? "Select Game Boy Advance BIOS (gba_bios.bin)" : "Select BIOS file", false);
    }
    if (psx) {
        if (openbios) {
            ImGui::SetCursorPosX(value_x);
            ImGui::BeginDisabled(!chosen);
            if (ImGui::Button(tr("Use OpenBIOS"), ImVec2(0.0f, 34.0f))) launcher_model_request_bios_path(m, "");
            ImGui::EndDisabled();
            settings_item_tooltip(chosen ? "Switch to bundled OpenBIOS (no rebuild)." : "OpenBIOS is already selected.",
                                  false);
        }
        if (m->game != nullptr && m->game->pgo_optimize != nullptr) {
            ImGui::Dummy(ImVec2(0.0f, 14.0f));
            ImGui::PushStyleColor(ImGuiCol_Text, vec(th->text_muted));
            ImGui::TextWrapped("%s", settings_netplay_text(m, "Train this PC on the intro FMV, then rebuild with "
                                                              "profile-guided optimization.",
                                                           " Safe for rollback netplay — each peer may optimize "
                                                           "independently.")
                                         .c_str());
            ImGui::PopStyleColor();
            ImGui::Dummy(ImVec2(0.0f, 8.0f));
            const char* tip = nullptr;
            const bool enabled = system_fmv_optimize_enabled(m, &tip);
            ImGui::BeginDisabled(!enabled);
            if (ImGui::Button(tr("Optimize FMV Playback"), ImVec2(0.0f, 34.0f))) launcher_model_request_pgo_optimize(m);
            ImGui::EndDisabled();
            settings_item_tooltip(tip, false);
        }
    } else if (chosen) {
        ImGui::SetCursorPosX(value_x);
        if (ImGui::Button(tr("Clear"), ImVec2(0.0f, 34.0f))) launcher_model_request_bios_path(m, "");
        settings_item_tooltip(gba ? "Remove this selection. A retail GBA BIOS is required before the game can launch."
                                  : "Stop using this BIOS and go back to the one included with this build.",
                              false);
    }
    ImGui::PopStyleVar();
}
