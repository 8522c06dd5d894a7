// R3000A interpreter: its state, the cold routes and the exported steps around the inline executor.
#include "runtime/interpreter/interp.h"

#include <algorithm>
#include <iterator>

#include "runtime/bios/bios_registry.h"
#include "runtime/clock/clock.h"
#include "runtime/clock/scheduler.h"
#include "runtime/clock/vsync_query.h"
#include "runtime/coherence/precise_slice.h"
#include "runtime/exec_state.h"
#include "runtime/interpreter/call_contract.h"
#include "runtime/interpreter/callret_watch.h"
#include "runtime/interpreter/dispatcher.h"
#include "runtime/interpreter/func_override.h"
#include "runtime/interpreter/interp_backend.h"
#include "runtime/interpreter/interp_block.h"
#include "runtime/interpreter/interp_checkpoint.h"
#include "runtime/interpreter/interp_step.h"
#include "runtime/overlay/overlay_registry.h"

using namespace interp;

extern "C" {
uint64_t g_dirty_ram_aborts = 0;
int g_interp_boundary_in_progress = 0;
uint64_t g_dirty_ram_insns_run = 0;
uint32_t g_dirty_ram_exec_pc_bitmap[0x10000];
uint64_t g_dirty_ram_exec_marks_cleared = 0;
uint32_t g_dirty_ram_exec_page_bitmap[64];
}

static uint32_t s_unsupported_pc = 0;
static uint32_t s_unsupported_word = 0;
static const char* s_unsupported_reason = "";


// The delayed load carried over from a restored checkpoint; committed at every flush point.
struct CarriedLoad {
    uint32_t reg;
    uint32_t value;
    uint32_t second;
    uint32_t pending;
};
static CarriedLoad s_carried = {0, 0, 0, 0};

namespace interp {
int in_delay_slot = 0;
uint8_t unsupported_raised = 0;

Decoded decode_cache[kDecodeCacheSize];
// Every entry starts as the decoded zero word (a NOP), which it also matches.
[[maybe_unused]] static const bool s_decode_cache_filled = [] {
    std::fill(std::begin(decode_cache), std::end(decode_cache), decode(0));
    return true;
}();
InterpGteOps gte_ops = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

uint32_t gte_read_data_op(CPUState* cpu, uint32_t reg) { return gte_ops.read_data ? gte_ops.read_data(cpu, reg) : 0; }
}  // namespace interp

static uint32_t gte_read_ctrl_op(CPUState* cpu, uint32_t reg) { return gte_ops.read_ctrl ? gte_ops.read_ctrl(cpu, reg) : 0; }

