// The interpreter's per-address table and its preload record: the table's summary taken when the
// game proper starts (the activity of the boot by place, and the dispatcher's and loader's counters
// at that moment), after which the table's figures restart.
#pragma once

#include <cstdint>

extern "C" {

enum { PSX_INTERP_MISS_REASONS = 13, PSX_INTERP_MISS_COUNTS = 26, PSX_INTERP_COUNTERS = 5 };

// One entry of the per-address table: a dispatched PC (physical; 0 = empty), its dispatches, the
// instructions run from it, its fresh entries, the resident unit's CRC and flag, the last caller.
struct PsxInterpAddressEntry {
    uint32_t pc;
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
    uint64_t counters[PSX_INTERP_COUNTERS];   // blocks_run, insns_run, aborts, guard_yields, native_handoffs
    uint64_t misses[PSX_INTERP_MISS_COUNTS];  // 13 above the kernel window, then 13 inside it
};

// Copies the counters and miss counts (each when given) into an open record.
void psx_interp_preload_counters(PsxInterpPreloadRecord* record, const uint64_t* counters, const uint64_t* misses);
// Counts the table's live entries by place into the record, clears their per-entry figures (the
// PC stays), and closes the record at `frame`.
void psx_interp_preload_close(PsxInterpAddressEntry* table, uint32_t count, uint32_t kernel_end, uint32_t text_low,
                              uint32_t text_high, uint64_t frame, PsxInterpPreloadRecord* record);

// Takes the summary of the dispatcher's table into the interpreter's preload record (a closed
// record keeps its counters and adds the new activity) and clears the table's figures.
void dirty_ram_pc_table_game_load(void);
// Copies the record into `out` and returns it; null when given none.
PsxInterpPreloadRecord* dirty_ram_pc_table_preload(PsxInterpPreloadRecord* out);

}  // extern "C"

// 0 below the kernel's end, 1 inside the text bounds, 2 elsewhere (the physical address decides).
inline int psx_interp_place_of(uint32_t pc, uint32_t kernel_end, uint32_t text_low, uint32_t text_high) {
    const uint32_t phys = pc & 0x1FFFFFFFu;
    if (phys < kernel_end) return 0;
    if (phys >= text_low && phys < text_high) return 1;
    return 2;
}

// An open, empty record (tests).
void dirty_ram_pc_table_preload_reset(void);
