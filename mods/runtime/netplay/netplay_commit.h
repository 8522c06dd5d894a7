// The mod plans a netplay session commits (vanilla, lobby, direct, own view, title profile), the
// portable plan fingerprint peers compare, and the return to the player's own selection.
#pragma once

#include <string>
#include <vector>

#include "mods/package_store/package_manager.h"
#include "mods/package_store/selection/resolution.h"

struct PsxLobbyMatchCaps;
struct DEZEvuNetplayProfile;

namespace PSXZorvV4 {

struct RuntimeMods;

// The lobby's plan for this match: the host's packages, versions and features under the host's
// fingerprint. Without lobby data the direct plan is used. False with the reason; the player's
// selection and the session fingerprint are then as before.
bool mod_runtime_commit_for_netplay(const std::string& disc, std::string* error);
// The player's own selection, kept only when it yields a portable fingerprint, which becomes the
// session's.
bool mod_runtime_commit_for_direct_netplay(const std::string& disc, std::string* error);
// Only the features of the player's selection that stay out of the shared simulation; 1 unless a
// title profile's commit fails.
bool mod_runtime_commit_netplay_view(const std::string& disc, std::string* error);
// The fingerprint of the player's plan for `disc` when every resource has verified bytes, else
// empty (with the reason in *error when one is known).
std::string mod_runtime_plan_fingerprint_portable(const std::string& disc, std::string* error);
std::string mod_runtime_plan_fingerprint_portable();
// True outside a session plan, else when this machine's portable fingerprint equals it.
bool mod_runtime_verify_session_plan_fp(std::string* error);
bool netplay_resources_verified(const ModResolution& plan, std::string* error);
// Keys "package/feature" of the plan's features that only add this player's own view or input.
std::vector<std::string> mod_runtime_netplay_view_features(const ModResolution& plan);
bool mod_runtime_netplay_input_active();
bool mod_runtime_netplay_view_active();
void commit_netplay_own_features(const std::string& disc, std::string* error, bool host_only_filter);
bool package_has_enabled_feature(const ModPackage& package);
// A comma-separated list names `feature` (an empty list names every feature).
bool feat_csv_wants(const char* list, const std::string& feature);

// The title netplay profile's plan for the session.
bool mod_runtime_commit_netplay(const std::string& disc, std::string* error);
// The settings fingerprint of the lobby's settings offer for the selected profile.
bool mod_runtime_netplay_settings_fingerprint(const PsxLobbyMatchCaps* caps, std::string& out, std::string* error);
bool prepare_profile_settings(const DEZEvuNetplayProfile* profile, const PsxLobbyMatchCaps* caps,
                              ModResolution& plan, std::string& fingerprint, std::string* error);
ModPackageManager title_loading_selection();

// The lobby record the netplay commits read. This build's record stays all zero, so only tests
// supply one (through the source) to reach the commit of a lobby match.
const PsxLobbyMatchCaps* mod_runtime_lobby_caps();
void mod_runtime_set_lobby_caps_source_for_tests(const PsxLobbyMatchCaps* (*source)(void));

// Plan installation and disc measuring of the commit.
bool install_plan(RuntimeMods& mods, const ModResolution& plan, bool persist, bool verify_session,
                  std::string* error);
bool measured_disc_digest(const std::string& path, std::string& digest, std::string& error);

}  // namespace PSXZorvV4
