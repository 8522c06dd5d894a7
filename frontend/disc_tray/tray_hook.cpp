// The front end's side of a disc change: the run follows the new disc, the player's settings
// remember it for the next start, and the player is told.
#include "frontend/disc_tray/tray_hook.h"

#include <cstdio>

#include "config/settings/user_settings.h"
#include "frontend/disc_tray/disc_tray.h"
#include "frontend/frame_loop/host_menus/host_osd.h"
#include "frontend/frame_loop/host_menus/settings_unsaved.h"
#include "frontend/frame_loop/relaunch.h"
#include "frontend/startup/config_steps/game_run_values.h"

namespace {

std::string s_settings_path;

}  // namespace

void disc_tray_install_front_end_hook(const std::string& settings_path) {
    s_settings_path = settings_path;
    psx_disc_tray_set_host_hook(disc_tray_front_end_hook, &s_settings_path);
}

void disc_tray_front_end_hook(void* user, int n, const char* path) {
    const std::string image = path != nullptr ? path : "";
    game_run_values().selected_disc = n;
    ovl_relaunch_set_disc(image.c_str());
    const std::string& settings_path = *static_cast<const std::string*>(user);
    char text[48];
    std::snprintf(text, sizeof text, "Disc %d inserted", n);
    host_osd_push(text, 2500);
    if (settings_path.empty()) return;
    PSXZorvV4::UserSettings settings = PSXZorvV4::load_user_settings(settings_path);
    // A settings file that does not parse is left as it is; one that cannot be written is said on
    // screen after the insert.
    if (settings.parse_failed) return;
    settings.has_disc_path = true;
    settings.disc_path = image;
    settings.has_disc_selected = true;
    settings.disc_selected = n;
    std::string why;
    if (!PSXZorvV4::save_user_settings(settings_path, settings, true, &why)) {
        notice_settings_unsaved(settings_path, why);
    }
}
