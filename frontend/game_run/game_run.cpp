// The game run: disc and BIOS for the run, machine and devices, the guest run and the shutdown.
// The launcher, mods, renderers other than software and the debug server are not part of this
// build; their steps are absent.
#include "frontend/game_run/game_run.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "config/bios_for_run.h"
#include "config/disc_for_run.h"
#include "config/launcher_warning.h"
#include "devices/input/controller_policy.h"
#include "devices/mdec/mdec.h"
#include "debug/ram_read_watch.h"
#include "frontend/audio/audio_pump.h"
#include "frontend/frame_loop/frame_loop.h"
#include "frontend/frame_loop/frame_services.h"
#include "frontend/frame_loop/relaunch.h"
#include "frontend/game_run/bios_boot_plan.h"
#include "frontend/game_run/device_setup.h"
#include "frontend/game_run/exit_trace.h"
#include "frontend/game_run/game_window.h"
#include "frontend/game_run/host_input_start.h"
#include "frontend/game_run/renderer_choice.h"
#include "frontend/game_run/savestate_start.h"
#include "frontend/game_run/start_hooks.h"
#include "frontend/startup/crash_trace.h"
#include "frontend/startup/game_run_values.h"
#include "frontend/startup/options.h"
#include "frontend/startup/shutdown.h"
#include "frontend/startup/start_refusal.h"
#include "gpu/gpu_registers.h"
#include "gpu/memory_hooks.h"
#include "runtime/bios_registry.h"
#include "runtime/clock.h"
#include "runtime/exception.h"
#include "runtime/exec_state.h"
#include "runtime/guest_threads.h"
#include "runtime/icache.h"
#include "runtime/interrupts.h"
#include "runtime/memory.h"
#include "runtime/scheduler.h"
#include "runtime/vblank.h"
#include "state/start_refusal.h"

namespace {

constexpr uint32_t kResetVector = 0xBFC00000u;
constexpr uint32_t kBootStatus = 0x00400000u;  // BEV set

// Lives for the whole process: the bus, the interrupt controller and the reports point into it.
CPUState s_cpu;

// Disc for the run; false after a refusal. An empty disc path goes on without a disc.
bool settle_disc(StartupState& state, std::string* disc) {
    const StartupOptions& o = state.options;
    if (!o.disc && !state.config && state.chosen_disc.empty()) return true;
    const unsigned generation = launcher_warning_generation();
    const std::string expected = state.config ? state.config->id : std::string();
    *disc = resolve_disc_for_runtime(state.chosen_disc, o.disc ? o.disc->c_str() : nullptr, expected, state.argv[0])
                .string();
    if (!disc->empty()) return true;
    if (!disc_verification_message().empty()) {
        refuse_start("wrong_disc", "Disc verification failed", disc_verification_message(), generation);
        return false;
    }
    // A --disc that cannot be used refuses the start too, so the BIOS never boots an empty drive
    // the player did not ask for.
    if (state.config || o.disc) {
        std::fprintf(stderr, "psxzorv: no disc image selected; exiting.\n");
        refuse_start("no_disc", "No disc selected", "No disc image was selected, so the game cannot start.",
                     generation);
        return false;
    }
    return true;
}

// BIOS for the run, activated and loaded; false after a refusal.
bool settle_bios(StartupState& state) {
    unsigned generation = launcher_warning_generation();
    const StartupOptions& o = state.options;
    const std::filesystem::path bios = resolve_bios_for_runtime(o.bios_path.c_str(), state.argv[0], o.bios_given);
    if (bios.empty()) {
        std::fprintf(stderr, "psxzorv: no BIOS selected; exiting.\n");
        refuse_start(psx_bios_registry_at(0) == nullptr ? "setup_program" : "no_bios", "No PlayStation BIOS selected",
                     "No PlayStation BIOS was selected, so the game cannot start.", generation);
        return false;
    }
    std::printf("psxzorv runtime: loading BIOS from %s%s\n", bios.c_str(), "");
    psx_cycles_reset_for_boot();
    g_debug_current_func_addr = 0;
    g_debug_last_store_pc = 0;
    g_call_unit_depth = 0;
    g_psx_dispatch_depth = 0;
    generation = launcher_warning_generation();
    if (!validate_bios_for_launch(bios)) {
        std::fprintf(stderr, "psxzorv: BIOS activate failed for %s%s\n", bios.c_str(), "");
        refuse_start("bios_mismatch", "PlayStation BIOS could not be used",
                     "The PlayStation BIOS could not be made active, so the game cannot start.\n\n" + bios.string(),
                     generation);
        return false;
    }
    memory_init(bios.c_str());
    return true;
}

// The frame loop's configuration and the services it reaches for the exit paths.
void start_frame_loop(const StartupState& state) {
    static FrameLoopServices services = {};
    services.set_exit_origin = [](const char* origin) { psx_crash_trace_set_exit_origin(origin); };
    services.shutdown_runtime = shutdown_runtime;
    services.mdec_recently_active = mdec_recently_active;
    services.mdec_decode_count = [] { return uint64_t{mdec_get_decode_count()}; };
    services.audio_pump = sdl_audio_pump;
    host_input_fill_services(&services);
    savestate_fill_services(&services);
    frame_loop_set_services(&services);
    FrameLoopConfig config;
    config.headless = state.options.headless ? 1 : 0;
    config.turbo_audio_sink = game_run_values().turbo_audio_sink ? 1 : 0;
    config.render_thread = env_switch_on("PSX_RENDER_THREAD") ? 1 : 0;
    config.frame_generation = env_switch_on("PSX_FRAME_GEN") ? 1 : 0;
    frame_loop_init(&config);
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

}  // namespace

int run_game(StartupState& state) {
    controller_policy_reset();  // no mod policy carries over into a new run
    std::string disc;
    if (!settle_disc(state, &disc)) return 1;
    if (!settle_bios(state)) return 1;
    const std::string mounted = session_disc_path(disc).string();
    ovl_relaunch_set_run(state.argc, state.argv, mounted.c_str());

    if (const int status = choose_renderer(state); status >= 0) return status;
    gpu_register_runtime_hooks();
    register_device_host_hooks();
    gpu_install_memory_hooks();
    debug_install_memory_hooks();
    start_frame_loop(state);
    if (const int status = init_devices(state, mounted); status >= 0) return status;
    if (const int status = open_game_window(state, mounted); status >= 0) return status;

    prepare_cpu();
    if (!settle_bios_boot_plan(state)) return 1;
    savestate_register_runtime();
    savestate_start_for_run(state);
    psx_start_refusal_reset();
    std::printf("psxzorv runtime: executing from PC=0x%08X\n", s_cpu.pc);
    std::printf("psxzorv: thread scheduler = %s (PSX_HLE_SCHEDULER)\n",
                psx_hle_scheduler_enabled() ? "HLE (deterministic TCB)" : "LLE (host fibers)");
    std::fflush(stdout);
    psx_leave_on_stop_request();
    psx_scheduler_run(&s_cpu);

    write_exit_trace(&s_cpu);
    std::printf("psxzorv runtime: execution completed, PC=0x%08X\n", s_cpu.pc);
    shutdown_runtime();
    close_game_window();
    return 0;
}
