// Game mode at start-up: the decision, its line and what it does to the launcher and the window.
#include "frontend/startup/game_mode.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "runtime/clock/host_clock.h"
#include "runtime/env_switch.h"

namespace {

bool disc_set_up(const StartupState& state) {
    if (state.options.disc) return true;
    std::error_code ec;
    return !state.chosen_disc.empty() && std::filesystem::exists(state.chosen_disc, ec);
}

}  // namespace

void settle_game_mode(StartupState& state) {
    StartupOptions& o = state.options;
    const int command_line_choice = o.fullscreen_choice;
    const PsxGameModeEnv env = {env_switch_text("PSX_GAME_MODE"), std::getenv("XDG_CURRENT_DESKTOP"),
                                std::getenv("GAMESCOPE_WAYLAND_DISPLAY"), std::getenv("SteamGamepadUI"),
                                o.game_mode_choice};
    const char* reason = "desktop";
    if (psx_game_mode_detect(&env, &reason) && !o.headless && !o.hidden_window) {
        const bool straight_to_game = disc_set_up(state) ? !(o.launcher_forced && !o.no_launcher) : o.no_launcher;
        const char* label = "no launcher";
        if (straight_to_game) {
            o.no_launcher = true;
            o.fullscreen_choice = 1;
            state.fullscreen_by_game_mode = true;
        } else {
            o.no_launcher = false;
            label = "launcher first (no disc set up yet)";
        }
        std::printf("psxzorv: game mode (%s): fullscreen, %s\n", reason, label);
    }
    if (command_line_choice >= 0) {
        o.fullscreen_choice = command_line_choice;
        state.fullscreen_by_game_mode = false;
    }
}
