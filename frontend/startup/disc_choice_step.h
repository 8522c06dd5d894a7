// The disc a game run mounts, decided after the launcher from the settings' remembered disc.
#pragma once

#include "frontend/startup/startup_state.h"

// Without --disc: the remembered disc number selects a disc of a set this build boots, and a disc
// of another program of the set is replaced by this program's own.
void settle_disc_choice(StartupState& state);
