// Precise slices: the slice decision at a block's entry, the instruction-by-instruction run and
// the interrupt deliverability test it uses.
#include "runtime/coherence/precise_slice.h"

#include <algorithm>
#include <cstdlib>

#include "runtime/clock/clock.h"
#include "runtime/clock/latency.h"
#include "runtime/clock/scheduler.h"
#include "runtime/device_service.h"
#include "runtime/env_switch.h"
#include "runtime/exceptions/exception.h"
#include "runtime/exceptions/exception_hooks.h"
#include "runtime/exceptions/interrupts.h"
#include "runtime/exec_state.h"
#include "runtime/interpreter/dispatcher.h"
#include "runtime/interpreter/interp.h"
#include "runtime/interpreter/interp_checkpoint.h"
#include "runtime/memory/dirty_ram.h"
#include "runtime/memory/memory.h"

extern "C" {
int g_psx_precise_slice = 0;
uint64_t g_slice_fired = 0;
uint64_t g_slice_irq_taken = 0;
uint32_t g_slice_last_block = 0;
uint32_t g_slice_last_first_pc = 0;
uint32_t g_slice_last_first_insn = 0;
uint32_t g_slice_last_committed = 0;
uint32_t g_slice_last_istat = 0;
uint32_t g_slice_last_imask = 0;
uint32_t g_slice_last_sr = 0;
uint32_t g_slice_entry_deliverable = 0;
uint32_t g_slice_exit_pc = 0;
uint32_t g_slice_exit_reason = 0;
uint32_t g_slice_exit_iter = 0;
uint32_t g_slice_exit_dispatchable = 0;
uint32_t g_slice_exit_dirty = 0;
uint32_t g_slice_exit_in_text = 0;
uint32_t g_slice_exit_want = 0;
}

namespace {

constexpr uint32_t kIterationGuard = 200000;
constexpr uint32_t kMemoryAccessCost = 240;  // a load while the reference GPU model runs
constexpr int kPumpSitePreciseSlice = 7;
constexpr uint32_t kNotePreciseSlice = 9;

int s_always = 0;
uint32_t s_margin = 0;

struct GateProbe {
    uint32_t pc, deadline, bound;
    uint64_t cycle;
};
GateProbe s_gate = {};

uint32_t saturate(uint64_t v) { return v > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(v); }

uint32_t remaining(uint64_t ready) {
    const uint64_t now = psx_get_cycle_count();
    return ready > now ? saturate(ready - now) : 0;
}

bool in_bios_rom(uint32_t pc) {
    const uint32_t p = pc & 0x1FFFFFFFu;
    return p >= 0x1FC00000u && p < 0x1FC80000u;
}

// The reference model's estimate of the cycles a block of `count` words at block_pc takes: a quick
// upper bound first, the words themselves only when that reaches the deadline.
uint32_t reference_bound(const CPUState* cpu, uint32_t block_pc, uint32_t count, uint32_t deadline) {
    const uint64_t busy = uint64_t(remaining(cpu->gte_ready_cycle)) + remaining(cpu->muldiv_ready_cycle);
    const uint64_t quick = busy + uint64_t(count) * (kMemoryAccessCost + 88);
    if (quick < deadline) return uint32_t(quick);
    const uint32_t p = block_pc & 0x1FFFFFFFu;
    if (count > 0x80000u || p >= 0x200000u || uint64_t(p) + 4ull * count > 0x200000u) return 0xFFFFFFFFu;
    uint64_t bound = busy;
    for (uint32_t i = 0; i < count && bound < 0xFFFFFFFFull; ++i) {
        const uint32_t w = fetch_word(block_pc + 4 * i);
        const uint32_t op = w >> 26;
        bound += 8;
        if ((op >= 32 && op <= 38) || op == 0x32) bound += kMemoryAccessCost;
        if (op == 0x12 && (w & (1u << 25))) bound += psx_gte_cmd_latency(w);
        if (op == 0 && (w & 0x3F) >= 0x18 && (w & 0x3F) <= 0x1B) bound += 37;
    }
    return saturate(bound);
}

// Whether the block reads a GTE register into a CPU register (MFC2 or CFC2 with rt != 0).
bool reads_gte_value(uint32_t block_pc, uint32_t count) {
    const uint32_t p = block_pc & 0x1FFFFFFFu;
    if (count > 0x80000u || p >= 0x200000u || uint64_t(p) + 4ull * count > 0x200000u) return true;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t w = fetch_word(block_pc + 4 * i);
        const uint32_t rs = (w >> 21) & 31;
        if ((w >> 26) == 0x12 && (rs == 0 || rs == 2) && ((w >> 16) & 31) != 0) return true;
    }
    return false;
}

