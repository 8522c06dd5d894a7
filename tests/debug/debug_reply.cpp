// Runs one request line through the command table as the emulation thread would, for tests.
#include "debug/debug_reply.h"

#include "debug/commands/video/captures.h"
#include "debug/server/command_table.h"
#include "debug/server/debug_server.h"
#include "debug/commands/video/display_ring.h"
#include "debug/commands/traces/frame_fingerprints.h"
#include "debug/commands/traces/frame_records.h"
#include "debug/commands/traces/freeze_frame.h"
#include "debug/commands/host/frontend_reports.h"
#include "debug/commands/traces/instruction_histogram.h"
#include "debug/server/output_folders.h"
#include "debug/commands/host/pad_overrides.h"
#include "debug/commands/traces/phase_sampler.h"
#include "debug/commands/host/preloaded_route.h"
#include "debug/commands/machine/probes.h"
#include "debug/commands/machine/ram_read_watch.h"
#include "debug/server/reply_buffer.h"
#include "debug/commands/traces/trace_ranges.h"
#include "debug/commands/traces/trace_rings.h"
#include "debug/commands/host/update_clock.h"
#include "debug/commands/machine/watchpoints.h"
#include "gpu/opengl/render_passes/gl_render_passes.h"
#include "runtime/clock/cycle_profile.h"
#include "state/input_routes/input_route_observer.h"
#include "state/input_routes/input_route_session.h"

std::string run_debug_request(const std::string& line) {
    if (!debug_reply_begin()) return "";
    debug_command_dispatch(line.c_str());
    return std::string(debug_reply_text(), debug_reply_length());
}

void reset_debug_commands() {
    debug_pad_overrides_reset();
    debug_frame_records_reset();
    debug_read_recording_reset();
    debug_probes_reset();
    debug_fingerprint_reset();
    phase_sampler_reset();
    debug_reply_set_cap_for_tests(0);
    debug_display_ring_reset();
    debug_capture_set_ring_freeze(nullptr);
    debug_capture_mark_release();
    debug_preloaded_route_reset();
    update_clock_reset();
    input_instruction_histogram_reset();
    debug_set_output_folders(nullptr, nullptr);
    input_route_observer_reset();
    input_route_session_reset();
    debug_set_frontend_reports(nullptr);
    guest_cycle_profile_reset_for_test();
    debug_watchpoints_clear();
    debug_trace_ranges_preset();
    debug_trace_rings_reset();
    debug_freeze_frame_reset();
    debug_server_set_line_limit_for_tests(0);
    gl_renderer_pass_force_refuse(0);  // what the render_pass_refuse command sets
}
