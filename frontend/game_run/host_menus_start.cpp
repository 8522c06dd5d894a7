// The host menus at start-up: the runtime menu's host table and object, its hot key and loop, the
// save-state menu's loop, the host pause loop and the disc tray for the reinsert key.
#include "frontend/game_run/host_menus_start.h"

#include "devices/input/host_pause.h"
#include "frontend/disc_tray/disc_tray.h"
#include "frontend/disc_tray/tray_hook.h"
#include "frontend/frame_loop/frame_services.h"
#include "frontend/frame_loop/host_menus/host_loops.h"
#include "frontend/menu_host/menu_host.h"
#include "frontend/menu_host/runtime_menu_settings.h"
#include "frontend/frame_loop/host_menus/runtime_menu.h"
#include "frontend/frame_loop/host_menus/savestate_menu_loop.h"

void host_menus_register_runtime(const std::string& settings_path) {
    disc_tray_install_front_end_hook(settings_path);
    menu_host_set_settings_path(settings_path.c_str());
    psx_runtime_menu_set_host(&kRuntimeMenuHost);
    psx_runtime_menu_init();
}

void host_menus_fill_services(FrameLoopServices* s) {
    s->runtime_menu_open = psx_runtime_menu_open;
    s->runtime_menu_is_open = psx_runtime_menu_is_open;
    s->runtime_menu_host_loop = runtime_menu_host_loop;
    s->savestate_menu_host_pause_loop = savestate_menu_host_pause_loop;
    s->host_pause_depth = psx_host_pause_depth;
    s->host_pause_loop = host_pause_loop;
    s->host_pause_service = host_pause_service;
    s->disc_tray_cycle = psx_disc_tray_cycle;
}
