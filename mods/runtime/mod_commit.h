// Committing the selected mods into a game run, and ending a match's mod state.
#pragma once

#include <functional>
#include <string>

namespace PSXZorvV4 {

// Commits the mod plan for `disc`; `persist` saves the selection (the player's own commit).
// False fills `error` with the reason; the plan in force then stays.
bool mod_runtime_commit(const std::string& disc, std::string* error, bool persist);
bool mod_runtime_prepare_resources(const std::string& disc, std::string* error);
// The launcher's progress report: a fraction (-1 for none) and a text; false cancels.
using ModPrepareProgress = std::function<bool(float, const std::string&)>;
// The player's commit made by the launcher before PLAY, reporting to `progress` (which may be
// empty) and stopping with "Preparation canceled." when it cancels.
bool mod_runtime_prepare_for_launcher(const std::string& disc, std::string* error, const ModPrepareProgress& progress);
// Drops the plan in force so that a netplay match plays without mods; always true.
bool mod_runtime_clear_for_netplay(std::string* error);
// Ends the mod state of a netplay match when the run returns to the lobby.
void mod_runtime_end_netplay();

}  // namespace PSXZorvV4
