// Exception delivery: the R3000A entry, the guest handler run nested under exception_jmpbuf, the
// return to the interrupted code or to another guest thread, the deferred thread switch and the
// escapes that end a handler early. Every frame a long jump crosses here is plain C data.
#include "runtime/exceptions/exception.h"

#include <cstdlib>
#include <cstring>

#include "runtime/bios/bios_registry.h"
#include "runtime/clock/clock.h"
#include "runtime/clock/scheduler.h"
#include "runtime/coherence/overlay_escape.h"
#include "runtime/env_switch.h"
#include "runtime/exceptions/crash_report.h"
#include "runtime/exceptions/exception_hooks.h"
#include "runtime/exceptions/exception_internal.h"
#include "runtime/exceptions/interrupts.h"
#include "runtime/exceptions/irq_check.h"
#include "runtime/exceptions/irq_context.h"
#include "runtime/exceptions/snapshot_safety.h"
#include "runtime/exceptions/traps.h"
#include "runtime/exec_state.h"
#include "runtime/interpreter/dispatcher.h"
#include "runtime/memory/memory.h"
#include "runtime/trace/event_ring.h"
#include "runtime/trace/lockstep.h"

extern "C" {
jmp_buf exception_jmpbuf;
uint64_t g_exc_setjmp_epoch = 0;
PsxFiber* g_exception_owner_fiber = nullptr;
int32_t g_pending_exception_longjmp = 0;
int g_rfe_escape_pending = 0;
uint32_t g_exc_escape_reason = 0;
uint32_t g_exception_real_epc = 0;
uint32_t g_async_rfe_resume_pc = 0;
uint64_t g_irq_deliver_count = 0;
uint64_t g_vblank_deliver_count = 0;
uint64_t g_cdrom_deliver_count = 0;
uint64_t g_psx_bail_anomaly = 0;
}

enum : uint32_t {
    REASON_VALID = 0,
    REASON_RFE = 1,
    REASON_THREAD_RESTORE = 2,
    REASON_SENTINEL = 3,
    RAM_VECTOR = 0x80000080u,
    ROM_VECTOR = 0xBFC00180u,
    COOLDOWN_STUCK = 8192,
    COOLDOWN_SHORT = 128,
};

extern "C" {
uint8_t g_psx_in_exception = 0;
uint32_t g_psx_defer_switch_flag = 0;
}
static int32_t s_nest_depth = 0;
static uint64_t s_entries = 0;
static uint32_t s_defer_from = 0;
static uint32_t s_defer_to = 0;
static uint8_t s_changethread_note = 0;
static int s_latch_clear = -1;
static int s_same_thread_policy = -2;
static int s_defer_enabled = -1;

static inline uint32_t phys(uint32_t a) { return a & 0x1FFFFFFFu; }

// PSX_EXC_CLEAR_RESUME_LATCH, default 1.
static int latch_clear(void) {
    if (s_latch_clear < 0) {
        const char* v = env_switch_text("PSX_EXC_CLEAR_RESUME_LATCH");
        s_latch_clear = v != nullptr ? (std::atoi(v) != 0) : 1;
    }
    return s_latch_clear;
}

// PSX_SAME_THREAD_RESTORE: -1, 0..3; anything else reads as -1.
static int same_thread_policy(void) {
    if (s_same_thread_policy == -2) {
        const char* v = env_switch_text("PSX_SAME_THREAD_RESTORE");
        s_same_thread_policy = -1;
        if (v != nullptr && v[0] >= '0' && v[0] <= '3' && v[1] == '\0') s_same_thread_policy = v[0] - '0';
    }
    if (s_same_thread_policy >= 0) return s_same_thread_policy;
    const PsxExceptionHooks* h = psx_exception_hooks();
    int netplay = h->netplay_active != nullptr && h->netplay_active();
    int selfcheck = h->selfcheck_enabled != nullptr && h->selfcheck_enabled();
    return (netplay || selfcheck) ? 3 : 1;
}

