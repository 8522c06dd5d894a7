// The dispatch PC table's summary at game start.
#include "runtime/interpreter/diag/pc_table_preload.h"

#include "runtime/clock/host_frame.h"
#include "runtime/coherence/overlay_loader.h"
#include "runtime/interpreter/dispatcher.h"
#include "runtime/interpreter/interp.h"
#include "runtime/memory/dirty_ram.h"

namespace {

PcTablePreload s_preload;

int region_of(uint32_t pc) {
    if (pc < 0x10000u) return 0;
    return pc >= g_text_image_lo && pc < g_overlay_region_floor ? 1 : 2;
}

}  // namespace

extern "C" void dirty_ram_pc_table_game_load(void) {
    if (!s_preload.closed) {
        const uint64_t counters[PC_PRELOAD_COUNTERS] = {g_dirty_ram_blocks_run, g_dirty_ram_insns_run, g_dirty_ram_aborts,
                                                        g_dirty_ram_guard_yields, g_dirty_ram_native_handoffs};
        for (int i = 0; i < PC_PRELOAD_COUNTERS; ++i) s_preload.counters[i] = counters[i];
        overlay_loader_get_miss_reasons(s_preload.misses, s_preload.misses + OVERLAY_MISS_REASON_COUNT);
    }
    for (DirtyPcSlot& slot : g_dirty_ram_pc_table) {
        if (slot.dispatches == 0) continue;
        const int region = region_of(slot.pc);
        ++s_preload.slots[region];
        s_preload.dispatches[region] += slot.dispatches;
        s_preload.insns[region] += slot.insns;
        slot.dispatches = slot.insns = slot.fresh_entries = 0;
        slot.resident_crc = 0;
        slot.resident = 0;
        slot.last_ra = 0;
    }
    s_preload.closed = 1;
    s_preload.frame = uint32_t(psx_host_frame_count());
}

extern "C" PcTablePreload* dirty_ram_pc_table_preload(PcTablePreload* out) {
    if (out == nullptr) return nullptr;
    *out = s_preload;
    return out;
}

void dirty_ram_pc_table_preload_reset(void) { s_preload = PcTablePreload{}; }
