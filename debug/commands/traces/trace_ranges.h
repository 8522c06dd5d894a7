// Address ranges of the write and read traces: preset when the debug server starts, edited by the
// range commands.
#pragma once

#include <cstdint>

struct DebugTraceRange {
    uint32_t lo;  // physical, inclusive
    uint32_t hi;  // physical, exclusive
};

constexpr int kWtraceBootRangeMax = 8;
constexpr int kWtraceRangeMax = 64;
constexpr int kRtraceRangeMax = 8;

// Presets the write-trace table with the title's ranges, the boot and transition write rings with
// one range each plus the ranges of PSX_WTRACE_BOOT_RANGES, and the read-trace table with the
// CD-ROM and interrupt registers.
void debug_trace_ranges_preset(void);

// The write-trace table.
int debug_wtrace_ranges(const DebugTraceRange** ranges);
// Appends {lo, hi} reduced to physical addresses; the slot used, or -1 when the table is full.
int debug_wtrace_add(uint32_t lo, uint32_t hi);
// Removes a slot, moving the later ones down in order; false when the slot is not in use.
bool debug_wtrace_remove(int slot);
void debug_wtrace_remove_all(void);
// The table becomes the one range {lo, hi} (physical), or empty when the two are equal.
void debug_wtrace_set_single(uint32_t lo, uint32_t hi);

// The extra ranges from PSX_WTRACE_BOOT_RANGES, and the reason they were refused ("" when they
// were accepted or the variable is unset).
int debug_wtrace_boot_ranges(const DebugTraceRange** ranges);
const char* debug_wtrace_boot_refusal(void);
// The range counts of the boot write ring and the transition write ring.
int debug_wtrace_boot_range_count(void);
int debug_wtrace_trans_range_count(void);

// The read-trace table.
int debug_rtrace_ranges(const DebugTraceRange** ranges);
// Appends {lo, hi} reduced to physical addresses; the slot used, or -1 when the table is full.
int debug_rtrace_add(uint32_t lo, uint32_t hi);
