// Guest traps: BREAK, overflow, misaligned accesses, unknown dispatch targets and the call-contract
// diagnostics (bail ledger, return-address tripwire).
#pragma once

#include <cstdint>

#include "runtime/cpu_state.h"

extern "C" {

// Why a trap left the CPU pc at 0: 1..3 thread and critical-section calls, 4 unknown target.
extern uint32_t g_pc0_reason;
extern uint32_t g_sentinel_reach_async;

extern uint32_t g_bail_first_site_ra;
extern uint32_t g_bail_first_wild_pc;
extern uint32_t g_bail_first_site_sp;
extern uint32_t g_bail_first_guest_sp;
extern uint32_t g_bail_first_frame;
extern uint32_t g_bail_first_in_exc;

extern uint32_t g_ra_tw_latched;
extern uint32_t g_ra_tw_site;
extern uint32_t g_ra_tw_pc;
extern uint32_t g_ra_tw_prev_ra;
extern uint32_t g_ra_tw_frame;
extern uint32_t g_ra_tw_in_exc;
extern uint32_t g_ra_tw_sp;

struct PsxBreakGuestVectorStats {
    uint32_t delivered;  // saturating
    uint32_t first_pc;
    uint32_t first_code;
};

// Completes the interpreter's delayed load and forces r0 to 0.
void psx_load_value_commit(CPUState* cpu);
[[noreturn]] void psx_break(CPUState* cpu, uint32_t code, uint32_t pc);
[[noreturn]] void psx_arith_overflow(CPUState* cpu);
[[noreturn]] void psx_unaligned_access(CPUState* cpu, uint32_t address, uint32_t pc);
// BREAK from game code: delivered to the game's handler when it has one, else fatal. Returns 1.
int psx_game_break(CPUState* cpu, uint32_t code, uint32_t pc, int no_vector);
// 1 when a Break exception was delivered to the game's own handler.
int psx_break_enter_guest_vector(CPUState* cpu, uint32_t pc);
void psx_break_guest_vector_stats(PsxBreakGuestVectorStats* out);
// Resolves or reports a jump to `target`; the new PC is left in cpu->pc (0 when none).
void psx_unknown_dispatch(CPUState* cpu, uint32_t target, uint32_t phys);
// Tests only: the break statistics and the bail ledger at 0 and the environment switch to be
// read again.
void psx_traps_reset_for_test(void);
void psx_bail_record(uint32_t ra, uint32_t site_sp, uint32_t wild_pc, uint32_t guest_sp);
void psx_bail_ledger_top(uint32_t* ra, uint32_t* wild_pc, uint32_t* site_sp, uint32_t* guest_sp, uint64_t* hits,
                         uint32_t* distinct);
void psx_ra_tripwire(CPUState* cpu, uint32_t prev_ra, uint32_t pc, uint32_t site);

}  // extern "C"
