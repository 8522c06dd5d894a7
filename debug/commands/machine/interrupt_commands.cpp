// Interrupt and freeze commands: the freeze diagnosis, the interrupt-context ring, per-source
// interrupt statistics and the freeze-frame marker.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "debug/server/command_handlers.h"
#include "debug/commands/traces/frame_records.h"
#include "debug/commands/traces/freeze_frame.h"
#include "debug/server/reply_buffer.h"
#include "debug/server/request_fields.h"
#include "devices/sio/sio.h"
#include "devices/sio/sio_diag.h"
#include "runtime/clock/clock.h"
#include "runtime/coherence/precise_slice.h"
#include "runtime/exceptions/exception.h"
#include "runtime/exceptions/interrupts.h"
#include "runtime/exceptions/irq_check.h"
#include "runtime/exceptions/irq_context.h"
#include "runtime/exceptions/traps.h"
#include "runtime/exec_state.h"
#include "runtime/interpreter/dispatcher.h"
#include "runtime/interpreter/interp.h"
#include "runtime/memory/memory.h"

namespace {

uint32_t s_freeze_frame = 0;

int64_t clamped(int64_t value, int64_t lo, int64_t hi) { return value < lo ? lo : value > hi ? hi : value; }

// One member added to a reply under construction.
void member(std::string* text, const char* format, ...) __attribute__((format(printf, 2, 3)));
void member(std::string* text, const char* format, ...) {
    char piece[160];
    va_list args;
    va_start(args, format);
    std::vsnprintf(piece, sizeof piece, format, args);
    va_end(args);
    *text += piece;
}

}  // namespace

