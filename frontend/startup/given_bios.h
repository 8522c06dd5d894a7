// The BIOS named on the command line: it must exist.
#pragma once

#include "frontend/startup/options.h"

// True when no BIOS was named or the named one exists (a file or a folder, resolved as the run
// resolves it); otherwise one line and a start refusal, and the caller ends with status 1.
bool given_bios_exists(const StartupOptions& options, const char* argv0);
