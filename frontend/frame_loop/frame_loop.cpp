// Per-vblank frame loop: the outer step and the body, in their fixed order.
#include "frontend/frame_loop/frame_loop.h"

#include <cstdio>
#include <cstdlib>

#include "frontend/frame_loop/event_pump.h"
#include "frontend/frame_loop/audio_handoff.h"
#include "frontend/frame_loop/fast_forward.h"
#include "frontend/frame_loop/frame_pacer.h"
#include "frontend/frame_loop/frame_report.h"
#include "frontend/frame_loop/frame_services.h"
#include "frontend/startup/shutdown.h"
#include "frontend/frame_loop/host_osd.h"
#include "frontend/frame_loop/host_spans.h"
#include "frontend/frame_loop/input_step.h"
#include "frontend/frame_loop/latency_ring.h"
#include "frontend/frame_loop/present_cadence.h"
#include "frontend/frame_loop/present_ring.h"
#include "frontend/frame_loop/present_step.h"
#include "frontend/frame_loop/startup_receipt.h"
#include "gpu/display.h"
#include "runtime/fntrace.h"
#include "runtime/host_clock.h"
#include "runtime/host_frame.h"

namespace {

FrameLoopServices s_services = {};  // with the three steps filled in
FrameLoopConfig s_config;
uint64_t s_frame_count = 0;
uint64_t s_pacer = 0;
uint64_t s_pacing_wait_ticks = 0;  // total of the normal pacing waits, for the frame report
bool s_first_vblank = true;
long long s_exit_after_ms = 0;
uint64_t s_exit_clock_start = 0;
bool s_waiting_for_game_start = true;
uint64_t s_last_rescan_ms = 0;

uint64_t default_pace(double period_ms) { return frame_pacer_wait(&s_pacer, period_ms); }

struct DefaultSteps {
    DefaultSteps() { frame_loop_set_services(nullptr); }
} s_default_steps;

void exit_with(const char* origin, int status) {
    std::fflush(stdout);
    if (s_services.set_exit_origin) s_services.set_exit_origin(origin);
    std::exit(status);
}

void first_vblank() {
    s_first_vblank = false;
    const char* v = std::getenv("PSX_EXIT_AFTER_MS");
    s_exit_after_ms = v ? std::atoll(v) : 0;
    if (s_exit_after_ms > 0) {
        std::printf("psxzorv: will exit after %lld ms (PSX_EXIT_AFTER_MS)\n", s_exit_after_ms);
        s_exit_clock_start = psx_host_mono_ms();
    }
}

void exit_timer() {
    if (s_exit_after_ms > 0 && psx_host_mono_ms() - s_exit_clock_start >= uint64_t(s_exit_after_ms)) {
        std::printf("psxzorv: PSX_EXIT_AFTER_MS reached, exiting\n");
        exit_with("exit_after_ms", 0);
    }
}

// Re-scans a detached or missing player gamepad (at most every 500 ms while missing).
void controller_recovery() {
    if (!s_services.player_device_kind || s_services.player_device_kind() != 2) return;
    SDL_Gamepad* pad = s_services.player_gamepad ? s_services.player_gamepad() : nullptr;
    const uint64_t now = psx_host_mono_ms();
    if (pad && !SDL_GamepadConnected(pad)) {
        std::fprintf(stderr, "psxzorv input: detached controller slot=%d instance=%d; recovering\n", 1,
                     int(SDL_GetGamepadID(pad)));
        if (s_services.refresh_player_devices) s_services.refresh_player_devices();
        s_last_rescan_ms = now;
    } else if (!pad && now - s_last_rescan_ms >= 500) {
        if (s_services.refresh_player_devices) s_services.refresh_player_devices();
        s_last_rescan_ms = now;
    }
}

void pause_loops() {
    if (s_services.host_pause_depth && s_services.host_pause_depth() > 0 && s_services.host_pause_loop) {
        s_services.host_pause_loop();
    }
}

}  // namespace

extern "C" void frame_loop_set_services(const FrameLoopServices* services) {
    s_services = services ? *services : FrameLoopServices{};
    if (!s_services.drain_events) s_services.drain_events = drain_host_events;
    if (!s_services.pace) s_services.pace = default_pace;
    if (!s_services.present) s_services.present = frame_present_step;
}

extern "C" const FrameLoopServices* frame_services(void) { return &s_services; }

extern "C" void frame_loop_init(const FrameLoopConfig* config) {
    if (config) s_config = *config;
    psx_host_frame_counter_register(&s_frame_count);
}

extern "C" int frame_loop_headless(void) { return s_config.headless; }
extern "C" const FrameLoopConfig* frame_loop_config(void) { return &s_config; }
extern "C" uint64_t frame_loop_frame_count(void) { return s_frame_count; }
extern "C" int frame_loop_fast_forward_active(void) { return frame_fast_forward_active(); }
extern "C" int frame_loop_turbo_sink_active(void) { return frame_turbo_sink_active(); }
extern "C" uint64_t frame_loop_turbo_frames(void) { return frame_turbo_frames(); }
extern "C" uint64_t* frame_loop_pacer(void) { return &s_pacer; }

