// Game options persistence and the mod runtime at start-up, after the memory-card folder is settled.
#include "frontend/startup/config_steps/game_options_start.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "config/folders.h"
#include "config/game_options.h"
#include "frontend/frame_loop/game_options_file.h"
#include "frontend/startup/config_steps/game_run_values.h"
#include "frontend/startup/reports/launch_timing.h"
#include "mods/runtime/mod_runtime.h"
#include "mods/runtime/mod_services.h"
#include "runtime/found_files.h"
#include "runtime/path_trust.h"

namespace fs = std::filesystem;

namespace {

// Media-preparer calls and plugin activation are scopes of the launch timing.
bool timed_mod_call(PSXZorvV4::ModTimedStage stage, const std::string& package, const std::string& feature,
                    const std::function<bool()>& call) {
    PSXZorvV4::HostLaunchTimingScope scope(static_cast<PSXZorvV4::HostLaunchStage>(stage), package.c_str(),
                                           feature.c_str());
    const bool ok = call();
    if (ok) scope.set_ok();
    return ok;
}

}  // namespace

void arm_game_options(const StartupState& state) {
    if (!state.config) return;
    PSXZorvV4::GameOptions options;
    // Found by its name beside game.toml: passed over when it is another user's or others can write it.
    const fs::path beside = fs::path(state.active_config_path).parent_path();
    const fs::path folder = beside.empty() ? fs::path(".") : beside;
    const fs::path options_file = folder / "game_options.toml";
    std::error_code ec;
    if (fs::exists(fs::symlink_status(options_file, ec))) {
        const std::string why = found_file_problem(folder.string(), folder.string(), "game_options.toml", path_trust_user());
        if (!why.empty()) {
            found_file_pass_over(options_file.string(), why);
            return;
        }
    }
    try {
        options = PSXZorvV4::load_game_options(options_file);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "psxzorv: game_options.toml ignored: %s\n", e.what());
        return;
    }
    if (options.empty()) return;
    const std::string& id = state.config->id;
    const std::string file = (fs::path(state.memcard_dir) / ((id.empty() ? "game" : id) + ".options")).string();
    std::vector<uint32_t> addresses;
    std::vector<int32_t> widths;
    std::vector<const char*> names;
    std::vector<int32_t> minimums;
    std::vector<int32_t> maximums;
    for (const PSXZorvV4::GameOption& o : options) {
        addresses.push_back(o.addr);
        widths.push_back(o.size);
        names.push_back(o.name.c_str());
        minimums.push_back(o.has_range ? int32_t(std::clamp<int64_t>(o.min, INT32_MIN, INT32_MAX)) : INT32_MIN);
        maximums.push_back(o.has_range ? int32_t(std::clamp<int64_t>(o.max, INT32_MIN, INT32_MAX)) : INT32_MAX);
    }
    const int count = int(options.size());
    game_options_configure(file.c_str(), addresses.data(), widths.data(), names.data(), minimums.data(),
                           maximums.data(), count);
    // The values go back to the file at every normal exit.
    static const bool saved_at_exit = std::atexit(game_options_save_now) == 0;
    (void)saved_at_exit;
    const int armed = game_options_field_count();
    if (armed < count) {
        std::fprintf(stderr, "psxzorv: game_options.toml: %d option(s) after the first %d ignored\n", count - armed,
                     armed);
    }
    std::printf("psxzorv: game options persistence armed (%d field(s)) -> %s\n", armed, file.c_str());
}

void start_mod_runtime(const StartupState& state) {
    const GameRunValues& g = game_run_values();
    std::string error;
    PSXZorvV4::mod_set_launch_timing(timed_mod_call);
    const fs::path program_folder = exe_dir_from_argv(state.argv[0]);
    std::error_code ec;
    if (fs::exists(program_folder / "mods", ec) && !program_folder_entry_trusted(program_folder, "mods")) return;
    if (!PSXZorvV4::mod_runtime_initialize(program_folder / "mods", g.title_id, g.program_entry,
                                           state.chosen_disc, &error)) {
        std::fprintf(stderr, "psxzorv: mods unavailable: %s\n", error.c_str());
    }
}
