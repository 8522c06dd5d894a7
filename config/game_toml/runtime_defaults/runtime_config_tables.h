// The table readers of parse_runtime_block, in their reading order; each throws on the first problem.
#pragma once

#include <cstdint>
#include <filesystem>

#include <toml.hpp>

#include "config/game_toml/runtime_defaults/runtime_config_read.h"

namespace PSXZorvV4 {

// The whole 64-bit integer taken as unsigned lies in lo..hi (so a negative value never does).
inline bool unsigned_in(int64_t value, uint64_t lo, uint64_t hi) {
    return static_cast<uint64_t>(value) >= lo && static_cast<uint64_t>(value) <= hi;
}

void read_timing_tables(const toml::value& root, RuntimeConfig& config);
void read_video_table(const toml::value& root, const std::filesystem::path& project_root, RuntimeConfig& config);
void read_launcher_audio_controller(const toml::value& root, RuntimeConfig& config);

}  // namespace PSXZorvV4
