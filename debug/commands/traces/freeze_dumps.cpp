// Freeze-report sections of the traces outside the frame records: the dirty-block log, the DMA
// trace, and the traces nothing records until their tracers are built.
#include "debug/commands/traces/freeze_dumps.h"

#include "runtime/dma/dma.h"
#include "runtime/memory/dirty_ram_block_log.h"

namespace {

const char* dma_kind_name(uint32_t kind) {
    switch (kind) {
    case 'W': return "write";
    case 'S': return "start";
    case 'C': return "complete";
    default: return "unknown";
    }
}

void empty_array(FILE* out) {
    if (out != nullptr) std::fputs("[]", out);
}

}  // namespace

extern "C" void debug_server_freeze_dump_dirty_block_json(FILE* out, uint32_t max) {
    if (out == nullptr) return;
    std::fputc('[', out);
    if (g_dirty_ram_block_log_seq != 0 && max != 0) {
        const DirtyRamBlockLogEntry& e = g_dirty_ram_block_log;
        std::fprintf(out,
                     "{\"seq\":%llu,\"target\":\"0x%08X\",\"ra\":\"0x%08X\",\"a0\":\"0x%08X\",\"a1\":\"0x%08X\","
                     "\"a2\":\"0x%08X\",\"a3\":\"0x%08X\",\"t0\":\"0x%08X\",\"t1\":\"0x%08X\",\"sp\":\"0x%08X\","
                     "\"frame\":%u}",
                     (unsigned long long)e.seq, e.target, e.ra, e.a0, e.a1, e.a2, e.a3, e.t0, e.t1, e.sp, e.frame);
    }
    std::fputc(']', out);
}

extern "C" void debug_server_freeze_dump_dma_trace_json(FILE* out, uint32_t max) {
    if (out == nullptr) return;
    const DmaTraceRecord* ring = nullptr;
    const uint64_t total = dma_debug_get_trace(&ring);
    const uint64_t oldest = total > DMA_TRACE_CAPACITY ? total - DMA_TRACE_CAPACITY : 0;
    const uint64_t wanted = max < uint32_t(DMA_TRACE_CAPACITY) ? max : uint32_t(DMA_TRACE_CAPACITY);
    const uint64_t newest_wanted = total > wanted ? total - wanted : 0;
    const uint64_t first = newest_wanted > oldest ? newest_wanted : oldest;
    std::fprintf(out, "{\"total\":%llu,\"oldest\":%llu,\"entries\":[", (unsigned long long)total,
                 (unsigned long long)oldest);
    uint32_t emitted = 0;
    for (uint64_t seq = first; ring != nullptr && seq < total; ++seq) {
        const DmaTraceRecord& e = ring[seq % DMA_TRACE_CAPACITY];
        if (e.seq != seq) continue;
        std::fprintf(out,
                     "%s{\"seq\":%llu,\"frame\":%u,\"kind\":\"%s\",\"ch\":%u,\"words\":%u,\"addr\":\"0x%08X\","
                     "\"val\":\"0x%08X\",\"mask\":\"0x%08X\",\"madr\":\"0x%08X\",\"bcr\":\"0x%08X\","
                     "\"chcr\":\"0x%08X\",\"dpcr\":\"0x%08X\",\"dicr_before\":\"0x%08X\",\"dicr_after\":\"0x%08X\","
                     "\"i_stat_before\":\"0x%08X\",\"i_stat_after\":\"0x%08X\",\"func\":\"0x%08X\",\"pc\":\"0x%08X\"}",
                     emitted == 0 ? "" : ",", (unsigned long long)e.seq, e.frame, dma_kind_name(e.kind),
                     uint32_t(e.channel), e.value, e.reg_address, e.written, e.write_mask, e.madr,
                     e.bcr, e.chcr, e.dpcr, e.dicr_before, e.dicr_after, e.istat_before, e.istat_after, e.function,
                     e.store_pc);
        ++emitted;
    }
    std::fprintf(out, "],\"emitted\":%u}", emitted);
}

extern "C" void debug_server_freeze_dump_wtrace_all_json(FILE* out, uint32_t) { empty_array(out); }
extern "C" void debug_server_freeze_dump_wtrace_json(FILE* out, uint32_t) { empty_array(out); }
extern "C" void debug_server_freeze_dump_sio_pc_json(FILE* out, uint32_t) { empty_array(out); }
extern "C" void debug_server_freeze_dump_thread_trace_json(FILE* out, uint32_t) { empty_array(out); }
extern "C" void debug_server_freeze_dump_restore_trace_json(FILE* out, uint32_t) { empty_array(out); }
extern "C" void debug_server_freeze_dump_fn_entry_json(FILE* out, uint32_t) { empty_array(out); }
