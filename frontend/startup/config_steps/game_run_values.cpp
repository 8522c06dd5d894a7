// The run values that game.toml and settings.toml give the later start-up steps and the game run.
#include "frontend/startup/config_steps/game_run_values.h"

namespace {

GameRunValues s_values;

}  // namespace

GameRunValues& game_run_values() { return s_values; }
void game_run_values_reset() { s_values = GameRunValues{}; }
