// Interpreter miss report: the picture of interpreted and overlay activity at the game's load,
// and the "interp_detail" section of the last-run report.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/interpreter/diag/pc_table_preload.h"

extern "C" {

struct PsxInterpReportInput {
    int32_t text_guard_armed;
    uint32_t text_lo;
    uint32_t text_hi;
    uint32_t foreign_pages;
    uint64_t native_blocked;
    uint32_t diverged_pages;
    uint64_t exact_mismatches;
    uint32_t last_mismatch_range;
    uint32_t last_mismatch_len;
    uint32_t last_mismatch_at;
    uint32_t last_mismatch_live_byte;
    uint32_t last_mismatch_image_byte;
    uint32_t kernel_end;
    uint32_t text_low_bound;
    uint32_t text_high_bound;
    uint64_t counters[PSX_INTERP_COUNTERS];
    const PsxInterpAddressEntry* table;
    uint32_t table_size;
    uint64_t misses[PSX_INTERP_MISS_COUNTS];
    PsxInterpPreloadRecord preload;
};

// The reason's name, "unknown" above 12.
const char* psx_interp_miss_reason_name(uint32_t index);
// now - at_load when closed and now is not smaller; else 0.
uint64_t psx_interp_after_entry(uint64_t now, uint64_t at_load, int closed);
// Writes the report; its length, or -1 (buffer emptied) when it does not fit or an argument is absent.
int psx_interp_report_json(char* buffer, size_t size, const PsxInterpReportInput* input);

}  // extern "C"
