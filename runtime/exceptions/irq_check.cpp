// Interrupt check points: the check with its fast paths, the delivery gate, the resume latches,
// the cooldown and the check's counters. Long jumps may leave through the check, so no frame here
// owns an object with a destructor.
#include "runtime/exceptions/irq_check.h"
#include "runtime/exceptions/irq_quiet_inline.h"

#include "runtime/clock/clock.h"
#include "runtime/clock/clock_inline.h"
#include "runtime/clock/clock_scale.h"
#include "runtime/clock/cycle_charge_inline.h"
#include "runtime/clock/idle_skip.h"
#include "runtime/clock/scheduler.h"
#include "runtime/clock/vblank_clock.h"
#include "runtime/exceptions/exception.h"
#include "runtime/exceptions/exception_hooks.h"
#include "runtime/exceptions/exception_inline.h"
#include "runtime/exceptions/exception_internal.h"
#include "runtime/exceptions/interrupts.h"
#include "runtime/interpreter/dispatcher.h"
#include "runtime/memory/memory.h"
#include "runtime/trace/event_ring.h"
#include "runtime/trace/lockstep.h"

extern "C" {
uint64_t g_nestgate_depth = 0;
uint64_t g_nestgate_rfepend = 0;
uint64_t g_nestgate_escreason = 0;
uint64_t g_nestgate_iec = 0;
}

enum : uint16_t {
    BLOCK_NONE = 0,
    BLOCK_DELIVERED = 0x100,
    BLOCK_NESTED = 0x201,
    BLOCK_COOLDOWN = 0x202,
    BLOCK_IEC = 0x203,
    BLOCK_NOTHING_ENABLED = 0x204,
};
enum : uint32_t { MAINTENANCE_MASK = 0x3FFF, NO_CYCLE_LOW = 0xFFFFFFFFu };
static const uint64_t NO_CYCLE = ~0ull;

extern "C" {
PsxIrqQuiet g_psx_irq_quiet = {NO_CYCLE, 0, 0, 0, 0, nullptr, psx_exception_hooks()};
}
static uint64_t& s_last_check_cycle = g_psx_irq_quiet.last_check_cycle;
static uint32_t& s_last_check_pc = g_psx_irq_quiet.last_check_pc;
static uint32_t s_resume_hint = 0;
static uint64_t s_cooldown = 0;
static uint32_t s_ds_address = 0;
static uint32_t s_ds_target = 0;
static uint32_t s_ds_bits = 0;
static uint16_t s_last_blocked = BLOCK_NONE;
static uint32_t& s_fast_maintenance = g_psx_irq_quiet.fast_maintenance;
static uint64_t s_total_checks = 0;
static uint32_t s_vblank_period_checks = 0;
static uint64_t s_vblank_period_edge = 0;
static uint32_t s_service_istat = 0;
static uint64_t s_nest_blocked = 0;
static uint64_t& s_path_a = g_psx_irq_quiet.path_a;
static uint64_t& s_path_c = g_psx_irq_quiet.path_c;
static uint64_t s_path_b = 0, s_path_d = 0;
static uint64_t s_out_forced = 0, s_out_deliverable = 0, s_out_nothing = 0, s_out_sr = 0, s_out_cooldown = 0,
                s_out_nested = 0;

static PsxIrqCheckObserver& s_check_observer = g_psx_irq_quiet.observer;

// The hook record never moves: the checks read it without a call.
static const PsxExceptionHooks* const s_hook_record = psx_exception_hooks();
static inline const PsxExceptionHooks* hooks(void) { return s_hook_record; }
static inline uint32_t phys(uint32_t a) { return a & 0x1FFFFFFFu; }

static int savestate_pending(void) {
    const int* p = hooks()->savestate_pending;
    return p != nullptr && *p != 0;
}

int irq_reference_gpu_active(void) {
    return hooks()->reference_gpu_active != nullptr && hooks()->reference_gpu_active() != 0;
}

uint32_t irq_resume_pc(void) { return g_dirty_safe_resume_pc != 0 ? g_dirty_safe_resume_pc : s_resume_hint; }
void irq_set_resume_hint(uint32_t pc) { s_resume_hint = pc; }

