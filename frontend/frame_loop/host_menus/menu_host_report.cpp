// The in-game menu host report: the menu's provider, the pause and capture state, the video
// settings, the discs, the volume and player 1's cross bindings.
#include "frontend/frame_loop/host_menus/menu_host_report.h"

#include <cstdio>
#include <string>

#include "debug/server/json_text.h"
#include "devices/input/pads/gamepad_map.h"
#include "devices/input/host_pause.h"
#include "devices/input/host_ui_capture.h"
#include "devices/input/host_video_settings.h"
#include "devices/input/keybinds.h"
#include "devices/input/menu_provider.h"
#include "devices/input/pads/player_devices.h"
#include "frontend/disc_tray/disc_tray.h"
#include "frontend/frame_loop/host_menus/host_osd.h"
#include "frontend/frame_loop/presenting/video_resolution.h"
#include "frontend/menu_host/menu_host.h"
#include "state/netplay.h"

namespace {

constexpr int kCrossSlot = 4;  // up, down, left, right, then cross

// The gamepad button bound first to cross, or -1 when its first source is no button.
int cross_button(const PlayerInput& player) {
    const PsxButtonMap& cross = controller_map_for(player)[kCrossSlot];
    return !cross.sources.empty() && cross.sources.front().kind == 1 ? cross.sources.front().index : -1;
}

}  // namespace

extern "C" int psx_debug_menu_host_json(char* buffer, size_t size) {
    const PsxMenuProvider* provider = psx_menu_provider();
    const char* attached = menu_host_provider_name();
    const char* registered = provider != nullptr && provider->name != nullptr ? provider->name : "";
    const std::string name = debug_json_escaped(attached != nullptr ? attached : registered, 256);
    PsxHostVideoSettings video{};
    psx_video_current(&video);
    const PlayerInput* players = input_players();
    return std::snprintf(
        buffer, size,
        "\"provider\":\"%s\",\"attached\":%d,\"default_selection\":%d,\"open\":%d,\"paused\":%d,\"pause_depth\":%d,"
        "\"ui_capture\":%d,\"netplay\":%d,\"internal_resolution\":%d,\"fullscreen\":%d,\"render_thread\":%d,"
        "\"frame_generation\":%d,\"disc_count\":%d,\"disc_mounted\":%d,\"volume\":%d,\"p1_deadzone\":%d,"
        "\"p2_device\":%d,\"p1_cross_scancode\":%d,\"p1_cross_button\":%d",
        name.c_str(), menu_host_attached(), menu_host_default_selection(), menu_host_open(), menu_host_pause_pushed(),
        psx_host_pause_depth(), psx_host_ui_capture_active(), psx_netplay_active() != 0 ? 1 : 0,
        video.internal_resolution, video.fullscreen, video.render_thread, video.frame_generation,
        psx_disc_tray_disc_count(), psx_disc_tray_mounted_disc(), host_volume_get(), players[0].deadzone,
        players[1].device, psx_keybinds_get()[kCrossSlot], cross_button(players[0]));
}
