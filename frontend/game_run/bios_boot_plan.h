// How the BIOS boots a game run: high-level emulation of kernel calls and the boot skip, settled
// from the run's switches, the environment and what the active BIOS image allows.
#pragma once

#include "frontend/startup/startup_state.h"

// Prints the plan's lines and configures it; false after the "build_defect" refusal (a BIOS
// routine table larger than the runtime holds).
bool settle_bios_boot_plan(const StartupState& state);
