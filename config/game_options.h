// Game options files: persistent guest-RAM values a title declares as [[option]] tables.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace PSXZorvV4 {

struct GameOption {
    std::string name;
    uint32_t addr = 0;
    int32_t size = 0;  // 1 or 2 bytes
    uint32_t init_store_pc = 0;
    bool has_range = false;
    int64_t min = 0;
    int64_t max = 0;
};

using GameOptions = std::vector<GameOption>;

// The options of the file at `path`, in file order; empty for an empty path or a missing file.
// Throws std::runtime_error (or the TOML library's errors) for a malformed file.
GameOptions load_game_options(const std::filesystem::path& path);

}  // namespace PSXZorvV4
