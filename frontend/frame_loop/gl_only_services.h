// Dynamic resolution and the in-game menu: both draw through the OpenGL renderer and are not built
// yet, so setting them up attaches nothing.
#pragma once

extern "C" {

// Enables dynamic resolution when the renderer and the settings allow it.
void dynres_setup(void);
// Attaches the in-game menu to the run: program path, mounted disc, the title's lock flags and pad mode.
void zorv_overlay_setup(const char* argv0, const char* disc_path, int lock_mode, int lock_device, int pad_mode);

}  // extern "C"
