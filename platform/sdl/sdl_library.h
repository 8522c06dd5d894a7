// SDL loaded on the first call into it: a run that opens no window, plays no sound and reads no
// gamepad never maps SDL nor the window, audio and input libraries below it.
#pragma once

// The SDL library, loaded with dlopen by the first call of an SDL function.
#define SDL_LIBRARY_NAME "libSDL2-2.0.so.0"

// Nonzero once SDL is loaded.
extern "C" int sdl_library_loaded(void);

// Loads SDL and binds every SDL function the program calls; later calls return at once. A missing
// library or function ends the process with status 127 and a line naming it, as the dynamic loader
// does for a library linked at start.
extern "C" void sdl_library_load(void);
