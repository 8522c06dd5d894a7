// Address ranges of the write and read traces, preset when the debug server starts.
#pragma once

#include <cstdint>

struct DebugTraceRange {
    uint32_t lo;  // physical, inclusive
    uint32_t hi;  // physical, exclusive
};

constexpr int kWtraceBootRangeMax = 8;

// Presets the write-trace table with the title's ranges, the boot and transition write rings with
// one range each plus the ranges of PSX_WTRACE_BOOT_RANGES, and the read-trace table with the
// CD-ROM and interrupt registers.
void debug_trace_ranges_preset(void);

// The write-trace table.
int debug_wtrace_ranges(const DebugTraceRange** ranges);
// The extra ranges from PSX_WTRACE_BOOT_RANGES.
int debug_wtrace_boot_ranges(const DebugTraceRange** ranges);
// The range counts of the boot write ring and the transition write ring.
int debug_wtrace_boot_range_count(void);
int debug_wtrace_trans_range_count(void);
// The read-trace table.
int debug_rtrace_ranges(const DebugTraceRange** ranges);