// Values this build does not keep (the set count of asynchronous RFE resumes, the function-entry
// total, the dispatches to PC 0 beyond their count) read 0.
void handle_freeze_check(int32_t id, const char* line) {
    const int64_t window = clamped(json_get_int(line, "window", 256), 1, 65536);
    uint64_t total_checks = 0, entries = 0, reentry_blocks = 0;
    uint32_t dispatch_count = 0, in_exception = 0, cooldown = 0;
    psx_get_freeze_diag(&total_checks, &dispatch_count, &in_exception, &cooldown, &entries, &reentry_blocks);
    int32_t sio_pending = 0, sio_countdown = 0, card_active = 0;
    uint32_t sio_stat = 0, sio_ctrl = 0;
    sio_get_freeze_diag(&sio_pending, &sio_countdown, &sio_stat, &sio_ctrl, &card_active);
    const SioIrqRecord* irq_ring = nullptr;
    uint32_t irq_index = 0;
    const uint32_t sio_irq_total = sio_get_irq_ring(&irq_ring, &irq_index);

    std::string text = "{\"id\":" + std::to_string(id) + ",\"ok\":true";
    member(&text, ",\"current_func\":\"0x%08X\",\"last_store_pc\":\"0x%08X\"", g_debug_current_func_addr,
           g_debug_last_store_pc);
    member(&text, ",\"total_checks\":%llu,\"dispatch_count\":%u,\"in_exception\":%u,\"post_exception_cooldown\":%u",
           (unsigned long long)total_checks, dispatch_count, in_exception, cooldown);
    member(&text, ",\"exception_entries\":%llu,\"exception_reentry_blocks\":%llu", (unsigned long long)entries,
           (unsigned long long)reentry_blocks);
    member(&text, ",\"sio_irq_pending\":%d,\"sio_irq_countdown\":%d,\"sio_stat\":\"0x%04X\",\"sio_ctrl\":\"0x%04X\"",
           sio_pending, sio_countdown, sio_stat & 0xFFFFu, sio_ctrl & 0xFFFFu);
    member(&text, ",\"sio_card_active\":%d,\"i_stat\":\"0x%08X\",\"i_mask\":\"0x%08X\"", card_active, i_stat, i_mask);
    member(&text, ",\"async_rfe_resume_pc\":\"0x%08X\",\"dirty_safe_resume_pc\":\"0x%08X\",\"async_rfe_set\":0",
           g_async_rfe_resume_pc, g_dirty_safe_resume_pc);
    member(&text, ",\"async_rfe_fire\":%llu,\"reach_dirty\":%llu,\"reach_traps\":%llu,\"reach_async\":\"0x%08X\"",
           (unsigned long long)g_async_rfe_fire_count, (unsigned long long)g_sentinel_reach_dirty,
           (unsigned long long)g_sentinel_reach_traps, g_sentinel_reach_async);
    member(&text, ",\"dirty_ram_blocks\":%llu,\"dirty_ram_insns\":%llu,\"dirty_ram_aborts\":%llu",
           (unsigned long long)g_dirty_ram_blocks_run, (unsigned long long)g_dirty_ram_insns_run,
           (unsigned long long)g_dirty_ram_aborts);
    member(&text, ",\"dirty_ram_guard_yields\":%llu,\"slice_fired\":%llu,\"slice_irq_taken\":%llu",
           (unsigned long long)g_dirty_ram_guard_yields, (unsigned long long)g_slice_fired,
           (unsigned long long)g_slice_irq_taken);
    member(&text, ",\"slice_block\":\"0x%08X\",\"slice_first_pc\":\"0x%08X\",\"slice_first_insn\":\"0x%08X\"",
           g_slice_last_block, g_slice_last_first_pc, g_slice_last_first_insn);
    member(&text, ",\"slice_committed\":\"0x%08X\",\"slice_istat\":\"0x%08X\",\"slice_imask\":\"0x%08X\"",
           g_slice_last_committed, g_slice_last_istat, g_slice_last_imask);
    member(&text, ",\"slice_sr\":\"0x%08X\",\"slice_entry_deliverable\":%u,\"fn_entry_total\":0", g_slice_last_sr,
           g_slice_entry_deliverable);
    member(&text, ",\"sio_irq_total\":%u,\"sio_byte_seq\":%u,\"mc_max_state\":%u,\"mc_aborts\":%u", sio_irq_total,
           sio_get_seq(), sio_get_mc_max_state(), sio_get_mc_abort_count());
    member(&text, ",\"mc_read_done\":%u,\"tx_writes\":%u,\"psx_cycle_count\":%llu,\"frame_count\":%llu",
           sio_get_mc_read_done(), sio_get_tx_writes(), (unsigned long long)psx_get_cycle_count(),
           (unsigned long long)debug_server_frame_count());
    member(&text,
           ",\"paused\":0,\"step_count\":0,\"run_to\":0,\"client_connected\":0,\"window\":%lld,"
           "\"recent_func_min\":\"0x00000000\",\"recent_func_max\":\"0x00000000\",\"recent_total\":0",
           (long long)window);
    member(&text,
           ",\"pczero_count\":%llu,\"pczero_addr\":\"0x00000000\",\"pczero_ra\":\"0x00000000\",\"pczero_in_exc\":0,"
           "\"pczero_async_rfe\":0,\"pczero_dirty_safe\":0",
           (unsigned long long)g_pczero_count);
    member(&text, ",\"nestgate_depth\":%llu,\"nestgate_rfepend\":%llu,\"nestgate_escreason\":%llu,\"nestgate_iec\":%llu",
           (unsigned long long)g_nestgate_depth, (unsigned long long)g_nestgate_rfepend,
           (unsigned long long)g_nestgate_escreason, (unsigned long long)g_nestgate_iec);
    text += ",\"hist\":[]}";
    debug_server_send_line(text.c_str());
}

