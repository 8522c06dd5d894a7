// The machine's globals put back to power-on, before and after every test of the binary.
#include "support/machine/machine_reset.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "config/run_flags.h"
#include "devices/audio/audio_trace.h"
#include "devices/cdrom/disc_access.h"
#include "devices/input/host_input_reset.h"
#include "devices/mdec/mdec.h"
#include "devices/sio/memcard.h"
#include "devices/spu/spu_output_ring.h"
#include "devices/spu/spu_shadow.h"
#include "frontend/audio/audio_pump.h"
#include "frontend/startup/reports/crash_trace.h"
#include "frontend/startup/config_steps/title_widescreen_projection.h"
#include "gpu/gp0/gp0_execute.h"
#include "gpu/gp0/gp0_internal.h"
#include "gpu/diagnostics/gpu_history.h"
#include "gpu/gpu_host_hooks.h"
#include "gpu/gpu_registers.h"
#include "gpu/gpu_state.h"
#include "gpu/gte/gte.h"
#include "gpu/gte/gte_dome_sites.h"
#include "gpu/gte/gte_far_geometry.h"
#include "gpu/gte/gte_hooks.h"
#include "gpu/gte/gte_postfx_projection.h"
#include "gpu/hd_textures/hd_textures.h"
#include "gpu/opengl/gl_settings.h"
#include "gpu/software/sw_backend.h"
#include "gpu/vram.h"
#include "gpu/widescreen/ws_config.h"
#include "mods/runtime/video/draw_distance_clamp.h"
#include "mods/runtime/hooks/mod_immediate_sites.h"
#include "platform/sdl/warning_box.h"
#include "runtime/bios/bios_hle.h"
#include "runtime/bios/bios_module.h"
#include "runtime/bios/bios_registry.h"
#include "runtime/bios/guest_threads.h"
#include "runtime/bios/guest_tty.h"
#include "runtime/bios/kernel_bless.h"
#include "runtime/clock/clock.h"
#include "runtime/clock/clock_scale.h"
#include "runtime/clock/cycle_profile.h"
#include "runtime/clock/host_clock.h"
#include "runtime/clock/host_frame.h"
#include "runtime/clock/idle_skip.h"
#include "runtime/clock/load_timing.h"
#include "runtime/clock/scheduler.h"
#include "runtime/clock/step_boundary.h"
#include "runtime/clock/timers.h"
#include "runtime/clock/vblank_clock.h"
#include "runtime/clock/vsync_query.h"
#include "runtime/coherence/autocompile_toolchain.h"
#include "runtime/coherence/data_shard.h"
#include "runtime/coherence/precise_slice.h"
#include "runtime/device_service.h"
#include "runtime/dma/dma.h"
#include "runtime/dma/dma_gpu_ll.h"
#include "runtime/dma/dma_ports.h"
#include "runtime/dma/dma_read_wait.h"
#include "runtime/exceptions/exception.h"
#include "runtime/exceptions/exception_hooks.h"
#include "runtime/exceptions/exception_internal.h"
#include "runtime/exceptions/fatal.h"
#include "runtime/exceptions/interrupts.h"
#include "runtime/exceptions/irq_check.h"
#include "runtime/exceptions/irq_context.h"
#include "runtime/exceptions/syscall.h"
#include "runtime/exceptions/traps.h"
#include "runtime/interpreter/dispatcher.h"
#include "runtime/interpreter/interp.h"
#include "runtime/interpreter/interp_mode.h"
#include "runtime/memory/dirty_ram.h"
#include "gpu/source_gpu.h"
#include "runtime/dma/dma_source.h"
#include "runtime/memory/dirty_ram_dispatch.h"
#include "runtime/memory/icache.h"
#include "runtime/memory/memory.h"
#include "runtime/memory/mmio.h"
#include "runtime/memory/mod_memory.h"
#include "runtime/program_set_lock.h"
#include "runtime/trace/event_ring.h"
#include "runtime/trace/parity_trace.h"
#include "runtime/trace/fntrace.h"
#include "runtime/trace/lockstep.h"
#include "state/start_refusal_record.h"

