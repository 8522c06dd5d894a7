// The front end's window and menu services as the debug server's host commands reach them.
#include "frontend/game_run/debug_services/debug_host_hooks.h"

#include "debug/server/host_services.h"
#include "frontend/frame_loop/input/debug_keys.h"
#include "frontend/frame_loop/presenting/frame_window.h"
#include "frontend/frame_loop/host_menus/menu_host_report.h"

void debug_host_hooks_register(void) {
    const DebugHostServices services = {psx_debug_window_size, psx_debug_menu_host_json, psx_debug_toggle_key};
    debug_set_host_services(&services);
}
