#include "launcher/netplay_screens/lobby_switch.h"

#include "launcher/model/launcher_model.h"
#include "launcher/netplay_screens/lobby_dialogs.h"
#include "launcher/netplay_screens/lobby_settings.h"
#include "launcher/netplay_screens/netplay_actions.h"
#include "launcher/netplay_screens/netplay_table.h"
#include "launcher/netplay_screens/netplay_views.h"

namespace {

enum { NP_SLOT_IN_LOBBY = 16 };

}  // namespace

void np_follow_lobby(LauncherModel* m) {
    const ZorvLauncherCNetplayCallbacks* t = np_table(m);
    if (t == nullptr) return;
    NetplayScreenState& st = g_netplay_screen;
    const bool in_room = netplay_table::ask(t, NP_SLOT_IN_LOBBY, st.lan_lobby ? 1 : 0) != 0;
    if (in_room && m->view != 7) {
        lobby_settings_repull();
        launcher_model_set_view(m, 7);
    } else if (!in_room && m->view == 7) {
        st.lan_lobby = false;
        st.status[0] = '\0';
        st.list_requested = false;
        st.lobby_settings_open = false;
        st.lobby_mods_open = false;
        st.room_size_cache = 0;
        lobby_image_later_clear();
        lobby_settings_repull();
        launcher_model_set_view(m, 3);
    }
}
