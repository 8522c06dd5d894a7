// The reader of the title's runtime defaults in a parsed game.toml.
#pragma once

#include <filesystem>
#include <string>

#include <toml.hpp>

#include "config/game_toml/runtime_defaults/runtime_config.h"

namespace PSXZorvV4 {

// Reads [localization], [runtime], [tembrel_timing], [timing], [video], [launcher], [audio] and
// [controller] of the parsed game.toml `root`; relative paths resolve against `project_root`.
// Returns the whole record or throws (std::runtime_error, or the TOML library's errors).
RuntimeConfig parse_runtime_block(const toml::value& root, const std::filesystem::path& project_root);

// The key's value as a double: a TOML float unchanged, an integer converted; other types throw.
double toml_number(const toml::value& table, const std::string& key);

}  // namespace PSXZorvV4