namespace testsupport {

// Environment switches the tests set: none is left for the next test, and every module that read
// one reads it again.
void forget_environment_switches() {
    std::vector<std::string> names;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        if (entry.rfind("PSX_", 0) == 0) names.push_back(entry.substr(0, entry.find('=')));
    }
    for (const std::string& name : names) unsetenv(name.c_str());
    psx_clock_env_reset_for_test();
    psx_load_timing_env_reset_for_test();
    psx_icache_env_reset_for_test();
    fntrace_reset_for_test();
    psx_traps_reset_for_test();
    psx_vblank_env_reset_for_test();
    psx_guest_threads_env_reset_for_test();
    psx_syscall_reset_for_test();
    memory_env_reset_for_test();
    // RAM back at its power-on size (2 MiB); its contents stay.
    psx_ram_reset_size_request();
    psx_ram_apply_size_request();
    psx_exception_env_reset_for_test();
    dirty_ram_dispatch_reset_for_test();
    dirty_ram_env_reset_for_test();
    psx_kernel_bless_env_reset_for_test();
    g_idle_skip_enabled = -1;
    g_idle_skip_ext = -1;
}

// The RAM the machine starts with; a test may lend the bus its own buffer.
uint8_t* const machine_ram = g_psx_ram;

void reset_runtime() {
    // What a finished test lent the machine, taken back before anything below writes through it.
    g_psx_cyc_local_acc = nullptr;
    g_psx_ram = machine_ram;
    psx_host_frame_counter_register(nullptr);
    forget_environment_switches();
    // Pointers into a CPU context that a finished test owned.
    memory_set_sr_ptr(nullptr);
    psx_irq_set_cause_ptr(nullptr);
    psx_set_fatal_halt_hook(nullptr);
    psx_exception_set_hooks(nullptr);
    psx_scheduler_reset_for_test();
    psx_host_set_counter_source(nullptr, nullptr);
    psx_set_midframe_audio_pump(nullptr);
    spu_output_reset_for_test();
    audio_trace_reset_for_test();
    host_audio_reset_for_test();

    static const PsxCdromHooks no_cdrom{};
    static const PsxSioHooks no_sio{};
    static const PsxSpuHooks no_spu{};
    static const PsxMdecHooks no_mdec{};
    static const PsxDmaHooks no_dma{};
    static const PsxGpuHooks no_gpu{};
    psx_devices_register_cdrom(&no_cdrom);
    psx_devices_register_sio(&no_sio);
    psx_devices_register_spu(&no_spu);
    psx_devices_register_mdec(&no_mdec);
    psx_devices_register_dma(&no_dma);
    psx_devices_register_gpu(&no_gpu);
    static const PsxDmaGpuPort no_gpu_port{};
    static const PsxDmaSpuPort no_spu_port{};
    static const PsxDmaMdecPort no_mdec_port{};
    static const PsxDmaCdromPort no_cdrom_port{};
    static const PsxDmaServiceHooks no_services{};
    dma_register_gpu_port(&no_gpu_port);
    dma_register_spu_port(&no_spu_port);
    dma_register_mdec_port(&no_mdec_port);
    dma_register_cdrom_port(&no_cdrom_port);
    dma_register_services(&no_services);

    // The disc access functions' mod services and host span hooks.
    iso_set_mod_services(nullptr);
    iso_set_host_span_hooks(nullptr, nullptr);

    psx_bios_registry_reset_for_test();
    psx_bios_hle_reset_for_test();
    psx_bios_module_reset_for_test();
    autocompile_toolchain_reset_for_test();
    psx_program_set_lock_reset_for_test();

    // Clock and its special modes.
    psx_cycles_reset_for_boot();
    g_event_step_conservative = 0;
    g_psx_guest_time_frozen = 0;
    g_psx_render_pass_active = 0;
    psx_cycle_sample_hook = nullptr;
    psx_cycle_sample_period = 0;
    guest_cycle_profile_reset_for_test();
    psx_guest_cycle_scale_reset_for_test();
    g_plp_cycle_diag = 0;
    g_plp_svc_calls = 0;
    ls_shadow_abort();
    g_ls_mode = g_ls_replay_active = g_ls_suppress_record = 0;

    // Interrupts, the video standard and the vertical-blank clock with its counters.
    psx_video_timing_set_pal(0);
    interrupts_init();
    g_spu_sample_deadline_queries = g_spu_sample_enabled_queries = g_spu_sample_mode_rejects = 0;
    g_spu_sample_ctrl_rejects = g_spu_sample_pump_null_rejects = g_spu_sample_service_checks = 0;
    g_spu_sample_enabled_services = g_spu_sample_raw_boundaries = g_spu_sample_deferred_mismatches = 0;
    g_spu_sample_service_pumps = 0;
    g_spu_sample_last_query_phase = g_spu_sample_last_query_delta = g_spu_sample_last_service_phase = 0;
    timers_init();
    dma_source_set_reference_gpu(nullptr);
    dma_init();

    // Exceptions, interrupt checks and the scheduler's records.
    exception_state_reset();
    irq_check_reset(1);
    psx_interrupt_check_counters_reset_for_test();
    psx_irq_clear_resume_latches();
    psx_irq_set_check_observer(nullptr);
    g_interp_exact_only = 0;
    irq_delay_slot_clear();
    psx_clear_return_to_lobby();
    psx_scheduler_top_level_resume_clear();
    std::memset(g_thread_ctx_ring, 0, sizeof g_thread_ctx_ring);
    g_thread_ctx_ring_seq = 0;
    std::memset(g_sched_escape_ring, 0, sizeof g_sched_escape_ring);
    g_sched_escape_ring_seq = 0;

    dirty_ram_reset_for_boot();
    dirty_ram_dispatch_reset_pages();
    psx_icache_reset();
    psx_icache_shadow_abort();
    g_psx_icache_active = 0;  // as at process start: a test that wants the cache resets it itself
    psx_kernel_bless_reset_for_boot();
    g_text_image_lo = 0x10000;
    g_overlay_region_floor = 0x98000;
    psx_idle_skip_reset_detector();
    psx_idle_skip_set_audited_only(0);
    psx_idle_skip_set_host_writer(nullptr);
    psx_idle_skip_set_store_tracker(nullptr, nullptr, nullptr);
    psx_idle_skip_set_store_counter_sites(nullptr, 0);
    g_idle_note_suppress = 0;
    psx_vsync_query_hle_reset_for_test();
    memory_control_reset();
    psx_guest_tty_reset();
    interp_clear_unsupported();
    fntrace_clear();
    fntrace_arm_clear();
    fntrace_set_game_range(0);  // no game entry known, the game not started
    event_ring_reset_for_test();
    parity_trace_arm(0);
    device_trace_arm(0);
    parity_trace_reset();
    device_trace_reset();
    parity_trace_config(0, 0, 136, 0, nullptr, 0);
    psx_mod_memory_reset_session();
    render_pass_set_store_to_hook(nullptr);
    ds_reset_for_test();
    std::memset(&g_sched_escape, 0, sizeof g_sched_escape);
    // Counters that tests read as totals.
    g_pczero_count = 0;
    g_sentinel_reach_traps = g_sentinel_reach_dirty = 0;
    g_async_rfe_resume_pc = 0;
    g_dirty_ram_blocks_run = g_dirty_ram_guard_yields = 0;
    std::memset(g_timer_irq_fired, 0, sizeof g_timer_irq_fired);
    std::memset(g_render_pass_dropped_writes, 0, sizeof g_render_pass_dropped_writes);
    g_ra_tw_latched = 0;
    g_psx_cpu_step_boundary_callback = nullptr;
    g_input_instruction_histogram_callback = nullptr;
    g_input_instruction_histogram_active = 0;
    g_irq_deliver_count = g_vblank_deliver_count = g_vblank_ack_count = 0;
    g_disp_tail_seq = g_fntrace_seq = 0;
    g_fntrace_text_hook = nullptr;
    g_kseg2_ignored_reads = g_guest_store_count = 0;
    g_render_pass_mod_pages = 0;
    g_debug_last_store_pc = 0;
    g_insn_log_frozen = 0;
    g_dma_cpu_read_wait = 0;
    psx_precise_slice_reset_for_test();
    dirty_ram_span_set(0, 0);
    interrupts_imask_trace_reset_for_test();
    dma_debug_reset_gpu_list_stats_for_test();
    cd_dma_log_reset_for_test();
    psx_host_threads_reset_for_test();
    std::memset(g_irqctx_ring, 0, sizeof g_irqctx_ring);
    g_irqctx_seq = g_exc_cycles_total = g_exc_exits_total = 0;
    std::memset(g_exc_src_deliveries, 0, sizeof g_exc_src_deliveries);
    std::memset(g_exc_src_cycles, 0, sizeof g_exc_src_cycles);
    g_kseg2_ignored_writes = 0;
    memory_set_pgxp_invalidate_hook(nullptr);
    memory_set_reference_mode_flag(nullptr);
    memory_set_card_write_check_hook(nullptr);
    memory_set_ram_read_watch_hook(nullptr, nullptr);
    spu_shadow_set_enabled(0);  // float shadow off; PSX_AUDIO_SHADOW is read again
    // The inits above read switches (an empty environment); the test may set its own.
    forget_environment_switches();
}