int irq_delay_slot_get(uint32_t* address, uint32_t* target, uint32_t* cause_bits) {
    if (s_ds_address == 0 && s_ds_target == 0 && s_ds_bits == 0) return 0;
    *address = s_ds_address;
    *target = s_ds_target;
    *cause_bits = s_ds_bits;
    return 1;
}

void irq_delay_slot_clear(void) { s_ds_address = s_ds_target = s_ds_bits = 0; }
void irq_delay_slot_set(uint32_t address, uint32_t target, uint32_t cause_bits) {
    s_ds_address = address;
    s_ds_target = target;
    s_ds_bits = cause_bits;
}
void irq_set_cooldown(uint64_t cycle) { s_cooldown = cycle; }
uint64_t irq_cooldown(void) { return s_cooldown; }
void irq_note_delivered(void) { s_last_blocked = BLOCK_DELIVERED; }

void irq_check_reset(int init) {
    s_last_check_pc = 0;
    s_resume_hint = 0;
    s_last_check_cycle = NO_CYCLE;
    s_cooldown = 0;
    irq_delay_slot_clear();
    s_last_blocked = BLOCK_NONE;
    s_fast_maintenance = 0;
    s_total_checks = 0;
    s_vblank_period_checks = 0;
    s_vblank_period_edge = g_vblank_raise_count;
    if (init) s_nest_blocked = 0;
}

extern "C" void psx_irq_arm_compiled_resume_pc(uint32_t pc) {
    if (pc == 0 || (pc & 3u) != 0) return;
    s_last_check_pc = pc;
    s_resume_hint = pc;
}

extern "C" void psx_irq_clear_resume_latches(void) {
    s_last_check_pc = 0;
    s_resume_hint = 0;
    s_last_check_cycle = NO_CYCLE;
}

extern "C" uint32_t psx_last_irq_check_pc(void) { return s_last_check_pc; }
extern "C" uint32_t psx_compiled_irq_resume_pc(void) { return s_resume_hint; }
extern "C" uint64_t psx_last_irq_check_cycle(void) { return s_last_check_cycle; }

extern "C" int psx_interrupt_cooldown_active(void) {
    return s_cooldown != 0 && psx_get_cycle_count() < s_cooldown;
}

extern "C" int interrupts_source_irq_slot_live(void) { return s_ds_address != 0 || s_ds_target != 0 || s_ds_bits != 0; }

extern "C" int psx_irq_opcode_eligible(uint32_t pc) {
    if (!irq_reference_gpu_active()) return 1;
    uint32_t word = 0;
    if (!psx_peek_word(pc, &word)) return 1;
    return (word >> 26) != 0x12u;
}

extern "C" int psx_interrupts_checked_at_current_cycle(uint32_t pc) {
    return s_last_check_cycle == clock_inline::cycle_count() && phys(s_last_check_pc) == phys(pc);
}

extern "C" int psx_interrupt_delivery_needed(CPUState* cpu) {
    if (g_psx_guest_time_frozen) return 0;
    if (exception_inline::defer_switch_pending()) {
        ++s_out_forced;
        return 1;
    }
    if ((i_stat & i_mask) == 0) {
        ++s_out_nothing;
        return 0;
    }
    if ((cpu->cop0[PSX_COP0_SR] & 0x401u) != 0x401u) {
        ++s_out_sr;
        return 0;
    }
    if (psx_interrupt_cooldown_active()) {
        ++s_out_cooldown;
        return 0;
    }
    if (exception_inline::in_exception() &&
        (psx_exception_nest_depth() > 1 || g_rfe_escape_pending || g_exc_escape_reason != 0)) {
        ++s_out_nested;
        return 0;
    }
    ++s_out_deliverable;
    return 1;
}

// The four savestate-side polls, each given the CPU and `pc`.
static void state_polls(CPUState* cpu, uint32_t pc) {
    const PsxExceptionHooks* h = hooks();
    if (h->savestate_poll != nullptr) h->savestate_poll(cpu, pc);
    if (h->netplay_poll_snap != nullptr) h->netplay_poll_snap(cpu, pc);
    if (h->selfcheck_poll != nullptr) h->selfcheck_poll(cpu, pc);
    if (h->rewind_poll != nullptr) h->rewind_poll(cpu, pc);
}

static void debug_poll(void) {
    if (hooks()->debug_server_poll != nullptr) hooks()->debug_server_poll();
}

