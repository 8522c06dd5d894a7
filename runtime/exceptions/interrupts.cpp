// Interrupt controller: I_STAT, I_MASK and the CAUSE bit 10 mirror.
#include "runtime/exceptions/interrupts.h"

#include <cstring>

#include "runtime/clock/clock.h"
#include "runtime/clock/timers.h"
#include "runtime/clock/vblank_clock.h"
#include "runtime/device_service.h"
#include "runtime/exceptions/exception.h"
#include "runtime/memory/memory.h"
#include "runtime/trace/parity_trace.h"

extern "C" {
uint32_t i_stat = 0;
uint32_t i_mask = 0;
uint64_t g_vblank_ack_count = 0;
uint64_t g_istat_read_count = 0;
}

static uint32_t* s_cause = nullptr;
static PsxImaskTraceEntry s_imask_ring[PSX_IMASK_TRACE_CAPACITY];
static int s_imask_next = 0;
static int s_imask_total = 0;
static uint32_t s_imask_bit7_set = 0;
static uint32_t s_imask_bit7_clear = 0;

extern "C" void psx_irq_refresh_cause_ip2(void) {
    if (s_cause == nullptr) return;
    if ((i_stat & i_mask & 0x7FFu) != 0) {
        *s_cause |= 0x400u;
    } else {
        *s_cause &= ~0x400u;
    }
}

extern "C" void psx_irq_raise(uint32_t line, uint32_t tag) {
    i_stat |= 1u << (line & 31u);
    psx_irq_refresh_cause_ip2();
    device_trace_note(line, tag);
}

extern "C" void psx_irq_set_cause_ptr(uint32_t* cause) {
    s_cause = cause;
    psx_irq_refresh_cause_ip2();
}

static inline uint32_t min_u32(uint32_t a, uint32_t b) { return a < b ? a : b; }

extern "C" uint32_t cycles_to_next_event(void) {
    uint32_t m = 0xFFFFFFFFu;
    if ((i_mask & 1u) != 0) {
        uint32_t since = interrupts_get_cycles_since_vblank();
        m = since >= g_psx_vblank_cycles ? 0 : g_psx_vblank_cycles - since;
    }
    m = min_u32(m, timers_cycles_to_irq(i_mask));
    const PsxCdromHooks* cd = psx_devices_cdrom();
    if (cd->cycles_to_irq != nullptr) m = min_u32(m, cd->cycles_to_irq(i_mask));
    const PsxDmaHooks* dma = psx_devices_dma();
    if (dma->cycles_to_irq != nullptr) m = min_u32(m, dma->cycles_to_irq(i_mask));
    const PsxSioHooks* sio = psx_devices_sio();
    if (sio->cycles_to_irq != nullptr) m = min_u32(m, sio->cycles_to_irq(i_mask));
    return m;
}

extern "C" void interrupt_write_mask_masked(uint32_t value, uint32_t lane, uint32_t width) {
    uint32_t old_mask = i_mask;
    i_mask = ((i_mask & ~lane) | (value & lane)) & 0x7FFu;
    PsxImaskTraceEntry* e = &s_imask_ring[s_imask_next];
    e->old_mask = old_mask;
    e->new_mask = i_mask;
    e->function = 0;
    e->store_pc = g_debug_last_store_pc;
    e->width = static_cast<uint8_t>(width);
    e->bit7_set = ((old_mask & 0x80u) == 0 && (i_mask & 0x80u) != 0) ? 1 : 0;
    e->bit7_clear = ((old_mask & 0x80u) != 0 && (i_mask & 0x80u) == 0) ? 1 : 0;
    e->in_exception = psx_get_in_exception() != 0 ? 1 : 0;
    s_imask_bit7_set += e->bit7_set;
    s_imask_bit7_clear += e->bit7_clear;
    s_imask_next = (s_imask_next + 1) % PSX_IMASK_TRACE_CAPACITY;
    ++s_imask_total;
    const PsxSioHooks* sio = psx_devices_sio();
    if (sio->card_handoff_on_imask != nullptr) sio->card_handoff_on_imask(old_mask, i_mask);
    psx_irq_refresh_cause_ip2();
}

extern "C" void interrupt_write_stat_masked(uint32_t value, uint32_t lane) {
    uint32_t old = i_stat;
    // Bits above the eleven lines are never cleared by an acknowledge.
    i_stat &= value | ~lane | 0xFFFFF800u;
    if ((old & 1u) != 0 && (i_stat & 1u) == 0) ++g_vblank_ack_count;
    psx_irq_refresh_cause_ip2();
}

extern "C" uint32_t interrupt_read_stat(void) {
    ++g_istat_read_count;
    if (g_psx_render_pass_active == 0) {
        const PsxSioHooks* sio = psx_devices_sio();
        if (sio->tick != nullptr) sio->tick(0);
    }
    return i_stat;
}

extern "C" void interrupts_controller_reset(void) {
    i_stat = 0;
    i_mask = 0;
    psx_irq_refresh_cause_ip2();
}

extern "C" const PsxImaskTraceEntry* interrupts_imask_trace(int* next_index, int* total) {
    if (next_index != nullptr) *next_index = s_imask_next;
    if (total != nullptr) *total = s_imask_total;
    return s_imask_ring;
}

extern "C" uint32_t interrupts_imask_bit7_set_count(void) { return s_imask_bit7_set; }
extern "C" uint32_t interrupts_imask_bit7_clear_count(void) { return s_imask_bit7_clear; }

extern "C" void interrupts_imask_trace_reset_for_test(void) {
    std::memset(s_imask_ring, 0, sizeof s_imask_ring);
    s_imask_next = s_imask_total = 0;
    s_imask_bit7_set = s_imask_bit7_clear = 0;
}
