// Game mode at start-up: straight to the game in fullscreen with a disc set up, else the launcher.
#include "frontend/startup/game_mode.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/frontend/program_runner.h"

namespace game_mode_test {

namespace {

class GameMode : public ::testing::Test {
protected:
    void SetUp() override { clear(); }
    void TearDown() override { clear(); }
    static void clear() {
        for (const char* name : {"PSX_GAME_MODE", "XDG_CURRENT_DESKTOP", "GAMESCOPE_WAYLAND_DISPLAY", "SteamGamepadUI"}) {
            unsetenv(name);
        }
    }
    std::string settle(StartupState& state) {
        testing::internal::CaptureStdout();
        settle_game_mode(state);
        return testing::internal::GetCapturedStdout();
    }
    TempFolder folder;
};

TEST_F(GameMode, DecisionsAndLines) {
    write_file(folder / "game.iso", "x");
    struct Case {
        const char* name;
        const char* env_name;
        const char* env_value;
        bool disc_option;
        std::string chosen_disc;
        bool launcher_forced;
        bool headless;
        int game_mode_choice;
        int cli_fullscreen;
        std::string line;
        bool no_launcher;
        int fullscreen;
    };
    const std::string disc = (folder / "game.iso").string();
    const std::string gone = (folder / "gone.iso").string();
    const std::vector<Case> cases = {
        {"gamescope with a disc", "XDG_CURRENT_DESKTOP", "gamescope", true, "", false, false, -1, -1,
         "psxzorv: game mode (gamescope session): fullscreen, no launcher\n", true, 1},
        {"forced launcher", "XDG_CURRENT_DESKTOP", "gamescope", true, "", true, false, -1, -1,
         "psxzorv: game mode (gamescope session): fullscreen, launcher first (no disc set up yet)\n", false, -1},
        {"no disc set up", "SteamGamepadUI", "1", false, "", false, false, -1, 0,
         "psxzorv: game mode (Steam gamepad session): fullscreen, launcher first (no disc set up yet)\n", false, 0},
        {"a remembered disc that exists", "PSX_GAME_MODE", "1", false, disc, false, false, -1, -1,
         "psxzorv: game mode (PSX_GAME_MODE): fullscreen, no launcher\n", true, 1},
        {"a remembered disc that is gone", "PSX_GAME_MODE", "1", false, gone, false, false, -1, -1,
         "psxzorv: game mode (PSX_GAME_MODE): fullscreen, launcher first (no disc set up yet)\n", false, -1},
        {"the windowed choice wins", "PSX_GAME_MODE", "1", true, "", false, false, -1, 0,
         "psxzorv: game mode (PSX_GAME_MODE): fullscreen, no launcher\n", true, 0},
        {"PSX_GAME_MODE=0", "PSX_GAME_MODE", "0", true, "", false, false, -1, -1, "", false, -1},
        {"--no-game-mode under gamescope", "GAMESCOPE_WAYLAND_DISPLAY", "gamescope-0", true, "", false, false, 0, -1,
         "", false, -1},
        {"headless", "PSX_GAME_MODE", "1", true, "", false, true, -1, -1, "", false, -1},
        {"desktop", nullptr, nullptr, true, "", false, false, -1, -1, "", false, -1},
    };
    for (const Case& c : cases) {
        clear();
        if (c.env_name) setenv(c.env_name, c.env_value, 1);
        StartupState state;
        if (c.disc_option) state.options.disc = disc;
        state.chosen_disc = c.chosen_disc;
        state.options.launcher_forced = c.launcher_forced;
        state.options.headless = c.headless;
        state.options.game_mode_choice = c.game_mode_choice;
        state.options.fullscreen_choice = c.cli_fullscreen;
        EXPECT_EQ(settle(state), c.line) << c.name;
        EXPECT_EQ(state.options.no_launcher, c.no_launcher) << c.name;
        EXPECT_EQ(state.options.fullscreen_choice, c.fullscreen) << c.name;
    }
}

}  // namespace

}  // namespace game_mode_test
