// Debug server for the run: requested by PSX_DEBUG_SERVER or the "psx.debug-server" plugin, served
// every vblank.
#include "frontend/game_run/debug_services/debug_server_start.h"

#include <cstring>

#include "config/folders.h"
#include "debug/commands/video/captures.h"
#include "debug/server/debug_server.h"
#include "debug/server/debug_server_request.h"
#include "debug/commands/traces/frame_records.h"
#include "debug/commands/host/frontend_reports.h"
#include "debug/server/host_timing_services.h"
#include "debug/server/output_folders.h"
#include "debug/commands/host/pad_overrides.h"
#include "debug/commands/machine/probes.h"
#include "debug/server/quit_request.h"
#include "debug/commands/host/update_clock.h"
#include "debug/server/video_services.h"
#include "devices/sio/sio.h"
#include "devices/sio/sio_pad_poll.h"
#include "frontend/frame_loop/telemetry/display_timing.h"
#include "frontend/frame_loop/input/event_pump.h"
#include "frontend/frame_loop/telemetry/frame_trace.h"
#include "frontend/frame_loop/game_options_file.h"
#include "frontend/frame_loop/host_menus/host_osd.h"
#include "frontend/frame_loop/telemetry/host_spans.h"
#include "frontend/frame_loop/telemetry/latency_ring.h"
#include "frontend/frame_loop/telemetry/present_image_ring.h"
#include "frontend/frame_loop/telemetry/present_ring.h"
#include "frontend/frame_loop/host_menus/rewind_overlay.h"
#include "frontend/frame_loop/host_menus/savestate_menu_overlay.h"
#include "frontend/frame_loop/presenting/screenshot.h"
#include "frontend/frame_loop/telemetry/video_telemetry.h"
#include "frontend/game_run/debug_services/debug_host_hooks.h"
#include "frontend/game_run/debug_services/debug_machine_hooks.h"
#include "frontend/game_run/debug_services/debug_video_hooks.h"
#include "frontend/startup/reports/crash_trace.h"
#include "frontend/startup/reports/launch_timing.h"
#include "frontend/startup/config_steps/game_run_values.h"
#include "runtime/exceptions/exception_hooks.h"

namespace {

void serve_at_vblank() {
    debug_server_record_frame(0);
    debug_server_poll(0);
}

void serve() { debug_server_poll(0); }

// The pad model takes the connected overrides of both ports, then port 1's word for this frame.
int port1_override() {
    for (int port = 0; port < 2; ++port) {
        const int connected = debug_server_get_pad_connected_override(port);
        if (connected >= 0 && connected != sio_get_pad_connected(port)) sio_set_pad_connected(port, connected);
    }
    return debug_server_get_input_override();
}

int host_span_copy(uint64_t n, DebugHostSpan* out) {
    HostSpan span{};
    if (host_span_get(n, &span) == 0) return 0;
    *out = {span.start, span.duration, span.frame, span.frame_thread, span.detail, span.kind};
    return 1;
}

int present_record_copy(uint64_t n, DebugPresentRecord* out) {
    PresentRecord r{};
    if (present_ring_get(n, &r) == 0) return 0;
    *out = {r.frame, r.kind, {r.width, r.rows, r.present_width, r.nw_extra, r.fallback, r.ws_game_mode, r.ws_native43,
                              r.frame_delta, r.counter1, r.counter2, r.projection}};
    return 1;
}

size_t launch_timing_copy(DebugLaunchTiming* out, size_t capacity, uint64_t* total, uint64_t* overwritten) {
    HostLaunchTimingRecord records[256];
    const size_t n = host_launch_timing_snapshot(records, capacity < 256 ? capacity : 256, total, overwritten);
    for (size_t i = 0; i < n; ++i) {
        const HostLaunchTimingRecord& r = records[i];
        out[i] = {r.seq, r.scope_id, r.parent_id, r.start_us, r.duration_us, r.stage, r.ok, r.labels_truncated, {}, {}};
        std::memcpy(out[i].package, r.package, sizeof r.package);
        std::memcpy(out[i].feature, r.feature, sizeof r.feature);
    }
    return n;
}

}  // namespace

void debug_server_fill_services(FrameLoopServices* services) {
    services->debug_server_poll = serve_at_vblank;
    services->debug_server_serve = serve;
    services->debug_input_override = port1_override;
    services->debug_input_override_port2 = debug_server_get_input_override_port2;
    services->debug_input_override_active = debug_server_input_override_active;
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

    // Plugin activation has run: the request is settled; --debug-port only names the port.
    if (!debug_server_requested()) return;
    debug_set_output_folders((user / "screenshots").c_str(), (user / "diagnostics").c_str());
    const DebugFrontendReports reports = {latency_ring_summary_json, latency_ring_dump_json, game_options_debug_json,
                                          stack_profile_json, psx_savestate_menu_get_state,
                                          psx_display_timing_json};
    debug_set_frontend_reports(&reports);
    const DebugVideoServices video = {present_shot_request,  present_shot_seq,  present_shot_ok,
                                      host_osd_image,        psx_savestate_menu_overlay_image,
                                      psx_rewind_overlay_image};
    debug_set_video_services(&video);
    DebugHostTimingServices timing{};
    timing.clock_us = host_clock_us;
    timing.span_total = host_span_total;
    timing.span_get = host_span_copy;
    timing.span_kind_name = host_span_kind_name;
    timing.present_total = present_ring_total;
    timing.present_get = present_record_copy;
    timing.present_kind_name = present_kind_name;
    timing.frame_stamp_total = host_frame_stamp_total;
    timing.frame_stamp_get = host_frame_stamp_get;
    timing.image_span = present_image_ring_span;
    timing.image_sequence_span = present_image_ring_sequence_span;
    timing.image_frozen = present_image_ring_frozen;
    timing.image_get_rgb = present_image_ring_get_rgb;
    timing.image_get_sequence_rgb = present_image_ring_get_sequence_rgb;
    timing.launch_snapshot = launch_timing_copy;
    timing.launch_stage_name = host_launch_timing_stage_name;
    timing.cadence_json = psx_video_telemetry_cadence_json;
    timing.trace_enabled = psx_frame_trace_enabled;
    timing.trace_capacity = psx_frame_trace_capacity;
    timing.trace_committed = psx_frame_trace_committed;
    timing.trace_dropped = psx_frame_trace_dropped;
    timing.trace_missing = psx_frame_trace_missing;
    timing.trace_json = psx_frame_trace_to_json;
    timing.trace_chrome_json = psx_frame_trace_to_chrome_json;
    debug_set_host_timing_services(&timing);
    debug_video_hooks_register();
    debug_host_hooks_register();
    debug_set_quit_request(psx_request_stop);
    debug_machine_hooks_register();
    debug_server_apply_request(state.options.debug_port > 0 ? state.options.debug_port
                                                            : game_run_values().debug_port);
}
