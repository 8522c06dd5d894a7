// The start-up values that pass from the configuration steps to the game run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "config/game_toml/game_config.h"
#include "config/settings/user_settings.h"
#include "frontend/startup/options.h"

struct StartupState {
    int argc = 0;
    char** argv = nullptr;
    StartupOptions options;
    std::string settings_path;
    std::string active_config_path;  // empty without game.toml
    std::optional<PSXZorvV4::GameConfig> config;
    PSXZorvV4::UserSettings settings;
    std::string chosen_disc;
    std::string memcard_dir;
    std::string card1;
    std::string card2;
    int renderer = -1;  // 0 software, 1 OpenGL, 2 Vulkan; -1 none chosen
    bool launcher_mode = false;
    bool launcher_unavailable = false;  // the launcher was to choose the disc but could not open
    bool played_from_launcher = false;  // PLAY in the launcher window started this run
    bool record_replay_from_boot = false;  // the launcher's "Record replay", for this launch only
    bool fullscreen_by_game_mode = false;  // game mode, not the command line, made the window request
    bool bios_hle_keep_intro = false;  // kernel HLE keeps the BIOS intro
    int32_t audio_buffer_ms = 180;
    // A launcher-started netplay match ends in the lobby instead of the exit; set when the launcher
    // hands back a match to start.
    bool return_to_lobby = false;
};
