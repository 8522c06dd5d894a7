// DMA, CD-ROM timing and watched-word commands: the DMA controller's state and its trace, the
// CD-ROM transfer history, GPU DMA holds, per-sector CD-ROM timing and the title-word ring.
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <new>
#include <string>

#include "debug/server/command_handlers.h"
#include "debug/commands/traces/frame_records.h"
#include "debug/server/handler_helpers.h"
#include "debug/server/json_text.h"
#include "debug/server/reply_buffer.h"
#include "debug/server/request_fields.h"
#include "devices/cdrom/cdrom_debug.h"
#include "runtime/dma/dma.h"
#include "runtime/dma/dma_gpu_ll.h"
#include "runtime/memory/memory.h"

namespace {

int64_t clamped(int64_t value, int64_t lo, int64_t hi) { return value < lo ? lo : value > hi ? hi : value; }

// A frame passes when it lies within the bounds that are 0 or more.
bool in_frames(int64_t frame, int64_t lo, int64_t hi) { return !(lo >= 0 && frame < lo) && !(hi >= 0 && frame > hi); }

const char* trace_kind(uint32_t kind) {
    return kind == 'W' ? "write" : kind == 'S' ? "start" : kind == 'C' ? "complete" : "unknown";
}

}  // namespace

// The DMA state keeps no cycle figure per channel: "cycles_accum" reads 0.
void handle_dma_state(int32_t id, const char*) {
    DmaDebugState state{};
    dma_debug_get_state(&state);
    std::string text = debug_reply_head(id);
    debug_text_append(&text, ",\"dpcr\":\"0x%08X\",\"dicr\":\"0x%08X\",\"channels\":[", state.dpcr, state.dicr);
    for (int ch = 0; ch < 7; ++ch) {
        const DmaDebugChannel& c = state.channels[ch];
        debug_text_append(&text,
               "%s{\"ch\":%d,\"madr\":\"0x%08X\",\"bcr\":\"0x%08X\",\"chcr\":\"0x%08X\",\"active\":%u,\"remaining_words\":%u,"
               "\"cycles_accum\":0}",
               ch ? "," : "", ch, c.madr, c.bcr, c.chcr, c.busy ? 1u : 0u, c.remaining);
    }
    DmaGpuOtStats ot{};
    dma_debug_get_gpu_ot_stats(&ot);
    debug_text_append(&text,
           "],\"gpu_ot\":{\"starts\":%llu,\"starts_dropped\":%llu,\"completes\":%llu,\"cancels\":%llu,\"nodes_last\":%u,"
           "\"nodes_max\":%u,\"words_last\":%u,\"words_max\":%u,\"cycles_last\":%llu,\"cycles_max\":%llu,\"active\":%u}",
           (unsigned long long)ot.starts, (unsigned long long)ot.ignored_starts, (unsigned long long)ot.completed,
           (unsigned long long)ot.cancelled, ot.last_headers, ot.max_headers, ot.last_words, ot.max_words,
           (unsigned long long)ot.last_cycles, (unsigned long long)ot.max_cycles, ot.walk_active);
    debug_text_append(&text,
           ",\"gpu_ot_chcr\":{\"reads_total\":%llu,\"reads_in_walk\":%llu,\"cancel_ring_count\":%u,\"initiator_pc\":\"0x%08X\"}"
           ",\"gpu_ot_cancels\":[",
           (unsigned long long)ot.chcr_reads, (unsigned long long)ot.chcr_reads_during_walk, ot.cancel_count,
           ot.initiator_pc);
    const uint32_t n = ot.cancel_count < 8 ? ot.cancel_count : 8;
    const uint32_t first = ot.cancel_count >= 8 ? (ot.cancel_count - 8) % 8 : 0;
    for (uint32_t k = 0; k < n; ++k) {
        const DmaGpuOtCancelRecord& r = ot.cancels[(first + k) % 8];
        debug_text_append(&text, "%s{\"pc\":\"0x%08X\",\"chcr\":\"0x%08X\",\"nodes\":%u,\"words\":%u,\"cycles\":%u,\"polls\":%u}",
               k ? "," : "", r.store_pc, r.chcr, r.headers, r.words, r.cycles, r.chcr_reads);
    }
    text += "]}";
    debug_server_send_line(text.c_str());
}