void reset_gpu() {
    // Tables that may point into a finished test's objects.
    gpu_hd_texture_services_install(nullptr);
    gpu_set_host_hooks(nullptr);
    g_gpu = GpuState{};  // as at process start; tests that need a GPU run gpu_init or gpu_reset_state
    gpu_history_reset_for_test();
    gp0_execute_reset_for_test();
    // Draw-offset statistics of the frame under way and the last one.
    g_doff_min_this = 0x7FFFFFFF;
    g_doff_max_this = -0x7FFFFFFF;
    g_doff_cnt_this = g_doff_min_last = g_doff_max_last = g_doff_cnt_last = 0;
    gpu_registers_reset_for_test();
    source_gpu_runtime_reset_for_test();
    gpu_vram_env_reset_for_test();
    sw_renderer_reset_for_test();
    gpu_ws_reset();
    widescreen_projection_reset();
    gte_ws_dome_sites_reset();
    PSXZorv::GTE::far_geometry_reset();
    gte_postfx_projection_enable(0);
    gte_hooks_set(~0u, 0);
    gte_set_exact_only(0);
    gl_renderer_settings_reset();
}

// Start-up's process flags and refusal record; no test shows a real message box.
void reset_front_end() {
    psx_frontend_set_headless(0);
    psx_frontend_set_hidden_window(0);
    psx_frontend_set_launcher_shown(0);
    psx_start_refusal_reset();
    psx_crash_trace_set_exit_origin("unknown");
    set_warning_box_presenter([](const char*, const char*) {});
    set_information_box_presenter([](const char*, const char*) {});
}

void reset_machine() {
    reset_runtime();
    reset_gpu();
    reset_front_end();
    mdec_reset_for_test();
    host_input_reset();
    memcard_reset_all();  // no card stays bound to a finished test's folder
    psx_draw_distance_clamp_sites_reset();
    psx_mod_set_draw_distance_clamp(0);
    psx_mod_immediate_sites_reset();
}

namespace {

class MachineReset : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { reset_machine(); }
    void OnTestEnd(const ::testing::TestInfo&) override { reset_machine(); }
};

// Registered while the binary starts, before any test runs.
const bool registered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new MachineReset);
    return true;
}();

}  // namespace

}  // namespace testsupport
