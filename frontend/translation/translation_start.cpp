// Start-up of the in-game text translation.
#include "frontend/translation/translation_start.h"

#include <filesystem>
#include <string>

#include "frontend/startup/config_steps/game_run_values.h"
#include "frontend/startup/startup_state.h"
#include "text/tables/xlate_state.h"

namespace {

std::string player_language(const StartupState& state) {
    return state.settings.has_language ? state.settings.language : game_run_values().language;
}

}  // namespace

void start_translation(const StartupState& state) {
    std::string base = ".";
    if (!state.active_config_path.empty()) {
        const std::filesystem::path folder = std::filesystem::path(state.active_config_path).parent_path();
        if (!folder.empty()) base = folder.string();
    }
    text_xlate_init(base.c_str(), player_language(state).c_str());
}

void update_translation_language(const StartupState& state) {
    text_xlate_set_language(player_language(state).c_str());
}