// PSX_DEFER_SWITCH: off only when its first character is '0'.
static int overlay_unit_defer_enabled(void) {
    if (s_defer_enabled < 0) {
        s_defer_enabled = !env_switch_starts("PSX_DEFER_SWITCH", '0');
    }
    return s_defer_enabled;
}

uint32_t exception_current_tcb(void) {
    uint32_t pcb = psx_read_word(EXC_PCB_PTR);
    return pcb != 0 ? psx_read_word(pcb) : 0;
}

extern "C" int psx_get_in_exception(void) { return g_psx_in_exception; }
extern "C" int32_t psx_exception_nest_depth(void) { return s_nest_depth; }
extern "C" uint64_t psx_exception_setjmp_epoch(void) { return g_exc_setjmp_epoch; }
extern "C" uint64_t psx_exception_entry_count(void) { return s_entries; }
extern "C" void psx_note_changethread_in_handler_switch(void) { s_changethread_note = 1; }
extern "C" int psx_defer_switch_pending(void) { return static_cast<int>(g_psx_defer_switch_flag); }

void exception_deferred_get(uint32_t* from, uint32_t* to, uint32_t* flag) {
    *from = s_defer_from;
    *to = s_defer_to;
    *flag = g_psx_defer_switch_flag;
}

void exception_deferred_set(uint32_t from, uint32_t to, uint32_t flag) {
    s_defer_from = from;
    s_defer_to = to;
    g_psx_defer_switch_flag = flag != 0;
}

void exception_state_reset(void) {
    g_psx_in_exception = 0;
    s_nest_depth = 0;
    s_changethread_note = 0;
    g_psx_defer_switch_flag = s_defer_from = s_defer_to = 0;
    g_exception_real_epc = 0;
    g_exc_escape_reason = 0;
    g_rfe_escape_pending = 0;
    g_pending_exception_longjmp = 0;
}

extern "C" void interrupts_exception_reset(void) {
    exception_state_reset();
    irq_check_reset(1);
    s_entries = 0;
    g_psx_dispatch_depth = 0;
    g_dirty_safe_resume_pc = 0;
    g_cosim_dirty_pump_site = 0;
}

// Everything one delivery replaces and the interrupted context it snapshots; set before the
// handler runs and never changed afterwards, so it survives the long jumps back.
struct DeliveryFrame {
    uint32_t regs[32];
    uint32_t hi;
    uint32_t lo;
    uint32_t entry_sr;
    uint32_t entry_istat;
    uint32_t tcb_before;
    uint32_t epc;
    uint32_t entry_safe_resume;
    uint8_t prev_in_exception;
    uint8_t nested;
    PsxFiber* saved_owner;
    int32_t saved_parked;
    int saved_interp_active;
    int saved_phase;
    int saved_dispatch_depth;
    uint32_t saved_host_depth;
    uint8_t mod_context[32];
    uint64_t ctx_seq;
    jmp_buf saved_jmp;
};

static void restore_after_escape(const DeliveryFrame* f) {
    const PsxExceptionHooks* h = psx_exception_hooks();
    if (h->mod_context_restore != nullptr) h->mod_context_restore(f->mod_context);
    psx_snapshot_host_call_restore(f->saved_host_depth);
    g_psx_dispatch_depth = 0;
}

static void restore_registers(CPUState* cpu, const DeliveryFrame* f, int keep_k0) {
    for (int i = 0; i < 32; ++i) {
        if (i == 26 && keep_k0) continue;
        cpu->r[i] = f->regs[i];
    }
    cpu->hi = f->hi;
    cpu->lo = f->lo;
}

// The check that delivered raised the recording suppression once; the return lowers it once, and
// once more only when a native bail unwinds instead of a redirect or thread switch.
static void lower_suppress_record(void) {
    if (g_ls_suppress_record > 0) --g_ls_suppress_record;
}

