// The in-game menu draws through the OpenGL renderer and is not built yet, so setting it up
// attaches nothing.
#pragma once

extern "C" {

// Attaches the in-game menu to the run: program path, mounted disc, the title's lock flags and pad mode.
void zorv_overlay_setup(const char* argv0, const char* disc_path, int lock_mode, int lock_device, int pad_mode);

}  // extern "C"
