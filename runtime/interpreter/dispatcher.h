// Fallback dispatcher: runs guest code with no translated entry through the interpreter.
#pragma once

#include <cstdint>

#include "runtime/cpu_state.h"
#include "runtime/interpreter/diag/pc_table_preload.h"

extern "C" {

extern int g_dirty_interp_active;  // 1 while the dispatcher runs
extern int g_exec_phase;           // 1 in the dispatcher, 3 in a call it hands out

// Counters, never reset.
extern uint64_t g_dirty_ram_blocks_run;
extern uint64_t g_dirty_window_dispatches;
extern uint64_t g_dirty_ram_guard_yields;
extern uint64_t g_dirty_ram_native_handoffs;
extern uint64_t g_dirty_ram_unsupported_midblock;
extern uint64_t g_async_rfe_fire_count;
extern uint64_t g_pczero_count;
extern uint64_t g_sentinel_reach_dirty;
extern uint64_t g_sentinel_reach_traps;
extern uint64_t g_dirty_pump_count;
extern uint64_t g_dirty_pump_max_gap_insns;

// Published around every interrupt check made from interpreted code.
extern uint32_t g_dirty_safe_resume_pc;
extern int g_cosim_dirty_pump_site;

// The per-address table of dispatched PCs (physical), hashed with linear probing.
enum { DIRTY_PC_TABLE_SLOTS = 0x40000 };
extern PsxInterpAddressEntry g_dirty_ram_pc_table[DIRTY_PC_TABLE_SLOTS];
// One bit per word of the first 8 MiB of physical space; then the KUSEG, KSEG0, KSEG1 copies.
extern uint32_t g_dirty_ram_dispatch_pc_bitmap[0x10000];
extern uint32_t g_dirty_ram_dispatch_seg_bitmap[3][0x10000];

struct DirtyUnsupportedRecord {
    uint32_t entry_target;
    uint32_t entry_ra;
    uint32_t entry_sp;
    uint64_t insns_before;
    uint32_t pc;
    uint32_t word;
    const char* reason;
};
const DirtyUnsupportedRecord* dirty_ram_last_unsupported(void);

struct DirtySpanFailure {
    uint32_t reason;  // 1 pc 0, 2 left the span, 3 call bail, 4 budget, 5 nothing executable,
                      // 6 refused arguments, 7 a call came back elsewhere
    uint32_t pc;
    uint32_t span_start;
    uint32_t span_end;
    uint32_t return_address;
    uint32_t pc_after_call;
    uint64_t insns;
};

// 1: something ran (or the target was redirected), cpu->pc holds the continuation (0 on
// failure); 0: nothing at the target is executable. return_address: where the caller expects
// control back (0 = none).
int dirty_ram_dispatch(CPUState* cpu, uint32_t target, uint32_t return_address);
// Told of every dispatch before it runs, with its target and the CPU (the debug server's cycle
// watch and break range); null: nobody.
void dirty_ram_set_dispatch_watch(int (*watch)(uint32_t target, const CPUState* cpu));
// Tests only: the last-unsupported, zero-PC and span-failure records empty, the entry-poll and
// pump cadence restarted, and the environment switches to be read again.
void dirty_ram_dispatch_reset_for_test(void);
// Runs guest code from start until control arrives at end; 1 on arrival, 0 with the failure
// record filled.
int dirty_ram_run_span(CPUState* cpu, uint32_t start, uint32_t end, uint64_t budget);
void dirty_ram_span_get(uint32_t* start, uint32_t* end);
void dirty_ram_span_set(uint32_t start, uint32_t end);
DirtySpanFailure* dirty_ram_span_last_failure(DirtySpanFailure* out);

// The admission test of a first instruction word.
int dirty_ram_word_looks_decodable(uint32_t word);
// 1 when the address, reduced to physical, is at least 64 KiB and in interpreted RAM.
int is_local_dirty_target(uint32_t address);
// A call from interpreted code to code outside it. 0: continue interpreting at *next_pc;
// 1: stop with cpu->pc as continuation.
int dispatch_nonlocal_call(CPUState* cpu, uint32_t target, uint32_t return_address, uint32_t* next_pc);
// After a call that an override or a native unit completed: the same return step, except that a
// continuing pc keeps its value from before the step.
int dirty_ram_finish_call_return(CPUState* cpu, uint32_t return_address, uint32_t* next_pc);
// The instruction word at a guest address: RAM through its mask, scratchpad, BIOS ROM, else 0.
uint32_t fetch_word(uint32_t address);

// After a savestate or rewind restore: the interrupt pump restarts its gap count from now and the
// entry-poll counter from 0.
void dirty_ram_irq_ambient_resync_after_restore(void);

int dirty_ram_interp_is_active(void);
int psx_exec_phase(void);

}  // extern "C"

// Outcome codes of a call out of interpreted code, as the call/return watch records them.
enum : uint32_t {
    kCallInterpreted = 1,   // the callee runs in the same interpretation run
    kCallOverride = 6,      // a function override handled the call
    kCallNativeBail = 7,    // a call bail was raised by an override or a native unit
    kCallNativeMoved = 8,   // an override or a native unit left pc elsewhere
    kCallNativeBroken = 9,  // a native unit broke the call contract
    kCallNative = 10,       // a native unit ran the callee
    kCallBail = 11,
    kCallNoReturn = 12,  // the callee left pc elsewhere
    kCallReturned = 13,
    kCallJump = 14,  // a local callee, or a JALR that does not link r31
    kCallStops = 0x100,  // added when interpretation stops after the call
};
// dispatch_nonlocal_call with its outcome code.
uint32_t dirty_ram_nonlocal_call(CPUState* cpu, uint32_t target, uint32_t return_address, uint32_t* next_pc);

// The return step of dirty_ram_nonlocal_call's call where cpu->pc is the return address and the quiet
// interrupt check there, asked first, left the full check to make (sd_watch_at(return_address) false).
int dirty_ram_call_return_full_check(CPUState* cpu, uint32_t return_address, uint32_t* next_pc);

// Whether the physical address of pc lies in the running span.
bool dirty_ram_span_contains(uint32_t pc);
// The safe resume PC published for an interrupt check made inside the executor.
void interp_set_safe_resume_pc(uint32_t pc);
