// The title's display name, "PSXZorv" until start-up sets it from game.toml.
#pragma once

#include <string>

const std::string& psx_game_title(void);
void psx_set_game_title(const std::string& title);
