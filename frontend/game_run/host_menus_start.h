// The host menus at start-up: the runtime menu's object and the frame loop's menu services.
#pragma once

#include <string>

struct FrameLoopServices;

// Builds the runtime menu once the disc roster is known and installs the disc tray's front-end hook.
void host_menus_register_runtime(const std::string& settings_path);
void host_menus_fill_services(FrameLoopServices* services);
