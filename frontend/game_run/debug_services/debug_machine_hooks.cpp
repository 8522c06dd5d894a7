// The debug server's hooks into the front end's card diagnostics, audio output, movie settings,
// disc tray, load transitions, runtime menu and turbo-load switches.
#include "frontend/game_run/debug_services/debug_machine_hooks.h"

#include <algorithm>
#include <cstring>

#include "debug/server/machine_hooks.h"
#include "frontend/audio/audio_out_stats.h"
#include "frontend/audio/audio_pump.h"
#include "frontend/frame_loop/frame_loop.h"
#include "frontend/frame_loop/frame_loop_settings.h"
#include "frontend/frame_loop/host_menus/runtime_menu.h"
#include "frontend/frame_loop/telemetry/card_data_writes.h"
#include "frontend/frame_loop/telemetry/card_read_summary.h"
#include "frontend/disc_tray/disc_tray.h"
#include "frontend/frame_loop/telemetry/present_ring.h"
#include "frontend/frame_loop/telemetry/video_records.h"

namespace {

static_assert(int(DEBUG_CARD_READS) == int(CARD_READ_SUMMARY_ENTRIES));
static_assert(int(DEBUG_CARD_WRITES) == int(CARD_DATA_WRITES_CAPACITY));

uint32_t card_reads(DebugCardRead* out) {
    const CardReadSummaryEntry* entries = nullptr;
    const uint32_t count = card_read_summary_get(&entries);
    for (uint32_t i = 0; i < count; ++i) {
        const CardReadSummaryEntry& e = entries[i];
        DebugCardRead& r = out[i];
        r = DebugCardRead{e.seq, e.cyc, e.current_func, e.last_store_pc, e.dest_ram, e.sector, e.slot, e.cmd,
                          e.checksum, e.data_idx, {}};
        std::memcpy(r.data_peek, e.data_peek, sizeof r.data_peek);
    }
    return count;
}

uint32_t card_writes(DebugCardWrite* out, uint64_t* total, uint32_t* position) {
    const CardDataWriteRecord* ring = nullptr;
    const uint32_t held = card_data_writes_get(&ring, total, position);
    for (uint32_t i = 0; i < CARD_DATA_WRITES_CAPACITY; ++i) {
        const CardDataWriteRecord& w = ring[i];
        out[i] = DebugCardWrite{w.seq, w.cyc, w.addr, w.value, w.store_pc, w.func, w.mc_state, w.mc_idx, w.width, w.slot};
    }
    return held;
}

int load_transition(uint64_t n, DebugLoadTransition* out) {
    LoadTransitionRecord r{};
    if (load_transition_get(n, &r) == 0) return 0;
    *out = DebugLoadTransition{r.frame, r.time_ms, r.reads, r.data_stream, r.loading, r.accelerated};
    return 1;
}

uint64_t tray_log(DebugTrayEvent* out) {
    const DebugTrayEvent* ring = nullptr;
    const uint64_t total = psx_disc_tray_log(&ring);
    std::copy(ring, ring + DEBUG_TRAY_EVENTS, out);
    return total;
}

}  // namespace

void debug_machine_hooks_register() {
    const DebugMachineHooks hooks = {
        card_reads,
        card_read_summary_reset,
        card_writes,
        card_data_writes_reset,
        psx_audio_out_stats,
        debug_get_fmv_config,
        psx_disc_tray_cycle,
        load_transition_total,
        load_transition,
        tray_log,
        psx_disc_tray_origin_name,
        psx_disc_tray_result_name,
        psx_disc_tray_mounted_disc,
        psx_runtime_menu_open,
        psx_runtime_menu_close,
        psx_runtime_menu_select_disc,
        psx_runtime_menu_insert,
        psx_runtime_menu_input,
        psx_runtime_menu_is_open,
        psx_runtime_menu_selected_disc,
        [] { return frame_loop_config()->turbo_loads; },
        frame_loop_set_turbo_loads,
        frame_loop_turbo_frames,
        [] { return frame_loop_config()->turbo_audio_sink; },
        frame_loop_set_turbo_audio_sink,
        frame_loop_turbo_sink_active,
        [] { return g_turbo_audio_sink_frames; },
    };
    debug_set_machine_hooks(&hooks);
}
