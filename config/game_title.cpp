// The title's display name, "PSXZorv" until start-up sets it from game.toml.
#include "config/game_title.h"

namespace {
std::string s_title = "PSXZorv";
}  // namespace

const std::string& psx_game_title(void) { return s_title; }
void psx_set_game_title(const std::string& title) { s_title = title; }
