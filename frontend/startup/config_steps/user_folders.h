// The data folder, the run-only setting overrides and the memory-card folder of start-up.
#pragma once

#include "frontend/startup/startup_state.h"

// Creates and seeds the --data-dir folder; false after printing why it cannot be used.
bool setup_data_dir(const char* argv0, const std::string& value);
// Registers the settings path and offers every --set entry (and the --fullscreen/--windowed one).
void apply_run_overrides(StartupState& state);
// Settles the memory-card folder from game.toml, settings and --memcard-dir; false after a
// "memcard_dir" refusal.
bool settle_memcard_dir(StartupState& state);
