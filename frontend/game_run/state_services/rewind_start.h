// Rewind at start-up: its safe-point poll, notices, overlay, frame-loop services and history.
#pragma once

#include <cstdint>

struct FrameLoopServices;

void rewind_register_runtime(void);
void rewind_fill_services(FrameLoopServices* services);
// The session's rewind settings handed to rewind before it is configured: the rewind group of the
// host enhancement requests (depth 50 and interval 15 without one), off while an input route records.
void rewind_apply_settings(void);// The run's settings, then the history for the run's BIOS and entry. A headless run has no browser
// to rewind with: rewind stays off there, with one line saying so when it was asked for.
void rewind_start_for_run(bool headless, uint32_t integrity, uint32_t entry);