void handle_dma_trace_dump(int32_t id, const char* line) {
    const int64_t count = clamped(json_get_int(line, "count", 256), 1, DMA_TRACE_CAPACITY);
    const DmaTraceRecord* ring = nullptr;
    const uint64_t total = dma_debug_get_trace(&ring);
    const uint64_t oldest = total > DMA_TRACE_CAPACITY ? total - DMA_TRACE_CAPACITY : 0;
    uint64_t start = total > uint64_t(count) ? total - uint64_t(count) : 0;
    if (start < oldest) start = oldest;
    std::string text = debug_reply_head(id);
    debug_text_append(&text, ",\"total\":%llu,\"oldest\":%llu,\"entries\":[", (unsigned long long)total, (unsigned long long)oldest);
    int emitted = 0;
    for (uint64_t seq = start; seq < total; ++seq) {
        const DmaTraceRecord& r = ring[seq % DMA_TRACE_CAPACITY];
        if (r.seq != seq) continue;  // overwritten meanwhile
        debug_text_append(&text,
               "%s{\"seq\":%llu,\"frame\":%u,\"kind\":\"%s\",\"ch\":%d,\"words\":%u,\"madr\":\"0x%08X\",\"bcr\":\"0x%08X\","
               "\"chcr\":\"0x%08X\",\"dpcr\":\"0x%08X\",\"dicr_before\":\"0x%08X\",\"dicr_after\":\"0x%08X\","
               "\"i_stat_before\":\"0x%08X\",\"i_stat_after\":\"0x%08X\",\"func\":\"0x%08X\",\"pc\":\"0x%08X\"}",
               emitted ? "," : "", (unsigned long long)r.seq, r.frame, trace_kind(r.kind), r.channel, r.value, r.madr,
               r.bcr, r.chcr, r.dpcr, r.dicr_before, r.dicr_after, r.istat_before, r.istat_after, r.function,
               r.store_pc);
        ++emitted;
    }
    debug_text_append(&text, "],\"emitted\":%d}", emitted);
    debug_server_send_line(text.c_str());
}

void handle_dma_trace_clear(int32_t id, const char*) {
    dma_debug_clear_trace();
    send_ok(id);
}