extern "C" void interp_set_gte_ops(const InterpGteOps* ops) {
    if (ops)
        gte_ops = *ops;
    else
        gte_ops = InterpGteOps{nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
}

extern "C" int interp_unsupported(void) { return unsupported_raised; }
extern "C" void interp_clear_unsupported(void) { unsupported_raised = 0; }
extern "C" uint32_t interp_unsupported_pc(void) { return s_unsupported_pc; }
extern "C" uint32_t interp_unsupported_word(void) { return s_unsupported_word; }
extern "C" const char* interp_unsupported_reason(void) { return s_unsupported_reason; }

extern "C" void interp_unsupported_save(InterpUnsupportedState* out) {
    *out = {unsupported_raised, s_unsupported_pc, s_unsupported_word, s_unsupported_reason, in_delay_slot};
}

extern "C" void interp_unsupported_restore(const InterpUnsupportedState* in) {
    unsupported_raised = uint8_t(in->raised != 0);
    s_unsupported_pc = in->pc;
    s_unsupported_word = in->word;
    s_unsupported_reason = in->reason;
    in_delay_slot = in->in_delay_slot;
}

__attribute__((noinline, cold)) int interp::unsupported(uint32_t pc, uint32_t word, const char* reason) {
    ++g_dirty_ram_aborts;
    unsupported_raised = 1;
    s_unsupported_pc = pc;
    s_unsupported_word = word;
    s_unsupported_reason = reason;
    return 1;
}

// ---- delayed loads ----

extern "C" void dirty_ram_ld_delay_flush(CPUState* cpu) {
    if (!cpu) return;
    if (s_carried.pending && s_carried.reg != 0) cpu->r[s_carried.reg & 31] = s_carried.value;
    s_carried = CarriedLoad{0, 0, 0, 0};
    commit_cpu_load(cpu);
}

extern "C" void dirty_ram_ld_delay_discard(void) { s_carried = CarriedLoad{0, 0, 0, 0}; }

extern "C" void dirty_ram_ld_delay_save(uint32_t* record) {
    if (!record) return;
    record[0] = s_carried.reg;
    record[1] = s_carried.value;
    record[2] = s_carried.second;
    record[3] = s_carried.pending;
}

extern "C" void dirty_ram_ld_delay_restore(const uint32_t* record) {
    if (!record) return;
    s_carried = CarriedLoad{record[0], record[1], record[2], record[3]};
}

// ---- exceptions ----

extern "C" void interp_exception(CPUState* cpu, uint32_t code, uint32_t bad_address, uint32_t faulting_pc) {
    dirty_ram_ld_delay_flush(cpu);
    if (code == 4 || code == 5) cpu->cop0[PSX_COP0_BADVADDR] = bad_address;
    uint32_t& sr = cpu->cop0[PSX_COP0_SR];
    sr = (sr & ~0x3Fu) | ((sr & 0xFu) << 2);
    uint32_t& cause = cpu->cop0[PSX_COP0_CAUSE];
    cause = (cause & 0x7FFFFF83u) | ((code & 31) << 2);
    cpu->cop0[PSX_COP0_EPC] = faulting_pc;
    cpu->pc = (sr & (1u << 22)) ? 0xBFC00180u : 0x80000080u;
}

// ---- calls out of the interpreter ----

uint32_t interp::call_offered_target = 0;
uint8_t interp::call_entry_settled = 0;
uint8_t interp::call_came_back = 0;

// After an override or a native unit ran the callee: a bail or a pc left elsewhere stops
// interpretation; else the call contract decides, and a kept contract goes on at the return address.
static uint32_t native_call_end(CPUState* cpu, uint32_t ret, uint32_t sp_before, uint32_t ran, uint32_t broken) {
    if (g_psx_call_bail) return kCallNativeBail | kCallStops;
    if (cpu->pc != 0) return kCallNativeMoved | kCallStops;
    if (psx_call_contract(cpu, ret, sp_before) != 0) return broken | kCallStops;
    uint32_t next = 0;
    if (dirty_ram_finish_call_return(cpu, ret, &next) != 0) return ran | kCallStops;
    cpu->pc = next;
    return ran;
}

// JAL, and JALR linking r31, after their delay slot; returns the outcome code of the call.
__attribute__((noinline)) uint32_t interp::follow_call(CPUState* cpu, uint32_t site_pc, uint32_t target, uint32_t ret,
                                                      bool is_jal) {
    call_offered_target = 0;
    call_came_back = 0;
    if (g_precise_mode || g_ls_replay_active || dirty_ram_span_contains(site_pc)) {
        cpu->pc = target;
        return kCallInterpreted;
    }
    // The replaced vsync query leaves the CPU at its return; a load still in flight runs it as code.
    if (cpu->interp_delayed_reg == 0 && psx_vsync_query_hle_try(cpu, target)) return kCallReturned;
    const uint32_t sp_before = cpu->r[29];
    cpu->pc = 0;
    // Overrides are registered with a transfer mark, which spares unmarked calls the table search.
    if (g_psx_func_override_hook != nullptr && psx_transfer_marked(target) &&
        g_psx_func_override_hook(cpu, target & 0x1FFFFFFCu) != 0) {
        ++block_serial;  // the handler may have written RAM unseen
        return native_call_end(cpu, ret, sp_before, kCallOverride, kCallOverride);
    }
    // Native units run only once the overlay loader has started.
    if (g_overlay_loader_started != 0 && overlay_loader_call_native(cpu, target) != 0) {
        ++block_serial;
        return native_call_end(cpu, ret, sp_before, kCallNative, kCallNativeBroken);
    }
    call_offered_target = target;
    const bool local = is_local_dirty_target(target) != 0;
    if (local && (!is_jal || dirty_ram_word_looks_decodable(fetch(target)))) {
        cpu->pc = target;
        return kCallJump;
    }
    // This code module's own call entry, without the forwarding layers.
    if (psx_bios_active != nullptr && psx_bios_active->dispatch_call == psx_interp_backend_dispatch_call)
        return interp_backend_nonlocal_call(cpu, target, ret);
    uint32_t next = 0;
    const uint32_t outcome = dirty_ram_nonlocal_call(cpu, target, ret, &next);
    if ((outcome & kCallStops) == 0) cpu->pc = next;
    return outcome;
}

// JALR after its delay slot, recorded by the call/return watch when its window holds the site.
__attribute__((noinline)) int interp::follow_jalr(CPUState* cpu, uint32_t site_pc, uint32_t target, uint32_t rd) {
    const uint32_t slot = callret_armed() ? callret_begin(cpu, site_pc, target) : CALLRET_NOT_RECORDING;
    uint32_t outcome = kCallJump;
    if (rd != 31)
        cpu->pc = target;
    else
        outcome = follow_call(cpu, site_pc, target, site_pc + 8, false);
    callret_end(slot, cpu, outcome);
    return 1;
}

// ---- mod memory-address hooks ----

__attribute__((noinline, cold)) uint32_t interp::mod_access_address(CPUState* cpu, uint32_t pc, uint32_t w,
                                                                  uint32_t address) {
    const auto redirect = g_psx_mod_guest_hooks.memory_address;
    return redirect != nullptr ? redirect(cpu, pc, w, address) : address;
}

// ---- coprocessors ----

// Software interrupt raised by a write of SR or CAUSE: taken at once, resuming at pc + 4.
static __attribute__((noinline)) int cop0_written(CPUState* cpu, uint32_t pc) {
    const uint32_t sr = cpu->cop0[PSX_COP0_SR];
    if (!((sr & cpu->cop0[PSX_COP0_CAUSE] & 0x300u) && (sr & 1u))) return 0;
    cpu->pc = pc + 4;
    const uint32_t saved_resume = g_dirty_safe_resume_pc;
    interp_set_safe_resume_pc(pc + 4);
    psx_check_interrupts(cpu);
    interp_set_safe_resume_pc(saved_resume);
    return cpu->pc != pc + 4 ? 1 : 0;
}

__attribute__((noinline)) int interp::exec_cop0(CPUState* cpu, uint32_t pc, uint32_t w) {
    const uint32_t rs = rs_of(w), rt = rt_of(w), rd = rd_of(w);
    if (w & (1u << 25)) {
        if (fn_of(w) != 0x10) return unsupported(pc, w, "COP0 op");
        uint32_t& sr = cpu->cop0[PSX_COP0_SR];
        sr = (sr & ~0xFu) | ((sr >> 2) & 0xFu);
        psx_rfe_mark_escape();
        return 0;
    }
    switch (rs) {
    case 0:
    case 2:
        cpu->r[rt] = cpu->cop0[rd];
        cpu->r[0] = 0;
        cpu->ld_which = uint8_t(rt);
        cpu->ld_absorb = 0;
        return 0;
    case 4:
    case 6:
        if (rd == PSX_COP0_CAUSE)
            cpu->cop0[rd] = (cpu->cop0[rd] & ~0x300u) | (cpu->r[rt] & 0x300u);
        else
            cpu->cop0[rd] = cpu->r[rt];
        if (rd == PSX_COP0_SR || rd == PSX_COP0_CAUSE) return cop0_written(cpu, pc);
        return 0;
    default:
        return unsupported(pc, w, "COP0 op");
    }
}

__attribute__((noinline)) int interp::exec_cop2(CPUState* cpu, uint32_t pc, uint32_t w) {
    const uint32_t rs = rs_of(w), rt = rt_of(w), rd = rd_of(w);
    if (w & (1u << 25)) {
        psx_gte_stall(cpu);
        if (gte_ops.execute) gte_ops.execute(cpu, w & 0x1FFFFFFu);
        return 0;
    }
    switch (rs) {
    case 0:
        psx_gte_read(cpu, rt);
        cpu->r[rt] = gte_read_data_op(cpu, rd);
        break;
    case 2:
        psx_gte_read(cpu, rt);
        cpu->r[rt] = gte_read_ctrl_op(cpu, rd);
        break;
    case 4:
        psx_gte_stall(cpu);
        if (gte_ops.write_data) gte_ops.write_data(cpu, rd, cpu->r[rt]);
        break;
    case 6:
        psx_gte_stall(cpu);
        if (gte_ops.write_ctrl) gte_ops.write_ctrl(cpu, rd, cpu->r[rt]);
        break;
    default:
        return unsupported(pc, w, "COP2 op");
    }
    cpu->r[0] = 0;
    return 0;
}


// The step-boundary observer (the context step runs it instead while the reference GPU model is
// active) and the instruction histogram.
__attribute__((noinline)) void interp::fetch_observers(CPUState* cpu, uint32_t pc) {
    if (g_psx_cpu_step_boundary_callback != nullptr && !memory_reference_mode_active()) psx_cpu_step_boundary_fn(cpu, pc);
    if (g_input_instruction_histogram_active != 0) input_instruction_histogram_sample(pc);
}

// ---- exact interrupt boundaries under the reference GPU model ----

interp::ReferenceSlot interp::reference_slot = {0, false};

static bool undispatchable_bios(uint32_t pc) {
    const uint32_t p = pc & 0x1FFFFFFFu;
    return p >= 0x1FC00000u && p < 0x1FC80000u && !psx_is_dispatchable(pc);
}

// A due interrupt taken before the word w at pc; a delay slot resumes at its branch. COP2 words
// never take one here.
static int deliver_before(CPUState* cpu, uint32_t pc, uint32_t w, bool slot, uint32_t target, bool taken) {
    if ((w >> 26) == 0x12u || !precise_irq_deliverable(cpu)) return 0;
    if (undispatchable_bios(slot ? pc - 4 : pc) || (slot && undispatchable_bios(pc))) return 0;
    const uint64_t delivered_before = g_irq_deliver_count;
    if (slot) {
        psx_check_interrupts_delay_slot(cpu, pc, target, taken ? 1 : 0, w);
    } else {
        const uint32_t saved_resume = g_dirty_safe_resume_pc;
        cpu->pc = pc;
        interp_set_safe_resume_pc(pc);
        psx_check_interrupts(cpu);
        interp_set_safe_resume_pc(saved_resume);
        if (cpu->pc == 0) cpu->pc = pc;
    }
    if (g_irq_deliver_count == delivered_before) return 0;
    ++g_slice_irq_taken;
    return 1;
}

__attribute__((noinline)) int interp::reference_boundary(CPUState* cpu, uint32_t pc, uint32_t w, bool slot) {
    const uint32_t target = slot ? reference_slot.target : 0;
    const bool taken = slot && reference_slot.taken;
    // A state saved from the callback records this exact interpreter position.
    dirty_ram_checkpoint_enter(pc, slot ? 1 : 0, target, taken ? 1 : 0);
    g_interp_boundary_in_progress = 1;
    psx_cpu_step_boundary_fn(cpu, pc);
    g_interp_boundary_in_progress = 0;
    dirty_ram_checkpoint_leave();
    return deliver_before(cpu, pc, w, slot, target, taken);
}

__attribute__((noinline)) int interp::reference_slot_interrupt(CPUState* cpu, uint32_t slot_pc, uint32_t w,
                                                               uint32_t target, bool taken) {
    return deliver_before(cpu, slot_pc, w, true, target, taken);
}

// The first executed mark of an aligned word in RAM, and of its page.
__attribute__((noinline)) void interp::mark_executed_first(uint32_t pc) {
    if (pc & 3) return;
    const uint32_t p = pc & 0x1FFFFFFFu;
    g_dirty_ram_exec_pc_bitmap[p >> 7] |= 1u << ((p >> 2) & 31);
    if (!((g_dirty_ram_exec_page_bitmap[p >> 17] >> ((p >> 12) & 31)) & 1)) dirty_ram_dispatch_mark_page_executed(p >> 12);
}

__attribute__((noinline)) int interp::block_step_transfer(CPUState* cpu, const Decoded* d, uint32_t pc, uint32_t fetch,
                                                          uint32_t* next_pc) {
    if (fetch != 0) uncached_fetch(cpu, fetch);
    block_at = d;
    block_slot_fetch = fetch;
    return step<false, true>(cpu, pc, d->word, next_pc);
}

// ---- the exported steps ----

extern "C" int exec_one_fetched_context(CPUState* cpu, uint32_t pc, uint32_t w, uint32_t* next_pc, int, uint32_t, int) {
    return step<true>(cpu, pc, w, next_pc);
}

extern "C" int exec_delay_slot(CPUState* cpu, uint32_t slot_pc, uint32_t branch_target, int branch_taken) {
    return delay_slot<true>(cpu, slot_pc, branch_target, branch_taken != 0);
}

extern "C" int exec_one(CPUState* cpu, uint32_t pc, uint32_t* next_pc) {
    uint32_t w = fetch(pc);
    if (g_psx_mod_immediate_patch != nullptr) w = g_psx_mod_immediate_patch(pc, w);
    return step<true>(cpu, pc, w, next_pc);
}
