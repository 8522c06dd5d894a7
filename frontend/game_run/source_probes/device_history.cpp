// The device history probe: every DMA and CD-ROM trace record since the last call becomes a row
// of dma-history.tsv or cd-history.tsv (status polls that repeat themselves left out), and one
// row of spu-boundary.tsv holds the SPU's control word, capture position and IRQ flag.
#include <cinttypes>

#include "devices/cdrom/cdrom_debug.h"
#include "devices/spu/spu_debug.h"
#include "frontend/game_run/source_probes/source_probes.h"
#include "runtime/dma/dma.h"

namespace {

constexpr uint32_t kCdIndexRegister = 0x1F801800u;
constexpr uint64_t kPeriodCycles = 4096;

struct HistoryFiles {
    FILE* cd = nullptr;
    FILE* spu = nullptr;
    FILE* dma = nullptr;
};

HistoryFiles s_files;
bool s_read = false;
bool s_on = false;
uint64_t s_dma_seen = 0;
uint64_t s_cd_seen = 0;
uint64_t s_next_periodic = 0;
int32_t s_cd_last_read[4][4];
bool s_cd_read_seen[4][4];

void open_files(void) {
    s_files.cd = probe_create("cd-history.tsv");
    std::fputs("return\tseq\tcycle\tkind\taddr\tval\tpc\ti_stat\tindex\tirq_enable\tirq_flag\tpending_cmd\tpending_delay\n",
               s_files.cd);
    s_files.spu = probe_create("spu-boundary.tsv");
    std::fputs("return\tctrl\tcapture_pos\tirq_flag\n", s_files.spu);
    s_files.dma = probe_create("dma-history.tsv");
    std::fputs("return\tseq\tcycle\tkind\tchannel\twords\taddr\tval\tmask\tmadr\tbcr\tchcr\tdpcr\tdicr_before\tdicr_after\t"
               "i_stat_before\ti_stat_after\tfunc\tstore_pc\n",
               s_files.dma);
}

void dma_rows(uint32_t return_number) {
    const DmaTraceRecord* ring = nullptr;
    const uint64_t total = dma_debug_get_trace(&ring);
    if (total < s_dma_seen || total - s_dma_seen > DMA_TRACE_CAPACITY) probe_stop("DMA trace overrun");
    for (uint64_t seq = s_dma_seen; seq < total; ++seq) {
        const DmaTraceRecord& r = ring[seq % DMA_TRACE_CAPACITY];
        if (r.seq != seq) probe_stop("DMA trace record out of sequence");
        std::fprintf(s_files.dma,
                     "%u\t%" PRIu64 "\t%" PRIu64 "\t%c\t%d\t%u\t%u\t%u\t%u\t%u\t%u\t%u\t%u\t%u\t%u\t%u\t%u\t%u\t%u\n",
                     return_number, r.seq, r.cycle, char(r.kind), r.channel, r.value, r.reg_address, r.written,
                     r.write_mask, r.madr, r.bcr, r.chcr, r.dpcr, r.dicr_before, r.dicr_after, r.istat_before,
                     r.istat_after, r.function, r.store_pc);
    }
    s_dma_seen = total;
    std::fflush(s_files.dma);
}

// A read of the same index and register that returned the last logged value again.
bool repeated_read(const CdromTraceRecord& r) {
    const uint32_t index = r.index & 3u, reg = uint32_t(r.a) & 3u;
    if (s_cd_read_seen[index][reg] && s_cd_last_read[index][reg] == r.value) return true;
    s_cd_read_seen[index][reg] = true;
    s_cd_last_read[index][reg] = r.value;
    return false;
}

void cd_rows(uint32_t return_number) {
    const CdromTraceRecord* ring = nullptr;
    const uint64_t total = cdrom_debug_get_trace(&ring);
    if (total < s_cd_seen || total - s_cd_seen > CDROM_TRACE_CAPACITY) {
        std::fprintf(s_files.cd, "RING_OVERFLOW last=%llu end=%llu\n", static_cast<unsigned long long>(s_cd_seen),
                     static_cast<unsigned long long>(total));
        std::fflush(s_files.cd);
        probe_stop("CD-ROM trace overrun");
    }
    for (uint64_t seq = s_cd_seen; seq < total; ++seq) {
        const CdromTraceRecord& r = ring[seq % CDROM_TRACE_CAPACITY];
        if (r.kind == 'W' && uint32_t(r.a) == kCdIndexRegister) continue;
        if (r.kind == 'R' && repeated_read(r)) continue;
        std::fprintf(s_files.cd, "%u\t%" PRIu64 "\t%" PRIu64 "\t%c\t%u\t%u\t%u\t%u\t%u\t%u\t%u\t%u\t%d\n", return_number,
                     r.sequence, r.cycle, char(r.kind), uint32_t(r.a), uint32_t(r.value), r.guest_ra, r.istat, r.index,
                     r.irq_enable, r.irq_flags, r.pending_cmd, r.pending_in);
    }
    s_cd_seen = total;
}

}  // namespace

void source_device_history_probe(uint32_t return_number) {
    if (!s_read) {
        s_read = true;
        s_on = probe_switch_on("PSX_SOURCE_DEVICE_HISTORY_PROBE");
    }
    if (!s_on) return;
    if (s_files.cd == nullptr) open_files();
    dma_rows(return_number);
    cd_rows(return_number);
    SpuGlobalState spu = {};
    spu_get_global_state(&spu);
    std::fprintf(s_files.spu, "%u\t%04X\t%u\t%u\n", return_number, spu.ctrl, spu.capture_pos, spu.irq_flag);
    std::fflush(s_files.cd);
    std::fflush(s_files.spu);
}

void device_history_periodic(uint64_t cycle) {
    if (cycle < s_next_periodic) return;
    s_next_periodic = cycle + kPeriodCycles;
    source_device_history_probe(return_probe_last_return() + 1);
}

void device_history_reset_for_test(void) {
    s_next_periodic = 0;
    for (FILE* f : {s_files.cd, s_files.spu, s_files.dma})
        if (f != nullptr) std::fclose(f);
    s_files = HistoryFiles{};
    s_read = s_on = false;
    s_dma_seen = s_cd_seen = 0;
    for (auto& row : s_cd_read_seen)
        for (bool& seen : row) seen = false;
}
