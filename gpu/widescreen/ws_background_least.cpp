// Stand-in until the widescreen background is built: no backdrop is composited, so none needs the
// full composite.
#include "gpu/widescreen/ws_background.h"

extern "C" int gpu_ws_background_requires_full_composite(void) { return 0; }
