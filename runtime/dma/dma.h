// DMA controller: registers, channel starts, timed transfers and the scheduler's queries.
#pragma once

#include <cstdint>

extern "C" {

// One record of the DMA trace ring (kind 'S' start, 'C' completion, 'W' DICR write).
struct DmaTraceRecord {
    uint64_t seq;
    uint64_t cycle;
    uint32_t frame;
    uint32_t kind;
    int32_t channel;        // -1 for 'W'
    uint32_t value;         // the transfer's words for 'S'
    uint32_t reg_address;   // 0x1F8010F4 for 'W'
    uint32_t written;       // 'W' only
    uint32_t write_mask;    // 'W' only
    uint32_t madr;
    uint32_t bcr;
    uint32_t chcr;
    uint32_t dpcr;
    uint32_t dicr_before;   // bit 31 computed
    uint32_t dicr_after;
    uint32_t istat_before;
    uint32_t istat_after;
    uint32_t function;      // current guest function
    uint32_t store_pc;      // guest's last store PC
};

enum { DMA_TRACE_CAPACITY = 16384 };

struct DmaDebugChannel {
    uint32_t madr;
    uint32_t bcr;
    uint32_t chcr;
    uint32_t busy;       // CHCR bit 24
    uint32_t total;      // words of the timed transfer in progress (0 when none)
    uint32_t remaining;  // its words still to move
};

struct DmaDebugState {
    uint32_t dpcr;
    uint32_t dicr;  // bit 31 computed
    DmaDebugChannel channels[7];
    uint32_t ll_active;
    uint32_t ll_words_left;  // command words left in the current node
    uint32_t ll_wait;
};

// One CD-ROM transfer as the DMA saw it (diagnostics).
struct DmaCdromHistoryRecord {
    uint64_t seq;
    uint32_t frame_start;
    uint32_t frame_end;
    uint32_t address_start;
    uint32_t address_end;
    uint32_t words;
    uint32_t data_words;
    uint32_t bcr;
    uint32_t chcr;
    uint32_t dpcr;
    uint32_t dicr_start;
    uint32_t dicr_end;
    uint32_t istat_start;
    uint32_t istat_end;
    uint32_t function;
    uint32_t store_pc;
    uint32_t drive_start[5];
    uint32_t drive_end[2];
    uint8_t outcome;  // 1 completed, 0 cancelled
    uint8_t first_count;
    uint8_t last_count;
    uint32_t first_words[16];
    uint32_t last_words[16];
};

enum { DMA_CDROM_HISTORY_CAPACITY = 8192, CD_DMA_LOG_CAPACITY = 65536 };

// Resets the controller and registers its entry points with the device service.
void dma_init(void);
uint32_t dma_read(uint32_t address);
void dma_write(uint32_t address, uint32_t value);
// Writes the bits set in `mask` (8- and 16-bit stores pass their lane).
void dma_write_masked(uint32_t address, uint32_t value, uint32_t mask);
uint32_t dma_get_dpcr(void);
uint32_t dma_get_dicr(void);
// Bit n = CHCR bit 24 of channel n.
uint32_t dma_channels_busy_mask(void);

// Brings every engine forward by `cycles` (device service); 0 does nothing.
int dma_advance(uint32_t cycles);
// Cycles until an engine has work to do; 0xFFFFFFFF when none.
uint32_t dma_cycles_to_internal_event(void);
// Cycles until a completion could raise interrupt 3; 0xFFFFFFFF unless I_MASK bit 3 is set.
uint32_t dma_cycles_to_irq(uint32_t mask);
// The same, counting only channels whose DICR enable and master enable are both set.
uint32_t dma_cycles_to_deliverable_irq(uint32_t mask);

// 1 while a drive-to-RAM transfer on channel 3 is in progress and enabled.
int dma_cdrom_transfer_active(void);
// Host-made CD-ROM load into RAM (mods, resident copies): 1 written, 0 refused (misaligned,
// no data, or not inside RAM). A negative LBA means none is known.
int dma_host_cdrom_write(uint32_t address, const void* data, uint32_t length, int lba);
uint32_t cd_dma_log_get_total(void);
void cd_dma_log_get_entry(uint32_t index, uint32_t* lba, uint32_t* offset, uint32_t* length);
// Tests only: an empty CD-ROM DMA log.
void cd_dma_log_reset_for_test(void);

// Out-pointers may be null; the results are the running totals.
uint64_t dma_debug_get_trace(const DmaTraceRecord** ring);
void dma_debug_clear_trace(void);
void dma_debug_get_state(DmaDebugState* out);
uint64_t dma_debug_get_cdrom_history(const DmaCdromHistoryRecord** ring);
void dma_debug_clear_cdrom_history(void);

}  // extern "C"
