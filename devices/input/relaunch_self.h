// Replacing the process with a fresh run of the program.
#pragma once

extern "C" {

// Stops the interval timers, clears the signal mask, flushes every stream and executes the
// program's own executable (else args[0]) with the `count` entries of args followed by the
// `extra_count` entries of extra. Returns only on failure (nothing to run, no memory, exec refused).
void psx_relaunch_self_with(int count, char* const* args, char* const* extra, int extra_count);
// psx_relaunch_self_with without extra arguments.
void psx_relaunch_self(int count, char* const* args);

}  // extern "C"
