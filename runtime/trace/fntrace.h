// Per-dispatch hook of translated code and the game-start latch.
#pragma once

#include <cstdint>

#include "runtime/cpu_state.h"

extern "C" {

typedef void (*FntraceGameEntryHook)(CPUState* cpu, uint32_t target);
// Called once at game start; installed by the front end.
extern FntraceGameEntryHook g_fntrace_game_entry_hook;
// The game start's steps that belong to the areas above the runtime (the drive's game read speed,
// the boot-state capture), installed by the front end; called after the runtime's own steps.
typedef void (*FntraceGameStartSteps)(const CPUState* cpu);
extern FntraceGameStartSteps g_fntrace_game_start_steps;
// The text translation's dispatch hook (text_xlate_on_dispatch), set by the front end; null skips it.
// It announces each write into RAM through psx_kernel_bless_note_range.
typedef void (*FntraceTextHook)(CPUState* cpu, uint32_t target);
extern FntraceTextHook g_fntrace_text_hook;
// Set by a dispatch into the first 64 bytes; read by the debug server's instruction log.
extern int g_insn_log_frozen;
// The game's entry while a game entry is set and the game has not started, else 0: the interpreter
// tests it inline before it asks fntrace_maybe_mark_game_started at every transfer.
extern uint32_t g_fntrace_game_start_watch;

struct FntraceTailRecord {
    uint64_t cycle;
    uint32_t target;
    uint32_t ra;
    uint32_t sp;
};
struct FntraceSpDomainRecord {
    uint64_t seq;
    uint64_t cycle;
    uint32_t prev_sp;
    uint32_t new_sp;
    uint32_t target;
    uint32_t ra;
    uint32_t tcb;
    uint32_t frame;
};
struct FntraceEntryRecord {
    uint32_t frame, target, ra, a0, a1, a2, a3, s3, sp;
};
enum { FNTRACE_TAIL_SIZE = 128, FNTRACE_SPDOM_SIZE = 512, FNTRACE_RING_SIZE = 0x400000, FNTRACE_ARM_MAX = 32 };

extern FntraceTailRecord g_disp_tail[FNTRACE_TAIL_SIZE];
extern uint64_t g_disp_tail_seq;
extern FntraceSpDomainRecord g_spdom_ring[FNTRACE_SPDOM_SIZE];
extern uint64_t g_spdom_seq;
extern FntraceEntryRecord g_fntrace_ring[FNTRACE_RING_SIZE];
extern uint64_t g_fntrace_seq;

// The per-dispatch hook.
void fntrace_record(CPUState* cpu, uint32_t target);
// Game entry (stored as a physical address) for the start detection; clears the latch.
void fntrace_set_game_range(uint32_t entry);
int fntrace_is_game_started(void);
// Whether a guest address lies in the title's translated text; there is none in this program.
int psx_game_address_in_text(uint32_t address);
// Whether translated code runs the guest address natively; never, without translated text.
int psx_game_text_native_ok(uint32_t address);
int psx_game_text_native_ok_full(uint32_t address);
// The translated text's source page CRCs: 0 written to each given output, 0 returned.
int psx_game_source_page_crc32(uint32_t* first, uint32_t* second, uint32_t* third);
// Sets the latch from a saved state without the start-of-game work.
void fntrace_restore_game_started(int started);
// Marks the game started when target is its entry (any segment).
void fntrace_maybe_mark_game_started(CPUState* cpu, uint32_t target);
void fntrace_mark_game_started(CPUState* cpu, uint32_t target);

// 0xFFFFFFFF traces every entry, 0 clears the list, anything else is armed (at most 32).
void fntrace_arm(uint32_t target);
void fntrace_arm_clear(void);
uint32_t fntrace_arm_count(void);
uint32_t fntrace_arm_get(uint32_t index);
// Arms from an environment variable: "all", or numbers (0x.., 0.., decimal) separated by
// spaces, tabs, line ends, commas or semicolons.
void fntrace_arm_from_env(const char* name);
void fntrace_clear(void);
// Tests only: forgets the environment switches read so far (the next use reads them again) and
// where the stack was, and empties the stack-domain ring.
void fntrace_reset_for_test(void);

}  // extern "C"
