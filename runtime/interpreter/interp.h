// R3000A interpreter: one guest instruction at a time on a CPUState, with delay slots and loads.
#pragma once

#include <cstdint>

#include "runtime/cpu_state.h"

extern "C" {

// 1 while the interpreter runs the step boundary of the reference GPU model (the compiled-code
// interrupt hand-off stays out of interpreted boundaries).
extern int g_interp_boundary_in_progress;

// Counters shared with the fallback dispatcher; never reset.
extern uint64_t g_dirty_ram_aborts;     // unsupported words and control transfers in delay slots
extern uint64_t g_dirty_ram_insns_run;  // instructions interpreted (delay slots included)

// One bit per word of RAM (index = physical address >> 7, bit = address bits 2..6) and per
// 4 KiB page (index = physical address >> 17, bit = address bits 12..16) that has executed.
extern uint32_t g_dirty_ram_exec_pc_bitmap[0x10000];
extern uint32_t g_dirty_ram_exec_page_bitmap[64];
// Raised by every writer that clears bits of g_dirty_ram_exec_pc_bitmap (marks are otherwise only
// ever set), so that a finding that words are all marked holds while it stands.
extern uint64_t g_dirty_ram_exec_marks_cleared;

// Fetches the word at pc and runs it outside a delay slot. 1: control was transferred or the
// run must stop (new PC in cpu->pc); 0: execution continues at *next_pc.
int exec_one(CPUState* cpu, uint32_t pc, uint32_t* next_pc);
// The context step: delayed loads, then the executor. The branch target and taken flag are
// those of the branch whose delay slot this is (ignored outside a delay slot).
int exec_one_fetched_context(CPUState* cpu, uint32_t pc, uint32_t word, uint32_t* next_pc,
                             int in_delay_slot, uint32_t branch_target, int branch_taken);
// Runs the delay slot of a branch. 1 when the slot moved control itself (an exception, or a
// service that left a new PC): the caller then must not set the branch target.
int exec_delay_slot(CPUState* cpu, uint32_t slot_pc, uint32_t branch_target, int branch_taken);

// Enters the guest exception vector: commits the pending delayed load, pushes the mode stack,
// sets CAUSE's code (branch-delay bit cleared), EPC = faulting_pc, BadVaddr = bad_address for
// the address errors (codes 4 and 5), pc = 0xBFC00180 with SR.BEV else 0x80000080.
void interp_exception(CPUState* cpu, uint32_t code, uint32_t bad_address, uint32_t faulting_pc);

// The delayed load in the CPU state and the carried one restored from a checkpoint.
void dirty_ram_ld_delay_flush(CPUState* cpu);
void dirty_ram_ld_delay_discard(void);
// record: register, value, second flag, pending flag; null is ignored.
void dirty_ram_ld_delay_save(uint32_t* record);
void dirty_ram_ld_delay_restore(const uint32_t* record);

// Raised by an unsupported word or a control transfer in a delay slot; the dispatcher reads
// and clears it.
int interp_unsupported(void);
void interp_clear_unsupported(void);
uint32_t interp_unsupported_pc(void);
uint32_t interp_unsupported_word(void);
const char* interp_unsupported_reason(void);
// That state and the delay-slot flag of the last instruction, kept around a replay that runs the
// interpreter on the side (lockstep) so that the guest's own record survives it.
struct InterpUnsupportedState {
    int raised;
    uint32_t pc;
    uint32_t word;
    const char* reason;
    int in_delay_slot;
};
// Kept around the lockstep comparison's replays (translated code's block and function calls, which
// this program's text makes none of).
void interp_unsupported_save(InterpUnsupportedState* out);
void interp_unsupported_restore(const InterpUnsupportedState* in);

// GTE access for COP2 words. The GPU area registers its functions; while absent, reads give 0
// and writes and commands do nothing.
struct InterpGteOps {
    void (*execute)(CPUState* cpu, uint32_t command);
    uint32_t (*read_data)(CPUState* cpu, uint32_t reg);
    uint32_t (*read_ctrl)(CPUState* cpu, uint32_t reg);
    void (*write_data)(CPUState* cpu, uint32_t reg, uint32_t value);
    void (*write_ctrl)(CPUState* cpu, uint32_t reg, uint32_t value);
    void (*store_word_hook)(uint32_t address, uint32_t value);  // SWC2 screen-XY note, may be null
};
// The record is copied; null unregisters.
void interp_set_gte_ops(const InterpGteOps* ops);

}  // extern "C"
