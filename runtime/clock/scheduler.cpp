// Scheduler loop: the guest's main loop, its escape record and guest thread contexts in TCBs.
// Every frame a long jump into the loop can cross is kept free of objects with destructors.
#include "runtime/clock/scheduler.h"

#include "runtime/bios/bios_registry.h"
#include "runtime/bios/guest_threads.h"
#include "runtime/clock/clock.h"
#include "runtime/clock/host_frame.h"
#include "runtime/coherence/overlay_escape.h"
#include "runtime/coherence/precise_slice.h"
#include "runtime/exceptions/crash_report.h"
#include "runtime/exceptions/interrupts.h"
#include "runtime/exceptions/irq_check.h"
#include "runtime/exceptions/snapshot_safety.h"
#include "runtime/exec_state.h"
#include "runtime/interpreter/dispatcher.h"
#include "runtime/interpreter/interp.h"
#include "runtime/interpreter/interp_checkpoint.h"
#include "runtime/memory/memory.h"

extern "C" {
PsxSchedEscape g_sched_escape = {0, 0, 0};
jmp_buf g_scheduler_jmpbuf;
PsxThreadCtxRecord g_thread_ctx_ring[PSX_SCHED_RING_CAPACITY];
uint64_t g_thread_ctx_ring_seq = 0;
PsxSchedEscapeRecord g_sched_escape_ring[PSX_SCHED_RING_CAPACITY];
uint64_t g_sched_escape_ring_seq = 0;
}

enum : uint32_t {
    KERNEL_PCB_PTR = 0x108,
    KERNEL_TCB_ARRAY = 0x110,
    KERNEL_TCB_ARRAY_SIZE = 0x114,
    TCB_SIZE = 192,
    TCB_REGS = 8,
    TCB_PC = 0x88,
    TCB_HI = 0x8C,
    TCB_LO = 0x90,
    TCB_SR = 0x94,
    TCB_CAUSE = 0x98,
};

static uint8_t s_running = 0;
static uint8_t s_armed_before_run = 0;
static uint8_t s_check_at_entry = 0;
static uint8_t s_top_level_resume = 0;
static uint8_t s_lobby_requested = 0;
static uint32_t s_return_tcb = 0;

static void (*s_escape_reset_hook)(void) = nullptr;
static int (*s_null_pc_recovery_hook)(CPUState*, uint32_t*) = nullptr;
static void (*s_note_hook)(uint32_t, uint32_t, uint32_t) = nullptr;

extern "C" void psx_scheduler_set_escape_reset_hook(void (*hook)(void)) { s_escape_reset_hook = hook; }
extern "C" void psx_scheduler_set_null_pc_recovery_hook(int (*hook)(CPUState*, uint32_t*)) {
    s_null_pc_recovery_hook = hook;
}
extern "C" void psx_scheduler_set_note_hook(void (*hook)(uint32_t, uint32_t, uint32_t)) { s_note_hook = hook; }

static uint32_t frame_now(void) { return static_cast<uint32_t>(psx_host_frame_count()); }

static inline uint32_t rd(CPUState* cpu, uint32_t address) { return cpu->read_word(address); }
static inline void wr(CPUState* cpu, uint32_t address, uint32_t value) { cpu->write_word(address, value); }

static int tcb_valid(uint32_t tcb, uint32_t array, uint32_t size) {
    if (array == 0 || size == 0) return 0;
    uint32_t off = tcb - array;
    return off < size && off % TCB_SIZE == 0;
}

static int tcb_valid_cpu(CPUState* cpu, uint32_t tcb) {
    return tcb_valid(tcb, rd(cpu, KERNEL_TCB_ARRAY), rd(cpu, KERNEL_TCB_ARRAY_SIZE));
}

static void log_thread_ctx(CPUState* cpu, uint8_t kind, uint32_t tcb, uint32_t resume_pc) {
    PsxThreadCtxRecord* r = &g_thread_ctx_ring[g_thread_ctx_ring_seq % PSX_SCHED_RING_CAPACITY];
    r->sequence = static_cast<uint32_t>(g_thread_ctx_ring_seq);
    r->frame = frame_now();
    r->kind = kind;
    r->pad[0] = r->pad[1] = r->pad[2] = 0;
    r->tcb = tcb;
    r->resume_pc = resume_pc;
    r->sp = cpu->r[29];
    r->ra = cpu->r[31];
    r->sr = cpu->cop0[PSX_COP0_SR];
    r->epc = cpu->cop0[PSX_COP0_EPC];
    ++g_thread_ctx_ring_seq;
}