void handle_irqctx_ring(int32_t id, const char* line) {
    const int64_t count = clamped(json_get_int(line, "count", 128), 1, PSX_IRQCTX_RING_CAPACITY);
    const int64_t frame_lo = json_get_int(line, "frame_lo", -1);
    const int64_t frame_hi = json_get_int(line, "frame_hi", -1);
    const uint64_t total = g_irqctx_seq;
    const uint64_t n = total < uint64_t(count) ? total : uint64_t(count);
    std::string text = "{\"id\":" + std::to_string(id) + ",\"ok\":true,\"total\":" + std::to_string(total) + ",\"entries\":[";
    int emitted = 0;
    for (uint64_t seq = total - n; seq < total; ++seq) {
        const PsxIrqContextRecord& r = g_irqctx_ring[seq % PSX_IRQCTX_RING_CAPACITY];
        if (frame_lo >= 0 && int64_t(r.frame) < frame_lo) continue;
        if (frame_hi >= 0 && int64_t(r.frame) > frame_hi) continue;
        member(&text, "%s{\"seq\":%llu,\"cycle\":%llu,\"frame\":%u,\"vblank\":%u,\"d44\":\"0x%08X\",\"cdrom_active\":%u,",
               emitted ? "," : "", (unsigned long long)r.seq, (unsigned long long)r.cycle, r.frame, r.vblank,
               r.title_word, r.cdrom_active);
        member(&text, "\"dma_depth\":%d,\"sr\":\"0x%08X\",\"istat\":\"0x%08X\",\"imask\":\"0x%08X\",", int32_t(r.dma_depth),
               r.sr, r.istat, r.imask);
        member(&text, "\"take_pc\":\"0x%08X\",\"real_epc\":\"0x%08X\",\"exit_pc\":\"0x%08X\",\"exit_reason\":%u,", r.take_pc,
               r.real_epc, r.exit_pc, r.exit_reason);
        member(&text, "\"same_thread\":%u,\"restored\":%u,\"v0_exit\":\"0x%08X\",\"v0_saved\":\"0x%08X\",", r.same_thread,
               r.restored, r.v0_exit, r.v0_saved);
        member(&text, "\"v1_exit\":\"0x%08X\",\"v1_saved\":\"0x%08X\",\"ra_exit\":\"0x%08X\",\"ra_saved\":\"0x%08X\",",
               r.v1_exit, r.v1_saved, r.ra_exit, r.ra_saved);
        member(&text, "\"redirects\":%u,\"entry_sp\":\"0x%08X\",\"pump_site\":%u,\"exit_cycle\":%llu}", r.redirects,
               r.entry_sp, r.pump_site, (unsigned long long)r.exit_cycle);
        ++emitted;
    }
    text += "],\"emitted\":" + std::to_string(emitted) + "}";
    debug_server_send_line(text.c_str());
}

void handle_irq_exc_stats(int32_t id, const char*) {
    static const char* const kSources[PSX_EXC_SOURCE_SLOTS] = {"vblank", "gpu",  "cdrom", "dma", "tmr0",     "tmr1",
                                                               "tmr2",   "sio0", "sio1",  "spu", "lightpen", "sw"};
    std::string text = "{\"id\":" + std::to_string(id) + ",\"ok\":true";
    member(&text, ",\"cycle\":%llu,\"frame\":%llu,\"deliveries\":%llu,\"exits\":%llu,\"exc_cycles\":%llu,\"src\":{",
           (unsigned long long)psx_get_cycle_count(), (unsigned long long)debug_server_frame_count(),
           (unsigned long long)g_irqctx_seq, (unsigned long long)g_exc_exits_total,
           (unsigned long long)g_exc_cycles_total);
    for (int i = 0; i < PSX_EXC_SOURCE_SLOTS; ++i) {
        member(&text, "%s\"%s\":{\"n\":%llu,\"cyc\":%llu}", i ? "," : "", kSources[i],
               (unsigned long long)g_exc_src_deliveries[i], (unsigned long long)g_exc_src_cycles[i]);
    }
    text += "}}";
    debug_server_send_line(text.c_str());
}

void handle_capture_freeze(int32_t id, const char* line) {
    const int64_t frame = json_get_int(line, "frame", -1);
    if (frame >= 0) s_freeze_frame = uint32_t(frame);
    const uint32_t current = uint32_t(debug_server_frame_count());
    const int frozen = s_freeze_frame != 0 && current >= s_freeze_frame ? 1 : 0;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"freeze_frame\":%u,\"cur_frame\":%u,\"frozen\":%d}", id, s_freeze_frame,
                          current, frozen);
}

void debug_freeze_frame_reset(void) { s_freeze_frame = 0; }
