// The title configuration game.toml: the values start-up reads of it.
#pragma once

#include <string>

namespace PSXZorvV4 {

struct GameConfig {
    std::string name;
    std::string id;
    std::string memcard_dir;  // [runtime] memcard_dir, as written
};

// Parses game.toml; throws std::runtime_error with one line beginning with the file's absolute
// path when the file cannot be read or is not valid TOML.
GameConfig load_game_config(const std::string& path);

}  // namespace PSXZorvV4