// The return to the interrupted code: registers, mode stack, cooldown, redirect and thread change.
static void exception_return(CPUState* cpu, const DeliveryFrame* f) {
    std::memcpy(exception_jmpbuf, f->saved_jmp, sizeof(jmp_buf));
    g_exception_owner_fiber = f->saved_owner;
    g_pending_exception_longjmp = f->saved_parked;
    g_dirty_interp_active = f->saved_interp_active;
    if (latch_clear()) g_dirty_safe_resume_pc = f->entry_safe_resume;
    g_exec_phase = f->saved_phase;
    g_psx_dispatch_depth = f->saved_dispatch_depth;

    const uint32_t tcb_after = exception_current_tcb();
    const int tcb_same = tcb_after != 0 && tcb_after == f->tcb_before;
    const uint32_t reason = g_exc_escape_reason;
    const int rfe_or_restore = reason == REASON_RFE || reason == REASON_THREAD_RESTORE;
    const int policy = same_thread_policy();
    const int pc_at_epc =
        reason != REASON_SENTINEL && g_exception_real_epc != 0 && phys(cpu->pc) == phys(g_exception_real_epc);
    int same = 0;
    if (policy == 1) same = pc_at_epc;
    if (policy == 2) same = pc_at_epc && tcb_same;
    if (policy == 3) same = rfe_or_restore && tcb_same;
    if (tcb_same && g_exception_real_epc == PSX_EXCEPTION_SENTINEL && rfe_or_restore) {
        same = 1;
        if (psx_scheduler_top_level_resume_active()) {
            uint32_t pc = psx_compiled_irq_resume_pc() != 0 ? psx_compiled_irq_resume_pc() : psx_last_irq_check_pc();
            if (pc != 0) cpu->pc = pc;
        } else {
            cpu->pc = 0;
        }
    }

    // RFE redirect: the handler returned to the saved PC of the current thread, not to the EPC.
    int redirect = 0;
    if (!f->nested && f->entry_safe_resume == 0 && f->epc != PSX_EXCEPTION_SENTINEL && rfe_or_restore && tcb_same &&
        cpu->pc != 0 && phys(cpu->pc) != phys(f->epc) && psx_scheduler_can_resume_at(cpu->pc)) {
        uint32_t saved_pc = 0;
        if (psx_peek_word(phys(tcb_after) + EXC_TCB_PC, &saved_pc) && saved_pc == cpu->pc) {
            uint32_t word = 0;
            int skipped_gte = cpu->pc == f->epc + 4 && psx_peek_word(f->epc, &word) && (word >> 25) == 0x25u;
            if (!skipped_gte) {
                redirect = 1;
                same = 0;
            }
        }
    }

    const int restored = reason == REASON_SENTINEL || same;
    if (restored) {
        const int keep_k0 = policy == 1 && reason == REASON_RFE && same && !f->nested && tcb_same && f->epc != 0 &&
                            f->epc != PSX_EXCEPTION_SENTINEL && cpu->pc == f->epc && g_exception_real_epc == f->epc;
        restore_registers(cpu, f, keep_k0);
    }
    irqctx_close(f->ctx_seq, cpu->pc, reason, static_cast<uint32_t>(same), static_cast<uint32_t>(restored), cpu->r);

    const uint8_t note = s_changethread_note;
    s_changethread_note = 0;
    g_rfe_escape_pending = 0;
    g_exc_escape_reason = 0;
    uint32_t& sr = cpu->cop0[PSX_COP0_SR];
    if ((sr & EXC_SR_IEC) == 0) sr = (sr & ~0x3Fu) | ((sr >> 2) & 0x0Fu);
    g_psx_in_exception = f->prev_in_exception;
    if (s_nest_depth > 0) --s_nest_depth;
    // A device may hold an interrupt while the handler runs: service the devices at the next charge.
    if (g_psx_in_exception == 0) psx_next_service_cycle = 0;

    const uint64_t now = psx_get_cycle_count();
    const uint32_t pending = i_stat & i_mask;
    const int line7_acked = (f->entry_istat & 0x80u) != 0 && (i_stat & 0x80u) == 0;
    if (pending != 0 && i_stat == f->entry_istat) {
        irq_set_cooldown(now + COOLDOWN_STUCK);
    } else if ((pending & 0x80u) != 0 || line7_acked) {
        irq_set_cooldown(0);
    } else {
        irq_set_cooldown(now + COOLDOWN_SHORT);
    }
    lower_suppress_record();

    if (redirect) {
        if (overlay_loader_shadow_native_thread_switch_bail()) {
            lower_suppress_record();
            return;
        }
        psx_cyc_batch_flush();
        irq_set_resume_hint(0);
        g_dirty_interp_active = 0;
        psx_scheduler_rfe_resume(cpu, cpu->pc, f->epc);
        return;
    }

    // A guest thread change made inside the handler.
    if (f->nested || !psx_hle_scheduler_enabled() || f->tcb_before == 0 || tcb_after == 0 || tcb_same) return;
    if (psx_read_word(tcb_after) != EXC_TCB_IN_USE && !note) return;
    if (overlay_loader_shadow_native_thread_switch_bail()) {
        lower_suppress_record();
        return;
    }
    const uint32_t epc = g_exception_real_epc;
    if (overlay_unit_defer_enabled() && !note && (epc & 0x1FFF0000u) != 0 &&
        (g_psx_dispatch_depth != 0 || g_call_unit_depth != 0) && epc != PSX_EXCEPTION_SENTINEL && (epc & 3u) == 0 &&
        psx_is_dispatchable(epc)) {
        restore_registers(cpu, f, 0);
        sr = f->entry_sr;
        cpu->pc = epc;
        psx_sched_set_current_tcb(cpu, f->tcb_before);
        s_defer_from = f->tcb_before;
        s_defer_to = tcb_after;
        g_psx_defer_switch_flag = 1;
        irq_set_resume_hint(0);
        return;
    }
    irq_set_resume_hint(0);
    g_dirty_interp_active = 0;
    g_sched_escape.code = PSX_SCHED_THREAD_SWITCH;
    g_sched_escape.target_tcb = tcb_after;
    g_sched_escape.resume_pc = 0;
    longjmp(g_scheduler_jmpbuf, 1);
}

