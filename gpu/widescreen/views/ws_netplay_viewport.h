// This player's local viewport of a split netplay view.
#pragma once

#include <cstdint>

extern "C" {

// Width in native pixels and base x of the local viewport; 0 or less when no local layout applies.
int32_t gpu_ws_netplay_local_viewport_width(void);
int32_t gpu_ws_netplay_local_viewport_base_x(void);

}  // extern "C"