static void log_escape(CPUState* cpu, uint32_t kind, uint32_t first, uint32_t second, uint32_t target) {
    PsxSchedEscapeRecord* r = &g_sched_escape_ring[g_sched_escape_ring_seq % PSX_SCHED_RING_CAPACITY];
    r->sequence = static_cast<uint32_t>(g_sched_escape_ring_seq);
    r->frame = frame_now();
    r->kind = kind;
    r->first_tcb = first;
    r->second_tcb = second;
    r->target_pc = target;
    r->cpu_pc = cpu->pc;
    r->ra = cpu->r[31];
    r->sp = cpu->r[29];
    ++g_sched_escape_ring_seq;
}

extern "C" int psx_is_dispatchable(uint32_t pc) { return pc != 0 && pc != PSX_EXCEPTION_SENTINEL; }

extern "C" uint32_t psx_sched_current_tcb(CPUState* cpu) {
    uint32_t pcb = rd(cpu, KERNEL_PCB_PTR);
    return pcb != 0 ? rd(cpu, pcb) : 0;
}

extern "C" void psx_sched_set_current_tcb(CPUState* cpu, uint32_t tcb) {
    uint32_t pcb = rd(cpu, KERNEL_PCB_PTR);
    if (pcb != 0) wr(cpu, pcb, tcb);
}

extern "C" uint32_t psx_tcb_state(CPUState* cpu, uint32_t tcb) {
    return tcb_valid_cpu(cpu, tcb) ? rd(cpu, tcb) : 0;
}

extern "C" void psx_save_context_to_tcb(CPUState* cpu, uint32_t tcb, uint32_t resume_pc) {
    if (resume_pc == PSX_EXCEPTION_SENTINEL) {
        psx_crash_report("fatal: exception sentinel 0x%08X persisted in TCB 0x%08X resume PC (%s)",
                         PSX_EXCEPTION_SENTINEL, tcb, "save_context_to_tcb");
    }
    for (uint32_t i = 1; i < 32; ++i) {
        if (i == 26) continue;  // k0 carries the resume PC on restore
        wr(cpu, tcb + TCB_REGS + 4 * i, cpu->r[i]);
    }
    wr(cpu, tcb + TCB_PC, resume_pc);
    wr(cpu, tcb + TCB_HI, cpu->hi);
    wr(cpu, tcb + TCB_LO, cpu->lo);
    uint32_t sr = cpu->cop0[PSX_COP0_SR];
    wr(cpu, tcb + TCB_SR, (sr & ~0x3Fu) | ((sr & 0xFu) << 2));  // pushed as on exception entry
    wr(cpu, tcb + TCB_CAUSE, cpu->cop0[PSX_COP0_CAUSE]);
    log_thread_ctx(cpu, 0, tcb, resume_pc);
}

extern "C" void psx_sched_save_context(CPUState* cpu, uint32_t tcb, uint32_t resume_pc) {
    psx_save_context_to_tcb(cpu, tcb, resume_pc);
}

extern "C" uint32_t psx_restore_context_from_tcb(CPUState* cpu, uint32_t tcb) {
    for (uint32_t i = 1; i < 32; ++i) {
        if (i == 26) continue;
        cpu->r[i] = rd(cpu, tcb + TCB_REGS + 4 * i);
    }
    cpu->hi = rd(cpu, tcb + TCB_HI);
    cpu->lo = rd(cpu, tcb + TCB_LO);
    uint32_t saved_sr = rd(cpu, tcb + TCB_SR);
    cpu->cop0[PSX_COP0_SR] = (saved_sr & ~0x3Fu) | ((saved_sr >> 2) & 0xFu);  // popped
    cpu->cop0[PSX_COP0_CAUSE] = rd(cpu, tcb + TCB_CAUSE);
    psx_irq_refresh_cause_ip2();
    uint32_t resume_pc = rd(cpu, tcb + TCB_PC);
    cpu->r[26] = resume_pc;
    if (resume_pc == PSX_EXCEPTION_SENTINEL) {
        psx_crash_report("fatal: exception sentinel 0x%08X persisted in TCB 0x%08X resume PC (%s)",
                         PSX_EXCEPTION_SENTINEL, tcb, "restore_context_from_tcb");
    }
    log_thread_ctx(cpu, 1, tcb, resume_pc);
    return resume_pc;
}

