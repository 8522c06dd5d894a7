// Widescreen background compositing as the renderers ask for it.
#pragma once

extern "C" {

// 1 when the widescreen background must be composited in full (native-wide mode 2 with a wide aspect
// and the phase or flat backdrop on).
int gpu_ws_background_requires_full_composite(void);

}  // extern "C"
