// Host Lobby, Join Lobby, Ignored & Blocked and Report Message prompts. Without a netplay table the
// disc never counts as usable for netplay, so "Create Lobby" stays disabled; joining and sending a
// report have no table to call.
#include "launcher/netplay_screens/lobby_prompts.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "launcher/model/launcher_i18n.h"
#include "launcher/model/launcher_model.h"
#include "launcher/window/launcher_theme.h"
#include "launcher/moderation/moderation_list.h"
#include "launcher/netplay_screens/netplay_prompts.h"
#include "launcher/netplay_screens/netplay_views.h"
#include "launcher/setup/prep_job.h"

namespace {

struct ReportReason {
    const char* id;
    const char* label;
};

const ReportReason kReasons[7] = {
    {"harassment", "Harassment"},         {"hate_speech", "Hate speech"}, {"threats", "Threats"},
    {"sexual_content", "Sexual content"}, {"spam", "Spam"},               {"cheating_claim", "Cheating claim"},
    {"other", "Something else"},
};

NetplayScreenState& S() { return g_netplay_screen; }

ImVec4 vec(const ZuzColor& c) { return ImVec4(c.r, c.g, c.b, c.a); }

void muted(const LauncherTheme* th, const char* text) { ImGui::TextColored(vec(th->text_muted), "%s", launcher_i18n_text(text)); }

void wrapped(const ZuzColor& c, float width, const char* text) {
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
    ImGui::TextColored(vec(c), "%s", text);
    ImGui::PopTextWrapPos();
}

int reason_index(int stored) { return stored >= 0 && stored < 7 ? stored : 0; }

void capacity_row(LauncherModel* m, const LauncherTheme* th) {
    const int lan_limit = launcher_model_netplay_room_max_players(m, S().lan_lobby);
    const int online_limit = launcher_model_netplay_room_max_players(m, false);
    const int top = std::min(lan_limit, 8);
    m->netplay_room_size = std::clamp(m->netplay_room_size, 2, std::max(top, 2));
    muted(th, "Max Players");
    const bool disabled = lan_limit < 3;
    ImGui::BeginDisabled(disabled);
    ImGui::SetNextItemWidth(140.0f);
    char shown[16];
    std::snprintf(shown, sizeof shown, "%d", m->netplay_room_size);
    if (ImGui::BeginCombo("##host_max_players", shown)) {
        for (int n = 2; n <= top; ++n) {
            char entry[16];
            std::snprintf(entry, sizeof entry, "%d", n);
            if (ImGui::Selectable(entry, n == m->netplay_room_size)) m->netplay_room_size = n;
        }
        ImGui::EndCombo();
    }
    ImGui::EndDisabled();
    if (S().lan_lobby && lan_limit < online_limit) {
        ImGui::SameLine();
        ImGui::TextColored(vec(th->text_muted), launcher_i18n_text("(LAN / Direct IP rooms are %d-player)"), top);
        ImGui::SameLine();
        ImGui::TextColored(vec(th->text_muted), launcher_i18n_text("Host online for up to %d players."), online_limit);
    } else if (disabled) {
        ImGui::SameLine();
        muted(th, "(this game is 2-player)");
    }
}

void address_row(LauncherModel* m, const LauncherTheme* th) {
    if (!ImGui::BeginTable("##host_lan_conn", 2, ImGuiTableFlags_SizingFixedFit)) return;
    ImGui::TableSetupColumn("ip", ImGuiTableColumnFlags_WidthFixed, 300.0f);
    ImGui::TableSetupColumn("port", ImGuiTableColumnFlags_WidthFixed, 120.0f);
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    muted(th, "Advertised IP Address");
    ImGui::TableSetColumnIndex(1);
    muted(th, "Port");
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    // No address list is detected without the netplay layer: the one host address is shown read-only.
    ImGui::SetNextItemWidth(-1.0f);
    ImGui::InputText("##host_ip", S().host_ip, sizeof S().host_ip, ImGuiInputTextFlags_ReadOnly);
    ImGui::TableSetColumnIndex(1);
    ImGui::SetNextItemWidth(-1.0f);
    ImGui::InputText("##host_port", S().port, sizeof S().port, ImGuiInputTextFlags_CharsDecimal);
    if (ImGui::IsItemDeactivatedAfterEdit()) np_save_network_settings(m);
    ImGui::EndTable();
}

}  // namespace

