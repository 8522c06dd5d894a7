// Guest system calls: critical sections, the ChangeThread switch in the deterministic TCB model and
// on host fibers, and SYSCALL delivered to the guest's exception vector. The deterministic switch
// long-jumps into the scheduler loop, so frames here hold plain data only.
#include "runtime/exceptions/syscall.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/bios/bios_registry.h"
#include "runtime/clock/scheduler.h"
#include "runtime/coherence/data_shard.h"
#include "runtime/coherence/overlay_escape.h"
#include "runtime/env_switch.h"
#include "runtime/exceptions/crash_report.h"
#include "runtime/exceptions/exception.h"
#include "runtime/exceptions/exception_hooks.h"
#include "runtime/exceptions/traps.h"
#include "runtime/trace/parity_trace.h"

enum : uint32_t {
    PCB_PTR = 0x108,
    TCB_ARRAY = 0x110,
    TCB_ARRAY_SIZE = 0x114,
    TCB_SIZE = 192,
    TCB_V0 = 8 + 4 * 2,
    TCB_PC = 0x88,
    TCB_HI = 0x8C,
    TCB_LO = 0x90,
    TCB_SR = 0x94,
    TCB_CAUSE = 0x98,
    TCB_IN_USE = 0x4000,
    TCB_FREE = 0x1000,
    SR_BEV = 1u << 22,
    RAM_VECTOR = 0x80000080u,
    ROM_VECTOR = 0xBFC00180u,
};

static int s_syscall_model = -1;
static int s_critical_model = -1;
static uint32_t s_handler_switches = 0;
static uint32_t s_handler_same = 0;
static uint32_t s_handler_refused = 0;
static uint32_t s_first_switch_epc = 0;
static uint32_t s_first_switch_tcb = 0;
static uint32_t s_first_switch_frame = 0;
static PsxFiber* s_main_fiber = nullptr;

extern "C" int psx_guest_syscalls_active(void) {
    if (s_syscall_model < 0) s_syscall_model = env_switch_is("PSX_SYSCALL_MODEL", "guest-exception");
    return s_syscall_model;
}

static int critical_sections_as_exceptions(void) {
    if (s_critical_model < 0) s_critical_model = env_switch_is("PSX_CRITICAL_SECTION_MODEL", "exception");
    return s_critical_model;
}

static inline uint32_t sat_inc(uint32_t v) { return v == 0xFFFFFFFFu ? v : v + 1; }
static inline uint32_t push_sr(uint32_t sr) { return (sr & ~0x3Fu) | ((sr & 0xFu) << 2); }

static int have_accessors(CPUState* cpu) { return cpu->read_word != nullptr && cpu->write_word != nullptr; }

static int tcb_valid(CPUState* cpu, uint32_t tcb) {
    uint32_t array = cpu->read_word(TCB_ARRAY);
    uint32_t size = cpu->read_word(TCB_ARRAY_SIZE);
    if (array == 0 || size == 0) return 0;
    uint32_t off = tcb - array;
    return off < size && off % TCB_SIZE == 0;
}

static uint32_t current_tcb(CPUState* cpu) {
    uint32_t pcb = cpu->read_word(PCB_PTR);
    return pcb != 0 ? cpu->read_word(pcb) : 0;
}

static uint32_t tcb_status(CPUState* cpu, uint32_t tcb) { return cpu->read_word(tcb); }

extern "C" uint32_t traps_parity_rw(CPUState* cpu, uint32_t address) { return cpu->read_word(address); }

extern "C" void psx_save_critical_context(CPUState* cpu, uint32_t resume_pc, int kind) {
    if (!have_accessors(cpu) || cpu->read_word(PCB_PTR) == 0) return;
    uint32_t tcb = current_tcb(cpu);
    if (tcb == 0 || !tcb_valid(cpu, tcb)) return;
    const uint32_t sr = cpu->cop0[PSX_COP0_SR];
    psx_save_context_to_tcb(cpu, tcb, resume_pc);
    uint32_t saved_sr = cpu->read_word(tcb + TCB_SR);
    if (kind == 1) {
        cpu->write_word(tcb + TCB_SR, saved_sr & ~0x404u);
        cpu->write_word(tcb + TCB_V0, (sr & 0x401u) == 0x401u ? 1 : 0);
    } else {
        cpu->write_word(tcb + TCB_SR, saved_sr | 0x404u);
    }
    cpu->write_word(tcb + TCB_CAUSE, (cpu->cop0[PSX_COP0_CAUSE] & 0x7FFFFF83u) | 0x20u);
}