void handle_dma_cdrom_history(int32_t id, const char* line) {
    const int64_t count = clamped(json_get_int(line, "count", 256), 1, DMA_CDROM_HISTORY_CAPACITY);
    const int64_t frame_lo = json_get_int(line, "frame_lo", -1);
    const int64_t frame_hi = json_get_int(line, "frame_hi", -1);
    const bool newest = json_get_int(line, "newest", 0) != 0;
    const DmaCdromHistoryRecord* ring = nullptr;
    const uint64_t total = dma_debug_get_cdrom_history(&ring);
    const uint64_t oldest = total > DMA_CDROM_HISTORY_CAPACITY ? total - DMA_CDROM_HISTORY_CAPACITY : 0;
    uint64_t start = oldest;
    if (newest && uint64_t(count) < total && total - uint64_t(count) > oldest) start = total - uint64_t(count);
    const size_t size = size_t(count) * 1152 + 256;
    std::unique_ptr<char[]> text(new (std::nothrow) char[size]);
    if (!text) return send_error(id, "oom");
    const size_t limit = size_t(count) * 1152 - 896;
    size_t pos = 0;
    debug_text_put(text.get(), size, &pos, "{\"id\":%d,\"ok\":true,\"total\":%llu,\"oldest\":%llu,\"entries\":[", id,
                   (unsigned long long)total, (unsigned long long)oldest);
    int64_t emitted = 0;
    for (uint64_t seq = start; seq < total && emitted < count && pos < limit; ++seq) {
        const DmaCdromHistoryRecord& r = ring[seq % DMA_CDROM_HISTORY_CAPACITY];
        if (r.seq != seq || !in_frames(r.frame_start, frame_lo, frame_hi)) continue;
        debug_text_put(text.get(), size, &pos,
               "%s{\"seq\":%llu,\"frame_start\":%u,\"frame_end\":%u,\"start_addr\":\"0x%08X\",\"final_addr\":\"0x%08X\","
               "\"requested_words\":%u,\"moved_words\":%u,\"bcr\":\"0x%08X\",\"chcr\":\"0x%08X\",\"dpcr\":\"0x%08X\","
               "\"dicr_start\":\"0x%08X\",\"dicr_end\":\"0x%08X\",\"i_stat_start\":\"0x%08X\",\"i_stat_end\":\"0x%08X\",",
               emitted ? "," : "", (unsigned long long)r.seq, r.frame_start, r.frame_end, r.address_start, r.address_end,
               r.words, r.data_words, r.bcr, r.chcr, r.dpcr, r.dicr_start, r.dicr_end, r.istat_start, r.istat_end);
        // drive_start: read position, sector size, bytes available, LBA, mode; drive_end: read
        // position, bytes available.
        debug_text_put(text.get(), size, &pos,
               "\"func\":\"0x%08X\",\"pc\":\"0x%08X\",\"lba\":%d,\"sector_size\":%u,\"sector_read_pos_start\":%d,"
               "\"sector_read_pos_end\":%d,\"mode\":\"0x%02X\",\"sector_available_start\":%u,"
               "\"sector_available_end\":%u,\"completed\":%u,\"first_words\":",
               r.function, r.store_pc, int32_t(r.drive_start[3]), r.drive_start[1], int32_t(r.drive_start[0]),
               int32_t(r.drive_end[0]), r.drive_start[4] & 0xFFu, r.drive_start[2], r.drive_end[1], r.outcome ? 1u : 0u);
        append_word_array(text.get(), size, &pos, r.first_words, r.first_count < 16 ? r.first_count : 16);
        debug_text_put(text.get(), size, &pos, ",\"last_words\":");
        append_word_array(text.get(), size, &pos, r.last_words, r.last_count < 16 ? r.last_count : 16);
        debug_text_put(text.get(), size, &pos, "}");
        ++emitted;
    }
    debug_text_put(text.get(), size, &pos, "],\"emitted\":%lld}", (long long)emitted);
    debug_server_send_line(text.get());
}

void handle_dma_hold_stats(int32_t id, const char*) {
    uint64_t totals[8] = {};
    dma_debug_get_gpu_hold(totals, nullptr);
    uint64_t nodes = 0;
    uint64_t words = 0;
    dma_debug_host_draw(&nodes, &words);
    std::string text = debug_reply_head(id);
    debug_text_append(&text,
           ",\"frame\":%llu,\"count\":%llu,\"held_cycles\":%llu,\"host_us\":%llu,\"words\":%llu,\"steps\":%llu,"
           "\"exc_count\":%llu,\"exc_held_cycles\":%llu,\"exc_host_us\":%llu,\"host_draw_nodes\":%llu,"
           "\"host_draw_words\":%llu}",
           (unsigned long long)debug_server_frame_count(), (unsigned long long)totals[0], (unsigned long long)totals[1],
           (unsigned long long)totals[2], (unsigned long long)totals[3], (unsigned long long)totals[4],
           (unsigned long long)totals[5], (unsigned long long)totals[6], (unsigned long long)totals[7],
           (unsigned long long)nodes, (unsigned long long)words);
    debug_server_send_line(text.c_str());
}

