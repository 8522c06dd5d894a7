// The game run: disc, mods and BIOS for the run, machine and devices, the renderer and window, the
// guest run and its end.
#include "frontend/game_run/game_run.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "debug/commands/machine/ram_read_watch.h"
#include "devices/input/pads/mod_pad_transform.h"
#include "devices/input/pads/player_devices.h"
#include "frontend/audio/audio_pump.h"
#include "frontend/frame_loop/disc_tray_auto.h"
#include "frontend/disc_tray/disc_tray.h"
#include "frontend/frame_loop/frame_loop.h"
#include "frontend/frame_loop/frame_services.h"
#include "frontend/frame_loop/host_menus/host_loops.h"
#include "frontend/frame_loop/mod_presentation.h"
#include "frontend/frame_loop/presenting/presentation_state.h"
#include "frontend/frame_loop/relaunch.h"
#include "frontend/game_run/bios_boot_plan.h"
#include "frontend/game_run/debug_services/debug_server_start.h"
#include "frontend/game_run/device_setup.h"
#include "frontend/game_run/game_window.h"
#include "frontend/game_run/guest_run_end.h"
#include "frontend/game_run/host_input_start.h"
#include "frontend/game_run/host_menus_start.h"
#include "frontend/game_run/state_services/input_route_start.h"
#include "frontend/game_run/load_acceleration_start.h"
#include "frontend/game_run/mod_speed_start.h"
#include "frontend/game_run/mod_state_start.h"
#include "frontend/game_run/netplay/netplay_glue.h"
#include "frontend/game_run/netplay/netplay_start.h"
#include "frontend/game_run/renderer_choice.h"
#include "frontend/game_run/state_services/replay_run.h"
#include "frontend/game_run/state_services/rewind_start.h"
#include "frontend/game_run/run_media.h"
#include "frontend/game_run/run_traces.h"
#include "frontend/game_run/state_services/savestate_start.h"
#include "frontend/game_run/state_services/selfcheck_start.h"
#include "frontend/game_run/video_services_start.h"
#include "frontend/game_run/render_pass_start.h"
#include "frontend/game_run/start_hooks.h"
#include "frontend/startup/reports/crash_trace.h"
#include "frontend/startup/config_steps/game_run_values.h"
#include "frontend/startup/config_steps/hotkey_bindings.h"
#include "frontend/startup/shutdown.h"
#include "runtime/coherence/code_provider.h"
#include "runtime/coherence/overlay_capture.h"
#include "runtime/coherence/overlay_loader.h"
#include "frontend/startup/reports/start_refusal.h"
#include "frontend/startup/config_steps/title_widescreen.h"
#include "frontend/startup/config_steps/title_widescreen_projection.h"
#include "gpu/widescreen/views/ws_render_pass.h"
#include "gpu/backend.h"
#include "gpu/gpu_registers.h"
#include "gpu/memory_hooks.h"
#include "gpu/pgxp/pgxp_requests.h"
#include "gpu/widescreen/ws_scene.h"
#include "mods/runtime/disc/disc_request.h"
#include "mods/runtime/host_enhancements.h"
#include "mods/runtime/hooks/mod_immediate_sites.h"
#include "mods/runtime/video/mod_texture_banks.h"
#include "mods/runtime/video/mod_texture_packets.h"
#include "mods/package_store/selection/plan_fingerprint.h"
#include "mods/runtime/plugin_activation.h"
#include "mods/runtime/runtime_mods.h"
#include "runtime/bios/guest_threads.h"
#include "runtime/clock/scheduler.h"
#include "runtime/clock/vblank_clock.h"
#include "runtime/exceptions/exception.h"
#include "runtime/exceptions/interrupts.h"
#include "runtime/memory/icache.h"
#include "runtime/memory/memory.h"
#include "runtime/memory/mod_memory.h"
#include "state/netplay.h"
#include "state/savestates/savestate_slots.h"
#include "state/selfcheck.h"
#include "state/start_refusal_record.h"

