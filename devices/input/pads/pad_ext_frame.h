// Player 1's pad-extension chain within one input step: the replay step and the sampler share one
// run of it, so the mod callbacks in the chain run at most once per input step (a replay's synthetic
// or override input skips them; the low-latency sample before the present runs them again).
#pragma once

#include "devices/input/pads/pad_capture.h"

extern "C" {

// Opens an input step: the chain has not run for it yet.
void pad_ext_frame_begin(void);
// Closes the input step: later calls run the chain afresh.
void pad_ext_frame_end(void);
// Slot 0's pad through the sampler's table (`pad_ext_resolve`); 1 when delivered. Within an open
// input step only the first call runs the chain; later calls get its result and pad.
int pad_ext_frame_resolve(PsxNetPad* pad);

}  // extern "C"
