// DMA controller internals shared by the register file, the timed engines and the list walker.
#pragma once

#include <cstdint>

#include "runtime/dma/dma_gpu_ll.h"
#include "runtime/memory/memory.h"

enum : uint32_t {
    DMA_CHCR_FROM_RAM = 1u << 0,
    DMA_CHCR_STEP_BACK = 1u << 1,
    DMA_CHCR_BUSY = 1u << 24,
    DMA_CHCR_TRIGGER = 1u << 28,
    DMA_DICR_FORCE = 1u << 15,
    DMA_DICR_MASTER = 1u << 23,
    DMA_NO_EVENT = 0xFFFFFFFFu,
};

struct DmaChannel {
    uint32_t madr;
    uint32_t bcr;
    uint32_t chcr;
};

struct DmaAsyncTransfer {
    uint8_t active;
    uint8_t started;     // MDEC: its debug start hook has been told
    uint32_t total;
    uint32_t remaining;
    uint32_t credit;     // cycles accumulated and not yet spent (MDEC, CD-ROM)
    uint32_t address;    // CD-ROM: RAM offset of the first word
};

struct DmaDelayedCompletion {
    uint8_t pending;
    uint32_t words;
    uint32_t cycles_left;
};

// The controller's whole state (one instance, emulation thread only).
struct DmaState {
    DmaChannel ch[7];
    uint32_t dpcr;
    uint32_t dicr;               // stored without bit 31
    uint32_t initiator_pc[7];
    DmaAsyncTransfer mdec_in;
    DmaAsyncTransfer mdec_out;
    DmaAsyncTransfer cdrom;
    DmaAsyncTransfer gpu_upload;
    DmaDelayedCompletion delayed[7];
    GpuLinkedListWalk walk;
};

extern DmaState g_dma;

inline uint32_t dma_sync_mode(uint32_t chcr) { return (chcr >> 9) & 3u; }
inline bool dma_channel_enabled(uint32_t n) { return (g_dma.dpcr >> (4 * n + 3)) & 1u; }
inline bool dma_busy(uint32_t n) { return (g_dma.ch[n].chcr & DMA_CHCR_BUSY) != 0; }
// The interrupt output: force bit, or master enable with any channel flag.
inline bool dma_irq_output(uint32_t dicr) {
    return (dicr & DMA_DICR_FORCE) != 0 || ((dicr & DMA_DICR_MASTER) != 0 && (dicr & 0x7F000000u) != 0);
}
inline uint32_t dma_dicr_read_value(void) { return g_dma.dicr | (dma_irq_output(g_dma.dicr) ? 0x80000000u : 0u); }
// RAM word address of a DMA address: the RAM mask and word alignment applied.
inline uint32_t dma_ram_addr(uint32_t address) { return address & g_psx_ram_mask & 0x7FFFFCu; }
// The next word address after `address`, stepping back when CHCR bit 1 is set.
inline uint32_t dma_step(uint32_t address, uint32_t chcr) {
    return dma_ram_addr((chcr & DMA_CHCR_STEP_BACK) != 0 ? address - 4u : address + 4u);
}

// Sets the execution context to channel n moving at `madr`.
void dma_set_context(uint32_t n, uint32_t madr);
// The frame counter and the current guest function of the trace records.
uint32_t dma_frame_now(void);
uint32_t dma_current_function(void);
// Completion: clears CHCR bits 24 and 28, sets the flag and raises interrupt 3 by the DICR rules.
void complete_transfer(uint32_t n);

// Timed engines.
void schedule_delayed_complete(uint32_t n, uint32_t words, uint32_t cycles_per_word);
void start_async_cdrom_transfer(uint32_t words);
void start_async_mdec_transfer(uint32_t n, uint32_t words);
void start_gpu_block_upload(uint32_t words);
// Moves the block upload's words that `cycles` pay for, one per cycle while the GPU takes them.
void dma_gpu_block_advance(uint32_t cycles);
// Cycles until the block upload next needs the clock, while the GPU has room for a word: the rest of
// the block when the GPU takes every word at once, else 1.
uint32_t dma_gpu_block_cycles_to_event(void);
void dma_timing_cancel(uint32_t n);
// The CD-ROM record's history of a transfer the reference cd machine moves: one word, and the end
// of the transfer (the log, the history and the completion; MADR3 becomes `final_address`).
void dma_cdrom_history_add_word(uint32_t word);
void dma_cdrom_finish(uint32_t final_address);
void dma_timing_reset(void);

// Channel 2's list walk.
void start_async_gpu_linked_list(void);
void hold_cpu_for_gpu_linked_list(void);
void dma_gpu_ll_cancel_channel(void);
// Advances channel 2's walk by `budget` cycles with the DMA's callbacks.
void dma_gpu_ll_advance_channel(uint32_t budget);
void dma_gpu_ll_reset(void);
// CHCR2 read statistics (counted by the register read).
void dma_gpu_ll_note_chcr_read(void);
// 1 when the GPU queue can take a word (an absent GPU always can).
int dma_gpu_queue_has_space(void);
// The GPU queue's cycles to its next event; 0xFFFFFFFF when none or absent.
uint32_t dma_gpu_queue_cycles_to_event(void);
