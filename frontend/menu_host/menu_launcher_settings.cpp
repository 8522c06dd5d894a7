// The launcher settings a menu posted, applied to the running game: player 1's device, pad type
// and dead zone, the volume, then the video settings.
#include "frontend/menu_host/menu_launcher_settings.h"

#include <algorithm>
#include <cstring>

#include "config/settings/user_settings.h"
#include "devices/input/pads/player_devices.h"
#include "frontend/frame_loop/host_menus/host_osd.h"
#include "frontend/frame_loop/host_menus/settings_unsaved.h"
#include "frontend/frame_loop/presenting/video_resolution.h"
#include "frontend/menu_host/menu_game_info.h"
#include "frontend/startup/config_steps/frontend_defaults.h"
#include "state/netplay.h"

namespace {

int percent_of(int deadzone) { return (deadzone * 100 + 16383) / 32767; }

// The pad type in force: a mod's override (1 digital, 2 analog), else the locked one, else asked.
int pad_type_for(int asked) {
    const int override_mode = mod_controller_mode_override();
    if (override_mode == 1) return PAD_MODE_DIGITAL;
    if (override_mode == 2) return PAD_MODE_ANALOG;
    int lock_mode = 0, locked_pad = 0;
    menu_game_info_locks(&lock_mode, nullptr, &locked_pad);
    return lock_mode ? locked_pad : asked;
}

}  // namespace

void menu_host_apply_launcher_settings(const MenuLauncherRequest& r, const std::string& settings_path) {
    PSXZorvV4::UserSettings settings;
    if (!settings_path.empty()) settings = PSXZorvV4::load_user_settings(settings_path);
    const int device = std::clamp(r.device, 0, 2);
    char identity[sizeof r.identity] = {};
    if (device == PLAYER_DEVICE_GAMEPAD) std::memcpy(identity, r.identity, sizeof identity - 1);
    const int pad_type = pad_type_for(r.pad_type);
    const int percent = std::min(r.deadzone_percent, 100);
    int device_locked = 0;
    menu_game_info_locks(nullptr, &device_locked, nullptr);
    PlayerInput& p = input_players()[0];
    const bool same_identity = std::strcmp(identity, p.guid) == 0;
    const bool device_change =
        !device_locked && (device != p.device || (device == PLAYER_DEVICE_GAMEPAD &&
                                                  (!same_identity || r.instance != p.last_instance)));
    const bool pad_change = psx_netplay_active() == 0 && pad_type != p.pad_mode;
    const bool deadzone_change = percent != percent_of(player_deadzone(p));
    if (device_change) {
        close_player();
        const char* name = device == PLAYER_DEVICE_NONE       ? "none"
                           : device == PLAYER_DEVICE_KEYBOARD ? "keyboard"
                           : identity[0] != '\0'              ? identity
                                                              : "gamepad";
        set_player_device(name, p.pad_mode);
        p.last_instance = r.instance;
        settings.has_pad_device[0] = true;
        settings.pad_device[0] = name;
    }
    const bool player_change = device_change || pad_change || deadzone_change;
    if (player_change) {
        // The pad sampling reads the player's dead zone from its record.
        // During netplay the pad type stays what the match started with.
        if (pad_change) p.pad_mode = pad_type;
        p.deadzone = std::max(percent, 0) * 32767 / 100;
        settings.has_pad_mode[0] = settings.has_pad_deadzone[0] = true;
        settings.pad_mode[0] = p.pad_mode;
        settings.pad_deadzone[0] = p.deadzone;
        refresh_player_devices();
    }
    const bool volume_change = r.volume != host_volume_get();
    if (volume_change) {
        settings.has_volume = true;
        settings.volume = r.volume;
    }
    std::string why;
    if ((volume_change || player_change) && !settings_path.empty() && !settings.parse_failed &&
        !PSXZorvV4::save_user_settings(settings_path, settings, true, &why)) {
        notice_settings_unsaved(settings_path, why);
    }
    host_volume_set(r.volume);
    psx_video_apply_live(&r.video);
}
