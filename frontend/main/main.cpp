// Process entry: the start-up sequence from the command line to the game run.
#include <cstdio>
#include <cstdlib>

#include "config/disc_and_bios/disc_for_run.h"
#include "config/disc_and_bios/disc_keys.h"
#include "config/run_flags.h"
#include "devices/input/host_pause.h"
#include "frontend/game_run/game_run.h"
#include "frontend/game_run/launcher_services/launcher_handover.h"
#include "frontend/game_run/overlay_worker/overlay_worker_start.h"
#include "frontend/startup/reports/bios_phase_report.h"
#include "frontend/startup/build_identity.h"
#include "frontend/startup/command_line.h"
#include "frontend/startup/reports/crash_trace.h"
#include "frontend/startup/disc_choice_step.h"
#include "frontend/startup/reports/freeze_dump.h"
#include "frontend/startup/reports/report_place.h"
#include "frontend/startup/config_steps/frontend_defaults.h"
#include "frontend/startup/config_steps/game_config_step.h"
#include "frontend/startup/game_mode.h"
#include "frontend/startup/config_steps/game_options_start.h"
#include "frontend/startup/given_bios.h"
#include "frontend/startup/options.h"
#include "frontend/startup/config_steps/player_settings_start.h"
#include "frontend/translation/translation_start.h"
#include "frontend/startup/config_steps/regional.h"
#include "frontend/startup/shutdown.h"
#include "frontend/startup/startup_state.h"
#include "frontend/startup/tool_modes.h"
#include "frontend/startup/config_steps/user_folders.h"
#include "launcher/window/boot_timing.h"
#include "launcher/window/launcher_window.h"
#include "mods/package_store/selection/launcher_provider.h"
#include "mods/runtime/mod_runtime.h"
#include "mods/runtime/netplay_profiles.h"
#include "runtime/env_switch.h"
#include "runtime/path_trust.h"
#include "state/netplay/netplay_config.h"

namespace {

char g_stdout_buffer[1024];
char g_stderr_buffer[1024];

// True when the launcher would be shown; never in a headless run.
bool launcher_mode(const StartupOptions& o, bool settings_skip) {
    if (o.headless) return false;
    if (o.launcher_forced) return !o.hidden_window;
    return !o.no_launcher && !o.hidden_window && !settings_skip && !env_switch_set("PSX_NO_LAUNCHER");
}

// The launcher decision at its place in the sequence: forced, or neither refused by PSX_NO_LAUNCHER,
// the no-launcher flag nor the settings.
bool launcher_runs(const StartupOptions& o, const PSXZorvV4::UserSettings& settings) {
    if (o.launcher_forced) return true;
    const int command_line = o.no_launcher ? 2 : 0;
    return !env_switch_set("PSX_NO_LAUNCHER") &&
           zorv_launcher_cli_should_skip(command_line, settings.has_skip_launcher && settings.skip_launcher) == 0;
}

void update_launcher_mode(StartupState& state, bool settings_skip) {
    state.launcher_mode = launcher_mode(state.options, settings_skip);
    psx_frontend_set_launcher_shown(state.launcher_mode);
}

}  // namespace

int main(int argc, char** argv) {
    path_mask_others_write();
    if (psx_help_requested(argc, argv)) {
        psx_print_usage(stdout, program_file_name(argc > 0 ? argv[0] : nullptr));
        std::fflush(stdout);
        return 0;
    }
    disc_keys_install_identify_services();
    const int regional = PSXZorvV4::regional::startup(argc, argv);
    if (regional >= 0) return regional;
    std::setvbuf(stdout, g_stdout_buffer, _IOLBF, sizeof g_stdout_buffer);
    std::setvbuf(stderr, g_stderr_buffer, _IOLBF, sizeof g_stderr_buffer);
    std::fprintf(stderr, "psxzorv: main() entered\n");
    std::fprintf(stderr, "psxzorv: execution=%s identity=%s\n", psx_execution_kind(), psx_build_identity());
    std::fflush(stderr);
    launcher_boot_timing_mark("host:main_enter");
    psx_host_pause_set_refuse_probe(host_pause_refuse_netplay);

    if (const int at = find_mod_plugin_audit(argc, argv); at != 0) return run_mod_plugin_audit(argc, argv, at);

    psx_crash_trace_install_handlers();
    psx_stop_watch_start();
    bios_phase_report_install();
    launcher_boot_timing_mark("host:crash_handlers");
    freeze_heartbeat_start("psx-runtime");
    set_session_disc_source(PSXZorvV4::mod_runtime_effective_disc_path);

    StartupState state;
    state.argc = argc;
    state.argv = argv;
    psx_netplay_set_rollback_query(psx_mod_netplay_rollback_supported);
    psx_netplay_apply_env(&state.options.netplay);
    if (const int status = parse_command_line(argc, argv, &state.options); status != 0) return status;
    StartupOptions& o = state.options;
    psx_frontend_set_headless(o.headless);
    if (o.data_dir && !setup_data_dir(argv[0], *o.data_dir)) return 1;
    settle_report_folder(argv[0]);
    if (!given_bios_exists(o, argv[0])) return 1;
    apply_run_overrides(state);
    update_launcher_mode(state, false);
    // Unlike --hidden-window, the variable alone leaves the launcher step in place.
    if (env_switch_on("PSX_HIDDEN_WINDOW")) o.hidden_window = true;
    psx_frontend_set_hidden_window(o.hidden_window);
    update_launcher_mode(state, false);
    if (!o.disc && !PSXZorvV4::regional::selected_disc().empty()) state.chosen_disc = PSXZorvV4::regional::selected_disc();

    if (const int status = locate_and_load_game_config(state); status >= 0) return status;
    launcher_boot_timing_mark("host:game_config_done");
    load_and_apply_settings(state);
    start_translation(state);
    update_launcher_mode(state, state.settings.has_skip_launcher && state.settings.skip_launcher);
    if (!settle_memcard_dir(state)) return 1;
    arm_game_options(state);
    start_mod_runtime(state);
    launcher_boot_timing_mark("host:pre_overlay_worker");
    if (!overlay_worker_start(state)) return 1;
    if (o.launcher_disc_check) {
        overlay_worker_join_dropping_failure();
        return run_launcher_disc_check(state);
    }
    settle_game_mode(state);
    update_launcher_mode(state, state.settings.has_skip_launcher && state.settings.skip_launcher);
    if (o.renderer_choice >= 0) state.renderer = o.renderer_choice;
    psx_leave_on_stop_request();
    if (launcher_runs(o, state.settings)) {
        if (const int status = run_launcher(state); status >= 0) return status;
        update_translation_language(state);
    }
    if (!overlay_worker_join_for_run()) return 1;
    settle_disc_choice(state);
    return run_game(state);
}
