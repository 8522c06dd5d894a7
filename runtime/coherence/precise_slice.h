// Precise slices: blocks that may hide an interrupt run one instruction at a time in the
// interpreter, which delivers interrupts at exact instruction boundaries.
#pragma once

#include <cstdint>

#include "runtime/cpu_state.h"

extern "C" {

// PSX_PRECISE_SLICE: slicing on only when the value begins with "1".
extern int g_psx_precise_slice;
// The compiled-code interrupt hand-off at step boundaries of the reference GPU model:
// PSX_SLICE_IRQ_HANDOFF (begins with "1"; unset: on with PSX_SLICE_GPU_DEADLINE "phase") and
// PSX_SLICE_SLOT_TAKE (begins with "1": a boundary in a branch delay slot may take an interrupt).
extern int g_psx_slice_irq_handoff;
extern int g_psx_slice_slot_take;

extern uint64_t g_slice_fired;
extern uint64_t g_slice_irq_taken;
// The last slice: its block, first PC and word, the PC of the last delivery with I_STAT, I_MASK
// and SR then, and whether an interrupt was deliverable when it was decided.
extern uint32_t g_slice_last_block;
extern uint32_t g_slice_last_first_pc;
extern uint32_t g_slice_last_first_insn;
extern uint32_t g_slice_last_committed;
extern uint32_t g_slice_last_istat;
extern uint32_t g_slice_last_imask;
extern uint32_t g_slice_last_sr;
extern uint32_t g_slice_entry_deliverable;
// How it ended: PC, reason (1 handed back at a dispatchable PC, 2 unsupported instruction, 3 call
// bail, 4 iteration guard), iterations, and whether the exit PC is dispatchable, in interpreted RAM,
// in the translated text (always 0 here) and wanted a hand-back.
extern uint32_t g_slice_exit_pc;
extern uint32_t g_slice_exit_reason;
extern uint32_t g_slice_exit_iter;
extern uint32_t g_slice_exit_dispatchable;
extern uint32_t g_slice_exit_dirty;
extern uint32_t g_slice_exit_in_text;
extern uint32_t g_slice_exit_want;

// Reads PSX_PRECISE_SLICE, PSX_PRECISE_ALWAYS, PSX_PRECISE_MARGIN and, for the reference GPU
// model, PSX_SLICE_GPU_DEADLINE, PSX_SLICE_BOUND, PSX_SLICE_IRQ_HANDOFF and PSX_SLICE_SLOT_TAKE.
void psx_precise_slice_init_from_env(void);
// The decision at a block's entry: 1 when the block was run precisely (cpu->pc is the
// continuation), 0 when the caller runs it natively.
int psx_slice_block_impl(CPUState* cpu, uint32_t block_pc, uint32_t count, int force);
// The same decision for a block entered at pc by the interpreter-backed code module, which knows
// no block lengths: the block runs to its first transfer and delay slot, or a trap, and hands
// back at the first dispatchable transfer even with a delayed load pending (the interpreter loop
// keeps it). 0 at once while slicing is off, already precise or in an exception.
int psx_slice_block_entry(CPUState* cpu, uint32_t pc);
// Runs from cpu->pc one instruction at a time until control reaches a dispatchable PC with no
// delayed load pending, or a jump to PC 0 (at most 200,000 steps). A pending checkpoint resume is consumed first and
// its delay slot run only when it was recorded for cpu->pc.
void psx_run_precise(CPUState* cpu);
// Whether a pending interrupt may be delivered now (flushes batched cycles first).
int precise_irq_deliverable(CPUState* cpu);
// Deliverable, the instruction at pc may take it, and pc is no undispatchable BIOS ROM address.
int psx_precise_irq_before_public(CPUState* cpu, uint32_t pc);

}  // extern "C"

// The last gate probe of psx_slice_block_impl; any pointer may be null.
void psx_slice_last_gate(uint32_t* pc, uint32_t* deadline, uint32_t* bound, uint64_t* cycle);
// Tests only: switches and the last-slice records back to their start values.
void psx_precise_slice_reset_for_test(void);