// The interrupt check of a slice at pc; returns where execution continues.
uint32_t deliver(CPUState* cpu, uint32_t pc) {
    g_slice_last_committed = pc;
    g_slice_last_istat = i_stat;
    g_slice_last_imask = i_mask;
    g_slice_last_sr = cpu->cop0[PSX_COP0_SR];
    const uint32_t saved_resume = g_dirty_safe_resume_pc;
    const int saved_site = g_cosim_dirty_pump_site;
    cpu->pc = pc;
    interp_set_safe_resume_pc(pc);
    g_cosim_dirty_pump_site = kPumpSitePreciseSlice;
    psx_check_interrupts_at(cpu, pc);
    interp_set_safe_resume_pc(saved_resume);
    g_cosim_dirty_pump_site = saved_site;
    if (cpu->pc == 0) {
        cpu->pc = pc;
        ++g_async_rfe_fire_count;
    }
    ++g_slice_irq_taken;
    return cpu->pc;
}

// Decimal cycles; unset, empty, negative or with anything after the digits: 0.
uint32_t decimal_margin(const char* text) {
    if (text == nullptr || *text == '\0') return 0;
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    if (end == text || *end != '\0' || value <= 0) return 0;
    return saturate(uint64_t(value));
}

bool may_hand_back(const CPUState* cpu, uint32_t pc) { return cpu->interp_delayed_reg == 0 && psx_is_dispatchable(pc); }

}  // namespace

extern "C" void psx_precise_slice_init_from_env(void) {
    g_psx_precise_slice = env_switch_starts("PSX_PRECISE_SLICE", '1') ? 1 : 0;
    s_always = env_switch_starts("PSX_PRECISE_ALWAYS", '1') ? 1 : 0;
    s_margin = decimal_margin(env_switch_value("PSX_PRECISE_MARGIN"));
}

extern "C" int precise_irq_deliverable(CPUState* cpu) {
    psx_cyc_batch_flush();
    const uint32_t sr = cpu->cop0[PSX_COP0_SR];
    const bool soft = (sr & cpu->cop0[PSX_COP0_CAUSE] & 0x300u) != 0;
    if (!soft && (i_stat & i_mask) == 0) return 0;
    if (!soft && !(sr & 0x400u)) return 0;
    if (psx_get_in_exception() || psx_interrupt_cooldown_active()) return 0;
    return int(sr & 1u);
}

extern "C" int psx_precise_irq_before_public(CPUState* cpu, uint32_t pc) {
    return precise_irq_deliverable(cpu) && psx_irq_opcode_eligible(pc) && !(in_bios_rom(pc) && !psx_is_dispatchable(pc));
}

extern "C" int psx_slice_block_impl(CPUState* cpu, uint32_t block_pc, uint32_t count, int force) {
    if (!g_psx_precise_slice || g_precise_mode || psx_get_in_exception()) return 0;
    uint32_t deadline = cycles_to_next_event();
    uint32_t bound = count;
    bool gte_value_delay = false;
    if (memory_reference_mode_active()) {
        psx_cyc_batch_flush();
        const PsxGpuHooks* gpu = psx_devices_gpu();
        if (gpu->source_runtime_cycles_to_event != nullptr)
            deadline = std::min(deadline, gpu->source_runtime_cycles_to_event());
        if (!force && (block_pc & 0x1FFFFFFFu) < 0x200000u) bound = reference_bound(cpu, block_pc, count, deadline);
        if (cpu->cop0[PSX_COP0_SR] & (1u << 30)) gte_value_delay = reads_gte_value(block_pc, count);
    }
    bound = saturate(uint64_t(bound) + s_margin);
    s_gate = GateProbe{block_pc, deadline, bound, psx_get_cycle_count()};
    const int deliverable = precise_irq_deliverable(cpu);
    if (!(force || s_always || deliverable || bound >= deadline || gte_value_delay)) return 0;
    g_slice_entry_deliverable = uint32_t(deliverable);
    ++g_slice_fired;
    cpu->pc = block_pc;
    psx_run_precise(cpu);
    return 1;
}

