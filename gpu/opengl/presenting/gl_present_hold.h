// Hold-frame present: the last picture shown again while a pause or wait loop holds the guest.
#pragma once

#include "gpu/opengl/presenting/gl_local_views.h"

extern "C" {

// 1 when the last picture was presented again with the overlays; 0 (nothing drawn) when there is
// no context, no hold frame or no window area.
int gl_renderer_present_hold_last(void);

}  // extern "C"

// Where a hold frame of w x h is drawn in the window: a window copy (kind 1) by its own aspect, a
// display picture by 4:3 (four3) or the display aspect aw:ah.
GlLayoutRect hold_fit(int kind, int w, int h, int four3, int aw, int ah, int window_w, int window_h);