namespace {

constexpr uint32_t kResetVector = 0xBFC00000u;
constexpr uint32_t kBootStatus = 0x00400000u;  // BEV set

// Lives for the whole process: the bus, the interrupt controller and the reports point into it.
CPUState s_cpu;

// The frame loop's configuration and the services it reaches for the exit paths.
void start_frame_loop(const StartupState& state) {
    static FrameLoopServices services = {};
    services.set_exit_origin = [](const char* origin) { psx_crash_trace_set_exit_origin(origin); };
    services.shutdown_runtime = shutdown_runtime;
    services.audio_pump = sdl_audio_pump;
    services.mod_frame_hooks = mod_run_frame_hooks;
    services.refresh_widescreen_projection = refresh_widescreen_projection;
    services.ws_present_native_43 = gpu_ws_present_native_43;
    services.overlay_autocapture_tick = overlay_autocapture_tick;
    services.code_provider_poll = code_provider_active()->poll;
    services.disc_auto_poll = [] {
        int disc = 0;
        const int wanted = mod_runtime_disc_request(&disc);
        return psx_disc_tray_auto_poll(disc, wanted);
    };
    video_fill_services(&services);
    host_input_fill_services(&services);
    savestate_fill_services(&services);
    rewind_fill_services(&services);
    host_menus_fill_services(&services);
    selfcheck_fill_services(&services);
    debug_server_fill_services(&services);
    input_route_fill_services(&services);
    replay_fill_services(&services);
    load_acceleration_fill_services(&services);
    frame_loop_set_services(&services);
    const FrameLoopConfig config = frame_loop_config_for_run(state);
    frame_loop_init(&config);
    present_session_reset();
}

void prepare_cpu() {
    psx_crash_trace_set_cpu(&s_cpu);
    std::memset(&s_cpu, 0, sizeof s_cpu);
    s_cpu.ld_which = 32;
    memory_install_cpu_accessors(&s_cpu);
    psx_icache_reset();
    s_cpu.pc = kResetVector;
    s_cpu.cop0[PSX_COP0_SR] = kBootStatus;
    memory_set_sr_ptr(&s_cpu.cop0[PSX_COP0_SR]);
    psx_irq_set_cause_ptr(&s_cpu.cop0[PSX_COP0_CAUSE]);
}

// Session start for mods: empty mod memory windows, plugin activation, then the savestate scope of
// the committed plan and the immediate variants the plugins chose.
bool start_mod_session() {
    render_pass_reset_session();
    psx_pgxp_session_reset();
    psx_host_enh_reset();
    debug_server_request(0);
    psx_mod_internal_resolution_reset();
    // Plugins allocate their windows again at activation, so a new session starts with them empty
    // and with no packet region pointing into them. The previous run's plugins may have left a bank
    // resolver and batching behind; the texture banks themselves carry over.
    psx_mod_set_texture_bank_resolver(nullptr);
    psx_mod_set_texture_bank_batching(0);
    if (!psx_mod_memory_begin_session(1) || !mod_texture_banks_begin_session(0)) {
        std::fprintf(stderr, "psxzorv: cannot reset enhancement resources at session start\n");
        return false;
    }
    mod_texture_packets_clear();
    psx_mod_immediate_begin_session(psx_netplay_active());
    widescreen_session_start(psx_netplay_active() && PSXZorvV4::runtime_mods().netplay_view);
    mod_runtime_activate_plugins();
    if (const char* failure = mod_runtime_activation_error()) {
        std::fprintf(stderr, "psxzorv: %s\n", failure);
        return false;
    }
    // After activation, which is where plugins choose immediate variants.
    std::string scope, error;
    if (!PSXZorvV4::mod_runtime_savestate_scope(scope, &error)) {
        savestate_set_content_scope("invalid");
        std::fprintf(stderr, "psxzorv: cannot establish save-state scope: %s\n", error.c_str());
        return false;
    }
    savestate_set_content_scope(scope.c_str());
    if (!psx_mod_immediate_session_valid()) {
        std::fprintf(stderr, "psxzorv: immediate-selector enhancements are offline-only\n");
        return false;
    }
    // The drive, the frame loop and the precise geometry were set up before activation.
    apply_mod_disc_speed();
    apply_mod_load_acceleration();
    rearm_pgxp_for_plugins();
    // The look and resolution were set up before activation: the plugins' requests apply on top.
    psx_host_enh_apply_live();
    psx_host_enh_apply_resolution_live();
    // Player devices were chosen before the plugins installed their transforms: a transform's
    // initial pad type applies only once they are chosen again.
    if (mod_pad_transform_initial_type(0) >= 0) refresh_player_devices();
    return true;
}

}  // namespace

