// The Lobby view's prompts: the seat-swap prompt and the game-image prompt with its picker.
#include "launcher/netplay_screens/lobby_dialogs.h"

#include <imgui.h>

#include <cstdio>
#include <cstring>

#include "launcher/model/launcher_model.h"
#include "launcher/model/system_profiles.h"
#include "launcher/netplay_screens/lobby_snapshot.h"
#include "launcher/netplay_screens/netplay_table.h"
#include "launcher/window/launcher_theme.h"
#include "launcher/window/ui_browser.h"

namespace {

enum { NP_SLOT_PENDING_SWAP_REQUEST = 66, NP_SLOT_ANSWER_SWAP_REQUEST = 67 };

constexpr double kDeclineSeconds = 30.0;

double s_decline_until = 0.0;
bool s_image_later = false;

using netplay_table::slot;
using netplay_table::user;

ImVec4 vec(const ZuzColor& c) { return ImVec4(c.r, c.g, c.b, c.a); }

const char* noun(const LauncherModel* m) {
    const char* n = m != nullptr && m->game != nullptr ? m->game->media_noun : nullptr;
    return n != nullptr && n[0] != '\0' ? n : "ROM";
}

}  // namespace

double lobby_swap_decline_until(void) { return s_decline_until; }

void lobby_image_later_clear(void) { s_image_later = false; }

void lobby_prompts_reset(void) {
    s_decline_until = 0.0;
    s_image_later = false;
}

void lobby_pick_game_rom(LauncherModel* m) {
    char title[64];
    std::snprintf(title, sizeof title, "Select %s", noun(m));
    const ZorvLauncherCGameInfo* g = m->game;
    if (g != nullptr && g->image_pattern_count > 0 && g->image_patterns != nullptr) {
        request_rom_picker(m, title, g->image_patterns, g->image_pattern_count, g->image_pattern_desc, false);
    } else if (m->profile != nullptr && m->profile->picker_pattern_count > 0) {
        request_rom_picker(m, title, m->profile->picker_patterns, m->profile->picker_pattern_count, nullptr, false);
    } else {
        request_rom_picker(m, title, nullptr, 0, nullptr, false);
    }
}

void lobby_swap_prompt(const LauncherTheme* th, const ZorvLauncherCNetplayCallbacks* t, const LobbySnapshot& s,
                       double now) {
    const auto pending = slot<int (*)(void*, char*, int, int*)>(t, NP_SLOT_PENDING_SWAP_REQUEST);
    if (pending == nullptr) return;
    const auto answer = slot<void (*)(void*, int)>(t, NP_SLOT_ANSWER_SWAP_REQUEST);
    char name[64] = "";
    int seat = -1;
    if (pending(user(t), name, sizeof name, &seat) != 0) {
        name[sizeof name - 1] = '\0';
        if (now < s_decline_until) {
            if (answer != nullptr) answer(user(t), 0);
        } else if (!ImGui::IsPopupOpen("Swap seats?")) {
            ImGui::OpenPopup("Swap seats?");
        }
    }
    if (!ImGui::BeginPopupModal("Swap seats?", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    ImGui::Text("%s wants to swap seats with you.", name[0] != '\0' ? name : "Another player");
    if (seat >= 0) {
        if (s.first_spectator_seat > 0 && seat >= s.first_spectator_seat) {
            ImGui::TextColored(vec(th->text_muted),
                               "They are watching from S%d; you would move there and they would take your seat.",
                               seat - s.first_spectator_seat + 1);
        } else {
            ImGui::TextColored(vec(th->text_muted), "They are in P%d; you would move there.", seat + 1);
        }
    }
    ImGui::Spacing();
    if (ImGui::Button("Swap", ImVec2(120.0f, 0.0f))) {
        if (answer != nullptr) answer(user(t), 1);
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    if (ImGui::Button("Keep my seat", ImVec2(140.0f, 0.0f))) {
        if (answer != nullptr) answer(user(t), 0);
        s_decline_until = now + kDeclineSeconds;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

void lobby_game_image_prompt(LauncherModel* m, const LauncherTheme* th, const LobbySnapshot& s) {
    static const char kId[] = "Game ROM needed";
    if (s.cannot_launch == 0) {
        s_image_later = false;
        if (ImGui::BeginPopupModal(kId, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
            ImGui::CloseCurrentPopup();
            ImGui::EndPopup();
        }
        return;
    }
    if (!s_image_later && !g_builtin_picker.open && !ImGui::IsPopupOpen(kId)) ImGui::OpenPopup(kId);
    if (!ImGui::BeginPopupModal(kId, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    const char* title = m->game != nullptr && m->game->title != nullptr && m->game->title[0] != '\0' ? m->game->title
                                                                                                    : "this game";
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 520.0f);
    ImGui::Text("Every player runs the match from their own copy of %s. Select your %s so the match can start.", title,
                noun(m));
    const bool unverified = m->image_path[0] != '\0' && m->disc.verdict != 1 && m->disc.verdict != 2;
    if (unverified && m->image_file_name[0] != '\0' && std::strcmp(m->image_file_name, "(none)") != 0) {
        ImGui::Spacing();
        ImGui::TextColored(vec(th->warn), "%s is not a recognized copy of %s.", m->image_file_name, title);
    }
    ImGui::PopTextWrapPos();
    ImGui::Spacing();
    char select[64];
    std::snprintf(select, sizeof select, "Select %s\u2026", noun(m));
    if (ImGui::Button(select, ImVec2(180.0f, 0.0f))) lobby_pick_game_rom(m);
    ImGui::SameLine();
    if (ImGui::Button("Later", ImVec2(120.0f, 0.0f))) {
        s_image_later = true;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}
