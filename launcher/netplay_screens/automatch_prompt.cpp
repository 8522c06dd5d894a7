#include "launcher/netplay_screens/automatch_prompt.h"

#include <imgui.h>

#include <cstring>

#include "launcher/model/launcher_i18n.h"
#include "launcher/netplay_screens/chat_panel.h"
#include "launcher/netplay_screens/netplay_actions.h"
#include "launcher/netplay_screens/netplay_prompts.h"
#include "launcher/netplay_screens/netplay_table.h"
#include "launcher/netplay_screens/netplay_views.h"
#include "launcher/window/launcher_theme.h"

namespace {

enum {
    NP_SLOT_AUTOMATCH_OPPONENT = 109,
    NP_SLOT_AUTOMATCH_ANSWER = 110,
};

constexpr float kWrap = 440.0f;

ImVec4 vec(const ZuzColor& c) { return ImVec4(c.r, c.g, c.b, c.a); }

void wrapped(const ImVec4& colour, const char* text) {
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + kWrap);
    ImGui::TextColored(colour, "%s", text);
    ImGui::PopTextWrapPos();
}

// The queue pressed this frame, if any.
struct Choice {
    bool picked = false;
    char id[64] = "";
};

// Draws the queues and notes the one pressed. False when the server offers none.
bool queue_rows(const ZorvLauncherCNetplayCallbacks* t, const LauncherTheme* th, Choice& chosen) {
    const auto get = netplay_table::slot<int (*)(void*, int, ZorvLauncherCNetplayAutomatchChoice*)>(
        t, NP_SLOT_AUTOMATCH_CHOICE_GET);
    const int n = netplay_table::ask(t, NP_SLOT_AUTOMATCH_CHOICE_COUNT, 0);
    if (n <= 0) return false;
    for (int i = 0; i < n && get != nullptr; ++i) {
        ZorvLauncherCNetplayAutomatchChoice queue;
        std::memset(&queue, 0, sizeof queue);
        if (get(netplay_table::user(t), i, &queue) == 0) continue;
        queue.id[sizeof queue.id - 1] = '\0';
        queue.name[sizeof queue.name - 1] = '\0';
        queue.description[sizeof queue.description - 1] = '\0';
        queue.release[sizeof queue.release - 1] = '\0';
        ImGui::PushID(i);
        if (ImGui::Button(queue.name[0] != '\0' ? queue.name : queue.id, ImVec2(280.0f, 34.0f))) {
            chosen.picked = true;
            std::memcpy(chosen.id, queue.id, sizeof chosen.id);
        }
        ImGui::PopID();
        if (queue.description[0] != '\0') wrapped(vec(th->text_muted), queue.description);
        if (queue.release[0] != '\0') {
            ImGui::TextColored(vec(th->text_muted), "Release %s", queue.release);
        }
        ImGui::Spacing();
    }
    return true;
}

}  // namespace

void draw_automatch_prompt(LauncherModel* m, const LauncherTheme* th) {
    NetplayScreenState& st = g_netplay_screen;
    const ZorvLauncherCNetplayCallbacks* t = np_table(m);
    if (t == nullptr) {
        st.automatch_prompt = false;
        return;
    }
    if (!netplay_begin_prompt("Automatch", &st.automatch_prompt, 0.0f)) return;
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + kWrap);
    ImGui::TextUnformatted(launcher_i18n_text(
        "Pick a queue. The server owns these settings for the whole match -- both players agreed to them by queueing "
        "here, so neither side can change them once a pair is found."));
    ImGui::PopTextWrapPos();
    ImGui::Spacing();
    Choice chosen;
    if (!queue_rows(t, th, chosen)) {
        ImGui::TextColored(vec(th->warn), "%s", launcher_i18n_text("This server has no automatch queues."));
    }
    if (ImGui::Button(launcher_i18n_text("Cancel"), ImVec2(120.0f, 0.0f))) netplay_close_prompt(&st.automatch_prompt);
    if (chosen.picked) {
        // The join reports on the status line; the prompt closes whatever the answer.
        np_automatch_join(m, chosen.id);
        netplay_close_prompt(&st.automatch_prompt);
    }
    ImGui::EndPopup();
}

void draw_match_found_prompt(LauncherModel* m, const LauncherTheme* th) {
    NetplayScreenState& st = g_netplay_screen;
    const ZorvLauncherCNetplayCallbacks* t = np_table(m);
    const int state = t != nullptr ? np_automatch_state(t) : 0;
    st.match_found_prompt = state == 2 || state == 3;
    if (!netplay_begin_prompt("Match found", &st.match_found_prompt, 0.0f)) return;
    if (!st.match_found_prompt) {
        ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
        return;
    }
    void* const user = netplay_table::user(t);
    const auto get = netplay_table::slot<int (*)(void*, ZorvLauncherCNetplayOpponent*)>(t, NP_SLOT_AUTOMATCH_OPPONENT);
    ZorvLauncherCNetplayOpponent who;
    std::memset(&who, 0, sizeof who);
    const bool known = get != nullptr && get(user, &who) != 0;
    who.name[sizeof who.name - 1] = who.handle[sizeof who.handle - 1] = '\0';
    who.country[sizeof who.country - 1] = who.queue[sizeof who.queue - 1] = '\0';
    const ImVec4 muted = vec(th->text_muted);
    if (known) {
        np_draw_country_flag(th, who.country);
        ImGui::TextUnformatted(who.name[0] != '\0' ? who.name : launcher_i18n_text("Opponent"));
        if (who.handle[0] != '\0') ImGui::TextColored(muted, "@%s", who.handle);
        ImGui::Spacing();
        ImGui::TextColored(muted, launcher_i18n_text("Queue: %s"), who.queue);
        if (who.latency_ms >= 0) {
            ImGui::TextColored(muted, launcher_i18n_text("Estimated latency: ~%d ms"), who.latency_ms);
        } else {
            ImGui::TextColored(muted, "%s", launcher_i18n_text("Estimated latency: unknown"));
        }
        ImGui::Spacing();
    } else {
        ImGui::TextUnformatted(launcher_i18n_text("An opponent is ready."));
        ImGui::Spacing();
    }
    if (state == 3) {
        ImGui::TextColored(vec(th->accent), launcher_i18n_text("Waiting for %s to accept..."),
                           known && who.name[0] != '\0' ? who.name : launcher_i18n_text("the other player"));
        ImGui::Spacing();
        ImGui::TextColored(muted, "%s",
                           launcher_i18n_text("If they decline you go back to the front of the queue, not the back."));
    } else {
        if (known) {
            ImGui::TextColored(who.seconds_left < 6 ? vec(th->warn) : vec(th->text), launcher_i18n_text("Auto-declines in %ds"),
                               who.seconds_left);
        }
        ImGui::Spacing();
        const auto answer = netplay_table::slot<void (*)(void*, int)>(t, NP_SLOT_AUTOMATCH_ANSWER);
        if (ImGui::Button(launcher_i18n_text("Accept"), ImVec2(140.0f, 34.0f)) && answer != nullptr) answer(user, 1);
        ImGui::SameLine();
        if (ImGui::Button(launcher_i18n_text("Decline"), ImVec2(140.0f, 34.0f)) && answer != nullptr) answer(user, 0);
        ImGui::TextColored(muted, "%s", launcher_i18n_text("Declining or letting this lapse puts you on a short queue cooldown."));
    }
    ImGui::EndPopup();
}
