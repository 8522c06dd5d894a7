// Rewind at start-up: its safe-point poll, notices, overlay, frame-loop services and history.
#pragma once

struct FrameLoopServices;

void rewind_register_runtime(void);
void rewind_fill_services(FrameLoopServices* services);
// The session's rewind settings handed to rewind before it is configured: the rewind group of the
// host enhancement requests (depth 50 and interval 15 without one), off while an input route records.
void rewind_apply_settings(void);