// Execution state the abandoned call chain left behind; batched cycles are dropped, not charged.
static void scheduler_reset_after_escape(void) {
    psx_snapshot_host_call_reset();
    if (s_escape_reset_hook != nullptr) s_escape_reset_hook();
    overlay_loader_shadow_scheduler_escape_fixup();
    g_psx_dispatch_depth = 0;
    g_psx_call_bail = 0;
    g_precise_mode = 0;
    g_dirty_interp_active = 0;
    g_exec_phase = 0;
    psx_in_device_service = 0;
    g_call_unit_depth = 0;
    if (g_psx_cyc_local_acc != nullptr) *g_psx_cyc_local_acc = 0;
    g_psx_cyc_local_acc = nullptr;
    g_psx_cyc_bb_defer = 0;
    g_psx_cyc_batch = 0;
    g_psx_cyc_batch_limit = 0;
}

// The PC the next dispatch starts at (steps 4 and 5 of the loop).
static uint32_t scheduler_pick_pc(CPUState* cpu) {
    if (g_sched_escape.code == PSX_SCHED_RESUME_AT && g_sched_escape.resume_pc != 0) {
        uint32_t pc = g_sched_escape.resume_pc;
        cpu->pc = pc;
        g_sched_escape.code = PSX_SCHED_NONE;
        // A state saved while the interpreter stood inside a sequence (a delay slot) goes on
        // precisely from there up to the next PC that can be dispatched.
        if (dirty_ram_checkpoint_resume(cpu)) {
            pc = cpu->pc;
            if (g_slice_exit_reason != 1) {
                g_psx_call_bail = 0;
                interp_clear_unsupported();
                psx_crash_report("scheduler: checkpoint resume ended with reason %u at PC 0x%08X",
                                 g_slice_exit_reason, pc);
            }
        }
        psx_irq_arm_compiled_resume_pc(pc);
        if (s_check_at_entry) {
            s_check_at_entry = 0;
            psx_check_interrupts_dispatch_entry(cpu, pc);
        }
        return pc;
    }
    uint32_t tcb = psx_sched_current_tcb(cpu);
    uint32_t pc = cpu->pc;
    if (tcb_valid_cpu(cpu, tcb)) {
        pc = psx_restore_context_from_tcb(cpu, tcb);
        if (!psx_is_dispatchable(pc)) {
            psx_crash_report("scheduler: TCB 0x%08X has non-dispatchable resume PC 0x%08X", tcb, pc);
        }
    }
    cpu->pc = pc;
    g_sched_escape.code = PSX_SCHED_NONE;
    return pc;
}

extern "C" void psx_scheduler_run(CPUState* cpu) {
    s_running = 1;
    if (s_armed_before_run) {
        s_armed_before_run = 0;
    } else {
        g_sched_escape.code = PSX_SCHED_NONE;
    }
    for (;;) {
        if (setjmp(g_scheduler_jmpbuf) != 0) scheduler_reset_after_escape();
        uint32_t code = g_sched_escape.code;
        if (code == PSX_SCHED_GUEST_EXIT || code == PSX_SCHED_LOBBY) {
            s_running = 0;
            return;
        }
        if (code == PSX_SCHED_FATAL) {
            s_running = 0;
            psx_crash_report("scheduler: structured FATAL escape");
        }
        psx_dispatch(cpu, scheduler_pick_pc(cpu));

        uint32_t ret = s_return_tcb;
        uint32_t current = psx_sched_current_tcb(cpu);
        if (tcb_valid_cpu(cpu, ret) && ret != current) {
            s_return_tcb = 0;
            psx_sched_set_current_tcb(cpu, ret);
            g_sched_escape.code = PSX_SCHED_THREAD_SWITCH;
            log_escape(cpu, 1, psx_sched_current_tcb(cpu), ret, 0);
            continue;
        }
        uint32_t recovered = 0;
        if (s_null_pc_recovery_hook != nullptr && s_null_pc_recovery_hook(cpu, &recovered) != 0 && recovered != 0) {
            g_sched_escape.resume_pc = recovered;
            g_sched_escape.code = PSX_SCHED_RESUME_AT;
            continue;
        }
        g_sched_escape.code = PSX_SCHED_GUEST_EXIT;
        s_running = 0;
        return;
    }
}

static void scheduler_arm(uint32_t pc) {
    g_sched_escape.resume_pc = pc;
    g_sched_escape.target_tcb = 0;
    g_sched_escape.code = PSX_SCHED_RESUME_AT;
    s_top_level_resume = 1;
    s_check_at_entry = 1;
}

extern "C" void psx_scheduler_resume_at(uint32_t pc) {
    if (!psx_is_dispatchable(pc)) {
        psx_crash_report("savestate restore: non-dispatchable resume PC 0x%08X", pc);
    }
    scheduler_arm(pc);
    psx_irq_arm_compiled_resume_pc(pc);
    // Outside the loop there is no jump target: the resume waits for the loop's first pass.
    if (!s_running) {
        s_armed_before_run = 1;
        return;
    }
    longjmp(g_scheduler_jmpbuf, 1);
}

