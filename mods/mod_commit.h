// Committing the selected mods into a game run, and ending a match's mod state.
#pragma once

#include <string>

namespace PSXZorvV4 {

// Commits the mod plan for `disc`; `for_game_run` is true for the commit that starts a run.
// False fills `error` with one line.
bool mod_runtime_commit(const std::string& disc, std::string* error, bool for_game_run);
// Ends the mod state of a netplay match when the run returns to the lobby.
void mod_runtime_end_netplay();

}  // namespace PSXZorvV4
