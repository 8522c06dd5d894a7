// Front-end services that the host window and menu commands call: the game window's size, the
// in-game menu's host report and the debug keys. The front end registers them; the debug area
// cannot call up.
#pragma once

#include <cstddef>

struct DebugHostServices {
    // Resizes the game window; 0 when refused.
    int (*window_size)(int width, int height);
    // The in-game menu host members without braces; the snprintf length.
    int (*menu_host_json)(char* buffer, size_t size);
    // Toggles the debug key `key` ('0'..'9', 'b', 'c', 'd') and describes its state; 1 toggled.
    int (*toggle_key)(char key, char* buffer, size_t size);
};

// Copies the table (null clears it); with a service left null the command answers as refused.
void debug_set_host_services(const DebugHostServices* services);
