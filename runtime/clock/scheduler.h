// Scheduler loop: the guest's main loop, its escape record and guest thread contexts in TCBs.
#pragma once

#include <csetjmp>
#include <cstddef>
#include <cstdint>

#include "runtime/cpu_state.h"

extern "C" {

// Escape codes left in g_sched_escape.code before a long jump into the loop.
enum {
    PSX_SCHED_NONE = 0,
    PSX_SCHED_THREAD_SWITCH = 1,
    PSX_SCHED_RESUME_AT = 2,
    PSX_SCHED_GUEST_EXIT = 3,
    PSX_SCHED_LOBBY = 4,
    PSX_SCHED_FATAL = 5,
};

enum : uint32_t { PSX_EXCEPTION_SENTINEL = 0x80000048u };

struct PsxSchedEscape {
    uint32_t code;
    uint32_t target_tcb;
    uint32_t resume_pc;
};

extern PsxSchedEscape g_sched_escape;
extern jmp_buf g_scheduler_jmpbuf;

struct PsxThreadCtxRecord {
    uint32_t sequence;
    uint32_t frame;
    uint8_t kind;  // 0 save, 1 restore
    uint8_t pad[3];
    uint32_t tcb;
    uint32_t resume_pc;
    uint32_t sp;
    uint32_t ra;
    uint32_t sr;
    uint32_t epc;
};

struct PsxSchedEscapeRecord {
    uint32_t sequence;
    uint32_t frame;
    uint32_t kind;  // 1 thread switch, 2 resume at PC
    uint32_t first_tcb;
    uint32_t second_tcb;
    uint32_t target_pc;
    uint32_t cpu_pc;
    uint32_t ra;
    uint32_t sp;
};

enum { PSX_SCHED_RING_CAPACITY = 256, PSX_SCHEDULER_SNAPSHOT_BYTES = 16 };

extern PsxThreadCtxRecord g_thread_ctx_ring[PSX_SCHED_RING_CAPACITY];
extern uint64_t g_thread_ctx_ring_seq;
extern PsxSchedEscapeRecord g_sched_escape_ring[PSX_SCHED_RING_CAPACITY];
extern uint64_t g_sched_escape_ring_seq;

// Runs the guest until its top level returns (code 3) or the lobby is requested (code 4).
void psx_scheduler_run(CPUState* cpu);
int psx_is_dispatchable(uint32_t pc);
// Resumes at pc through the loop; a non-dispatchable pc is a crash report.
void psx_scheduler_resume_at(uint32_t pc);
int psx_scheduler_arm_resume(uint32_t pc);
int psx_scheduler_can_resume_at(uint32_t pc);
// Resumes at pc after an RFE escape, noting the resume site (kind 7) with `note`.
void psx_scheduler_rfe_resume(CPUState* cpu, uint32_t pc, uint32_t note);
void psx_request_return_to_lobby(void);
int psx_return_to_lobby_requested(void);
void psx_clear_return_to_lobby(void);
int psx_scheduler_top_level_resume_active(void);
void psx_scheduler_top_level_resume_clear(void);
uint32_t psx_scheduler_return_tcb(void);
void psx_scheduler_set_return_tcb(uint32_t tcb);
void psx_save_context_to_tcb(CPUState* cpu, uint32_t tcb, uint32_t resume_pc);
void psx_sched_save_context(CPUState* cpu, uint32_t tcb, uint32_t resume_pc);
uint32_t psx_restore_context_from_tcb(CPUState* cpu, uint32_t tcb);
uint32_t psx_sched_current_tcb(CPUState* cpu);
void psx_sched_set_current_tcb(CPUState* cpu, uint32_t tcb);
uint32_t psx_tcb_state(CPUState* cpu, uint32_t tcb);

void psx_scheduler_snapshot_write(uint8_t* section, uint32_t size);
// `ram` is the guest RAM image of the state being checked (at least 0x118 bytes).
int psx_scheduler_snapshot_validate(const uint8_t* section, uint32_t size, const uint8_t* ram);
int psx_scheduler_snapshot_read(const uint8_t* section, uint32_t size, CPUState* cpu);

// Hooks registered by areas above the runtime; null means the service is absent.
// Called after every escape to reset the mod runtime's function-entry context.
void psx_scheduler_set_escape_reset_hook(void (*hook)(void));
// Rollback recovery of a lost PC when the guest's top level returns: 1 with *pc set, else 0.
void psx_scheduler_set_null_pc_recovery_hook(int (*hook)(CPUState* cpu, uint32_t* pc));
// The resume-site note ring of the savestate layer: (kind, pc, word).
void psx_scheduler_set_note_hook(void (*hook)(uint32_t kind, uint32_t pc, uint32_t word));
// Tests only: not running, nothing armed or requested, no return TCB and no hooks.
void psx_scheduler_reset_for_test(void);

}  // extern "C"

static_assert(sizeof(PsxThreadCtxRecord) == 36);
static_assert(sizeof(PsxSchedEscapeRecord) == 36);
static_assert(sizeof(PsxSchedEscape) == 12);
