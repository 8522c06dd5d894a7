// The host loops that hold the guest inside the vertical blank while the runtime menu is open or a
// host pause is held, and the reset of the presentation history after them.
#pragma once

extern "C" {

// Runs while the runtime menu is open; returns when it closes.
void runtime_menu_host_loop(void);
// Runs while the host pause depth is above 0; returns when the last reason is popped.
void host_pause_loop(void);
// Clears the frame loop's presentation history: the next picture starts a new schedule.
void present_session_reset(void);

}  // extern "C"