extern "C" void psx_changethread_in_handler_stats(uint32_t out[6]) {
    if (out == nullptr) return;
    out[0] = s_handler_switches;
    out[1] = s_handler_same;
    out[2] = s_handler_refused;
    out[3] = s_first_switch_epc;
    out[4] = s_first_switch_tcb;
    out[5] = s_first_switch_frame;
}

// Continues the thread named current: its registers and resume PC. Inside a delivery this ends
// the handler (reason 2) and does not return.
static int resume_from_current(CPUState* cpu) {
    uint32_t pcb = cpu->read_word(PCB_PTR);
    uint32_t tcb = pcb != 0 ? cpu->read_word(pcb) : 0;
    if (tcb == 0) {
        uint32_t& sr = cpu->cop0[PSX_COP0_SR];
        sr = (sr & ~0xFu) | ((sr >> 2) & 0xFu);
        cpu->pc = cpu->cop0[PSX_COP0_EPC];
        return 1;
    }
    cpu->pc = cpu->read_word(tcb + TCB_PC);
    for (uint32_t i = 1; i < 32; ++i) cpu->r[i] = cpu->read_word(tcb + 8 + 4 * i);
    cpu->hi = cpu->read_word(tcb + TCB_HI);
    cpu->lo = cpu->read_word(tcb + TCB_LO);
    uint32_t saved_sr = cpu->read_word(tcb + TCB_SR);
    cpu->cop0[PSX_COP0_SR] = (saved_sr & ~0x3Fu) | ((saved_sr >> 2) & 0xFu);
    if (psx_get_in_exception()) {
        g_exc_escape_reason = 2;
        g_rfe_escape_pending = 0;
        psx_exception_longjmp();
    }
    return 1;
}

static uint32_t parity_reader(void* context, uint32_t address) {
    return traps_parity_rw(static_cast<CPUState*>(context), address);
}

static void log_switch_escape(CPUState* cpu, uint32_t from, uint32_t to) {
    PsxSchedEscapeRecord* r = &g_sched_escape_ring[g_sched_escape_ring_seq % PSX_SCHED_RING_CAPACITY];
    r->sequence = static_cast<uint32_t>(g_sched_escape_ring_seq);
    r->frame = psx_exception_frame();
    r->kind = 1;
    r->first_tcb = from;
    r->second_tcb = to;
    r->target_pc = 0;
    r->cpu_pc = cpu->pc;
    r->ra = cpu->r[31];
    r->sp = cpu->r[29];
    ++g_sched_escape_ring_seq;
}

// ChangeThread called from an interrupt handler.
static int switch_in_handler(CPUState* cpu, uint32_t from, uint32_t to) {
    if (from == to) {
        s_handler_same = sat_inc(s_handler_same);
        return resume_from_current(cpu);
    }
    if (tcb_valid(cpu, from) && tcb_valid(cpu, to) && psx_hle_scheduler_enabled() && psx_exception_nest_depth() == 1) {
        if (overlay_loader_shadow_native_thread_switch_bail()) return 1;
        if (s_handler_switches == 0) {
            s_first_switch_epc = cpu->cop0[PSX_COP0_EPC];
            s_first_switch_tcb = to;
            s_first_switch_frame = psx_exception_frame();
        }
        s_handler_switches = sat_inc(s_handler_switches);
        const uint32_t cause = cpu->cop0[PSX_COP0_CAUSE];
        psx_save_context_to_tcb(cpu, from, cpu->pc + 4);
        cpu->write_word(from + TCB_CAUSE, (cause & 0xFFFFFF83u) | 0x20u);
        cpu->write_word(from + TCB_V0, 1);
        ds_note_thread_switch();
        psx_sched_set_current_tcb(cpu, to);
        psx_note_changethread_in_handler_switch();
        return resume_from_current(cpu);
    }
    s_handler_refused = sat_inc(s_handler_refused);
    return resume_from_current(cpu);
}