static __attribute__((noinline)) void maintenance(CPUState* cpu, uint32_t pc) {
    state_polls(cpu, pc);
    debug_poll();
}

static __attribute__((always_inline)) inline void fast_maintenance(CPUState* cpu) {
    ++s_fast_maintenance;
    if ((s_fast_maintenance & MAINTENANCE_MASK) == 0 || savestate_pending()) maintenance(cpu, s_resume_hint);
}

// The end of a check: the deferred present is flushed unless a thread switch waits.
static __attribute__((always_inline)) inline void end_check(int finish_flush) {
    if (!exception_inline::defer_switch_pending() && finish_flush && hooks()->gpu_flush_present != nullptr) {
        hooks()->gpu_flush_present();
    }
}

// The end of a check that did not deliver: also lowers the recording suppression it raised.
static __attribute__((always_inline)) inline void finish(int finish_flush) {
    end_check(finish_flush);
    if (g_ls_suppress_record > 0) --g_ls_suppress_record;
}

static void note_check(uint32_t pc) {
    s_last_check_pc = pc;
    s_last_check_cycle = clock_inline::cycle_count();
    ++g_ls_suppress_record;
    ++s_total_checks;
}

// Step 12: the gate; returns the block reason, BLOCK_NONE when the delivery goes ahead.
static uint16_t delivery_gate(CPUState* cpu, uint32_t soft) {
    uint32_t sr = cpu->cop0[PSX_COP0_SR];
    if (exception_inline::in_exception()) {
        uint64_t* counter = nullptr;
        if (psx_exception_nest_depth() > 1) {
            counter = &g_nestgate_depth;
        } else if (g_rfe_escape_pending) {
            counter = &g_nestgate_rfepend;
        } else if (g_exc_escape_reason != 0) {
            counter = &g_nestgate_escreason;
        } else if ((sr & EXC_SR_IEC) == 0) {
            counter = &g_nestgate_iec;
        }
        if (counter != nullptr) {
            ++*counter;
            ++s_nest_blocked;
            return BLOCK_NESTED;
        }
    }
    if (s_cooldown != 0) {
        if (psx_get_cycle_count() < s_cooldown) return BLOCK_COOLDOWN;
        s_cooldown = 0;
    }
    if ((sr & EXC_SR_IEC) == 0) return BLOCK_IEC;
    if (((i_stat & i_mask) != 0 && (sr & 0x400u) != 0) || soft != 0) return BLOCK_NONE;
    return BLOCK_NOTHING_ENABLED;
}

extern "C" void psx_irq_set_check_observer(PsxIrqCheckObserver fn) { s_check_observer = fn; }

