// Front-end services that the host window and menu commands call: the game window's size and the
// in-game menu's host report. The front end registers them; the debug area cannot call up.
#pragma once

#include <cstddef>

struct DebugHostServices {
    // Resizes the game window; 0 when refused.
    int (*window_size)(int width, int height);
    // The in-game menu host members without braces; the snprintf length.
    int (*menu_host_json)(char* buffer, size_t size);
};

// Copies the table (null clears it); with a service left null the command answers as refused.
void debug_set_host_services(const DebugHostServices* services);
