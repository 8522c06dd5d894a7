// The debug server's resize of the game window.
#pragma once

extern "C" {

// Resizes the game window to width x height (each 64..16384) with the render thread held around
// the resize. 1 when the window was resized; 0 when a size is out of range or there is no window.
int psx_debug_window_size(int width, int height);

}  // extern "C"
