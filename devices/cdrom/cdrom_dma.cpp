// CD-ROM drive: the data FIFO as DMA channel 3 sees it (word readiness, word reads, sector length).
#include "devices/cdrom/cdrom.h"
#include "devices/cdrom/cdrom_drive.h"

#include <cstdlib>

#include "runtime/dma/dma.h"
#include "runtime/dma/dma_ports.h"
#include "runtime/env_switch.h"

static bool dma_trace_on(void) {
    static int cached = -1;
    if (cached < 0) {
        cached = env_switch_on("PSX_CD_DMA_TRACE") ? 1 : 0;
    }
    return cached == 1;
}

extern "C" int cdrom_dma_ready(void) {
    if ((g_cdrom.source.flags & CD_SRC_DMA) != 0) return source_dma_remaining() >= 4 ? 1 : 0;
    if ((g_cdrom.request & 0x80) == 0) return 0;
    if (dma_cdrom_transfer_active() != 0 && !cd_fifo_not_empty()) {
        CdromSectorSlot& slot = g_cdrom.ring[g_cdrom.ring_read & 7];
        if (slot.length > 0 && slot.consumed < slot.length) load_data_fifo(0);
    }
    if (cd_fifo_not_empty()) return g_cdrom.fifo.length >= g_cdrom.fifo.position + 4 ? 1 : 0;
    if (g_cdrom.ring_read != g_cdrom.ring_write) ++g_cdrom_counters.empty_fifo_reads;
    return 0;
}

// A word of the reference DMA FIFO: bytes past its end read as zeros when padded.
static uint32_t read_reference_word(bool padded) {
    const int32_t remaining = source_dma_remaining();
    if (remaining <= 0 || (!padded && remaining < 4)) return 0;
    uint32_t word = 0;
    for (int32_t i = 0; i < 4 && i < remaining; ++i) word |= static_cast<uint32_t>(source_dma_read_byte()) << (8 * i);
    return word;
}

static uint32_t read_word(bool padded) {
    if ((g_cdrom.source.flags & CD_SRC_DMA) != 0) return read_reference_word(padded);
    if ((g_cdrom.request & 0x80) == 0 || !cd_fifo_not_empty()) return 0;
    const int32_t remaining = g_cdrom.fifo.length - g_cdrom.fifo.position;
    if (!padded && remaining < 4) return 0;
    const int32_t take = remaining < 4 ? remaining : 4;
    uint32_t word = 0;
    for (int32_t i = 0; i < take; ++i) word |= static_cast<uint32_t>(g_cdrom.fifo.data[g_cdrom.fifo.position + i]) << (8 * i);
    g_cdrom.fifo.position += take;
    if (dma_trace_on()) trace_cdrom('D', static_cast<int32_t>(word), 4, 0);
    return word;
}

extern "C" uint32_t cdrom_dma_read(void) { return read_word(false); }
extern "C" uint32_t cdrom_dma_read_padded(void) { return read_word(true); }

extern "C" uint32_t cdrom_dma_sector_word_count(void) {
    int32_t length = (g_cdrom.source.flags & CD_SRC_DMA) != 0 ? g_cdrom.source.dma.size : g_cdrom.fifo.length;
    if (length <= 0) length = (g_cdrom.mode & 0x20) != 0 ? CD_SECTOR_BYTES : 2048;
    return static_cast<uint32_t>(length + 3) / 4;
}

static int setloc_lba_for_dma(void) { return g_cdrom.setloc_lba; }

static void dma_snapshot(PsxCdromDmaSnapshot* out) {
    out->fifo_position = static_cast<uint32_t>(g_cdrom.fifo.position);
    out->fifo_size = static_cast<uint32_t>(g_cdrom.fifo.length);
    out->data_pending = cd_fifo_not_empty() ? 1 : 0;
    out->last_lba = static_cast<uint32_t>(g_cdrom.delivered_lba);
    out->mode = g_cdrom.mode;
}

extern "C" void cdrom_register_dma_port(void) {
    static const PsxDmaCdromPort port = {cdrom_dma_ready, cdrom_dma_read, cdrom_dma_sector_word_count,
                                         setloc_lba_for_dma, dma_snapshot, cdrom_dma_read_padded};
    dma_register_cdrom_port(&port);
}