extern "C" void psx_run_precise(CPUState* cpu) {
    const int saved_mode = g_precise_mode, saved_active = g_dirty_interp_active, saved_phase = g_exec_phase;
    g_precise_mode = 1;
    g_dirty_interp_active = 1;
    g_exec_phase = 1;
    uint32_t pc = cpu->pc;
    g_slice_last_block = pc;
    g_slice_last_first_pc = pc;
    g_slice_last_first_insn = fetch_word(pc);
    g_slice_exit_dirty = uint32_t(dirty_ram_is_dirty(pc & 0x1FFFFFFFu) != 0);
    uint32_t reason = 0;

    uint32_t resume_pc = 0, in_slot = 0, target = 0, taken = 0;
    if (dirty_ram_checkpoint_take(&resume_pc, &in_slot, &target, &taken) && resume_pc == pc && in_slot) {
        if (exec_delay_slot(cpu, pc, target, int(taken)))
            pc = cpu->pc;
        else
            pc = taken ? target : pc + 4;
    }

    bool delivered_before = false;
    uint32_t i = 0;
    while (reason == 0 && i < kIterationGuard) {
        ++i;
        if (!delivered_before && precise_irq_deliverable(cpu)) {
            pc = deliver(cpu, pc);
            if (may_hand_back(cpu, pc)) reason = 1;
            delivered_before = true;
            continue;
        }
        const bool checked_before = !delivered_before;
        delivered_before = false;
        uint32_t next = 0;
        interp_clear_unsupported();
        const int moved = exec_one(cpu, pc, &next);
        ++g_dirty_ram_insns_run;
        if (interp_unsupported()) {
            reason = 2;
            break;
        }
        pc = moved ? cpu->pc : next;
        if (checked_before && precise_irq_deliverable(cpu)) {
            pc = deliver(cpu, pc);
            delivered_before = true;
        }
        if (g_psx_call_bail) {
            reason = 3;
            break;
        }
        if ((moved || delivered_before) && may_hand_back(cpu, pc)) reason = 1;
    }
    if (reason == 0) reason = 4;

    cpu->pc = pc;
    g_slice_exit_pc = pc;
    g_slice_exit_reason = reason;
    g_slice_exit_iter = i;
    g_slice_exit_dispatchable = uint32_t(psx_is_dispatchable(pc) != 0);
    g_slice_exit_dirty = uint32_t(dirty_ram_is_dirty(pc & 0x1FFFFFFFu) != 0);
    g_slice_exit_in_text = 0;
    g_slice_exit_want = uint32_t(reason == 1);
    const PsxExceptionHooks* hooks = psx_exception_hooks();
    if (hooks->publish_note != nullptr) hooks->publish_note(kNotePreciseSlice, pc, g_slice_last_block);
    g_precise_mode = saved_mode;
    g_dirty_interp_active = saved_active;
    g_exec_phase = saved_phase;
}

void psx_slice_last_gate(uint32_t* pc, uint32_t* deadline, uint32_t* bound, uint64_t* cycle) {
    if (pc) *pc = s_gate.pc;
    if (deadline) *deadline = s_gate.deadline;
    if (bound) *bound = s_gate.bound;
    if (cycle) *cycle = s_gate.cycle;
}

void psx_precise_slice_reset_for_test(void) {
    g_psx_precise_slice = 0;
    s_always = 0;
    s_margin = 0;
    s_gate = {};
    g_slice_fired = g_slice_irq_taken = 0;
    g_slice_last_block = g_slice_last_first_pc = g_slice_last_first_insn = 0;
    g_slice_last_committed = g_slice_last_istat = g_slice_last_imask = g_slice_last_sr = 0;
    g_slice_entry_deliverable = 0;
    g_slice_exit_pc = g_slice_exit_reason = g_slice_exit_iter = 0;
    g_slice_exit_dispatchable = g_slice_exit_dirty = g_slice_exit_in_text = g_slice_exit_want = 0;
}