// Runs the handler under exception_jmpbuf: code 1 ends it, code 2 dispatches the restored PC.
static void run_handler(CPUState* cpu, const DeliveryFrame* f, uint32_t handler) {
    volatile uint32_t pc = handler;
    for (;;) {
        ++g_exc_setjmp_epoch;
        switch (setjmp(exception_jmpbuf)) {
            case 0:
                psx_dispatch(cpu, pc);
                return;
            case 2:
                restore_after_escape(f);
                irqctx_count_redirect(f->ctx_seq);
                pc = cpu->pc;
                continue;
            default:
                restore_after_escape(f);
                return;
        }
    }
}

void exception_deliver(CPUState* cpu, uint32_t gate_pc) {
    const PsxExceptionHooks* h = psx_exception_hooks();
    uint32_t ds_address = 0, ds_target = 0, ds_bits = 0;
    const int in_delay_slot = irq_delay_slot_get(&ds_address, &ds_target, &ds_bits);

    // Reference mode: the interrupted instruction is fetched and stepped before the entry.
    uint32_t ce = 0;
    if (irq_reference_gpu_active() && gate_pc != 0 && (gate_pc & 3u) == 0 &&
        ((phys(gate_pc) >= 0x1FC00000u && phys(gate_pc) < 0x1FC80000u) || phys(gate_pc) < g_psx_ram_size)) {
        uint32_t word = 0;
        if (!in_delay_slot && psx_peek_word(gate_pc, &word)) ce = (word << 2) & 0x30000000u;
        psx_cyc_step(cpu, 0);
        psx_cyc_batch_flush();
    }

    const uint32_t resume_pc = irq_resume_pc();
    irq_note_delivered();
    event_ring_record_aux(1, 0, resume_pc);
    const uint32_t enabled = i_stat & i_mask;
    ++g_irq_deliver_count;
    if (enabled & 0x1u) ++g_vblank_deliver_count;
    if (enabled & 0x4u) ++g_cdrom_deliver_count;

    DeliveryFrame f;
    psx_load_value_commit(cpu);
    std::memcpy(f.regs, cpu->r, sizeof f.regs);
    f.hi = cpu->hi;
    f.lo = cpu->lo;
    f.entry_sr = cpu->cop0[PSX_COP0_SR];
    f.ctx_seq = irqctx_open(i_stat, i_mask, f.entry_sr, cpu->r);
    ls_note_exception_entry();

    f.prev_in_exception = g_psx_in_exception;
    g_psx_in_exception = 1;
    ++s_nest_depth;
    f.nested = s_nest_depth > 1;
    ++s_entries;
    f.entry_istat = i_stat;

    uint32_t& cause = cpu->cop0[PSX_COP0_CAUSE];
    cause &= 0xFF00u;
    if (in_delay_slot) {
        cause |= ds_bits;
        cpu->cop0[6] = ds_target;
        irq_delay_slot_clear();
    } else {
        cause |= ce;
    }
    cause = (i_stat & i_mask & 0x7FFu) != 0 ? (cause | 0x400u) : (cause & ~0x400u);
    psx_irq_refresh_cause_ip2();

    uint32_t& sr = cpu->cop0[PSX_COP0_SR];
    sr = (sr & ~0x3Fu) | ((sr << 2) & 0x3Cu);
    g_rfe_escape_pending = 0;

    uint32_t candidate = resume_pc;
    if (candidate == 0 && psx_scheduler_top_level_resume_active()) candidate = cpu->pc;
    const uint32_t p = phys(candidate);
    const int valid = candidate != 0 && (candidate & 3u) == 0 &&
                      ((p >= 0x1FC00000u && p < 0x1FC80000u && psx_is_dispatchable(candidate)) || p < g_psx_ram_size);
    if (valid) {
        f.epc = candidate;
        g_exc_escape_reason = REASON_VALID;
    } else {
        psx_host_write_word(PSX_EXCEPTION_SENTINEL, 0);
        f.epc = PSX_EXCEPTION_SENTINEL;
        g_exc_escape_reason = REASON_SENTINEL;
    }
    cpu->cop0[PSX_COP0_EPC] = f.epc;
    g_exception_real_epc = f.epc;
    irqctx_set_epc(f.ctx_seq, candidate, f.epc);
    f.tcb_before = exception_current_tcb();

    uint32_t handler = ROM_VECTOR;
    if ((f.entry_sr & EXC_SR_BEV) == 0) {
        const uint32_t w0 = cpu->read_word(RAM_VECTOR);
        const uint32_t w1 = cpu->read_word(RAM_VECTOR + 4);
        handler = (w0 << 16) + static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(w1 & 0xFFFFu)));
        const uint32_t rt = (w1 >> 16) & 31u;
        if (rt != 0) cpu->r[rt] = handler;
    }

    f.saved_owner = g_exception_owner_fiber;
    f.saved_parked = g_pending_exception_longjmp;
    g_exception_owner_fiber = psx_fiber_current();
    g_pending_exception_longjmp = 0;
    if (g_psx_call_bail) {
        ++g_psx_bail_anomaly;
        g_psx_call_bail = 0;
    }
    f.saved_interp_active = g_dirty_interp_active;
    g_dirty_interp_active = 0;
    f.entry_safe_resume = g_dirty_safe_resume_pc;
    if (latch_clear()) g_dirty_safe_resume_pc = 0;
    f.saved_phase = g_exec_phase;
    g_exec_phase = 3;
    f.saved_dispatch_depth = g_psx_dispatch_depth;
    g_psx_dispatch_depth = 0;
    std::memcpy(f.saved_jmp, exception_jmpbuf, sizeof(jmp_buf));
    std::memset(f.mod_context, 0, sizeof f.mod_context);
    if (h->mod_context_save != nullptr) h->mod_context_save(f.mod_context);
    f.saved_host_depth = psx_snapshot_host_call_depth();

    run_handler(cpu, &f, handler);
    exception_return(cpu, &f);
}

