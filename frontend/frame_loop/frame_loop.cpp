// Per-vblank frame loop: the outer step and the body, in their fixed order.
#include "frontend/frame_loop/frame_loop.h"

#include <cstdio>
#include <cstdlib>

#include "devices/cdrom/cdrom.h"
#include "devices/input/host_input_state.h"
#include "devices/input/input_host_hooks.h"
#include "devices/input/local_mouse_policy.h"
#include "frontend/frame_loop/presenting/adaptive_aspect.h"
#include "frontend/frame_loop/pacing/audio_handoff.h"
#include "frontend/frame_loop/presenting/dynres_sample.h"
#include "frontend/frame_loop/input/event_pump.h"
#include "frontend/frame_loop/pacing/exit_after_value.h"
#include "frontend/frame_loop/pacing/fast_forward.h"
#include "frontend/frame_loop/pacing/frame_pacer.h"
#include "frontend/frame_loop/telemetry/frame_report.h"
#include "frontend/frame_loop/frame_services.h"
#include "frontend/frame_loop/host_menus/host_osd.h"
#include "frontend/frame_loop/telemetry/host_spans.h"
#include "frontend/frame_loop/input/hotkey_pads.h"
#include "frontend/frame_loop/input/input_step.h"
#include "frontend/frame_loop/telemetry/latency_ring.h"
#include "frontend/frame_loop/telemetry/post_load_probe.h"
#include "frontend/frame_loop/presenting/netplay_present.h"
#include "frontend/frame_loop/presenting/present_cadence.h"
#include "frontend/frame_loop/telemetry/present_ring.h"
#include "frontend/frame_loop/presenting/present_step.h"
#include "frontend/frame_loop/presenting/presentation_state.h"
#include "frontend/frame_loop/telemetry/runtime_perf.h"
#include "frontend/frame_loop/telemetry/startup_receipt.h"
#include "frontend/game_run/netplay/netplay_glue.h"
#include "frontend/startup/reports/crash_trace.h"
#include "frontend/startup/shutdown.h"
#include "gpu/backend.h"
#include "gpu/display.h"
#include "gpu/opengl/framegen/gl_frame_gen.h"
#include "gpu/opengl/presenting/gl_present_thread.h"
#include "gpu/opengl/render_thread/gl_render_thread.h"
#include "gpu/opengl/gl_services.h"
#include "gpu/vulkan/vk_services.h"
#include "runtime/clock/host_clock.h"
#include "runtime/clock/host_frame.h"
#include "runtime/clock/scheduler.h"
#include "runtime/clock/vblank_clock.h"
#include "runtime/env_switch.h"
#include "runtime/trace/fntrace.h"
#include "state/netplay.h"
#include "state/selfcheck.h"

namespace {

FrameLoopServices s_services = {};  // with the three steps filled in
FrameLoopConfig s_config;
uint64_t s_frame_count = 0;
uint64_t s_pacer = 0;
uint64_t s_pacing_wait_ticks = 0;  // total of the normal pacing waits, for the frame report
bool s_first_vblank = true;
bool s_render_thread_reported = false;
long long s_exit_after_ms = 0;
uint64_t s_exit_clock_start = 0;
bool s_waiting_for_game_start = true;
uint64_t s_last_rescan_ms = 0;
bool s_present_reached = false;  // for the post-load probe
// Set on a vblank that a session's movie divider passes over: neither presented nor paced, and
// still not reported as a skipped present.
bool s_divider_skipped = false;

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
    s_exit_after_ms = exit_after_ms_value(env_switch_text("PSX_EXIT_AFTER_MS"));
    if (s_exit_after_ms > 0) {
        std::printf("psxzorv: will exit after %lld ms (PSX_EXIT_AFTER_MS)\n", s_exit_after_ms);
        s_exit_clock_start = psx_host_mono_ms();
    }
    runtime_perf_first_vblank();
}

bool exit_time_reached() {
    return s_exit_after_ms > 0 && psx_host_mono_ms() - s_exit_clock_start >= uint64_t(s_exit_after_ms);
}

// Lets a held-back vertical blank through to the frame loop, which ends the run.
int stop_due() { return psx_stop_requested() != 0 || exit_time_reached() ? 1 : 0; }

