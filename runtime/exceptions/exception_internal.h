// Delivery state passed between the interrupt check, the delivery, its return and the resynchronisation.
#pragma once

#include <cstdint>

#include "runtime/cpu_state.h"

enum : uint32_t {
    EXC_PCB_PTR = 0x108,
    EXC_TCB_PC = 0x88,
    EXC_TCB_IN_USE = 0x4000,
    EXC_SR_IEC = 0x1,
    EXC_SR_BEV = 1u << 22,
};

// The check side (irq_check.cpp).
// The resume PC: g_dirty_safe_resume_pc when non-zero, else the resume hint.
uint32_t irq_resume_pc(void);
void irq_set_resume_hint(uint32_t pc);
// The delay-slot record: 1 and its words when set.
int irq_delay_slot_get(uint32_t* address, uint32_t* target, uint32_t* cause_bits);
void irq_delay_slot_clear(void);
void irq_delay_slot_set(uint32_t address, uint32_t target, uint32_t cause_bits);
void irq_set_cooldown(uint64_t cycle);
uint64_t irq_cooldown(void);
void irq_note_delivered(void);
int irq_reference_gpu_active(void);
// Resets the check state after a load; `init` also clears the nest-blocked count (interrupts_init).
// The path and outcome counters are kept.
void irq_check_reset(int init);

// The delivery side (exception.cpp).
// Runs the guest handler for the interrupt found at gate PC `gate_pc`, then the return.
void exception_deliver(CPUState* cpu, uint32_t gate_pc);
// Completes or cancels a pending deferred switch; 1 when the check must finish at once.
int exception_complete_deferred_switch(CPUState* cpu);
void exception_state_reset(void);
void exception_deferred_get(uint32_t* from, uint32_t* to, uint32_t* flag);
void exception_deferred_set(uint32_t from, uint32_t to, uint32_t flag);

// Current TCB through the bus (0 when the process-control pointer is 0).
uint32_t exception_current_tcb(void);
