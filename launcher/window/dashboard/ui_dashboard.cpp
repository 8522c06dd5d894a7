// Dashboard layout and the footer row: the options and the data folder in use at the left, PLAY
// with its gates at the right.
#include "launcher/window/dashboard/ui_dashboard.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "launcher/model/bios_prompts.h"
#include "launcher/model/controller_ops.h"
#include "launcher/model/image_report.h"
#include "launcher/setup/launch_commit.h"
#include "launcher/model/launcher_i18n.h"
#include "launcher/model/launcher_model.h"
#include "launcher/window/launcher_theme.h"
#include "launcher/netplay_screens/lobby_footer.h"
#include "launcher/netplay_screens/netplay_footer.h"
#include "launcher/netplay_screens/netplay_widgets.h"
#include "launcher/setup/prep_job.h"
#include "launcher/model/settings_ops.h"
#include "launcher/start_from/start_rows.h"
#include "launcher/model/system_profiles.h"
#include "launcher/window/ui_assets.h"

float g_dash_window_height = 0.0f;
bool g_dash_fixed_column = false;
bool g_compact_save = false;

namespace {

constexpr float kPlayWidth = 210.0f;
constexpr float kFooterHeight = 46.0f;

bool listed(const LauncherModel* m, const char* id) {
    const char* const* ids = m->profile != nullptr ? m->profile->dashboard_panels : nullptr;
    for (int i = 0; ids != nullptr && ids[i] != nullptr; ++i) {
        if (std::strcmp(ids[i], id) == 0) return true;
    }
    return false;
}

// The panel when it takes part in this dashboard, else null.
const LauncherPanel* taking_part(const LauncherModel* m, const char* id) {
    if (!listed(m, id)) return nullptr;
    const LauncherPanel* panel = launcher_panel_find(id);
    return panel != nullptr && launcher_panel_available(panel, m) != 0 ? panel : nullptr;
}

// Draws a panel; false when it is absent.
bool draw(const LauncherPanel* panel, LauncherModel* m, const LauncherTheme* th) {
    if (panel == nullptr) return false;
    if (panel->draw != nullptr) panel->draw(m, th);
    return true;
}

// "Data folder: <folder>", the folder that holds settings.toml, the saves and the screenshots of
// this run, in the footer between `left` and `right`; a path too long for the room keeps its end
// after "...". A folder that cannot be written gets a second line with the cause, in the warning
// colour: nothing of this run is kept there.
void draw_data_folder(const LauncherModel* m, const LauncherTheme* th, float left, float top, float right) {
    char folder[512];
    std::snprintf(folder, sizeof folder, "%s", launcher_model_user_dir(m));
    size_t n = std::strlen(folder);
    while (n > 1 && (folder[n - 1] == '/' || folder[n - 1] == '\\')) folder[--n] = '\0';
    char label[96];
    std::snprintf(label, sizeof label, "%s: ", launcher_i18n_text("Data folder"));
    const float room = right - left - ImGui::CalcTextSize(label).x;
    if (n == 0 || room < 80.0f) return;
    char line[620];
    std::snprintf(line, sizeof line, "%s%s", label, folder);
    for (size_t from = 1; from + 1 < n && ImGui::CalcTextSize(line).x > right - left; ++from)
        std::snprintf(line, sizeof line, "%s...%s", label, folder + from);
    const char* problem = launcher_model_data_folder_problem(m);
    const float line_height = ImGui::CalcTextSize(line).y;
    const float lines = problem[0] != '\0' ? 2.0f : 1.0f;
    const float first = top + (kFooterHeight - lines * line_height) / 2.0f;
    ImGui::SetCursorPos(ImVec2(left, first));
    ImGui::TextColored(ImVec4(th->text.r, th->text.g, th->text.b, th->text.a), "%s", line);
    if (problem[0] == '\0') return;
    std::snprintf(line, sizeof line, "%s: %s", problem, launcher_i18n_text("nothing is kept"));
    // Just below the first line, wherever the row's text baseline put it.
    ImGui::SetCursorScreenPos(ImVec2(ImGui::GetItemRectMin().x, ImGui::GetItemRectMax().y));
    ImGui::TextColored(ImVec4(th->warn.r, th->warn.g, th->warn.b, th->warn.a), "%s", line);
}

void draw_with_gap(const LauncherPanel* panel, LauncherModel* m, const LauncherTheme* th, float gap, bool* any) {
    if (panel == nullptr) return;
    if (*any) ImGui::Dummy(ImVec2(0.0f, gap));
    draw(panel, m, th);
    *any = true;
}

const char* noun(const LauncherModel* m) {
    return m->game != nullptr && m->game->media_noun != nullptr && m->game->media_noun[0] != '\0' ? m->game->media_noun
                                                                                                 : "ROM";
}

}  // namespace

