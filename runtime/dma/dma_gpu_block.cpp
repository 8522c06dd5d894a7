// GPU block DMA (channel 2, RAM to GPU): words flow one per cycle while the GP0 queue takes them.
// Addresses wrap at the configured RAM size, so an upload near the end of 8 MiB RAM reads the
// words that are really there.
#include "runtime/dma/dma_gpu_block.h"

#include "runtime/clock/clock.h"
#include "runtime/device_service.h"
#include "runtime/dma/dma_context.h"
#include "runtime/dma/dma_internal.h"
#include "runtime/dma/dma_ports.h"
#include "runtime/memory/memory.h"

enum : uint32_t { BLOCK_CHUNK_WORDS = 64 };

static bool s_exact_only = false;  // one space check and two port calls per word

extern "C" void dma_gpu_block_set_exact_only(int on) { s_exact_only = on != 0; }

void start_gpu_block_upload(uint32_t words) {
    DmaAsyncTransfer& u = g_dma.gpu_upload;
    if (u.active) return;
    u = DmaAsyncTransfer{};
    u.active = 1;
    u.total = words;
    u.remaining = words;
    psx_next_service_cycle = 0;
}

// The word-by-word engine: a queue-space check and the two port writes per word.
static uint32_t advance_by_word(uint32_t budget) {
    DmaAsyncTransfer& u = g_dma.gpu_upload;
    DmaChannel& c = g_dma.ch[2];
    const PsxGpuHooks* gpu = psx_devices_gpu();
    uint32_t moved = 0;
    for (; u.remaining > 0 && moved < budget && dma_gpu_queue_has_space() != 0; ++moved) {
        const uint32_t a = dma_ram_addr(c.madr);
        g_dma_cur_madr = a;
        if (gpu->set_gp0_source != nullptr) gpu->set_gp0_source(a);
        const uint32_t word = psx_read_word(a);
        if (gpu->write_gp0 != nullptr) gpu->write_gp0(word);
        c.madr = dma_step(a, c.chcr);
        --u.remaining;
    }
    return moved;
}

// The block engine: one space check stands for as many words as the intake promised, and the
// words of a chunk are read first and handed over in one call. The GP0 intake never writes RAM,
// so reading ahead sees the same words.
static void advance_by_block(uint32_t budget, const PsxDmaGpuPort* port) {
    DmaAsyncTransfer& u = g_dma.gpu_upload;
    DmaChannel& c = g_dma.ch[2];
    uint32_t words[BLOCK_CHUNK_WORDS], sources[BLOCK_CHUNK_WORDS];
    while (u.remaining > 0 && budget > 0) {
        uint32_t n = port->gpu_gp0_block_space();
        if (n == 0) return;
        if (n > budget) n = budget;
        if (n > u.remaining) n = u.remaining;
        if (n > BLOCK_CHUNK_WORDS) n = BLOCK_CHUNK_WORDS;
        uint32_t a = c.madr;
        for (uint32_t k = 0; k < n; ++k) {
            a = dma_ram_addr(a);
            g_dma_cur_madr = sources[k] = a;
            words[k] = psx_read_word(a);
            a = dma_step(a, c.chcr);
        }
        c.madr = a;
        port->gpu_write_gp0_block(words, sources, n);
        u.remaining -= n;
        budget -= n;
    }
}

// True when the GPU takes every word the moment it comes (no command queue, no draw timing).
static bool gpu_takes_every_word(void) {
    const PsxDmaGpuPort* port = dma_gpu_port();
    if (port->gpu_gp0_block_space != nullptr) return port->gpu_gp0_block_space() == UINT32_MAX;
    return port->gpu_queue_has_space == nullptr;
}

uint32_t dma_gpu_block_cycles_to_event(void) {
    const DmaAsyncTransfer& u = g_dma.gpu_upload;
    // Nothing can stop the words before the block ends: the clock may move to its last word at once.
    if (!s_exact_only && u.remaining > 1 && gpu_takes_every_word()) return u.remaining;
    return 1;
}

void dma_gpu_block_advance(uint32_t cycles) {
    DmaAsyncTransfer& u = g_dma.gpu_upload;
    if (!u.active || !dma_channel_enabled(2) || !dma_busy(2)) return;
    dma_set_context(2, g_dma.ch[2].madr);
    const PsxDmaGpuPort* port = dma_gpu_port();
    if (!s_exact_only && port->gpu_gp0_block_space != nullptr && port->gpu_write_gp0_block != nullptr)
        advance_by_block(cycles, port);
    else
        advance_by_word(cycles);
    if (u.remaining == 0) {
        u = DmaAsyncTransfer{};
        complete_transfer(2);
    }
}
