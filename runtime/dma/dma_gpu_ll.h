// GPU linked-list DMA: the node walker, channel 2's walk, the CPU hold and host draw ranges.
#pragma once

#include <cstdint>

extern "C" {

// Walk state; all zero when idle.
struct GpuLinkedListWalk {
    uint8_t active;
    uint8_t phase;    // 1 fetch the header, 2 begin the node, 3 deliver the node's words
    uint8_t deliver;  // the current node's words are sent
    uint8_t error;    // the walk met an impossible phase
    uint32_t start;
    uint32_t node;    // header address of the current node
    uint32_t next;    // next-node address from the current header
    uint32_t count;   // command words in the current node
    uint32_t index;   // command words of the node already delivered
    uint32_t wait;    // cycles until the next step may run
    uint32_t headers;
    uint32_t limit;
    uint32_t words;   // headers and command words read since start
    uint32_t rank;    // 0xFFFFFFFF at start, +1 at every node without words
};

// Walker callbacks; every slot but read_word may be null. `context` is reserved (the DMA passes 0).
struct GpuLinkedListOps {
    uint32_t (*resolve_address)(void* context, uint32_t address);
    uint32_t (*read_word)(void* context, uint32_t address);
    void (*observe_header)(void* context, uint32_t node, uint32_t header);
    int (*begin_node)(void* context, uint32_t node, uint32_t count);  // returns the deliver flag
    void (*emit_word)(void* context, uint32_t address, uint32_t word);
    void (*complete)(void* context, int error);
};

void dma_gpu_ll_start(GpuLinkedListWalk* walk, uint32_t address, uint32_t limit);
void dma_gpu_ll_cancel(GpuLinkedListWalk* walk);
// 0xFFFFFFFF when idle, else max(wait, 1).
uint32_t dma_gpu_ll_cycles_to_event(const GpuLinkedListWalk* walk);
// Runs the steps `budget` cycles pay for; 0xFFFFFFFF walks to the end of the chain.
void dma_gpu_ll_advance(GpuLinkedListWalk* walk, uint32_t budget, const GpuLinkedListOps* ops, void* context);

// 1 while channel 2 walks a list.
int dma_gpu_linked_list_active(void);
// Slot 0 or 1; a length of 0 clears the slot. 1 accepted, 0 refused (slot unchanged).
int psx_mod_set_host_gpu_draw_range(uint32_t slot, uint32_t address, uint32_t length);
void dma_debug_host_draw(uint64_t* nodes, uint64_t* words);

struct DmaGpuHoldRecord {
    uint64_t seq;
    uint64_t start_cycle;
    uint32_t cycles;
    uint32_t words;
    uint32_t iterations;
    uint32_t host_us;
    uint32_t frame;
    uint32_t store_pc;
    uint32_t madr;
    uint8_t in_exception;
    uint8_t walk_active;
};

enum { DMA_GPU_HOLD_CAPACITY = 4096 };

// Totals: holds, cycles, host microseconds, words, iterations, and the first three again for
// holds inside an exception handler. Either pointer may be null.
void dma_debug_get_gpu_hold(uint64_t totals[8], const DmaGpuHoldRecord** ring);

struct DmaGpuOtCancelRecord {
    uint32_t store_pc;
    uint32_t chcr;
    uint32_t headers;
    uint32_t words;
    uint32_t cycles;
    uint32_t chcr_reads;
};

struct DmaGpuOtStats {
    uint64_t starts;
    uint64_t ignored_starts;
    uint64_t completed;
    uint64_t cancelled;
    uint32_t last_headers;
    uint32_t max_headers;
    uint32_t last_words;
    uint32_t max_words;
    uint64_t last_cycles;
    uint64_t max_cycles;
    uint32_t walk_active;
    uint64_t chcr_reads;
    uint64_t chcr_reads_during_walk;
    uint32_t initiator_pc;
    uint32_t cancel_count;
    DmaGpuOtCancelRecord cancels[8];
    uint64_t walk_start_cycle;
    uint32_t walk_chcr_reads;
};

void dma_debug_get_gpu_ot_stats(DmaGpuOtStats* out);
// Tests only: the list-walk, hold and host-draw statistics at 0 (they survive every other reset).
void dma_debug_reset_gpu_list_stats_for_test(void);

}  // extern "C"