int launcher_model_netplay_room_max_players(const LauncherModel* m, bool) {
    // Without a netplay layer no online room is larger than a LAN one: both seat the game's players.
    return m != nullptr ? std::clamp(m->player_count, 2, 8) : 2;
}

bool netplay_create_lobby_ready(const char* port, const char* host_ip, bool disc_ok) {
    const char* ip = host_ip != nullptr ? host_ip : "";
    return netplay_port_text_ok(port) && std::strcmp(ip, "Unavailable") != 0 && std::strcmp(ip, "Detecting...") != 0 &&
           disc_ok;
}

const char* netplay_report_reason_id(int index) { return kReasons[reason_index(index)].id; }

const char* netplay_report_reason_label(int index) { return kReasons[reason_index(index)].label; }

bool netplay_report_ready(bool report_slot, const char* message_ref) {
    return report_slot && message_ref != nullptr && message_ref[0] != '\0';
}

void draw_host_lobby_prompt(LauncherModel* m, const LauncherTheme* th) {
    if (m == nullptr || th == nullptr) return;
    if (!netplay_begin_prompt("Host Lobby", &S().host_lobby_prompt, 520.0f)) return;
    muted(th, "Lobby name");
    ImGui::SetNextItemWidth(430.0f);
    ImGui::InputText("##host_lobby_name", S().host_lobby_name, sizeof S().host_lobby_name);
    if (ImGui::IsItemEdited()) {
        S().host_name_error[0] = '\0';
    } else if (S().host_name_error[0] != '\0') {
        wrapped(th->warn, 430.0f, S().host_name_error);
    }
    ImGui::Spacing();
    capacity_row(m, th);
    ImGui::Spacing();
    address_row(m, th);
    ImGui::Spacing();
    muted(th, "Password (optional)");
    ImGui::SetNextItemWidth(430.0f);
    ImGui::InputText("##host_password", S().host_password, sizeof S().host_password, ImGuiInputTextFlags_Password);
    ImGui::Spacing();
    if (ImGui::Button(launcher_i18n_text("Cancel"), ImVec2(120.0f, 0.0f))) netplay_close_prompt(&S().host_lobby_prompt);
    ImGui::SameLine();
    const bool disc_ok = launcher_model_netplay_disc_ok(m) != 0;
    ImGui::BeginDisabled(!netplay_create_lobby_ready(S().port, S().host_ip, disc_ok));
    // Creating the lobby is the netplay table's, and the disc counts as usable only with one.
    ImGui::Button(launcher_i18n_text("Create Lobby"), ImVec2(150.0f, 0.0f));
    ImGui::EndDisabled();
    if (!disc_ok && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
        ImGui::SetTooltip("%s", launcher_i18n_text("Mount the supported .cue dump for netplay."));
    }
    ImGui::EndPopup();
}

void draw_join_lobby_prompt(LauncherModel* m, const LauncherTheme* th) {
    if (m == nullptr || th == nullptr) return;
    if (!netplay_begin_prompt("Join Lobby", &S().join_lobby_prompt, 0.0f)) return;
    ImGui::SetNextItemWidth(320.0f);
    ImGui::InputText(launcher_i18n_text("Password"), S().lobby_password, sizeof S().lobby_password,
                     ImGuiInputTextFlags_Password);
    if (S().status[0] != '\0') ImGui::TextColored(vec(th->warn), "%s", S().status);
    ImGui::Spacing();
    if (ImGui::Button(launcher_i18n_text("Cancel"), ImVec2(120.0f, 0.0f))) netplay_close_prompt(&S().join_lobby_prompt);
    ImGui::SameLine();
    // Joining hands the selected lobby to the netplay table; without one there is nothing to join.
    ImGui::BeginDisabled(!netplay_table_present(m));
    ImGui::Button(launcher_i18n_text("Join"), ImVec2(120.0f, 0.0f));
    ImGui::EndDisabled();
    ImGui::EndPopup();
}

