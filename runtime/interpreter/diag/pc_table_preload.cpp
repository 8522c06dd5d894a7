// The dispatch PC table's summary at game start.
#include "runtime/interpreter/diag/pc_table_preload.h"

#include "runtime/clock/host_frame.h"
#include "runtime/coherence/overlay_loader.h"
#include "runtime/interpreter/dispatcher.h"
#include "runtime/interpreter/interp.h"
#include "runtime/memory/dirty_ram.h"

namespace {

PsxInterpPreloadRecord s_preload;

}  // namespace

extern "C" void psx_interp_preload_counters(PsxInterpPreloadRecord* record, const uint64_t* values,
                                            const uint64_t* misses) {
    if (record == nullptr || record->closed != 0) return;
    if (values != nullptr) {
        for (int i = 0; i < PSX_INTERP_COUNTERS; ++i) record->counters[i] = values[i];
    }
    if (misses != nullptr) {
        for (int i = 0; i < PSX_INTERP_MISS_COUNTS; ++i) record->misses[i] = misses[i];
    }
}

extern "C" void psx_interp_preload_close(PsxInterpAddressEntry* table, uint32_t count, uint32_t kernel_end,
                                         uint32_t text_low, uint32_t text_high, uint64_t frame,
                                         PsxInterpPreloadRecord* record) {
    if (record == nullptr) return;
    for (uint32_t i = 0; table != nullptr && i < count; ++i) {
        PsxInterpAddressEntry& e = table[i];
        if (e.pc == 0 || e.hits == 0) continue;
        const int place = psx_interp_place_of(e.pc, kernel_end, text_low, text_high);
        ++record->addresses[place];
        record->hits[place] += e.hits;
        record->entries[place] += e.entries;
        e.hits = e.insns = e.entries = 0;
        e.unit_crc = 0;
        e.unit_valid = 0;
        e.last_caller_ra = 0;
    }
    record->closed = 1;
    record->frame = frame;
}

extern "C" void dirty_ram_pc_table_game_load(void) {
    const uint64_t counters[PSX_INTERP_COUNTERS] = {g_dirty_ram_blocks_run, g_dirty_ram_insns_run, g_dirty_ram_aborts,
                                                    g_dirty_ram_guard_yields, g_dirty_ram_native_handoffs};
    uint64_t misses[PSX_INTERP_MISS_COUNTS] = {};
    overlay_loader_get_miss_reasons(misses, misses + OVERLAY_MISS_REASON_COUNT);
    psx_interp_preload_counters(&s_preload, counters, misses);
    psx_interp_preload_close(g_dirty_ram_pc_table, DIRTY_PC_TABLE_SLOTS, 0x10000, g_text_image_lo,
                             g_overlay_region_floor, psx_host_frame_count(), &s_preload);
}

extern "C" PsxInterpPreloadRecord* dirty_ram_pc_table_preload(PsxInterpPreloadRecord* out) {
    if (out == nullptr) return nullptr;
    *out = s_preload;
    return out;
}

void dirty_ram_pc_table_preload_reset(void) { s_preload = PsxInterpPreloadRecord{}; }