void handle_dma_hold_ring(int32_t id, const char* line) {
    int64_t count = json_get_int(line, "count", 256);
    const int64_t frame_lo = json_get_int(line, "frame_lo", -1);
    const int64_t frame_hi = json_get_int(line, "frame_hi", -1);
    uint64_t totals[8] = {};
    const DmaGpuHoldRecord* ring = nullptr;
    dma_debug_get_gpu_hold(totals, &ring);
    const uint64_t total = totals[0];
    if (count < 1) count = 1;
    uint64_t n = uint64_t(count) < total ? uint64_t(count) : total;
    if (n > DMA_GPU_HOLD_CAPACITY) n = DMA_GPU_HOLD_CAPACITY;
    std::string text = debug_reply_head(id);
    debug_text_append(&text, ",\"total\":%llu,\"entries\":[", (unsigned long long)total);
    int emitted = 0;
    for (uint64_t k = 0; k < n; ++k) {
        const DmaGpuHoldRecord& r = ring[(total - n + k) % DMA_GPU_HOLD_CAPACITY];
        if (!in_frames(r.frame, frame_lo, frame_hi)) continue;
        debug_text_append(&text,
               "%s{\"seq\":%llu,\"cycle\":%llu,\"frame\":%u,\"held_cycles\":%u,\"words\":%u,\"steps\":%u,\"host_us\":%u,"
               "\"kick_pc\":\"0x%08X\",\"madr\":\"0x%08X\",\"in_exc\":%u,\"still_active\":%u}",
               emitted ? "," : "", (unsigned long long)r.seq, (unsigned long long)r.start_cycle, r.frame, r.cycles,
               r.words, r.iterations, r.host_us, r.store_pc, r.madr, unsigned(r.in_exception), unsigned(r.walk_active));
        ++emitted;
    }
    debug_text_append(&text, "],\"emitted\":%d}", emitted);
    debug_server_send_line(text.c_str());
}

void handle_cdrom_timing_dump(int32_t id, const char* line) {
    const int64_t tail = clamped(json_get_int(line, "tail", 1024), 1, 4096);
    const int64_t lba_lo = json_get_int(line, "lba_lo", -1);
    const int64_t lba_hi = json_get_int(line, "lba_hi", -1);
    const uint64_t total = cdrom_timing_total();
    std::string text = debug_reply_head(id);
    debug_text_append(&text, ",\"total\":%llu,\"entries\":[", (unsigned long long)total);
    bool first = true;
    for (uint64_t seq = total > uint64_t(tail) ? total - uint64_t(tail) : 0; seq < total; ++seq) {
        CdromTimingRecord r{};
        if (!cdrom_timing_record(seq, &r)) continue;
        if ((lba_lo >= 0 && r.lba < lba_lo) || (lba_hi >= 0 && r.lba > lba_hi)) continue;
        debug_text_append(&text,
               "%s{\"seq\":%llu,\"lba\":%d,\"frame\":%d,\"due\":%llu,\"buffer\":%llu,\"irq_arm\":%llu,\"intc\":%llu,"
               "\"data\":%d,\"dma\":%d,\"pended\":%d,\"lost\":%d,\"irq_armed\":%d,\"intc_seen\":%d}",
               first ? "" : ",", (unsigned long long)r.sequence, r.lba, r.frame, (unsigned long long)r.due,
               (unsigned long long)r.actual, (unsigned long long)r.armed, (unsigned long long)r.presented, r.flags & 1,
               (r.flags >> 1) & 1, (r.flags >> 2) & 1, (r.flags >> 3) & 1, (r.flags >> 4) & 1, (r.flags >> 5) & 1);
        first = false;
    }
    text += "]}";
    debug_server_send_line(text.c_str());
}

void handle_d44_ring(int32_t id, const char*) {
    const uint64_t total = g_d44_seq;
    const uint64_t n = total < 32 ? total : 32;
    std::string text = debug_reply_head(id);
    debug_text_append(&text, ",\"total\":%llu,\"entries\":[", (unsigned long long)total);
    for (uint64_t k = 0; k < n; ++k) {
        const MemoryTitleWordRecord& r = g_d44_ring[(total - n + k) % 32];
        debug_text_append(&text,
               "%s{\"seq\":%llu,\"frame\":%u,\"old\":\"0x%08X\",\"new\":\"0x%08X\",\"store_pc\":\"0x%08X\",\"dma_depth\":%d,"
               "\"dma_ch\":%d,\"dma_madr\":\"0x%08X\",\"dma_bcr\":\"0x%08X\"}",
               k ? "," : "", (unsigned long long)r.seq, r.frame, r.old_value, r.new_value, r.store_pc, r.dma_depth,
               int32_t(r.dma_channel), r.dma_madr, r.dma_bcr);
    }
    text += "]}";
    debug_server_send_line(text.c_str());
}
