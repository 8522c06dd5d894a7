// The mod runtime's start-up entry and the flags the front end hands it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace PSXZorvV4 {

// Prepares the mod runtime for the title; false with the reason in *error (when given) when mods
// are unavailable. This build applies no mod packages: a package switched on for the game is refused.
bool mod_runtime_initialize(const std::filesystem::path& mods_root, const std::string& game_id, uint32_t entry,
                            const std::string& exe_path, std::string* error);
void mod_runtime_set_hide_hidden_features(bool hide);
bool mod_runtime_hide_hidden_features();
void mod_runtime_set_netplay_content_negotiation(bool on);
bool mod_runtime_netplay_content_negotiation();

}  // namespace PSXZorvV4
