// The mod runtime's start-up, its state accessors and the setters other subsystems call.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace PSXZorvV4 {

// Resets the runtime state and loads the package store under `mods_root`; false with the store's
// reason in *error (when given), and mods stay off.
bool mod_runtime_initialize(const std::filesystem::path& mods_root, const std::string& game_id, uint32_t entry,
                            const std::string& disc_path, std::string* error);
const std::filesystem::path& mod_runtime_root();
std::filesystem::path mod_runtime_state_dir();
// The derived disc image the committed plan wants mounted; empty when there is none.
std::string mod_runtime_effective_disc_path();
// Stores the launcher table's `conceal_hidden` word (the title's hide_hidden_mod_features).
void mod_runtime_set_hide_hidden_features(bool hide);
void mod_runtime_set_netplay_content_negotiation(bool on);
bool mod_runtime_netplay_content_negotiation();
// The player count the active title netplay profile chooses, else `fallback`.
int mod_runtime_netplay_player_limit(int fallback);
// The plan fingerprint agreed for the current netplay session; empty outside one.
void mod_runtime_set_session_plan_fp(const std::string& fingerprint);
const std::string& mod_runtime_session_plan_fp();

}  // namespace PSXZorvV4

extern "C" {

// Whether snapshot registrations under `name` take part in savestates: the profile's plugin during
// a title netplay session, else the packages of the usable plan.
int mod_runtime_snapshot_package_active(const char* name);

}  // extern "C"