DashboardLayout dashboard_layout(float width, bool save_panel, bool tabbed) {
    if (width < 820.0f) return kDashboardStacked;
    if (!save_panel) return kDashboardNoSave;
    return tabbed ? kDashboardTabbed : kDashboardColumns;
}

const char* play_disabled_reason(const LauncherModel* m, char* buffer, int size) {
    if (launcher_model_bios_applies(m) != 0 && !m->bios_ready) {
        return launcher_model_bundled_bios_offered(m) != 0
                   ? "Select a valid BIOS first (or Use OpenBIOS when this build allows it)."
                   : "Select a valid BIOS first.";
    }
    if (m->image_path[0] == '\0' || std::strcmp(m->image_size_text, "--") == 0) {
        std::snprintf(buffer, static_cast<size_t>(size), "Select a valid %s first", noun(m));
        return buffer;
    }
    const bool psx = m->profile != nullptr && m->profile->id != nullptr && std::strcmp(m->profile->id, "psx") == 0;
    if (psx && (m->disc.verdict == 0 || m->disc.verdict == 3)) {
        std::snprintf(buffer, static_cast<size_t>(size), "Select a verified %s first", noun(m));
        return buffer;
    }
    if (m->job_busy) return "Wait for the current setup job to finish";
    std::snprintf(buffer, static_cast<size_t>(size), "Select a valid %s first", noun(m));
    return buffer;
}

// The narrowest the controller and memory-card column gets beside the start-from rows, and their width.
constexpr float kNarrowestColumn = 552.0f;
constexpr float kStartFromWidth = 240.0f;

void draw_dashboard(LauncherModel* m, const LauncherTheme* th, float width) {
    const float gap = th->gap_md;
    const LauncherPanel* game = taking_part(m, "game");
    const LauncherPanel* controller = taking_part(m, "controller");
    const LauncherPanel* save = taking_part(m, "save");
    const LauncherPanel* tpak = taking_part(m, "tpak");
    const LauncherPanel* identity = taking_part(m, "identity");
    const bool tabbed = launcher_model_dashboard_tabbed(m) != 0;
    const DashboardLayout layout = dashboard_layout(width, save != nullptr, tabbed);
    g_dash_window_height = ImGui::GetWindowHeight();
    g_dash_fixed_column = layout == kDashboardNoSave;
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    if (layout == kDashboardStacked) {
        bool any = false;
        for (const LauncherPanel* p : {game, controller, tpak, identity, save}) {
            if (p == nullptr) continue;
            if (any) ImGui::Spacing();
            draw(p, m, th);
            any = true;
        }
        if (launcher_model_start_from_available(m) != 0) {
            ImGui::Spacing();
            draw_start_from(m, th, ImGui::GetContentRegionAvail().x, 0.0f);
        }
        ImGui::PopStyleColor();
        return;
    }
    const float body_available = ImGui::GetContentRegionAvail().y;
    float game_height = 0.0f;
    if (game != nullptr) {
        ImGui::BeginChild("dash_l", ImVec2(400.0f, layout == kDashboardNoSave ? 0.0f : game_height), false);
        draw(game, m, th);
        game_height = ImGui::GetCursorPosY();
        ImGui::EndChild();
        ImGui::SameLine(0.0f, gap);
    }
    if (layout != kDashboardTabbed && controller == nullptr) {
        ImGui::PopStyleColor();
        return;
    }
    const float available = ImGui::GetContentRegionAvail().x;
    bool any = false;
    if (layout == kDashboardTabbed) {
        const bool start_rows = launcher_model_start_from_available(m) != 0;
        // The start-from rows stand beside the column whenever the column keeps its wide layout, so that
        // they are in sight at 1280 x 800; the column narrows below 608 to make room for them.
        const bool beside = start_rows && available >= kNarrowestColumn + gap + kStartFromWidth;
        const float column = beside ? std::min(608.0f, available - gap - kStartFromWidth) : std::min(available, 608.0f);
        ImGui::BeginChild("dash_r", ImVec2(column, 0.0f), false);
        draw_with_gap(controller, m, th, gap, &any);
        draw_with_gap(tpak, m, th, gap, &any);
        draw_with_gap(identity, m, th, gap, &any);
        draw_with_gap(save, m, th, gap, &any);
        if (start_rows && !beside) {
            if (any) ImGui::Dummy(ImVec2(0.0f, gap));
            draw_start_from(m, th, ImGui::GetContentRegionAvail().x, 0.0f);
        }
        const float column_height = ImGui::GetCursorPosY();
        ImGui::EndChild();
        if (beside) {
            ImGui::SameLine(0.0f, gap);
            draw_start_from(m, th, ImGui::GetContentRegionAvail().x, std::max(game_height, column_height));
        }
    } else if (layout == kDashboardColumns && launcher_model_visible_player_count(m) >= 3) {
        ImGui::BeginChild("dash_r", ImVec2(0.0f, std::max(body_available, 80.0f)), false,
                          ImGuiWindowFlags_NoScrollbar);
        ImGui::BeginChild("dash_ctrl", ImVec2(0.0f, std::max(ImGui::GetContentRegionAvail().y - 300.0f - gap, 100.0f)));
        draw(controller, m, th);
        ImGui::EndChild();
        any = true;
        draw_with_gap(tpak, m, th, gap, &any);
        draw_with_gap(identity, m, th, gap, &any);
        ImGui::Dummy(ImVec2(0.0f, gap));
        g_compact_save = true;
        draw(save, m, th);
        g_compact_save = false;
        ImGui::EndChild();
    } else {
        ImGui::BeginChild("dash_r", ImVec2(0.0f, 0.0f), false);
        draw(controller, m, th);
        any = true;
        draw_with_gap(tpak, m, th, gap, &any);
        draw_with_gap(identity, m, th, gap, &any);
        if (save != nullptr) {
            ImGui::Dummy(ImVec2(0.0f, gap));
            draw(save, m, th);
        }
        ImGui::EndChild();
    }
    ImGui::PopStyleColor();
}

