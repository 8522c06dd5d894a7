// Probes and recorder hooks: unknown dispatches, BIOS calls, the cycle watch, the dirty break and
// the PC-probe table, reported to the debug server by the rest of the runtime.
#pragma once

#include <cstdint>

#include "runtime/cpu_state.h"

extern "C" {

struct DebugUnknownDispatch {
    uint64_t seq;
    uint32_t target, physical, ra, a0, a1, frame;
};

// A guest jump without a known target.
void psx_unknown_dispatch_record(uint32_t target, uint32_t physical, uint32_t ra, uint32_t a0, uint32_t a1);
// The record in slot index mod 65,536, and the number of records ever written.
DebugUnknownDispatch crash_trace_unknown_get(uint64_t index);
uint64_t crash_trace_unknown_seq_get(void);
// Distinct physical addresses counted (at most 1,024).
uint32_t debug_unknown_dispatch_unique(void);
// Takes up to `max` addresses with the highest counts (lowest slot first on a tie), highest first;
// then recounts the table over the misses still held in the ring. Returns how many were taken.
uint32_t debug_unknown_dispatch_summary(uint32_t* physical, uint64_t* count, uint32_t max);

// A BIOS call made by a code module.
void psx_bioscall_record(uint32_t table, uint32_t index, uint32_t func, uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3,
                         uint32_t ra);
uint64_t debug_bioscall_total(void);
struct DebugBiosCall {
    uint64_t seq;
    uint32_t table, index, func, a0, a1, a2, a3, ra, current, frame;
};
// The BIOS call in slot index mod 65,536 (zeroed before the first call).
DebugBiosCall debug_bioscall_get(uint64_t index);
// Distinct (table, index) pairs counted, at most 2,048; slot `slot`'s pair and count (0: unused).
uint32_t debug_bioscall_unique(void);
uint64_t debug_bioscall_slot(uint32_t slot, uint32_t* table, uint32_t* index);
// Translated code at a function entry.
void debug_server_log_call_entry_fn(uint32_t address);
uint32_t debug_server_last_call_entry(void);

// The cycle watch and the one-shot dirty break for a dispatch to `target`; 1 when the break range
// was hit (its capture then holds target, ra, a0..a3, sp and the frame).
int debug_server_dirty_break_maybe_pause(uint32_t target, const CPUState* cpu);

// Adds the PCs of a list (commas, blanks, tabs, newlines; base prefixes) to the PC-probe table.
void pc_probe_parse_list(const char* text);

}  // extern "C"

// The cycle watch from an anchor PC (and an end PC, 0 for none) with a hit limit (1..1,024);
// arming forgets earlier hits.
void debug_cycle_watch_arm(uint32_t anchor, uint32_t end, uint32_t limit);
// Disarmed, with no anchor, end, limit or hit.
void debug_cycle_watch_clear(void);
struct DebugCycleWatchView {
    bool armed;
    uint32_t anchor, anchor_phys, end, end_phys, limit, hits;
};
DebugCycleWatchView debug_cycle_watch_view(void);
// Hit n in hit order; false past the last one held.
bool debug_cycle_watch_hit(uint32_t n, uint32_t* index, uint32_t* pc, uint64_t* cycles);
// The dirty break over [lo, hi) until its next hit, its capture zeroed; the hit count goes on.
void debug_dirty_break_arm(uint32_t lo, uint32_t hi);
void debug_dirty_break_disarm(void);
struct DebugDirtyBreakView {
    bool armed;
    uint32_t lo, hi;
    uint64_t hits;
    uint32_t target, ra, a[4], sp, frame;
};
DebugDirtyBreakView debug_dirty_break_view(void);
// PCs in the probe table (at most 16).
uint32_t debug_pc_probe_count(void);
uint32_t debug_pc_probe_pc(uint32_t slot);
// Disarms and empties the table and sets its sample limit.
void debug_pc_probe_clear(uint32_t sample_max);
// Arms the table when it holds a PC; whether it is armed.
bool debug_pc_probe_arm(void);
bool debug_pc_probe_armed(void);
uint32_t debug_pc_probe_sample_max(void);
// PSX_KW_INTRO_PROBE, PSX_PC_PROBE, PSX_CYC_WATCH and PSX_CYC_WATCH_N.
void debug_probes_apply_env(void);
// Everything back to empty and disarmed (tests).
void debug_probes_reset(void);
