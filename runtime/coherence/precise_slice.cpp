// Precise slices: the slice decision at a block's entry, the instruction-by-instruction run and
// the interrupt deliverability test it uses.
#include "runtime/coherence/precise_slice.h"

#include <algorithm>
#include <cstdlib>

#include "runtime/clock/clock.h"
#include "runtime/clock/scheduler.h"
#include "runtime/coherence/slice_bound.h"
#include "runtime/device_service.h"
#include "runtime/dma/dma_source.h"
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
#include "runtime/mod_guest_hooks.h"

extern "C" {
int g_psx_precise_slice = 0;
int g_psx_slice_irq_handoff = 0;
int g_psx_slice_slot_take = 0;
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
constexpr uint32_t kAccessCostHeld = 240;  // a load while DMA holds the bus (always in the default mode)
constexpr uint32_t kAccessCostFree = 40;
constexpr uint32_t kLowSpan = 0x200000u;
constexpr uint32_t kCop2Usable = 1u << 30;
constexpr uint32_t kBlockScanLimit = 4096;
constexpr int kPumpSitePreciseSlice = 7;
constexpr uint32_t kNotePreciseSlice = 9;

int s_always = 0;
uint32_t s_margin = 0;
int s_gpu_phase_deadline = 0;
SliceBoundMode s_bound_mode = SLICE_BOUND_DEFAULT;

struct GateProbe {
    uint32_t pc, deadline, bound;
    uint64_t cycle;
};
GateProbe s_gate = {};

uint32_t saturate(uint64_t v) { return v > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(v); }

bool in_bios_rom(uint32_t pc) {
    const uint32_t p = pc & 0x1FFFFFFFu;
    return p >= 0x1FC00000u && p < 0x1FC80000u;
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

// Cycles from now until the next interrupt I_MASK lets through: the devices' answer counts from
// the device time, which may lag the clock by the cycles not yet serviced. While guest time is
// frozen the devices are not serviced, so their answer stands as it is.
uint32_t interrupt_distance(void) {
    const uint32_t from_device_time = cycles_to_next_event();
    if (from_device_time == 0xFFFFFFFFu || g_psx_guest_time_frozen) return from_device_time;
    const uint64_t now = psx_get_cycle_count(), device_time = psx_cycles_device_time();
    const uint64_t lag = now > device_time ? now - device_time : 0;
    return lag < from_device_time ? from_device_time - uint32_t(lag) : 0;
}

// any_load: the caller keeps a pending delayed load itself, so any dispatchable PC will do.
bool may_hand_back(const CPUState* cpu, uint32_t pc, bool any_load) {
    return (any_load || cpu->interp_delayed_reg == 0) && psx_is_dispatchable(pc);
}


}  // namespace

static void run_precise(CPUState* cpu, bool any_load);
static int slice_block(CPUState* cpu, uint32_t block_pc, uint32_t count, int force, bool any_load);

extern "C" void psx_precise_slice_init_from_env(void) {
    g_psx_precise_slice = env_switch_starts("PSX_PRECISE_SLICE", '1') ? 1 : 0;
    s_always = env_switch_starts("PSX_PRECISE_ALWAYS", '1') ? 1 : 0;
    s_margin = decimal_margin(env_switch_value("PSX_PRECISE_MARGIN"));
    s_gpu_phase_deadline = env_switch_is("PSX_SLICE_GPU_DEADLINE", "phase") ? 1 : 0;
    s_bound_mode = slice_bound_mode_from_text(env_switch_text("PSX_SLICE_BOUND"));
    const char* handoff = env_switch_text("PSX_SLICE_IRQ_HANDOFF");
    g_psx_slice_irq_handoff = handoff != nullptr ? (handoff[0] == '1' ? 1 : 0) : s_gpu_phase_deadline;
    g_psx_slice_slot_take = env_switch_starts("PSX_SLICE_SLOT_TAKE", '1') ? 1 : 0;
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
    return slice_block(cpu, block_pc, count, force, false);
}

static int slice_block(CPUState* cpu, uint32_t block_pc, uint32_t count, int force, bool any_load) {
    if (!g_psx_precise_slice || g_precise_mode || psx_get_in_exception()) return 0;
    const bool reference = memory_reference_mode_active() != 0;
    if (reference) {
        psx_cyc_batch_flush();
        psx_devices_service_to_now();
    }
    uint32_t deadline = interrupt_distance();
    uint32_t bound = count;
    bool gte_value_delay = false;
    bool dma_holds_cpu = false;
    if (reference) {
        const PsxGpuHooks* gpu = psx_devices_gpu();
        const auto gpu_distance =
            s_gpu_phase_deadline ? gpu->source_runtime_cycles_to_slice_deadline : gpu->source_runtime_cycles_to_event;
        if (gpu_distance != nullptr) deadline = std::min(deadline, gpu_distance());
        dma_holds_cpu = dma_cpu_source_halted() != 0;
        const uint32_t access_cost = s_bound_mode == SLICE_BOUND_DEFAULT || dma_holds_cpu || dma_source_transfer_active()
                                         ? kAccessCostHeld
                                         : kAccessCostFree;
        bool facts_delay = false;
        const bool estimated = !force && (block_pc & 0x1FFFFFFFu) < kLowSpan;
        if (estimated) bound = slice_bound_estimate(cpu, s_bound_mode, block_pc, count, deadline, access_cost, &facts_delay);
        if (cpu->cop0[PSX_COP0_SR] & kCop2Usable) {
            gte_value_delay = estimated && s_bound_mode == SLICE_BOUND_ICACHE ? facts_delay
                                                                             : slice_block_reads_gte_value(block_pc, count);
        }
    }
    bound = saturate(uint64_t(bound) + s_margin);
    s_gate = GateProbe{block_pc, deadline, bound, psx_get_cycle_count()};
    const int deliverable = precise_irq_deliverable(cpu);
    if (!(force || s_always || dma_holds_cpu || deliverable || bound >= deadline || gte_value_delay)) return 0;
    g_slice_entry_deliverable = uint32_t(deliverable);
    ++g_slice_fired;
    cpu->pc = block_pc;
    run_precise(cpu, any_load);
    return 1;
}

// Words from pc up to its first control transfer with the delay slot, or a trap; bounded.
static uint32_t block_words(uint32_t pc) {
    for (uint32_t i = 0; i < kBlockScanLimit; ++i) {
        const uint32_t w = fetch_word(pc + 4 * i);
        const uint32_t op = w >> 26, fn = w & 0x3F;
        if ((op >= 0x01 && op <= 0x07) || (op == 0 && (fn == 0x08 || fn == 0x09))) return i + 2;
        if (op == 0 && (fn == 0x0C || fn == 0x0D)) return i + 1;  // SYSCALL, BREAK
    }
    return kBlockScanLimit;
}

extern "C" int psx_slice_block_entry(CPUState* cpu, uint32_t pc) {
    if (!g_psx_precise_slice || g_precise_mode || psx_get_in_exception()) return 0;
    // The interpreter loop keeps a delayed load across the hand-back: it must see every transfer.
    return slice_block(cpu, pc, block_words(pc), 0, true);
}

extern "C" void psx_run_precise(CPUState* cpu) { run_precise(cpu, false); }

static void run_precise(CPUState* cpu, bool any_load) {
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
            if (may_hand_back(cpu, pc, any_load)) reason = 1;
            delivered_before = true;
            continue;
        }
        const bool checked_before = !delivered_before;
        delivered_before = false;
        uint32_t next = 0;
        interp_clear_unsupported();
        if (g_psx_mod_instruction_hooks != 0) g_psx_mod_guest_hooks.instruction(cpu, pc, fetch_word(pc));
        const int moved = exec_one(cpu, pc, &next);
        ++g_dirty_ram_insns_run;
        if (interp_unsupported()) {
            reason = 2;
            break;
        }
        pc = moved ? cpu->pc : next;
        if (pc == 0) {  // a jump to 0 ends the guest: the caller's loop sees it
            reason = 1;
            break;
        }
        if (checked_before && precise_irq_deliverable(cpu)) {
            pc = deliver(cpu, pc);
            delivered_before = true;
        }
        if (g_psx_call_bail) {
            reason = 3;
            break;
        }
        if ((moved || delivered_before) && may_hand_back(cpu, pc, any_load)) reason = 1;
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
    g_psx_slice_irq_handoff = g_psx_slice_slot_take = 0;
    s_always = 0;
    s_margin = 0;
    s_gpu_phase_deadline = 0;
    s_bound_mode = SLICE_BOUND_DEFAULT;
    slice_bound_reset_for_test();
    s_gate = {};
    g_slice_fired = g_slice_irq_taken = 0;
    g_slice_last_block = g_slice_last_first_pc = g_slice_last_first_insn = 0;
    g_slice_last_committed = g_slice_last_istat = g_slice_last_imask = g_slice_last_sr = 0;
    g_slice_entry_deliverable = 0;
    g_slice_exit_pc = g_slice_exit_reason = g_slice_exit_iter = 0;
    g_slice_exit_dispatchable = g_slice_exit_dirty = g_slice_exit_in_text = g_slice_exit_want = 0;
}
