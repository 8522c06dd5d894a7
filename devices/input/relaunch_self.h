// Replacing the process with a fresh run of the program.
#pragma once

extern "C" {

// Stops the interval timers, clears the signal mask, flushes every stream and executes the
// program's own executable (else args[0]) with args followed by extra. Returns only on failure.
void psx_relaunch_self_with(int count, char* const* args, char* const* extra, int extra_count);

}  // extern "C"
