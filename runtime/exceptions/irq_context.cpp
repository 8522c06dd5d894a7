// Interrupt-context ring and per-line exit statistics kept by every exception delivery.
#include "runtime/exceptions/irq_context.h"

#include <cstdio>

#include "runtime/clock/clock.h"
#include "runtime/clock/vblank_clock.h"
#include "runtime/dma/dma.h"
#include "runtime/dma/dma_context.h"
#include "runtime/exceptions/exception.h"
#include "runtime/exceptions/exception_hooks.h"
#include "runtime/interpreter/dispatcher.h"

extern "C" {
PsxIrqContextRecord g_irqctx_ring[PSX_IRQCTX_RING_CAPACITY];
uint64_t g_irqctx_seq = 0;
uint64_t g_exc_cycles_total = 0;
uint64_t g_exc_exits_total = 0;
uint64_t g_exc_src_deliveries[PSX_EXC_SOURCE_SLOTS];
uint64_t g_exc_src_cycles[PSX_EXC_SOURCE_SLOTS];
}

static inline PsxIrqContextRecord* record(uint64_t seq) { return &g_irqctx_ring[seq % PSX_IRQCTX_RING_CAPACITY]; }

uint64_t irqctx_open(uint32_t istat, uint32_t imask, uint32_t sr, const uint32_t* regs) {
    const uint64_t seq = g_irqctx_seq++;
    PsxIrqContextRecord* r = record(seq);
    *r = PsxIrqContextRecord{};
    r->seq = seq;
    r->cycle = psx_get_cycle_count();
    r->frame = psx_exception_frame();
    r->istat = istat;
    r->imask = imask;
    r->sr = sr;
    r->cdrom_active = dma_cdrom_transfer_active() != 0 ? 1 : 0;
    r->vblank = (istat & imask & 1u) != 0;
    r->dma_depth = static_cast<uint32_t>(g_dma_exec_depth);
    r->v0_saved = regs[2];
    r->v1_saved = regs[3];
    r->ra_saved = regs[31];
    r->entry_sp = regs[29];
    r->pump_site = static_cast<uint32_t>(g_cosim_dirty_pump_site);
    return seq;
}

void irqctx_set_epc(uint64_t seq, uint32_t take_pc, uint32_t real_epc) {
    record(seq)->take_pc = take_pc;
    record(seq)->real_epc = real_epc;
}

void irqctx_count_redirect(uint64_t seq) { ++record(seq)->redirects; }

void irqctx_close(uint64_t seq, uint32_t exit_pc, uint32_t reason, uint32_t same_thread, uint32_t restored,
                  const uint32_t* exit_regs) {
    PsxIrqContextRecord* r = record(seq);
    r->exit_pc = exit_pc;
    r->exit_reason = reason;
    r->same_thread = same_thread;
    r->restored = restored;
    r->v0_exit = exit_regs[2];
    r->v1_exit = exit_regs[3];
    r->ra_exit = exit_regs[31];
    r->exit_cycle = psx_get_cycle_count();
    const uint64_t duration = r->exit_cycle - r->cycle;
    g_exc_cycles_total += duration;
    ++g_exc_exits_total;
    const uint32_t lines = r->istat & r->imask & 0x7FFu;
    if (lines == 0) {
        ++g_exc_src_deliveries[11];
        g_exc_src_cycles[11] += duration;
        return;
    }
    for (uint32_t line = 0; line <= 10; ++line) {
        if ((lines & (1u << line)) == 0) continue;
        ++g_exc_src_deliveries[line];
        g_exc_src_cycles[line] += duration;
    }
}

extern "C" void interrupts_log_last_vblank_irqctx(const char* label) {
    const uint64_t capacity = PSX_IRQCTX_RING_CAPACITY;
    const uint64_t n = g_irqctx_seq < capacity ? g_irqctx_seq : capacity;
    for (uint64_t k = 0; k < n; ++k) {
        const PsxIrqContextRecord* r = record(g_irqctx_seq - 1 - k);
        if (!r->vblank) continue;
        std::fprintf(stderr,
                     "psxzorv: rb irqctx %s vb seq=%llu cyc=%llu restored=%u same_thr=%u reason=%u exit_pc=%08x "
                     "epc=%08x v0_exit=%08x v0_saved=%08x v1_exit=%08x v1_saved=%08x\n",
                     label != nullptr ? label : "?", static_cast<unsigned long long>(r->seq),
                     static_cast<unsigned long long>(r->cycle), r->restored, r->same_thread, r->exit_reason,
                     r->exit_pc, r->real_epc, r->v0_exit, r->v0_saved, r->v1_exit, r->v1_saved);
        std::fflush(stderr);
        return;
    }
}

static uint64_t fnv_bytes(uint64_t hash, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        hash ^= (value >> (8 * i)) & 0xFFu;
        hash *= 0x100000001B3ull;
    }
    return hash;
}

extern "C" uint64_t interrupts_cosim_hash(uint64_t hash) {
    uint32_t seq = 0;
    uint64_t sio_cycle = 0;
    interrupts_sio_activity_get(&seq, &sio_cycle);
    hash = fnv_bytes(hash, interrupts_get_cycles_since_vblank(), 4);
    hash = fnv_bytes(hash, sio_cycle, 8);
    return fnv_bytes(hash, static_cast<uint64_t>(psx_get_in_exception()), 1);
}

extern "C" void interrupts_cosim_dump(uint32_t* cycles_since_vblank, uint32_t* in_exception) {
    if (cycles_since_vblank) *cycles_since_vblank = interrupts_get_cycles_since_vblank();
    if (in_exception) *in_exception = static_cast<uint32_t>(psx_get_in_exception());
}
