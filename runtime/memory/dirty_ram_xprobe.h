// Cross-call probe at the boundary between interpreted and translated code: its thresholds, its
// watch list of call targets and its report.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// Sets the per-frame crossing threshold, the host-stack threshold (KiB) and the warm-up frames,
// and clears the tripped state.
void dirty_ram_xprobe_arm(int32_t frame_trip, int32_t stk_kb, int32_t warmup);
// Replaces the watch list: C-notation numbers separated by blanks, tabs, commas or semicolons, up
// to the first non-number; at most 32, kept as physical addresses. Null empties it.
void dirty_ram_xprobe_watch_set(const char* text);
// The watch list (read from PSX_XPROBE_WATCH on first use unless set before).
int dirty_ram_xprobe_watch_count(void);
// 1 and the address at `index`, 0 when there is none.
int dirty_ram_xprobe_watch_get(int index, uint32_t* out_address);
// The report as one JSON object over several lines; returns its length.
int dirty_ram_xprobe_json(char* buffer, size_t size);

}  // extern "C"

// Thresholds 0, not tripped, watch list unread (tests).
void dirty_ram_xprobe_reset(void);
