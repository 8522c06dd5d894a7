// Hold-frame present: the last picture shown again while a pause or wait loop holds the guest.
#pragma once

extern "C" {

// 1 when the last picture was presented again with the overlays; 0 (nothing drawn) when there is
// no context, no window copy of a last present or no window area.
int gl_renderer_present_hold_last(void);

}  // extern "C"