FrameLoopConfig frame_loop_config_for_run(const StartupState& state) {
    const PresentationState& p = presentation_state();
    FrameLoopConfig config;
    config.headless = state.options.headless ? 1 : 0;
    config.low_latency_input = game_run_values().low_latency_input ? 1 : 0;
    config.turbo_audio_sink = game_run_values().turbo_audio_sink ? 1 : 0;
    config.render_thread = p.render_thread ? 1 : 0;
    config.frame_generation = p.frame_generation ? 1 : 0;
    const GameRunValues& g = game_run_values();
    config.movie_skip.auto_skip_fmv = g.fmv_skip ? 1 : 0;
    config.movie_skip.total_table = g.fmv_skip_total_table;
    config.movie_skip.movie_id = g.fmv_skip_movie_id;
    if (g.fmv_skip_end_total != 0) config.movie_skip.end_total = uint16_t(g.fmv_skip_end_total);
    config.movie_skip.no_xa = g.fmv_skip_no_xa ? 1 : 0;
    config.movie_skip.no_xa_hold = int(g.fmv_skip_no_xa_hold);
    hand_hotkeys_to_frame_loop(&config);
    return config;
}

int run_game(StartupState& state) {
    mod_presentation_start_run();  // no mod setting carries over into a new run
    psx_disc_tray_reset_session();
    psx_disc_tray_log_reset();
    RunMedia media;
    if (const int status = settle_run_media(state, &media); status >= 0) return status;
    ovl_relaunch_set_run(state.argc, state.argv, media.mounted.c_str());

    if (const int status = choose_renderer(state); status >= 0) return status;
    gpu_register_runtime_hooks();
    register_device_host_hooks();
    register_render_pass_host_hooks();
    gpu_install_memory_hooks();
    debug_install_memory_hooks();
    start_frame_loop(state);
    if (const int status = init_devices(state, media.mounted); status >= 0) return status;
    if (const int status = open_game_window(state, media.mounted); status >= 0) return status;
    // After the window's own start-up notices (key bindings not written ...), which it covers.
    report_unwritable_data_folder(state);
    if (state.options.netplay.enabled != 0) {
        if (const int status = netplay_start_checks(state, media); status >= 0) return status;
    }

    prepare_cpu();
    replay_run_start(state, media.bios, &s_cpu);
    if (!settle_bios_boot_plan(state)) return 1;
    if (!input_route_verify_for_run()) return 2;
    savestate_register_runtime();
    mod_state_register_runtime();
    rewind_register_runtime();
    host_menus_register_runtime(state.settings_path);
    selfcheck_register_runtime();
    if (!start_mod_session()) return 1;
    savestate_start_for_run(state, media.mounted);
    psx_selfcheck_init(&s_cpu, memory_get_bios_checksum(), savestate_run_entry(state, media.mounted));
    selfcheck_register_present_deferral();
    debug_server_start_for_run(state, &s_cpu);
    psx_start_refusal_reset();
    overlay_loader_begin_run();
    std::printf("psxzorv runtime: executing from PC=0x%08X\n", s_cpu.pc);
    std::printf("psxzorv: thread scheduler = %s (PSX_HLE_SCHEDULER)\n",
                psx_hle_scheduler_enabled() ? "HLE (deterministic TCB)" : "LLE (host fibers)");
    std::fflush(stdout);
    arm_run_traces();
    psx_leave_on_stop_request();
    if (!lobby_return_pending(state)) {
        if (state.options.netplay.enabled != 0) netplay_match_begin();
        psx_scheduler_run(&s_cpu);
    }
    return end_guest_run(state, &s_cpu);
}
