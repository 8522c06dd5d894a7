// Rewind at start-up: its safe-point poll, notices, overlay, frame-loop services and history.
#pragma once

struct FrameLoopServices;

void rewind_register_runtime(void);
void rewind_fill_services(FrameLoopServices* services);