// The console's devices brought up for a game run, the disc identified, the run's resources taken.
#pragma once

#include <string>

#include "frontend/startup/startup_state.h"

// Runs the device set-up in its fixed order. Returns -1 when the run goes on, else the process's
// exit status (after a refusal or a rejected input route).
int init_devices(const StartupState& state, const std::string& mounted);

// Takes the card folder for this process until it ends. False when another running copy, or another
// program of the set, holds it: the player is then told "Already running" and the start is refused.
bool take_program_set_lock(const StartupState& state);

// One line on standard error and an on-screen message for each bound memory card that is not in
// its slot, saying why.
void report_absent_memory_cards(void);
// A data folder that cannot be written (a read-only mount, say) is named once with the cause, on
// standard error and on screen, over the start-up messages of the cards and key bindings it
// explains: nothing of this run is kept there.
void report_unwritable_data_folder(const StartupState& state);
