// Locating and loading game.toml at start-up.
#include "frontend/startup/config_steps/game_config_step.h"

#include <cstdio>
#include <filesystem>

#include "config/disc_and_bios/disc_roster_run.h"
#include "config/folders.h"
#include "config/game_title.h"
#include "frontend/frame_loop/telemetry/video_records.h"
#include "frontend/startup/reports/crash_trace.h"
#include "frontend/startup/config_steps/game_config_apply.h"
#include "frontend/startup/config_steps/game_run_values.h"
#include "frontend/startup/config_steps/overlay_worker_inputs.h"
#include "frontend/startup/config_steps/regional.h"
#include "state/start_refusal_record.h"

namespace fs = std::filesystem;

namespace {

fs::path locate(const StartupState& state) {
    const char* argv0 = state.argv[0];
    fs::path path;
    if (state.options.game) {
        path = *state.options.game;
    } else {
        fs::path title_file = exe_file_from_argv(argv0).filename();
        if (title_file.extension() == ".exe") title_file = title_file.stem();
        const fs::path beside = exe_dir_from_argv(argv0) / (title_file.string() + ".game.toml");
        std::error_code ec;
        if (fs::is_regular_file(beside, ec) && program_folder_entry_trusted(beside.parent_path(), beside.filename())) {
            return beside;
        }
        return resolve_existing_runtime_path("game.toml", argv0);
    }
    if (!path.has_root_directory()) {
        if (const fs::path found = resolve_existing_runtime_path(path.c_str(), argv0); !found.empty()) return found;
    }
    return path;
}

}  // namespace

int locate_and_load_game_config(StartupState& state) {
    game_run_values_reset();
    overlay_worker_inputs_reset();
    if (!state.options.game && !PSXZorvV4::regional::profiles().empty()) {
        const fs::path regional = fs::path(PSXZorvV4::regional::self()).parent_path() / "game.toml";
        std::error_code ec;
        if (!fs::is_regular_file(regional, ec)) {
            std::fprintf(stderr, "Missing regional backend game.toml\n");
            return 1;
        }
    }
    state.active_config_path = locate(state).string();
    video_records_set_config_path(state.active_config_path.c_str());
    if (state.active_config_path.empty()) return -1;
    try {
        state.config = PSXZorvV4::load_game_config(state.active_config_path);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "psxzorv: failed to load --game %s: %s\n", state.active_config_path.c_str(), e.what());
        psx_start_refusal_set("config_unreadable", "Configuration could not be read",
                              ("This program could not read its configuration file and cannot start.\n\n" +
                               state.active_config_path + "\n\n" + e.what())
                                  .c_str());
        psx_crash_trace_set_exit_origin("start_refused");
        return 1;
    }
    if (!state.config->name.empty()) psx_set_game_title(state.config->name);
    const PSXZorvV4::GameConfig& config = *state.config;
    DiscRosterRun roster;
    for (const fs::path& disc : config.discs) roster.paths.push_back(disc.string());
    roster.serials = config.disc_serials;
    roster.booted.assign(config.program_discs.begin(), config.program_discs.end());
    set_front_end_disc_roster(roster);
    PSXZorvV4::set_user_settings_install_root(config.project_root);
    if (const int status = apply_game_config(state); status >= 0) return status;
    std::printf("psxzorv: loaded game config %s (%s, %s)\n", state.active_config_path.c_str(),
                state.config->name.c_str(), state.config->id.c_str());
    return -1;
}