extern "C" void psx_check_interrupts(CPUState* cpu) {
    if (g_psx_guest_time_frozen) return;
    clock_inline::batch_flush();
    if (s_check_observer != nullptr) s_check_observer(clock_inline::cycle_count(), irq_resume_pc());
    const PsxExceptionHooks* h = hooks();
    const int in_exception = exception_inline::in_exception();

    // Nothing pending, raised or deferred, no session and no idle skip: the quiet route, at once.
    if ((uint32_t(in_exception) | uint32_t(exception_inline::defer_switch_pending()) | (i_stat & i_mask) |
         (cpu->cop0[PSX_COP0_SR] & cpu->cop0[PSX_COP0_CAUSE] & 0x300u)) == 0 &&
        h->netplay_active == nullptr && h->selfcheck_defer_present == nullptr && !savestate_pending() &&
        !exception_inline::idle_skip_enabled()) {
        ++s_path_a;
        ++s_path_c;
        fast_maintenance(cpu);
        finish(0);
        return;
    }

    // Netplay preamble: the end-of-check present flush only runs for a session that needs delivery.
    int finish_flush = 0;
    if (h->netplay_active != nullptr && h->netplay_active()) {
        if (irq_resume_pc() != 0) s_last_check_pc = irq_resume_pc();
        if (!in_exception && !exception_inline::defer_switch_pending()) {
            if (h->gpu_flush_present != nullptr) h->gpu_flush_present();
            if (!g_psx_guest_time_frozen) finish_flush = psx_interrupt_delivery_needed(cpu);
        }
    } else if (h->selfcheck_defer_present != nullptr && h->selfcheck_defer_present()) {
        // A self-check window runs the frame loop here, at a safe point, not inside the vertical blank.
        finish_flush = 1;
    }
    if (!in_exception && savestate_pending() && h->savestate_poll != nullptr) h->savestate_poll(cpu, irq_resume_pc());
    ++s_path_a;

    const uint32_t sr = cpu->cop0[PSX_COP0_SR];
    if (!in_exception && !exception_inline::defer_switch_pending() && (i_stat & i_mask) != 0 &&
        (sr & 0x401u) != 0x401u) {
        ++s_path_b;
        fast_maintenance(cpu);
        finish(finish_flush);
        return;
    }
    const uint32_t soft = sr & cpu->cop0[PSX_COP0_CAUSE] & 0x300u;
    int service = 0;
    if (in_exception) {
        if ((sr & EXC_SR_IEC) == 0) {
            finish(finish_flush);
            return;
        }
        service = 1;
    } else if ((i_stat & i_mask) == 0 && soft == 0 && !exception_inline::defer_switch_pending()) {
        if (exception_inline::idle_skip_enabled()) {
            s_last_check_pc = irq_resume_pc();
            s_last_check_cycle = psx_get_cycle_count();
            psx_idle_note_check(cpu, irq_resume_pc());
        }
        if ((i_stat & i_mask) == 0) {
            ++s_path_c;
            fast_maintenance(cpu);
            finish(finish_flush);
            return;
        }
    } else if ((i_stat & i_mask) == 0 || exception_inline::defer_switch_pending()) {
        service = 1;  // a software interrupt alone, or a deferred switch
    }

    if (!service) {
        note_check(irq_resume_pc());
        if ((s_total_checks & MAINTENANCE_MASK) == 0 || savestate_pending()) maintenance(cpu, irq_resume_pc());
    } else {
        note_check(irq_resume_pc());
        if ((s_total_checks & MAINTENANCE_MASK) == 0) debug_poll();
        interrupts_service_scheduled_events();
        if ((i_stat & i_mask) == 0) psx_idle_note_check(cpu, s_last_check_pc);
        if (!in_exception) {
            state_polls(cpu, s_last_check_pc);
            if (exception_inline::defer_switch_pending() && exception_complete_deferred_switch(cpu)) {
                finish(finish_flush);
                return;
            }
            if (s_vblank_period_edge != g_vblank_raise_count) {
                s_vblank_period_edge = g_vblank_raise_count;
                s_vblank_period_checks = 0;
            }
            ++s_vblank_period_checks;
        }
        if (i_stat != s_service_istat) {
            s_service_istat = i_stat;
            event_ring_record(4, 0);
        }
    }

    ++s_path_d;
    if ((i_stat & i_mask) == 0 && soft == 0) {
        s_last_blocked = BLOCK_NONE;
        finish(finish_flush);
        return;
    }
    uint16_t block = delivery_gate(cpu, soft);
    if (block != BLOCK_NONE) {
        if (block != s_last_blocked) {
            s_last_blocked = block;
            event_ring_record(2, block & 0xFFu);
        }
        finish(finish_flush);
        return;
    }

    // The interrupted instruction: a COP2 word under the reference GPU model waits for the next check.
    uint32_t gate_pc = s_ds_address;
    if (gate_pc == 0) gate_pc = irq_resume_pc();
    if (gate_pc == 0 && psx_scheduler_top_level_resume_active()) gate_pc = cpu->pc;
    if (gate_pc != 0 && !psx_irq_opcode_eligible(gate_pc)) {
        finish(finish_flush);
        return;
    }
    // The return from the handler lowers the suppression this check raised.
    exception_deliver(cpu, gate_pc);
    end_check(finish_flush);
}

extern "C" void psx_check_interrupts_at(CPUState* cpu, uint32_t resume_pc) {
    uint32_t saved = s_resume_hint;
    s_resume_hint = resume_pc;
    psx_check_interrupts(cpu);
    s_resume_hint = saved;
}

extern "C" void psx_check_interrupts_dispatch_entry(CPUState* cpu, uint32_t pc) {
    if (psx_interrupts_checked_at_current_cycle(pc)) return;
    psx_check_interrupts_at(cpu, pc);
}

