// The tool modes of the command line that do their work and end the process.
#pragma once

#include "frontend/startup/startup_state.h"

// The index of "--audit-mod-plugins" in argv[1..], or 0.
int find_mod_plugin_audit(int argc, char** argv);
// Audits the folders after argv[at]; returns 0 for PASS, 1 for FAIL.
int run_mod_plugin_audit(int argc, char** argv, int at);
// Checks the run's disc against the title and prints its one line; returns 0 or 1.
int run_launcher_disc_check(const StartupState& state);
