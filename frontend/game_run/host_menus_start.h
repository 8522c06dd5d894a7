// The host menus at start-up: the runtime menu's object and the frame loop's menu services.
#pragma once

struct FrameLoopServices;

// Builds the runtime menu once the disc roster is known.
void host_menus_register_runtime(void);
void host_menus_fill_services(FrameLoopServices* services);