extern "C" int psx_check_interrupts_delay_slot(CPUState* cpu, uint32_t delay_slot, uint32_t branch_target, int taken,
                                               uint32_t branch_word) {
    const uint32_t major = branch_word >> 26;
    if (major == 0x12u && irq_reference_gpu_active()) return 0;
    const uint32_t saved_safe = g_dirty_safe_resume_pc;
    const uint64_t delivered_before = g_irq_deliver_count;
    const uint32_t branch = delay_slot - 4;
    s_ds_address = delay_slot;
    s_ds_target = branch_target;
    s_ds_bits = 0x80000000u | (taken ? 0x40000000u : 0) | ((major & 3u) << 28);
    g_dirty_safe_resume_pc = branch;
    cpu->pc = branch;
    if (hooks()->publish_note != nullptr) hooks()->publish_note(3, branch, delay_slot);
    psx_check_interrupts_at(cpu, branch);
    g_dirty_safe_resume_pc = saved_safe;
    irq_delay_slot_clear();
    const int delivered = g_irq_deliver_count != delivered_before;
    if (delivered && cpu->pc == 0) cpu->pc = branch;
    return delivered;
}

extern "C" void psx_cyc_step(CPUState* cpu, uint32_t reg_mask) {
    cycle_charge::base(cpu);
    // Reading or writing a register ends the overlap with its load (r0 excepted).
    for (uint32_t m = reg_mask & ~1u; m != 0; m &= m - 1) cpu->read_absorb[__builtin_ctz(m)] = 0;
    const uint8_t p = cpu->ld_which < 33 ? cpu->ld_which : 32;
    cpu->read_absorb[p] = static_cast<uint8_t>(cpu->ld_absorb);
    cpu->read_fudge = p;
    cpu->read_absorb_which = static_cast<uint8_t>(cpu->read_absorb_which | (p & 0x1Fu));
    cpu->ld_which = 32;
}

extern "C" void psx_interrupt_delivery_diag(uint64_t* forced, uint64_t* deliverable, uint64_t* nothing_pending,
                                            uint64_t* sr_masks, uint64_t* cooldown, uint64_t* nested) {
    if (forced) *forced = s_out_forced;
    if (deliverable) *deliverable = s_out_deliverable;
    if (nothing_pending) *nothing_pending = s_out_nothing;
    if (sr_masks) *sr_masks = s_out_sr;
    if (cooldown) *cooldown = s_out_cooldown;
    if (nested) *nested = s_out_nested;
}

extern "C" void psx_interrupt_check_path_diag(uint64_t* a, uint64_t* b, uint64_t* c, uint64_t* total, uint64_t* d,
                                              uint64_t* delivered) {
    if (a) *a = s_path_a;
    if (b) *b = s_path_b;
    if (c) *c = s_path_c;
    if (total) *total = s_total_checks;
    if (d) *d = s_path_d;
    if (delivered) *delivered = g_irq_deliver_count;
}

extern "C" void psx_get_freeze_diag(uint64_t* total_checks, uint32_t* vblank_period_checks, uint32_t* in_exception,
                                    uint32_t* cooldown_left, uint64_t* entries, uint64_t* nest_blocked) {
    if (total_checks) *total_checks = s_total_checks;
    if (vblank_period_checks) *vblank_period_checks = s_vblank_period_checks;
    if (in_exception) *in_exception = static_cast<uint32_t>(exception_inline::in_exception());
    if (cooldown_left) {
        uint64_t now = psx_get_cycle_count();
        uint64_t left = (s_cooldown != 0 && now < s_cooldown) ? s_cooldown - now : 0;
        *cooldown_left = left > NO_CYCLE_LOW ? NO_CYCLE_LOW : static_cast<uint32_t>(left);
    }
    if (entries) *entries = psx_exception_entry_count();
    if (nest_blocked) *nest_blocked = s_nest_blocked;
}

extern "C" uint64_t psx_interrupt_total_checks(void) { return s_total_checks; }
extern "C" uint32_t psx_interrupt_fast_maintenance(void) { return s_fast_maintenance; }

extern "C" void psx_interrupt_check_counters_reset_for_test(void) {
    s_total_checks = 0;
    s_vblank_period_checks = 0;
    s_vblank_period_edge = 0;
    s_path_a = s_path_b = s_path_c = s_path_d = 0;
    s_out_forced = s_out_deliverable = s_out_nothing = s_out_sr = s_out_cooldown = s_out_nested = 0;
}
