// The OpenGL renderer for the textured-path tests: a hidden window on SDL's offscreen video driver
// (Mesa through EGL, no display needed) and the renderer made on it at scale 1.
#pragma once

// Makes the renderer; false (with SDL's or the renderer's reason in *why) when this machine has no
// OpenGL 3.3 context. The caller then skips.
bool gl_textured_context_start(const char** why);
// Ends the renderer and the window, and gives the video subsystem back.
void gl_textured_context_stop(void);
