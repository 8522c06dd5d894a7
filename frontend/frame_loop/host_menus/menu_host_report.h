// The in-game menu's host state as the debug server reports it.
#pragma once

#include <cstddef>

extern "C" {

// Writes, without braces, "provider", "attached", "default_selection", "open", "paused",
// "pause_depth", "ui_capture", "netplay", "internal_resolution", "fullscreen", "render_thread",
// "frame_generation", "disc_count", "disc_mounted", "volume", "p1_deadzone", "p2_device",
// "p1_cross_scancode" and "p1_cross_button"; the provider name quoted, the rest as integers.
// Returns the snprintf result.
int psx_debug_menu_host_json(char* buffer, size_t size);

}  // extern "C"