// Deterministic model: save the caller, name the target current and let the scheduler loop run it.
static int switch_deterministic(CPUState* cpu, uint32_t from, uint32_t to) {
    if (!tcb_valid(cpu, from) || !tcb_valid(cpu, to)) return resume_from_current(cpu);
    if (from == to) {
        cpu->pc = 0;
        return 0;
    }
    if (tcb_status(cpu, to) != TCB_IN_USE) return resume_from_current(cpu);
    if (overlay_loader_shadow_native_thread_switch_bail()) return 1;
    const uint32_t status = tcb_status(cpu, from);
    if (status == TCB_IN_USE || status == TCB_FREE) psx_save_context_to_tcb(cpu, from, cpu->r[31]);
    ds_note_thread_switch();
    psx_sched_set_current_tcb(cpu, to);
    g_sched_escape.code = PSX_SCHED_THREAD_SWITCH;
    g_sched_escape.target_tcb = to;
    g_sched_escape.resume_pc = 0;
    psx_scheduler_set_return_tcb(from);
    log_switch_escape(cpu, from, to);
    if (parity_trace_is_armed()) {
        parity_trace_record(PARITY_KIND_YIELD, cpu->pc, cpu->r[31], cpu->r[29], to, parity_reader, cpu);
    }
    longjmp(g_scheduler_jmpbuf, 1);
}

// Host-fiber model: park this fiber inside the call and resume the target's fiber.
static int switch_fibers(CPUState* cpu, uint32_t from, uint32_t to) {
    if (!tcb_valid(cpu, from) || !tcb_valid(cpu, to)) return resume_from_current(cpu);
    if (from == to) {
        g_pc0_reason = 1;
        cpu->pc = 0;
        return 0;
    }
    if (overlay_loader_shadow_native_thread_switch_bail()) return 1;
    if (s_main_fiber == nullptr) {
        s_main_fiber = psx_fiber_convert_thread();
        if (s_main_fiber == nullptr) psx_crash_report("psx_fiber_convert_thread failed");
    }
    PsxHostThread* caller = psx_find_host_thread(from);
    if (caller == nullptr) caller = psx_alloc_host_thread();
    caller->tcb = from;
    caller->fiber = psx_fiber_current();
    caller->cpu = cpu;
    caller->owned = psx_fiber_current() != s_main_fiber;
    caller->finished = 0;

    const uint32_t status = tcb_status(cpu, from);
    int comes_back = 0;
    if (status == TCB_IN_USE || status == TCB_FREE) psx_save_context_to_tcb(cpu, from, cpu->r[31]);
    if (status == TCB_IN_USE) {
        comes_back = 1;
    } else if (status == TCB_FREE) {
        caller->finished = 1;
    }
    if (tcb_status(cpu, to) != TCB_IN_USE) return resume_from_current(cpu);

    PsxHostThread* target = psx_find_host_thread(to);
    if (target == nullptr || target->finished || target->fiber == nullptr) {
        if (target == nullptr) target = psx_alloc_host_thread();
        if (target->finished && target->owned && target->fiber != psx_fiber_current()) psx_fiber_destroy(target->fiber);
        target->tcb = to;
        target->cpu = cpu;
        target->return_fiber = nullptr;
        target->return_tcb = 0;
        target->owned = 1;
        target->finished = 0;
        target->fiber = psx_fiber_create(psx_thread_fiber_stack_bytes(), psx_thread_fiber_entry, target);
        if (target->fiber == nullptr) psx_crash_report("psx_fiber_create failed for BIOS thread");
    }
    target->return_fiber = caller->fiber;
    target->return_tcb = from;
    ds_note_thread_switch();
    psx_sched_set_current_tcb(cpu, to);
    psx_restore_context_from_tcb(cpu, to);
    psx_fiber_switch(target->fiber);

    // This fiber runs again: the thread that switched away is back.
    if (comes_back && tcb_valid(cpu, from)) {
        psx_sched_set_current_tcb(cpu, from);
        psx_restore_context_from_tcb(cpu, from);
    }
    if (g_pending_exception_longjmp != 0 && psx_get_in_exception() && psx_fiber_current() == g_exception_owner_fiber) {
        int32_t code = g_pending_exception_longjmp;
        g_pending_exception_longjmp = 0;
        overlay_loader_shadow_escape_fixup(g_exc_setjmp_epoch);
        longjmp(exception_jmpbuf, code);
    }
    g_pc0_reason = 2;
    cpu->pc = 0;
    return 0;
}

