// Start-up of the in-game text translation.
#include "frontend/translation/translation_start.h"

#include <filesystem>
#include <string>

#include "config/folders.h"
#include "frontend/startup/config_steps/game_run_values.h"
#include "frontend/startup/startup_state.h"
#include "text/tables/xlate_state.h"

namespace {

std::string player_language(const StartupState& state) {
    return state.settings.has_language ? state.settings.language : game_run_values().language;
}

}  // namespace

void start_translation(const StartupState& state) {
    // The tables beside game.toml, else beside the program: never the working folder's, which another
    // user may have filled.
    std::filesystem::path base = exe_dir_from_argv(state.argv != nullptr ? state.argv[0] : nullptr);
    if (!state.active_config_path.empty()) {
        const std::filesystem::path folder = std::filesystem::path(state.active_config_path).parent_path();
        base = folder.empty() ? std::filesystem::path(".") : folder;
    }
    text_xlate_init(base.c_str(), player_language(state).c_str());
}

void update_translation_language(const StartupState& state) {
    text_xlate_set_language(player_language(state).c_str());
}
