#include "launcher/netplay_screens/lobby_footer.h"

#include <imgui.h>

#include <memory>

#include "launcher/model/launcher_i18n.h"
#include "launcher/model/launcher_model.h"
#include "launcher/netplay_screens/lobby_dialogs.h"
#include "launcher/netplay_screens/lobby_settings.h"
#include "launcher/netplay_screens/lobby_snapshot.h"
#include "launcher/netplay_screens/netplay_actions.h"
#include "launcher/netplay_screens/netplay_views.h"

namespace {

enum { NP_SLOT_LEAVE_LOBBY = 15 };

template <typename F>
F slot(const ZorvLauncherCNetplayCallbacks* table, int n) {
    return reinterpret_cast<F>(reinterpret_cast<void* const*>(table)[n]);
}

void* user(const ZorvLauncherCNetplayCallbacks* table) { return reinterpret_cast<void* const*>(table)[0]; }

}  // namespace

void draw_lobby_footer(LauncherModel* m, const LauncherTheme*, float x, float y) {
    const ZorvLauncherCNetplayCallbacks* t = np_table(m);
    if (t == nullptr) return;
    auto snapshot = std::make_unique<LobbySnapshot>();
    np_lobby_snapshot(m, t, snapshot.get());
    NetplayScreenState& st = g_netplay_screen;
    ImGui::SetCursorPos(ImVec2(x, y));
    if (ImGui::Button(launcher_i18n_text("Leave Lobby"), ImVec2(150.0f, 46.0f))) {
        lobby_image_later_clear();
        st.lobby_settings_open = false;
        st.lobby_mods_open = false;
        st.room_size_cache = 0;
        if (const auto leave = slot<void (*)(void*)>(t, NP_SLOT_LEAVE_LOBBY)) leave(user(t));
        launcher_model_set_view(m, 3);
        st.list_requested = false;
        lobby_settings_repull();
        return;
    }
    ImGui::SetCursorPos(ImVec2(x + 160.0f, y));
    const char* label = snapshot->local_host != 0 ? "Settings" : "Room Info";
    if (ImGui::Button(launcher_i18n_text(label), ImVec2(130.0f, 46.0f))) {
        lobby_settings_repull();
        st.lobby_settings_open = true;
    }
    if (m->game->mod_provider != nullptr) {
        ImGui::SetCursorPos(ImVec2(x + 300.0f, y));
        if (ImGui::Button(launcher_i18n_text(snapshot->local_host != 0 ? "Mods" : "View Mods"), ImVec2(130.0f, 46.0f))) {
            st.lobby_mods_open = true;
        }
    }
}