extern "C" int psx_scheduler_arm_resume(uint32_t pc) {
    if (!psx_is_dispatchable(pc)) return 0;
    scheduler_arm(pc);
    s_armed_before_run = 1;
    return 1;
}

extern "C" int psx_scheduler_can_resume_at(uint32_t pc) {
    return s_running && psx_hle_scheduler_enabled() && psx_is_dispatchable(pc);
}

enum : uint32_t { NOTE_RFE_RESUME = 7 };

extern "C" void psx_scheduler_rfe_resume(CPUState* cpu, uint32_t pc, uint32_t note) {
    // The current TCB is read by peeking, so no bus side effect can run on this path.
    uint32_t pcb = 0;
    uint32_t tcb = 0;
    if (psx_peek_word(KERNEL_PCB_PTR, &pcb) && pcb != 0 && !psx_peek_word(pcb, &tcb)) tcb = 0;
    if (s_note_hook != nullptr) s_note_hook(NOTE_RFE_RESUME, pc, note);
    g_sched_escape.resume_pc = pc;
    g_sched_escape.target_tcb = 0;
    g_sched_escape.code = PSX_SCHED_RESUME_AT;
    log_escape(cpu, 2, tcb, 0, pc);
    if (!s_running) {
        s_armed_before_run = 1;
        return;
    }
    longjmp(g_scheduler_jmpbuf, 1);
}

extern "C" void psx_request_return_to_lobby(void) {
    s_lobby_requested = 1;
    if (!s_running) return;
    g_sched_escape.resume_pc = 0;
    g_sched_escape.code = PSX_SCHED_LOBBY;
    longjmp(g_scheduler_jmpbuf, 1);
}

extern "C" int psx_return_to_lobby_requested(void) { return s_lobby_requested; }
extern "C" void psx_clear_return_to_lobby(void) { s_lobby_requested = 0; }
extern "C" int psx_scheduler_top_level_resume_active(void) { return s_top_level_resume; }
extern "C" void psx_scheduler_top_level_resume_clear(void) { s_top_level_resume = 0; }
extern "C" uint32_t psx_scheduler_return_tcb(void) { return s_return_tcb; }
extern "C" void psx_scheduler_set_return_tcb(uint32_t tcb) { s_return_tcb = tcb; }

static inline uint32_t le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

extern "C" void psx_scheduler_snapshot_write(uint8_t* section, uint32_t size) {
    if (section == nullptr || size != PSX_SCHEDULER_SNAPSHOT_BYTES) return;
    for (uint32_t i = 0; i < 4; ++i) section[i] = static_cast<uint8_t>(s_return_tcb >> (8 * i));
    for (uint32_t i = 4; i < PSX_SCHEDULER_SNAPSHOT_BYTES; ++i) section[i] = 0;
}

static int snapshot_shape_ok(const uint8_t* section, uint32_t size) {
    if (section == nullptr || size != PSX_SCHEDULER_SNAPSHOT_BYTES) return 0;
    return le32(section + 4) == 0 && le32(section + 8) == 0 && le32(section + 12) == 0;
}

extern "C" int psx_scheduler_snapshot_validate(const uint8_t* section, uint32_t size, const uint8_t* ram) {
    if (!snapshot_shape_ok(section, size)) return 0;
    uint32_t tcb = le32(section);
    if (tcb == 0) return 1;
    if (ram == nullptr) return 0;
    return tcb_valid(tcb, le32(ram + KERNEL_TCB_ARRAY), le32(ram + KERNEL_TCB_ARRAY_SIZE));
}

extern "C" int psx_scheduler_snapshot_read(const uint8_t* section, uint32_t size, CPUState* cpu) {
    if (!snapshot_shape_ok(section, size)) return 0;
    uint32_t tcb = le32(section);
    if (tcb != 0 && (cpu == nullptr || !tcb_valid_cpu(cpu, tcb))) return 0;
    s_return_tcb = tcb;
    g_sched_escape.code = PSX_SCHED_NONE;
    g_sched_escape.target_tcb = 0;
    g_sched_escape.resume_pc = 0;
    s_top_level_resume = 0;
    return 1;
}

extern "C" void psx_scheduler_reset_for_test(void) {
    s_running = s_armed_before_run = s_check_at_entry = s_top_level_resume = s_lobby_requested = 0;
    s_return_tcb = 0;
    s_escape_reset_hook = nullptr;
    s_null_pc_recovery_hook = nullptr;
    s_note_hook = nullptr;
    dirty_ram_checkpoint_reset();
}
