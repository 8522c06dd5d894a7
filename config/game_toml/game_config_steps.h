// The table readers that load_game_config runs in order; each throws on the first problem.
#pragma once

#include <filesystem>
#include <string>

#include <toml.hpp>

#include "config/game_toml/game_config.h"

namespace PSXZorvV4 {

struct GameConfigReading {
    const toml::value& root;
    std::string path;  // config_path as text, the first "{}" of most messages
    std::filesystem::path project_root;
    bool has_set = false;  // the root holds [set]
    std::string exe_text;  // [game] exe (or rom) as written
};

void read_program_table(GameConfigReading& reading, GameConfig& config);
void read_netplay_table(const GameConfigReading& reading, GameConfig& config);
void read_recompiler_settings(const GameConfigReading& reading, GameConfig& config);
void read_code_lists(const GameConfigReading& reading, GameConfig& config);
void read_vsync_query(const GameConfigReading& reading, GameConfig& config);
void read_draw_distance_clamps(const GameConfigReading& reading, GameConfig& config);
void read_mod_immediate_sites(const GameConfigReading& reading, GameConfig& config);

}  // namespace PSXZorvV4
