// The parse of the command line into the start-up values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "state/netplay/netplay_config.h"


// The netplay configuration with its defaults.
inline PsxNetplayConfig netplay_config_defaults() {
    PsxNetplayConfig config;
    psx_netplay_config_defaults(&config);
    return config;
}

struct StartupOptions {
    std::string bios_path = "bios/SCPH5552.BIN";
    bool bios_given = false;
    std::optional<std::string> game;
    std::optional<std::string> disc;
    std::optional<std::string> memcard_dir;
    std::optional<std::string> data_dir;
    std::vector<std::string> set_list;
    int debug_port = -1;
    int fullscreen_choice = -1;  // 1 fullscreen, 0 windowed
    int renderer_choice = -1;    // 0 software, 1 OpenGL, 2 Vulkan
    std::optional<std::string> window_title;
    std::optional<std::string> replay_file;
    std::optional<std::string> replay_verdict_file;
    bool replay_fast = false;
    bool launcher_forced = false;
    bool launcher_disc_check = false;
    bool no_launcher = false;
    int game_mode_choice = -1;  // 1 on, 0 off
    bool headless = false;
    bool hidden_opengl = false;
    bool hidden_window = false;
    // Defaults here; main applies the PSX_NET* overrides before the command line.
    PsxNetplayConfig netplay = netplay_config_defaults();
};

// The value of the path option at argv[*index]: the longest run of following arguments (up to
// one beginning with "--"), joined by single spaces, that names an existing entry; else the next
// argument alone. An argument beginning with "--" is taken as it stands. Advances *index to the
// last argument used. Requires *index + 1 < argc.
std::string option_path_value(int argc, char** argv, int* index);

// Parses argv[1..] into `options`; the launcher's own options go through zorv_launcher_parse_cli_args
// (the last one wins) and argv itself stays as it was. Returns 0, or 2 after printing one line for an unknown option,
// a value option without its value, a --renderer name or --debug-port value it does not take, or
// a positional disc image (which belongs after --disc).
int parse_command_line(int argc, char** argv, StartupOptions* options);