extern "C" void psx_thread_fiber_entry(void* arg) {
    PsxHostThread* t = static_cast<PsxHostThread*>(arg);
    CPUState* cpu = t->cpu;
    psx_sched_set_current_tcb(cpu, t->tcb);
    if (cpu->read_word(t->tcb + TCB_PC) == PSX_EXCEPTION_SENTINEL) {
        psx_crash_report("fatal: exception sentinel 0x%08X persisted in TCB 0x%08X resume PC (%s)",
                         PSX_EXCEPTION_SENTINEL, t->tcb, "thread_fiber_entry dispatch");
    }
    uint32_t pc = psx_restore_context_from_tcb(cpu, t->tcb);
    g_pc0_reason = 0;
    if (pc != 0) psx_dispatch(cpu, pc);
    t->finished = 1;
    if (t->return_fiber != nullptr) {
        if (tcb_valid(cpu, t->return_tcb)) {
            psx_sched_set_current_tcb(cpu, t->return_tcb);
            psx_restore_context_from_tcb(cpu, t->return_tcb);
        }
        psx_fiber_switch(t->return_fiber);
    }
    psx_crash_report("BIOS thread fiber returned with no scheduler target");
}

// SYSCALL delivered to the guest's exception vector with exception code 8.
static int syscall_as_exception(CPUState* cpu) {
    if (psx_get_in_exception()) {
        std::fprintf(stderr, "Guest syscall exception model: nested synchronous IRQ entry unsupported at %08X\n",
                     cpu->pc);
        std::exit(1);
    }
    const PsxExceptionHooks* h = psx_exception_hooks();
    const int reference = h->reference_gpu_active != nullptr && h->reference_gpu_active();
    uint32_t& cause = cpu->cop0[PSX_COP0_CAUSE];
    cpu->cop0[PSX_COP0_EPC] = cpu->pc;
    cause = reference ? (cause & 0xFF00u) : (cause & ~(0x80000000u | 0x7Cu));
    cause |= 0x20u;
    cpu->cop0[PSX_COP0_SR] = push_sr(cpu->cop0[PSX_COP0_SR]);
    cpu->pc = (cpu->cop0[PSX_COP0_SR] & SR_BEV) ? ROM_VECTOR : RAM_VECTOR;
    return 1;
}

extern "C" int psx_syscall(CPUState* cpu) {
    psx_load_value_commit(cpu);
    const uint32_t n = cpu->r[4];
    if (psx_guest_syscalls_active() || ((n == 1 || n == 2) && critical_sections_as_exceptions())) {
        return syscall_as_exception(cpu);
    }
    uint32_t& sr = cpu->cop0[PSX_COP0_SR];
    if (n == 1) {
        psx_save_critical_context(cpu, cpu->pc + 4, 1);
        cpu->r[2] = sr & 1u;
        sr &= ~1u;
        g_pc0_reason = 3;
        cpu->pc = 0;
        return 0;
    }
    if (n == 2) {
        if (have_accessors(cpu) && cpu->read_word(PCB_PTR) != 0) {
            uint32_t tcb = current_tcb(cpu);
            if (tcb != 0 && tcb_valid(cpu, tcb)) {
                psx_save_context_to_tcb(cpu, tcb, cpu->pc + 4);
                cpu->write_word(tcb + TCB_SR, cpu->read_word(tcb + TCB_SR) | 0x404u);
                cpu->write_word(tcb + TCB_CAUSE, (cpu->cop0[PSX_COP0_CAUSE] & 0x7FFFFF83u) | 0x20u);
            }
        }
        sr |= 0x401u;
        g_pc0_reason = 3;
        cpu->pc = 0;
        return 0;
    }
    if (n == 3) {
        const uint32_t to = cpu->r[5];
        const uint32_t from = current_tcb(cpu);
        if (psx_get_in_exception()) return switch_in_handler(cpu, from, to);
        if (psx_hle_scheduler_enabled()) return switch_deterministic(cpu, from, to);
        return switch_fibers(cpu, from, to);
    }
    if (cpu->read_word(RAM_VECTOR) == 0) psx_crash_report("SYSCALL %u with no handler @ PC=0x%08X", n, cpu->pc);
    uint32_t& cause = cpu->cop0[PSX_COP0_CAUSE];
    cause = (cause & 0xFFFFFF83u) | 0x20u;
    cpu->cop0[PSX_COP0_EPC] = cpu->pc;
    sr = push_sr(sr);
    psx_dispatch(cpu, (sr & SR_BEV) ? ROM_VECTOR : RAM_VECTOR);
    return 1;
}

extern "C" void psx_syscall_reset_for_test(void) {
    s_syscall_model = -1;
    s_critical_model = -1;
    s_handler_switches = s_handler_same = s_handler_refused = 0;
    s_first_switch_epc = s_first_switch_tcb = s_first_switch_frame = 0;
}