extern "C" void frame_loop_note_savestate_loaded(void) {
    present_set_after_load();
    smooth_60_reset();
    fps_telemetry_clear();
    s_pacer = 0;
}

extern "C" FrameBodyResult sdl_vblank_present_body(void) {
    const FrameLoopServices& s = *frame_services();
    if (s.debug_server_poll) s.debug_server_poll();
    ++s_frame_count;
    if (s_first_vblank) first_vblank();
    if (s.input_route_boundary) {
        const int status = s.input_route_boundary();
        if (status >= 0) exit_with("input_route_markers_complete", status);
    }
    int input_word = s.input_route_release_override ? s.input_route_release_override() : -1;
    int port2_word = -1;
    if (input_word == -1) {
        input_word = s.debug_input_override ? s.debug_input_override() : -1;
        port2_word = s.debug_input_override_port2 ? s.debug_input_override_port2() : -1;
    }
    host_frame_stamp(uint32_t(s_frame_count), 0, 0);
    startup_receipt_tick(s_frame_count);
    exit_timer();
    frame_report_tick(s_frame_count, s_pacing_wait_ticks);
    fps_telemetry_tick(s_frame_count);
    const uint32_t frame = uint32_t(s_frame_count);
    if ((frame & 0x7F) == 0) stack_profile_sample(frame);

    uint64_t start = host_span_begin();
    if (s.overlay_autocapture_tick) s.overlay_autocapture_tick();
    host_span_end(HOST_SPAN_AUTOCAPTURE_TICK, start, 0);
    start = host_span_begin();
    if (s.code_provider_poll) s.code_provider_poll();
    host_span_end(HOST_SPAN_PROVIDER_POLL, start, 0);
    if (s.disc_auto_poll && s.disc_auto_poll() > 0) {
        host_osd_push("Disc unavailable. Open game menu to choose another.", 5000);
    }

    const bool headless = s_config.headless != 0;
    if (!headless) {
        if (s.drain_events() == 0) return FrameBodyResult{0, 0, -1};
        controller_recovery();
        mouse_capture_sync();
    }
    pause_loops();

    frame_input_step(input_word, port2_word);
    if (s.selfcheck_finish_frame) s.selfcheck_finish_frame(0);
    frame_rumble_step();
    latency_ring_frame_begin();
    frame_speed_step();
    if (s.mod_frame_hooks) s.mod_frame_hooks();
    if (s_waiting_for_game_start) {
        if (fntrace_is_game_started()) {
            s_waiting_for_game_start = false;
            if (s.refresh_widescreen_projection) s.refresh_widescreen_projection();
        }
    } else if (s.refresh_widescreen_projection) {
        s.refresh_widescreen_projection();
    }

    if (headless) return FrameBodyResult{0, 1, input_word};
    refresh_host_display_cadence(0, 0);
    int paced = 0;
    if (frame_speed_skip(&paced)) return FrameBodyResult{0, 1, input_word};
    if (!paced && !frame_fast_forward_active() && present_should_wall_pace()) {
        s_pacing_wait_ticks += s.pace(present_pacer_period_ms());
        latency_ring_mark(LATENCY_MARK_PACED);
    }
    if (s_config.low_latency_input) {
        SDL_UpdateGamepads();
        SDL_PumpEvents();
        if (s.sample_pad) s.sample_pad(input_word);
        if (s.apply_input_override_port) s.apply_input_override_port(port2_word);
        if (s.env_pad_hold_apply) s.env_pad_hold_apply();
        latency_ring_restamp_input();
    }
    if (!gpu_depth24_present_hold_tick()) {
        const uint64_t present_start = host_span_begin();
        s.present(input_word);
        host_span_end(HOST_SPAN_FRAME_PRESENT, present_start, 0);
    }
    return FrameBodyResult{0, 0, input_word};
}

extern "C" void sdl_vblank_present(void) {
    psx_leave_on_stop_request();
    sync_guest_cadence_to_video_standard();
    sdl_vblank_present_body();
    const FrameLoopServices& s = *frame_services();
    if (s.selfcheck_flush_load) s.selfcheck_flush_load();
}

extern "C" void frame_loop_reset(void) {
    frame_loop_set_services(nullptr);
    s_config = FrameLoopConfig{};
    s_frame_count = 0;
    s_pacer = 0;
    s_pacing_wait_ticks = 0;
    s_first_vblank = true;
    s_exit_after_ms = 0;
    s_waiting_for_game_start = true;
    s_last_rescan_ms = 0;
    frame_speed_reset();
    frame_report_reset();
    startup_receipt_reset();
    frame_input_reset();
    present_step_reset();
}
