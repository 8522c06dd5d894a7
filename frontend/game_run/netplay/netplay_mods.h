// The mod plan a netplay match commits at start-up.
#pragma once

#include <cstdint>
#include <string>

// The title profile's aspect index for a match picture of w x h: 2 for 21:9, 1 for 16:9, else 0
// (also when either side is not positive).
uint32_t netplay_aspect_code(int32_t width, int32_t height);

// Commits the mods of a netplay match for `disc`: the title profile's plan (with the match aspect
// offered to it), else the lobby or direct plan when content negotiation is on, else only this
// player's own view features. False fills `error`.
bool netplay_commit_mods(const std::string& disc, std::string* error);