int exception_complete_deferred_switch(CPUState* cpu) {
    if (!psx_hle_scheduler_enabled()) return 0;
    if (s_defer_from == 0 || s_defer_to == 0 || psx_sched_current_tcb(cpu) != s_defer_from) {
        g_psx_defer_switch_flag = s_defer_from = s_defer_to = 0;
        return 0;
    }
    const uint32_t pc = psx_last_irq_check_pc();
    if (g_cosim_dirty_pump_site != 0 || pc == 0 || (pc & 3u) != 0 || !psx_is_dispatchable(pc)) return 0;
    if (overlay_loader_shadow_native_thread_switch_bail()) return 1;
    const uint32_t to = s_defer_to;
    const uint32_t from = s_defer_from;
    g_psx_defer_switch_flag = s_defer_from = s_defer_to = 0;
    psx_sched_save_context(cpu, from, pc);
    psx_sched_set_current_tcb(cpu, to);
    g_dirty_interp_active = 0;
    irq_set_resume_hint(0);
    g_sched_escape.code = PSX_SCHED_THREAD_SWITCH;
    g_sched_escape.target_tcb = to;
    g_sched_escape.resume_pc = 0;
    longjmp(g_scheduler_jmpbuf, 1);
}

extern "C" void psx_rfe_mark_escape(void) {
    g_rfe_escape_pending = 1;
    if (g_psx_in_exception && g_exc_escape_reason != REASON_SENTINEL) g_exc_escape_reason = REASON_RFE;
}

