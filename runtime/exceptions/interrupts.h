// Interrupt controller: I_STAT, I_MASK and the CAUSE bit 10 mirror.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

extern uint32_t i_stat;
extern uint32_t i_mask;
// Guest acknowledgements of line 0 (a 1 -> 0 change of I_STAT bit 0 by a register write).
extern uint64_t g_vblank_ack_count;
// Reads of I_STAT through interrupt_read_stat.
extern uint64_t g_istat_read_count;

enum {
    PSX_IRQ_VBLANK = 0,
    PSX_IRQ_GPU = 1,
    PSX_IRQ_CDROM = 2,
    PSX_IRQ_DMA = 3,
    PSX_IRQ_TIMER0 = 4,
    PSX_IRQ_TIMER1 = 5,
    PSX_IRQ_TIMER2 = 6,
    PSX_IRQ_SIO0 = 7,
    PSX_IRQ_SIO1 = 8,
    PSX_IRQ_SPU = 9,
    PSX_IRQ_PIO = 10,
};

// One I_MASK change, appended on every I_MASK register write.
struct PsxImaskTraceEntry {
    uint32_t old_mask;
    uint32_t new_mask;
    uint32_t function;     // guest function being executed (0 while unknown)
    uint32_t store_pc;     // g_debug_last_store_pc at the write
    uint8_t width;         // 8, 16 or 32
    uint8_t bit7_set;
    uint8_t bit7_clear;
    uint8_t in_exception;
};

enum { PSX_IMASK_TRACE_CAPACITY = 4096 };

// Sets the pending bit of `line` (0..10) whether or not it is enabled; the tag only feeds the trace.
void psx_irq_raise(uint32_t line, uint32_t tag);
// Makes CAUSE bit 10 equal ((i_stat & i_mask & 0x7FF) != 0); nothing while no CAUSE word is registered.
void psx_irq_refresh_cause_ip2(void);
// Registers (or clears with null) the CAUSE word; a non-null word is refreshed at once.
void psx_irq_set_cause_ptr(uint32_t* cause);
// Guest cycles until the next interrupt i_mask lets through; 0xFFFFFFFF when none is known.
uint32_t cycles_to_next_event(void);

// I_MASK register write: only the bits in `lane` change; `width` is the access width in bits.
void interrupt_write_mask_masked(uint32_t value, uint32_t lane, uint32_t width);
// I_STAT register write: within `lane`, bits written as 0 acknowledge their pending line.
void interrupt_write_stat_masked(uint32_t value, uint32_t lane);
// I_STAT register read: ticks the serial port first unless a render pass is active.
uint32_t interrupt_read_stat(void);

// Resets both registers (the interrupt part of interrupts_init).
void interrupts_controller_reset(void);

// Debug-server view of the I_MASK change ring; either out pointer may be null.
const PsxImaskTraceEntry* interrupts_imask_trace(int* next_index, int* total);
uint32_t interrupts_imask_bit7_set_count(void);
uint32_t interrupts_imask_bit7_clear_count(void);
// Tests only: an empty mask-write trace with its counts at 0.
void interrupts_imask_trace_reset_for_test(void);

}  // extern "C"

static_assert(sizeof(PsxImaskTraceEntry) == 20);