void draw_moderation_prompt(const LauncherTheme* th) {
    if (th == nullptr) return;
    if (!netplay_begin_prompt("Ignored & Blocked", &S().moderation_prompt, 520.0f)) return;
    if (zorv_moderation_count() == 0) {
        muted(th, "Nobody is ignored or blocked.");
        muted(th, "Right-click a player's name to add one.");
    } else {
        muted(th, "Names are only labels -- the list follows the account, so renaming does not escape it.");
        ImGui::Spacing();
        if (ImGui::BeginTable("##mod_list", 3)) {
            ImGui::TableSetupColumn("Player", ImGuiTableColumnFlags_WidthStretch);
            ImGui::TableSetupColumn("State", ImGuiTableColumnFlags_WidthFixed, 90.0f);
            ImGui::TableSetupColumn("", ImGuiTableColumnFlags_WidthFixed, 90.0f);
            for (int i = 0; i < zorv_moderation_count(); ++i) {
                char id[40];
                char label[64];
                int32_t level = 0;
                if (zorv_moderation_get(i, id, sizeof id, label, sizeof label, &level) == 0) break;
                ImGui::PushID(i);
                ImGui::TableNextRow();
                ImGui::TableSetColumnIndex(0);
                ImGui::AlignTextToFramePadding();
                ImGui::TextUnformatted(label[0] != '\0' ? label : "(unknown)");
                ImGui::TableSetColumnIndex(1);
                ImGui::AlignTextToFramePadding();
                if (level == 2) {
                    ImGui::TextColored(vec(th->warn), "%s", launcher_i18n_text("Blocked"));
                } else {
                    muted(th, "Ignored");
                }
                ImGui::TableSetColumnIndex(2);
                const bool remove = ImGui::Button(launcher_i18n_text("Remove"), ImVec2(84.0f, 0.0f));
                ImGui::PopID();
                if (remove) {
                    // The last entry moves into this one's place: the listing stops for this frame.
                    zorv_moderation_set(id, nullptr, 0);
                    break;
                }
            }
            ImGui::EndTable();
        }
    }
    ImGui::Spacing();
    if (ImGui::Button(launcher_i18n_text("Close"), ImVec2(120.0f, 0.0f))) netplay_close_prompt(&S().moderation_prompt);
    ImGui::EndPopup();
}

void draw_report_prompt(LauncherModel* m, const LauncherTheme* th) {
    if (m == nullptr || th == nullptr) return;
    if (!netplay_begin_prompt("Report Message", &S().report_prompt, 520.0f)) return;
    muted(th, "Reporting a message from");
    ImGui::SameLine(0.0f, 5.0f);
    ImGui::TextUnformatted(S().report_name);
    ImGui::Spacing();
    S().report_reason = reason_index(S().report_reason);
    muted(th, "Reason");
    ImGui::SetNextItemWidth(260.0f);
    if (ImGui::BeginCombo("##report_reason", launcher_i18n_text(kReasons[S().report_reason].label))) {
        for (int i = 0; i < 7; ++i) {
            if (ImGui::Selectable(launcher_i18n_text(kReasons[i].label), i == S().report_reason)) S().report_reason = i;
        }
        ImGui::EndCombo();
    }
    ImGui::Spacing();
    muted(th, "Anything to add (optional)");
    ImGui::SetNextItemWidth(460.0f);
    ImGui::InputTextWithHint("##report_note", launcher_i18n_text("What happened, in a sentence"), S().report_note,
                             sizeof S().report_note);
    ImGui::Spacing();
    wrapped(th->text_muted, 460.0f,
            launcher_i18n_text("The server already has the message and records its own copy, along with a little of the "
                               "conversation around it. Nothing is sent from here except the reason and your note."));
    if (S().report_error[0] != '\0') ImGui::TextColored(vec(th->warn), "%s", S().report_error);
    ImGui::Spacing();
    if (ImGui::Button(launcher_i18n_text("Cancel"), ImVec2(120.0f, 0.0f))) netplay_close_prompt(&S().report_prompt);
    ImGui::SameLine();
    // Sending is the netplay table's report slot; the table this build knows has no slots to read.
    ImGui::BeginDisabled(!netplay_report_ready(false, S().report_message_ref));
    ImGui::Button(launcher_i18n_text("Send Report"), ImVec2(150.0f, 0.0f));
    ImGui::EndDisabled();
    ImGui::EndPopup();
}
