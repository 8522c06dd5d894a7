// Interrupt-context ring and per-line exit statistics kept by every exception delivery.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

struct PsxIrqContextRecord {
    uint64_t seq;
    uint64_t cycle;
    uint32_t frame;
    uint32_t istat;
    uint32_t imask;
    uint32_t sr;
    uint32_t title_word;  // always 0 until the title's addresses are configured
    uint32_t cdrom_active;
    uint32_t vblank;
    uint32_t dma_depth;
    uint32_t take_pc;
    uint32_t real_epc;
    uint32_t exit_pc;
    uint32_t exit_reason;
    uint32_t same_thread;
    uint32_t restored;
    uint32_t v0_exit;
    uint32_t v0_saved;
    uint32_t v1_exit;
    uint32_t v1_saved;
    uint32_t ra_exit;
    uint32_t ra_saved;
    uint32_t redirects;
    uint32_t entry_sp;
    uint32_t pump_site;
    uint64_t exit_cycle;
};

enum { PSX_IRQCTX_RING_CAPACITY = 4096, PSX_EXC_SOURCE_SLOTS = 12 };

extern PsxIrqContextRecord g_irqctx_ring[PSX_IRQCTX_RING_CAPACITY];
extern uint64_t g_irqctx_seq;
extern uint64_t g_exc_cycles_total;
extern uint64_t g_exc_exits_total;
extern uint64_t g_exc_src_deliveries[PSX_EXC_SOURCE_SLOTS];
extern uint64_t g_exc_src_cycles[PSX_EXC_SOURCE_SLOTS];

// Prints the newest record with the line-0 flag set to standard error; nothing when none.
void interrupts_log_last_vblank_irqctx(const char* label);
// One FNV-1a step over cycles since the vertical blank, the last SIO activity cycle and the
// in-exception flag.
uint64_t interrupts_cosim_hash(uint64_t hash);
void interrupts_cosim_dump(uint32_t* cycles_since_vblank, uint32_t* in_exception);

}  // extern "C"

static_assert(sizeof(PsxIrqContextRecord) == 120);
static_assert(offsetof(PsxIrqContextRecord, exit_cycle) == 112);

// Opens the next record (entry registers from `regs`); returns its sequence number.
uint64_t irqctx_open(uint32_t istat, uint32_t imask, uint32_t sr, const uint32_t* regs);
void irqctx_set_epc(uint64_t seq, uint32_t take_pc, uint32_t real_epc);
void irqctx_count_redirect(uint64_t seq);
// Completes the record and adds the delivery to the exit statistics.
void irqctx_close(uint64_t seq, uint32_t exit_pc, uint32_t reason, uint32_t same_thread, uint32_t restored,
                  const uint32_t* exit_regs);
