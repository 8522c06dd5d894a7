// Game-start latch of the dispatch trace.
#pragma once

extern "C" {

// 1 once a dispatch has reached the title's entry, else 0.
int fntrace_is_game_started(void);
// Sets the latch from a saved state (non-zero = started).
void fntrace_restore_game_started(int started);

}  // extern "C"
