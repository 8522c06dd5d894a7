// Pad overrides and the scripted input route: what debug commands impose on the pads.
#pragma once

#include <cstdint>

extern "C" {

// The word port 1 sees at this poll: an active route's step, else the held or counted override,
// else -1. Each call is one poll: counted presses and route steps count down here.
int debug_input_override(void);
// The same for port 2.
int debug_input_override_port2(void);
// A savestate was loaded: a route waiting for the load restarts at its first step.
void debug_server_note_savestate_loaded(void);
// The turbo flag set by the "turbo" command.
int debug_server_turbo_enabled(void);

}  // extern "C"

// PSX_DEBUG_INITIAL_PAD_TYPE: arms a cold-boot override (all released, centred sticks, the type).
void debug_pad_overrides_apply_env(void);
// Back to no override, no route and turbo off (tests).
void debug_pad_overrides_reset(void);
