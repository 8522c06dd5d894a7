// The dispatch PC table's summary taken when the game proper starts: the activity of the boot, by
// region, and the dispatcher's and loader's counters at that moment; the table restarts from there.
#pragma once

#include <cstdint>

extern "C" {

enum { PC_PRELOAD_REGIONS = 3, PC_PRELOAD_COUNTERS = 5, PC_PRELOAD_MISSES = 26 };

struct PcTablePreload {
    int32_t closed;
    uint32_t frame;
    // Regions: below 64 KiB; the text image's low bound up to the overlay region floor; elsewhere.
    uint32_t slots[PC_PRELOAD_REGIONS];
    uint64_t dispatches[PC_PRELOAD_REGIONS];
    uint64_t insns[PC_PRELOAD_REGIONS];
    // Blocks run, instructions run, aborts, guard yields, native hand-offs.
    uint64_t counters[PC_PRELOAD_COUNTERS];
    // The loader's miss reasons: 13 from 64 KiB up, then 13 below.
    uint64_t misses[PC_PRELOAD_MISSES];
};

// Takes the summary (once: a closed record keeps its counters) and clears the table's figures.
void dirty_ram_pc_table_game_load(void);
// Copies the record into `out` and returns it; null when given none.
PcTablePreload* dirty_ram_pc_table_preload(PcTablePreload* out);

}  // extern "C"

// An open, empty record (tests).
void dirty_ram_pc_table_preload_reset(void);
