// The disc roster of the title's game.toml: the "discs" list of its [game] table.
#pragma once

#include <string>
#include <vector>

// At most 8 paths of at most 1,023 bytes; relative ones are joined to `root`.
std::vector<std::string> read_disc_roster(const std::string& config_path, const std::string& root);
