// The freeze-frame marker that "capture_freeze" keeps.
#pragma once

// Back to 0, as at start (tests).
void debug_freeze_frame_reset(void);
