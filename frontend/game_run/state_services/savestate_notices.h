// What the player is told after a savestate save, load or refusal.
#pragma once

extern "C" {

// The on-screen message for a save or load of `slot` (12 the quick slot); a successful load also
// resets the local mouse and arms the input guard.
void psx_frontend_on_savestate_notify(int is_load, int slot, int ok);
// The local mouse reset and the input guard armed from now (a successful load, a port swap, a
// slot load asked for by its key).
void savestate_guard_input(void);
// Shows the refusal text for 3,000 ms.
void psx_frontend_on_savestate_refused(int is_load, int slot, const char* text);

}  // extern "C"