void exit_timer() {
    if (exit_time_reached()) {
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

bool service_on(int (*query)(void)) { return query && query() != 0; }

void run(void (*step)(void)) {
    if (step) step();
}

// The modal loops after the event drain: each only while its overlay is open.
void modal_loops(bool runtime_menu) {
    const FrameLoopServices& s = s_services;
    if (runtime_menu && service_on(s.runtime_menu_is_open)) run(s.runtime_menu_host_loop);
    if (savestate_menu_is_open()) run(s.savestate_menu_host_pause_loop);
    if (service_on(s.rewind_is_open)) run(s.rewind_host_pause_loop);
    if (s.host_pause_depth && s.host_pause_depth() > 0) run(s.host_pause_loop);
}

// Step 15 in a windowed run: events, hot keys, menus. False when the drain ended the vblank.
bool events_and_menus(int input_word) {
    const FrameLoopServices& s = s_services;
    frame_local_mouse_begin(input_word);
    if (s.drain_events() == 0) return false;
    run(s.host_pause_service);
    frame_menu_combination_step();
    controller_recovery();
    frame_gamepad_hotkeys_step();
    mouse_capture_sync();
    run(s.rewind_note_frame);
    if (s.rewind_present_tick) s.rewind_present_tick(psx_host_mono_ms());
    mouse_capture_sync();
    modal_loops(true);
    return true;
}

// Low-latency input: the pads are sampled again right before the present.
bool low_latency_input(int input_word, int port2_word) {
    const FrameLoopServices& s = s_services;
    SDL_UpdateGamepads();
    if (psx_local_mouse_installed()) {
        frame_local_mouse_begin(input_word);
        if (s.drain_events() == 0) return false;
        run(s.host_pause_service);
        modal_loops(false);
        frame_local_mouse_begin(input_word);
    } else {
        SDL_PumpEvents();
    }
    if (s.sample_pad) s.sample_pad(input_word);
    if (s.apply_input_override_port) s.apply_input_override_port(port2_word);
    if (s.env_pad_hold_apply) s.env_pad_hold_apply();
    latency_ring_restamp_input();
    return true;
}

void wall_pace(uint64_t* total) {
    const uint64_t waited = s_services.pace(present_pacer_period_ms());
    if (total) *total += waited;
    runtime_perf_add(RUNTIME_PERF_PACER, waited);
}

FrameBodyResult body_steps() {
    const FrameLoopServices& s = s_services;
    psx_scheduler_top_level_resume_clear();
    run(s.debug_server_poll);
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
    frame_local_mouse_begin(input_word);
    startup_receipt_tick(s_frame_count);
    frame_report_tick(s_frame_count, s_pacing_wait_ticks);
    exit_timer();
    runtime_perf_frame_start(s_frame_count);
    audio_buffer_line_tick();
    fps_telemetry_tick(s_frame_count);
    const uint32_t frame = uint32_t(s_frame_count);
    if ((frame & 0x7F) == 0) stack_profile_sample(frame);

    uint64_t start = host_span_begin();
    uint64_t perf = runtime_perf_section_begin();
    run(s.overlay_autocapture_tick);
    host_span_end(HOST_SPAN_AUTOCAPTURE_TICK, start, 0);
    runtime_perf_section_end(RUNTIME_PERF_AUTOCAPTURE, perf);
    start = host_span_begin();
    perf = runtime_perf_section_begin();
    run(s.code_provider_poll);
    host_span_end(HOST_SPAN_PROVIDER_POLL, start, 0);
    runtime_perf_section_end(RUNTIME_PERF_PROVIDER_POLL, perf);
    if (s.disc_auto_poll && s.disc_auto_poll() > 0) {
        host_osd_push("Disc unavailable. Open game menu to choose another.", 5000);
    }

    const bool headless = s_config.headless != 0;
    if (headless && service_on(s.runtime_menu_is_open)) run(s.runtime_menu_host_loop);
    frame_hotkey_masks_step();
    if (!headless) {
        if (!events_and_menus(input_word)) return FrameBodyResult{0, 0, -1};
    } else if (s.host_pause_depth && s.host_pause_depth() > 0) {
        run(s.host_pause_loop);
    }

    const bool netplay = psx_netplay_active() != 0;
    host_keyboard_next_frame();
    frame_input_step(input_word, port2_word);
    if (!netplay && s.selfcheck_finish_frame) s.selfcheck_finish_frame(0);
    frame_rumble_step();
    latency_ring_frame_begin();
    const bool resimulating = psx_netplay_is_resimulating() || psx_selfcheck_resim_active();
    if (!resimulating) cdrom_savestate_boost_vblank();
    frame_speed_step();
    run(s.mod_frame_hooks);
    frame_adaptive_aspect_step();
    if (s_waiting_for_game_start) {
        if (fntrace_is_game_started()) {
            s_waiting_for_game_start = false;
            run(s.refresh_widescreen_projection);
        }
    } else {
        run(s.refresh_widescreen_projection);
    }

    if (headless) return FrameBodyResult{netplay, 1, input_word};
    refresh_host_display_cadence(0, 0);
    int paced = 0;
    if (frame_speed_skip(&paced)) return FrameBodyResult{netplay, 1, input_word};
    // A session's movie presents one vblank in every divider's worth; the others are not skipped frames.
    const int depth24 = netplay ? gpu_display_is_depth24() : 0;
    if (netplay_fmv_divider_skip(depth24, depth24 && s.mdec_recently_active && s.mdec_recently_active(8))) {
        s_divider_skipped = true;
        return FrameBodyResult{netplay, 0, input_word};
    }
    if (!netplay && !resimulating && !paced && !frame_fast_forward_active() && present_should_wall_pace()) {
        wall_pace(&s_pacing_wait_ticks);
        latency_ring_mark(LATENCY_MARK_PACED);
    }
    if (s_config.low_latency_input && !service_on(input_host_hooks().selfcheck_input_locked) &&
        !low_latency_input(input_word, port2_word)) {
        return FrameBodyResult{netplay, 0, -1};
    }
    if (gpu_depth24_present_hold_tick()) return FrameBodyResult{netplay, 0, input_word};
    if (netplay_present_should_hold()) {
        netplay_hold_last_present_tick();
        return FrameBodyResult{netplay, 0, input_word};
    }
    s_present_reached = true;
    const uint64_t present_start = host_span_begin();
    perf = runtime_perf_section_begin();
    s.present(input_word);
    host_span_end(HOST_SPAN_FRAME_PRESENT, present_start, 0);
    runtime_perf_section_end(RUNTIME_PERF_CANONICAL, perf);
    return FrameBodyResult{netplay, 0, input_word};
}

// First vblank: start the render thread when requested (and the present thread with it); later
// vblanks close the frame for it.
// The rates frame generation plans with: the highest display refresh under variable refresh, else
// the display refresh, and the guest frame rate.
void configure_frame_generation() {
    const double refresh = present_host_refresh_hz();
    const double highest = present_host_refresh_max_hz();
    const double output = present_vsync_setting() == 2 && highest > 0 ? highest : refresh;
    const double period = present_guest_period_ms();
    gl_renderer_frame_gen_configure(output, period != 0 ? 1000.0 / period : 0.0);
}

void render_thread_step() {
    if (s_render_thread_reported) {
        if (presentation_state().frame_generation && gl_renderer_render_thread_active()) configure_frame_generation();
        gl_renderer_render_thread_frame_boundary();
        return;
    }
    s_render_thread_reported = true;
    if (!s_config.render_thread) return;
    const PresentationState& p = presentation_state();
    gl_renderer_set_present_thread(p.present_thread, p.present_thread_slots);
    if (gr_backend() == GR_BACKEND_OPENGL && gl_renderer_render_thread_start(p.render_thread_frames)) {
        apply_present_cadence();
        log_present_cadence();
        std::printf("psxzorv: render thread on (OpenGL, %d frame(s) in flight)\n", p.render_thread_frames);
        if (s_config.frame_generation) {
            gl_renderer_set_frame_generation_method(p.frame_generation_method);
            gl_renderer_set_frame_generation(1);
            std::printf("psxzorv: Smooth motion (frame generation) on (render thread, from surplus only)\n");
        }
    } else {
        std::printf("psxzorv: render thread requested but not started (needs the OpenGL backend without netplay, "
                    "frame interpolation or a 24-bit display)\n");
    }
    if (s_config.frame_generation && !gl_renderer_render_thread_active())
        std::printf("psxzorv: Smooth motion (frame generation) needs the render thread; off\n");
    std::fflush(stdout);
    gl_renderer_render_thread_frame_boundary();
}

// After a netplay vblank: the session barrier, the catch-up budget and the one wall-clock wait.
void netplay_tail(const FrameBodyResult& r) {
    if (psx_netplay_lobby_return_pending()) {
        psx_netplay_rb_flush_resume();
        return;
    }
    netplay_barrier_admit(r.input_word);
    psx_netplay_rb_flush_resume();
    if (r.present_skipped || s_divider_skipped || psx_netplay_lobby_return_pending() ||
        psx_netplay_is_resimulating() || psx_netplay_rb_tip_holding()) {
        return;
    }
    GpuDisplayInfo info{};
    gpu_get_display_info(&info);
    if (!info.depth24 && psx_netplay_catchup_budget() >= 1) {
        psx_netplay_catchup_consume_frame();
        return;
    }
    if (present_should_wall_pace()) wall_pace(nullptr);
    latency_ring_mark(LATENCY_MARK_PACED);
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
    psx_vblank_set_stop_probe(stop_due);
}

extern "C" int frame_loop_headless(void) { return s_config.headless; }
extern "C" const FrameLoopConfig* frame_loop_config(void) { return &s_config; }
extern "C" uint64_t frame_loop_frame_count(void) { return s_frame_count; }
extern "C" int frame_loop_turbo_sink_active(void) { return frame_turbo_sink_active(); }
extern "C" uint64_t frame_loop_turbo_frames(void) { return frame_turbo_frames(); }
extern "C" uint64_t* frame_loop_pacer(void) { return &s_pacer; }

extern "C" void frame_loop_note_savestate_loaded(void) {
    if (gr_backend() == GR_BACKEND_OPENGL) {
        gl_renderer_restage_vram_after_savestate();
        gl_renderer_invalidate_present();
    } else if (gr_backend() == GR_BACKEND_VULKAN) {
        vk_renderer_restage_vram_after_savestate();
    }
    present_set_after_load();
    smooth_60_reset();
    fps_telemetry_clear();
    s_pacer = 0;
    post_load_probe_arm();
}

extern "C" FrameBodyResult sdl_vblank_present_body(void) {
    s_present_reached = false;
    s_divider_skipped = false;
    const FrameBodyResult result = body_steps();
    // Every exit from the body passes here: the post-load probe and the end-of-body time.
    post_load_probe_tick(frame_load_acceleration_engaged(), s_present_reached ? 1 : 0);
    runtime_perf_frame_end(s_frame_count);
    return result;
}

extern "C" void sdl_vblank_present(void) {
    psx_leave_on_stop_request();
    sync_guest_cadence_to_video_standard();
    present_cadence_frame_check();
    const FrameBodyResult result = sdl_vblank_present_body();
    render_thread_step();
    run(s_services.selfcheck_flush_load);
    if (gr_backend() == GR_BACKEND_OPENGL) dynres_vblank_sample(s_pacing_wait_ticks, present_pacer_period_ms());
    if (result.netplay_active) netplay_tail(result);
}

extern "C" void frame_loop_reset(void) {
    frame_loop_set_services(nullptr);
    psx_vblank_set_stop_probe(nullptr);
    s_config = FrameLoopConfig{};
    s_frame_count = 0;
    s_pacer = 0;
    s_pacing_wait_ticks = 0;
    s_first_vblank = true;
    s_render_thread_reported = false;
    s_exit_after_ms = 0;
    s_waiting_for_game_start = true;
    s_last_rescan_ms = 0;
    frame_speed_reset();
    frame_report_reset();
    startup_receipt_reset();
    frame_input_reset();
    present_step_reset();
    frame_hotkey_pads_reset();
    frame_adaptive_aspect_reset();
    dynres_sample_reset();
    runtime_perf_reset();
    post_load_probe_reset();
    netplay_present_reset();
}
