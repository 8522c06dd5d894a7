// Interpreter miss report: the picture of interpreted and overlay activity at the game's load,
// and the "interp_detail" section of the last-run report.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

enum { PSX_INTERP_MISS_REASONS = 13, PSX_INTERP_MISS_COUNTS = 26, PSX_INTERP_COUNTERS = 5 };

// One entry of the interpreter's per-address table, as far as this report reads and clears it.
struct PsxInterpAddressEntry {
    uint32_t pc;  // 0: empty
    uint64_t hits;
    uint64_t insns;
    uint64_t entries;
    uint32_t unit_crc;
    uint8_t unit_valid;
    uint32_t last_caller_ra;
};

struct PsxInterpPreloadRecord {
    int32_t closed;
    uint64_t frame;
    uint32_t addresses[3];  // kernel, text, overlay
    uint64_t hits[3];
    uint64_t entries[3];
    uint64_t counters[PSX_INTERP_COUNTERS];  // blocks_run, insns_run, aborts, guard_yields, native_handoffs
    uint64_t misses[PSX_INTERP_MISS_COUNTS];  // 13 above the kernel window, then 13 inside it
};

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
// Copies the counters and miss counts (each when given) into an open record.
void psx_interp_preload_counters(PsxInterpPreloadRecord* record, const uint64_t* counters, const uint64_t* misses);
// Counts the table's live entries by place into the record, clears their per-entry figures (the
// PC stays), and closes the record at `frame`.
void psx_interp_preload_close(PsxInterpAddressEntry* table, uint32_t count, uint32_t kernel_end, uint32_t text_low,
                              uint32_t text_high, uint64_t frame, PsxInterpPreloadRecord* record);
// Writes the report; its length, or -1 (buffer emptied) when it does not fit or an argument is absent.
int psx_interp_report_json(char* buffer, size_t size, const PsxInterpReportInput* input);

}  // extern "C"
