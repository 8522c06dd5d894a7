// Cross-call probe at the boundary between interpreted and native code: calls that units make
// back into the dispatcher are counted per frame for the watched targets; its thresholds, its
// watch list and its report.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/cpu_state.h"

extern "C" {

// Thresholds: crossings of a frame, host stack in KiB (read, not applied), warm-up frames.
extern int g_xprobe_frame_trip;
extern int g_xprobe_stk_kb;
extern int g_xprobe_warmup;
// Calls from units back into the dispatcher now under way.
extern int g_mixed_depth;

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
// A call from a unit to a watched target: site 0 before the call, 1 after it. The frame's
// crossings are counted and a detail row kept; crossings over the armed threshold (after the
// warm-up frames) halt the program.
void dirty_ram_xprobe_call_note(const CPUState* cpu, uint32_t target, uint32_t source_pc, uint32_t site);
// The report as one JSON object over several lines; returns its length.
int dirty_ram_xprobe_json(char* buffer, size_t size);

}  // extern "C"

// Thresholds 0, not tripped, rings empty, watch list and thresholds unread (tests).
void dirty_ram_xprobe_reset(void);
