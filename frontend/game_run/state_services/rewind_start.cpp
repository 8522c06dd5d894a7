// Rewind at start-up: the interrupt check's poll, the OSD notices, the browser and host-menu
// overlays, the frame loop's per-vblank note, tick, hot key and pause loop, and the session's settings.
#include "frontend/game_run/state_services/rewind_start.h"

#include <cstdio>

#include "frontend/frame_loop/frame_services.h"
#include "frontend/frame_loop/host_menus/host_osd.h"
#include "frontend/frame_loop/host_menus/rewind_loop.h"
#include "frontend/frame_loop/host_menus/rewind_overlay.h"
#include "frontend/frame_loop/host_menus/runtime_menu.h"
#include "frontend/frame_loop/host_menus/savestate_menu_overlay.h"
#include "frontend/game_run/state_services/savestate_loaded.h"
#include "mods/runtime/host_enhancements.h"
#include "runtime/exceptions/exception_hooks.h"
#include "state/input_routes/input_route_session.h"
#include "state/rewind/rewind.h"
#include "state/rewind/rewind_config.h"

void rewind_register_runtime(void) {
    PsxExceptionHooks hooks = *psx_exception_hooks();
    hooks.rewind_poll = psx_rewind_poll;
    psx_exception_set_hooks(&hooks);
    RewindHostHooks notices = {};
    notices.osd_push = host_osd_push;
    notices.loaded = psx_frontend_on_savestate_loaded;
    psx_rewind_set_host_hooks(&notices);
    HostOsdOverlays overlays = {};
    overlays.rewind_needs_present = psx_rewind_needs_present;
    overlays.rewind_image = psx_rewind_overlay_image;
    overlays.rewind_slide = psx_rewind_slide;
    overlays.savestate_menu_needs_present = psx_savestate_menu_needs_present;
    overlays.host_menu_image = psx_host_menu_overlay_image;
    host_osd_set_overlays(&overlays);
}

void rewind_fill_services(FrameLoopServices* s) {
    s->rewind_enabled = psx_rewind_enabled;
    s->rewind_title_blocked = psx_rewind_title_blocked;
    s->rewind_note_frame = psx_rewind_note_frame;
    s->rewind_present_tick = psx_rewind_present_tick;
    s->rewind_is_open = psx_rewind_is_open;
    s->rewind_toggle = [] { psx_rewind_toggle(); };
    s->rewind_host_pause_loop = rewind_host_pause_loop;
}

void rewind_apply_settings(void) {
    PsxHostEnhRequests r = {};
    psx_host_enh_requests(&r);
    const bool requested = r.rewind_requested != 0;
    psx_rewind_set_enabled(requested && input_route_session_recording() == 0 ? 1 : 0);
    psx_rewind_set_depth(requested ? r.rewind_depth : 50);
    psx_rewind_set_interval(requested ? r.rewind_interval : 15);
}

void rewind_start_for_run(bool headless, uint32_t integrity, uint32_t entry) {
    rewind_apply_settings();
    if (!headless) {
        psx_rewind_configure(integrity, entry);
    } else if (rewind_config().wanted) {
        std::fputs("psxzorv: rewind off (headless run: no browser to rewind with)\n", stderr);
    }
}