extern "C" void psx_rfe_escape_check(CPUState* cpu) {
    if (!g_rfe_escape_pending) return;
    if (g_psx_in_exception) {
        if (cpu->pc == PSX_EXCEPTION_SENTINEL || psx_fiber_current() != g_exception_owner_fiber) return;
        g_rfe_escape_pending = 0;
        if (g_exc_escape_reason == REASON_SENTINEL) g_exc_escape_reason = REASON_RFE;
        overlay_loader_shadow_escape_fixup(g_exc_setjmp_epoch);
        longjmp(exception_jmpbuf, 1);
    }
    g_rfe_escape_pending = 0;
    if (g_psx_dispatch_depth <= 1 && g_call_unit_depth == 0) return;
    const uint32_t pc = cpu->pc;
    if (!psx_scheduler_can_resume_at(pc)) return;
    uint32_t pcb = 0, tcb = 0, saved = 0;
    if (!psx_peek_word(EXC_PCB_PTR, &pcb) || pcb == 0) return;
    if (!psx_peek_word(pcb, &tcb) || tcb == 0) return;
    if (!psx_peek_word(tcb + EXC_TCB_PC, &saved) || saved == 0 || saved != pc) return;
    if (overlay_loader_shadow_native_thread_switch_bail()) return;
    psx_cyc_batch_flush();
    irq_set_resume_hint(0);
    g_dirty_interp_active = 0;
    psx_scheduler_rfe_resume(cpu, pc, 0);
}

// Long jump with `code` to the innermost delivery, handing it to the owner fiber when another runs.
[[noreturn]] static void escape_to_delivery(int32_t code) {
    overlay_loader_shadow_escape_fixup(g_exc_setjmp_epoch);
    if (g_exception_owner_fiber != nullptr && psx_fiber_current() != g_exception_owner_fiber) {
        g_pending_exception_longjmp = code;
        psx_fiber_switch(g_exception_owner_fiber);
    }
    longjmp(exception_jmpbuf, code);
}

extern "C" void psx_exception_longjmp(void) {
    // With no delivery open the jump buffer belongs to nobody: jumping there would crash.
    if (!g_psx_in_exception) psx_crash_report("exception escape with no open delivery");
    escape_to_delivery(1);
}

extern "C" void psx_restore_state_escape(void) {
    if (!g_psx_in_exception) return;
    escape_to_delivery(2);
}

extern "C" void psx_exception_env_reset_for_test(void) {
    s_latch_clear = -1;
    s_same_thread_policy = -2;
    s_defer_enabled = -1;
}
