// Pad overrides and the scripted input route: what debug commands impose on the pads.
#pragma once

#include <cstdint>

extern "C" {

// The word port 1 sees at this poll: an active route's step, else the held or counted override,
// else -1. Each call is one poll: counted presses and route steps count down here.
int debug_server_get_input_override(void);
// The same for port 2.
int debug_server_get_input_override_port2(void);
// Multitap slot index 2..7: its word while active (counting its countdown down), else -1.
int debug_server_get_input_override_extra(int index);
// 1 and the four stick bytes (lx in the low byte) while the axis override is active, else 0.
int debug_server_get_axis_override(uint32_t* packed);
// 1 and the host layer's buttons, sticks (lx low), lt and rt while it is active, else 0.
int debug_server_get_host_pad(uint16_t* buttons, uint32_t* sticks, uint8_t* lt, uint8_t* rt);
// 1 and the two trigger values while the trigger override is active, else 0.
int debug_server_get_trigger_override(int32_t* lt, int32_t* rt);
// -1 automatic, else 0, 1 or 2.
int debug_server_get_pad_type_override(void);
// Port index 0 or 1: -1 automatic, 0 disconnected, 1 connected; -1 for other indexes.
int debug_server_get_pad_connected_override(int port);
// 1 when port 1 is forced: its word, the axis override, the host layer or a route on port 1.
int debug_server_input_override_active(void);
// A savestate was loaded: a route waiting for the load restarts at its first step.
void debug_server_note_savestate_loaded(void);
// The turbo flag set by the "turbo" command.
int debug_server_turbo_enabled(void);

}  // extern "C"

// PSX_DEBUG_INITIAL_PAD_TYPE: arms a cold-boot override (all released, centred sticks, the type).
void debug_pad_overrides_apply_env(void);
// Back to no override, no route and turbo off (tests).
void debug_pad_overrides_reset(void);
