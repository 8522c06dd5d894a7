// Stands in for the split netplay view until its owner is built: no local viewport applies.
#include "gpu/widescreen/ws_netplay_viewport.h"

extern "C" int32_t gpu_ws_netplay_local_viewport_width(void) { return 0; }
extern "C" int32_t gpu_ws_netplay_local_viewport_base_x(void) { return 0; }
