// Input routes of a game run: the route product and disc roster, the console-event executor,
// admission of PSX_INPUT_ROUTE_FILE, the identity check, and the frame-loop and pad hooks.
#pragma once

#include <string>

#include "devices/input/input_host_hooks.h"
#include "frontend/frame_loop/frame_services.h"
#include "frontend/startup/startup_state.h"

// After the devices are up: -1 when the run goes on, 2 when the route or a recording was refused.
int input_route_start_for_run(const StartupState& state, const std::string& mounted);
// After the BIOS backend is chosen: false when the route's identity refuses the run.
bool input_route_verify_for_run(void);
void input_route_fill_services(FrameLoopServices* services);
void input_route_fill_host_hooks(InputHostHooks* hooks);