void draw_footer(LauncherModel* m, const LauncherTheme* th) {
    const ImVec2 origin = ImGui::GetCursorPos();
    const float y = origin.y + 1.5f + 22.25f;
    const float x = origin.x;
    if (m->view == 7) {
        draw_lobby_footer(m, th, x, y, x + ImGui::GetContentRegionAvail().x);
        return;
    }
    if (m->view == 3) {
        draw_netplay_footer(m, th, x, y, x + ImGui::GetContentRegionAvail().x);
        return;
    }
    if (m->view == 1 && launcher_model_can_restore_defaults(m) != 0) {
        ImGui::SetCursorPos(ImVec2(x, y + 6.0f));
        if (ImGui::Button(launcher_i18n_text("Restore Defaults"), ImVec2(150.0f, 34.0f))) {
            launcher_model_request_restore_defaults(m);
        }
    } else if (m->view == 0) {
        ImGui::SetCursorPos(ImVec2(x, y + (kFooterHeight - ImGui::GetFrameHeight()) / 2.0f));
        bool skip = m->settings.skip_launcher != 0;
        if (ImGui::Checkbox(launcher_i18n_text("Skip launcher on boot"), &skip)) launcher_model_request_skip_toggle(m);
        if (m->game != nullptr && m->game->record_replay_offered != 0) {
            ImGui::SameLine(0.0f, 18.0f);
            bool record = m->settings.record_replay != 0;
            if (ImGui::Checkbox(launcher_i18n_text("Record replay"), &record)) launcher_model_toggle_record_replay(m);
        }
    }
    const float right = x + ImGui::GetContentRegionAvail().x - kPlayWidth;
    const bool running = m->game != nullptr && m->game->game_running != 0;
    const float quit_x = right - 170.0f - 12.0f;
    if (m->view == 0) {
        ImGui::SameLine(0.0f, 28.0f);
        draw_data_folder(m, th, ImGui::GetCursorPosX(), y, (running ? quit_x : right) - 16.0f);
    }
    if (running) {
        ImGui::SetCursorPos(ImVec2(quit_x, y));
        if (ImGui::Button(launcher_i18n_text("QUIT GAME"), ImVec2(170.0f, kFooterHeight))) m->exit_request = 2;
    }
    if (m->view == 8) return;
    const bool announced = launcher_model_launch_announced(m) != 0;
    const bool can_launch = launcher_model_can_launch(m) != 0;
    const bool bios_blocks = launcher_model_bios_blocks_play(m) != 0;
    const bool enabled = (can_launch || bios_blocks) && !announced;
    const char* label = announced ? "Launching..." : running ? "RESUME" : "PLAY";
    ImGui::SetCursorPos(ImVec2(right, y));
    if (neon_cta("##play", launcher_i18n_text(label), ImVec2(kPlayWidth, kFooterHeight), enabled, !announced)) {
        if (bios_blocks) {
            launcher_model_bios_play_prompt(m);
        } else if (!running) {
            launcher_model_launch_request(m);
        } else {
            launch_play_now(m);
        }
    }
    if (!enabled && !announced && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
        char buffer[128];
        ImGui::SetTooltip("%s", play_disabled_reason(m, buffer, sizeof buffer));
    }
    ImGui::SetItemDefaultFocus();
}
