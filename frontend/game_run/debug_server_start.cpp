// Debug server for the run: requested by --debug-port or PSX_DEBUG_SERVER, served every vblank.
#include "frontend/game_run/debug_server_start.h"

#include "config/folders.h"
#include "debug/captures.h"
#include "debug/debug_server.h"
#include "debug/debug_server_request.h"
#include "debug/frame_records.h"
#include "debug/frontend_reports.h"
#include "debug/output_folders.h"
#include "debug/pad_overrides.h"
#include "debug/probes.h"
#include "debug/quit_request.h"
#include "debug/update_clock.h"
#include "devices/sio/sio.h"
#include "devices/sio/sio_pad_poll.h"
#include "frontend/frame_loop/display_timing.h"
#include "frontend/frame_loop/event_pump.h"
#include "frontend/frame_loop/game_options_file.h"
#include "frontend/frame_loop/latency_ring.h"
#include "frontend/frame_loop/present_image_ring.h"
#include "frontend/frame_loop/present_ring.h"
#include "frontend/game_run/debug_machine_hooks.h"
#include "frontend/startup/crash_trace.h"
#include "frontend/startup/game_run_values.h"
#include "runtime/exceptions/exception_hooks.h"

namespace {

void serve_at_vblank() {
    debug_server_record_frame(0);
    debug_server_poll(0);
}

void serve() { debug_server_poll(0); }

// The event pump keeps the menu's open flag; its slot and unavailable line are not exposed.
void savestate_menu_state(int* open, int*, int*) { *open = savestate_menu_is_open(); }

// The pad model takes the connected overrides of both ports, then port 1's word for this frame.
int port1_override() {
    for (int port = 0; port < 2; ++port) {
        const int connected = debug_server_get_pad_connected_override(port);
        if (connected >= 0 && connected != sio_get_pad_connected(port)) sio_set_pad_connected(port, connected);
    }
    return debug_server_get_input_override();
}

}  // namespace

void debug_server_fill_services(FrameLoopServices* services) {
    services->debug_server_poll = serve_at_vblank;
    services->debug_input_override = port1_override;
    services->debug_input_override_port2 = debug_server_get_input_override_port2;
}

void debug_server_start_for_run(const StartupState& state, CPUState* cpu) {
    debug_server_set_cpu(cpu);
    debug_capture_set_ring_freeze(present_image_ring_set_frozen);
    PsxExceptionHooks hooks = *psx_exception_hooks();
    hooks.debug_server_poll = serve;
    hooks.unknown_dispatch_record = psx_unknown_dispatch_record;
    psx_exception_set_hooks(&hooks);
    sio_set_pad_poll_filter(debug_server_update_poll);
    const std::filesystem::path user = user_dir_from_argv(state.argc > 0 ? state.argv[0] : nullptr);

    // --debug-port asks for the server as the "psx.debug-server" plugin does.
    if (state.options.debug_port > 0) debug_server_request(1);
    if (!debug_server_requested()) return;
    debug_set_output_folders((user / "screenshots").c_str(), (user / "diagnostics").c_str());
    const DebugFrontendReports reports = {latency_ring_summary_json, latency_ring_dump_json, game_options_debug_json,
                                          stack_profile_json, savestate_menu_state,
                                          psx_display_timing_json};
    debug_set_frontend_reports(&reports);
    debug_set_quit_request(psx_request_stop);
    debug_machine_hooks_register();
    debug_server_apply_request(state.options.debug_port > 0 ? state.options.debug_port
                                                            : game_run_values().debug_port);
}
