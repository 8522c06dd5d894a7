// R3000A interpreter: the context step with delayed loads, the executor and the delay slot.
#include "runtime/interpreter/interp.h"

#include <cstring>

#include "runtime/clock.h"
#include "runtime/dirty_ram_dispatch.h"
#include "runtime/exception.h"
#include "runtime/exec_state.h"
#include "runtime/icache.h"
#include "runtime/interpreter/callret_watch.h"
#include "runtime/interpreter/dispatcher.h"
#include "runtime/interpreter/interp_cycles.h"
#include "runtime/interpreter/interp_cycles_inline.h"
#include "runtime/interpreter/interp_decode.h"
#include "runtime/interpreter/interp_fetch.h"
#include "runtime/interpreter/sd_watch.h"
#include "runtime/latency.h"
#include "runtime/load_timing.h"
#include "runtime/lockstep.h"
#include "runtime/memory.h"
#include "runtime/step_boundary.h"
#include "runtime/traps.h"
#include "runtime/vsync_query.h"

using namespace interp;

extern "C" {
uint64_t g_dirty_ram_aborts = 0;
uint64_t g_dirty_ram_insns_run = 0;
uint32_t g_dirty_ram_exec_pc_bitmap[0x10000];
uint32_t g_dirty_ram_exec_page_bitmap[64];
}

static uint8_t s_unsupported = 0;
static uint32_t s_unsupported_pc = 0;
static uint32_t s_unsupported_word = 0;
static const char* s_unsupported_reason = "";

static int s_in_delay_slot = 0;

// The delayed load carried over from a restored checkpoint; committed at every flush point.
struct CarriedLoad {
    uint32_t reg;
    uint32_t value;
    uint32_t second;
    uint32_t pending;
};
static CarriedLoad s_carried = {0, 0, 0, 0};

static InterpGteOps s_gte = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

extern "C" void interp_set_gte_ops(const InterpGteOps* ops) {
    if (ops)
        s_gte = *ops;
    else
        s_gte = InterpGteOps{nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
}

static uint32_t gte_read_data_op(CPUState* cpu, uint32_t reg) { return s_gte.read_data ? s_gte.read_data(cpu, reg) : 0; }
static uint32_t gte_read_ctrl_op(CPUState* cpu, uint32_t reg) { return s_gte.read_ctrl ? s_gte.read_ctrl(cpu, reg) : 0; }

extern "C" int interp_unsupported(void) { return s_unsupported; }
extern "C" void interp_clear_unsupported(void) { s_unsupported = 0; }
extern "C" uint32_t interp_unsupported_pc(void) { return s_unsupported_pc; }
extern "C" uint32_t interp_unsupported_word(void) { return s_unsupported_word; }
extern "C" const char* interp_unsupported_reason(void) { return s_unsupported_reason; }

static __attribute__((noinline, cold)) int unsupported(uint32_t pc, uint32_t word, const char* reason) {
    ++g_dirty_ram_aborts;
    s_unsupported = 1;
    s_unsupported_pc = pc;
    s_unsupported_word = word;
    s_unsupported_reason = reason;
    return 1;
}

// ---- delayed loads ----

static inline void commit_cpu_load(CPUState* cpu) {
    if (cpu->interp_delayed_reg != 0) {
        cpu->r[cpu->interp_delayed_reg & 31] = cpu->interp_delayed_value;
        cpu->interp_delayed_reg = 0;
        cpu->interp_delayed_pending = 0;
    }
    cpu->r[0] = 0;
}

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

// JAL, and JALR linking r31, after their delay slot; returns the outcome code of the call.
static __attribute__((noinline)) uint32_t follow_call(CPUState* cpu, uint32_t site_pc, uint32_t target, uint32_t ret,
                                                      bool is_jal) {
    if (g_precise_mode || g_ls_replay_active || dirty_ram_span_contains(site_pc)) {
        cpu->pc = target;
        return kCallInterpreted;
    }
    // The replaced vsync query leaves the CPU at its return; a load still in flight runs it as code.
    if (cpu->interp_delayed_reg == 0 && psx_vsync_query_hle_try(cpu, target)) return kCallReturned;
    cpu->pc = 0;
    const bool local = is_local_dirty_target(target) != 0;
    if (local && (!is_jal || dirty_ram_word_looks_decodable(fetch(target)))) {
        cpu->pc = target;
        return kCallJump;
    }
    uint32_t next = 0;
    const uint32_t outcome = dirty_ram_nonlocal_call(cpu, target, ret, &next);
    if ((outcome & kCallStops) == 0) cpu->pc = next;
    return outcome;
}

// JALR after its delay slot, recorded by the call/return watch when its window holds the site.
static __attribute__((noinline)) int follow_jalr(CPUState* cpu, uint32_t site_pc, uint32_t target, uint32_t rd) {
    const uint32_t slot = callret_armed() ? callret_begin(cpu, site_pc, target) : CALLRET_NOT_RECORDING;
    uint32_t outcome = kCallJump;
    if (rd != 31)
        cpu->pc = target;
    else
        outcome = follow_call(cpu, site_pc, target, site_pc + 8, false);
    callret_end(slot, cpu, outcome);
    return 1;
}

// ---- the executor ----

static inline void mark_executed(uint32_t pc) {
    if (pc & 3) return;
    const uint32_t p = pc & 0x1FFFFFFFu;
    if (p >= g_psx_ram_size) return;
    uint32_t& word = g_dirty_ram_exec_pc_bitmap[p >> 7];
    const uint32_t bit = 1u << ((p >> 2) & 31);
    if (word & bit) return;
    word |= bit;
    if (!((g_dirty_ram_exec_page_bitmap[p >> 17] >> ((p >> 12) & 31)) & 1)) dirty_ram_dispatch_mark_page_executed(p >> 12);
}

static int branch(CPUState* cpu, uint32_t pc, uint32_t target, bool taken) {
    const uint32_t continuation = taken ? target : pc + 8;
    if (exec_delay_slot(cpu, pc + 4, continuation, taken)) return 1;
    cpu->pc = continuation;
    return 1;
}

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

static __attribute__((noinline)) int exec_cop0(CPUState* cpu, uint32_t pc, uint32_t w) {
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

static __attribute__((noinline)) int exec_cop2(CPUState* cpu, uint32_t pc, uint32_t w) {
    const uint32_t rs = rs_of(w), rt = rt_of(w), rd = rd_of(w);
    if (w & (1u << 25)) {
        psx_gte_stall(cpu);
        if (s_gte.execute) s_gte.execute(cpu, w & 0x1FFFFFFu);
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
        if (s_gte.write_data) s_gte.write_data(cpu, rd, cpu->r[rt]);
        break;
    case 6:
        psx_gte_stall(cpu);
        if (s_gte.write_ctrl) s_gte.write_ctrl(cpu, rd, cpu->r[rt]);
        break;
    default:
        return unsupported(pc, w, "COP2 op");
    }
    cpu->r[0] = 0;
    return 0;
}

static inline bool add_overflows(uint32_t a, uint32_t b, uint32_t sum) { return ((a ^ sum) & (b ^ sum)) >> 31; }
static inline bool sub_overflows(uint32_t a, uint32_t b, uint32_t diff) { return ((a ^ b) & (a ^ diff)) >> 31; }

static __attribute__((always_inline)) inline int exec_special(CPUState* cpu, uint32_t pc, uint32_t w) {
    uint32_t* r = cpu->r;
    const uint32_t rs = rs_of(w), rt = rt_of(w), rd = rd_of(w);
    switch (fn_of(w)) {
    case 0x00: r[rd] = r[rt] << sa_of(w); break;
    case 0x02: r[rd] = r[rt] >> sa_of(w); break;
    case 0x03: r[rd] = uint32_t(int32_t(r[rt]) >> sa_of(w)); break;
    case 0x04: r[rd] = r[rt] << (r[rs] & 31); break;
    case 0x06: r[rd] = r[rt] >> (r[rs] & 31); break;
    case 0x07: r[rd] = uint32_t(int32_t(r[rt]) >> (r[rs] & 31)); break;
    case 0x08: {
        const uint32_t target = r[rs];
        if (target & 3) {
            interp_exception(cpu, 4, target, pc);
            return 1;
        }
        return branch(cpu, pc, target, true);
    }
    case 0x09: {
        const uint32_t target = r[rs];
        if (target & 3) {
            interp_exception(cpu, 4, target, pc);
            return 1;
        }
        if (rd != 0) r[rd] = pc + 8;
        if (exec_delay_slot(cpu, pc + 4, target, true)) return 1;
        return follow_jalr(cpu, pc, target, rd);
    }
    case 0x0C:
        cpu->pc = pc;
        psx_syscall(cpu);
        return cpu->pc != 0 ? 1 : 0;
    case 0x0D:
        if (!s_in_delay_slot && psx_break_enter_guest_vector(cpu, pc)) return 1;
        psx_break(cpu, (w >> 6) & 0xFFFFFu, pc);
    case 0x10: psx_muldiv_stall(cpu); r[rd] = cpu->hi; break;
    case 0x11: cpu->hi = r[rs]; break;
    case 0x12: psx_muldiv_stall(cpu); r[rd] = cpu->lo; break;
    case 0x13: cpu->lo = r[rs]; break;
    case 0x18: {
        const int64_t product = int64_t(int32_t(r[rs])) * int64_t(int32_t(r[rt]));
        psx_muldiv_set(cpu, psx_mult_latency_s(int32_t(r[rs])));
        cpu->hi = uint32_t(uint64_t(product) >> 32);
        cpu->lo = uint32_t(product);
        break;
    }
    case 0x19: {
        const uint64_t product = uint64_t(r[rs]) * uint64_t(r[rt]);
        psx_muldiv_set(cpu, psx_mult_latency_u(r[rs]));
        cpu->hi = uint32_t(product >> 32);
        cpu->lo = uint32_t(product);
        break;
    }
    case 0x1A: {
        const int32_t n = int32_t(r[rs]), d = int32_t(r[rt]);
        if (d == 0) {
            cpu->lo = n < 0 ? 1u : 0xFFFFFFFFu;
            cpu->hi = uint32_t(n);
        } else if (uint32_t(n) == 0x80000000u && d == -1) {
            cpu->lo = 0x80000000u;
            cpu->hi = 0;
        } else {
            cpu->lo = uint32_t(n / d);
            cpu->hi = uint32_t(n % d);
        }
        psx_muldiv_set(cpu, 37);
        break;
    }
    case 0x1B: {
        const uint32_t n = r[rs], d = r[rt];
        if (d == 0) {
            cpu->lo = 0xFFFFFFFFu;
            cpu->hi = n;
        } else {
            cpu->lo = n / d;
            cpu->hi = n % d;
        }
        psx_muldiv_set(cpu, 37);
        break;
    }
    case 0x20: {
        const uint32_t sum = r[rs] + r[rt];
        if (add_overflows(r[rs], r[rt], sum)) {
            interp_exception(cpu, 12, 0, pc);
            return 1;
        }
        r[rd] = sum;
        break;
    }
    case 0x21: r[rd] = r[rs] + r[rt]; break;
    case 0x22: {
        const uint32_t diff = r[rs] - r[rt];
        if (sub_overflows(r[rs], r[rt], diff)) {
            interp_exception(cpu, 12, 0, pc);
            return 1;
        }
        r[rd] = diff;
        break;
    }
    case 0x23: r[rd] = r[rs] - r[rt]; break;
    case 0x24: r[rd] = r[rs] & r[rt]; break;
    case 0x25: r[rd] = r[rs] | r[rt]; break;
    case 0x26: r[rd] = r[rs] ^ r[rt]; break;
    case 0x27: r[rd] = ~(r[rs] | r[rt]); break;
    case 0x2A: r[rd] = int32_t(r[rs]) < int32_t(r[rt]) ? 1 : 0; break;
    case 0x2B: r[rd] = r[rs] < r[rt] ? 1 : 0; break;
    default:
        return unsupported(pc, w, "primary opcode");
    }
    r[0] = 0;
    return 0;
}

static inline uint32_t load_merge_base(const CPUState* cpu, uint32_t rt) {
    return (cpu->interp_delayed_reg == rt && rt != 0) ? cpu->interp_delayed_value : cpu->r[rt];
}

// The step-boundary observer (the context step runs it instead while the reference GPU model is
// active) and the instruction histogram.
static __attribute__((noinline)) void fetch_observers(CPUState* cpu, uint32_t pc) {
    if (g_psx_cpu_step_boundary_callback != nullptr && !memory_reference_mode_active()) psx_cpu_step_boundary_fn(cpu, pc);
    if (g_input_instruction_histogram_active != 0) input_instruction_histogram_sample(pc);
}

// The fetch of the instruction at pc: its observers, then the instruction cache.
static inline void fetch_hooks(CPUState* cpu, uint32_t pc) {
    if (__builtin_expect((reinterpret_cast<uintptr_t>(g_psx_cpu_step_boundary_callback) |
                          uintptr_t(g_input_instruction_histogram_active)) != 0,
                         0))
        fetch_observers(cpu, pc);
    // A hit costs nothing: only a tag mismatch reaches the cache model's refill.
    if (g_psx_icache_active != 0 && g_ls_replay_active == 0 && g_psx_icache_tv[(pc >> 2) & 0x3FF] != pc)
        psx_icache_fetch_miss(cpu, pc);
}

// dest: the register the word writes with its own result, or 32.
static __attribute__((always_inline)) inline int exec_inner(CPUState* cpu, uint32_t pc, uint32_t w, OpInfo info, uint32_t dest, uint32_t* next_pc) {
    mark_executed(pc);
    *next_pc = pc + 4;
    fetch_hooks(cpu, pc);
    const uint32_t op = op_of(w);
    if (!(info.flags & kTimedLoad)) cyc_step_word(cpu, w, info.roles, dest);

    uint32_t* r = cpu->r;
    const uint32_t rs = rs_of(w), rt = rt_of(w);
    switch (op) {
    case 0x00:
        return exec_special(cpu, pc, w);
    case 0x01: {
        const uint32_t kind = rt;
        if (kind != 0 && kind != 1 && kind != 16 && kind != 17) return unsupported(pc, w, "REGIMM rt");
        const bool negative = int32_t(r[rs]) < 0;
        // BLTZAL and BGEZAL link whether taken or not.
        if (kind & 16) r[31] = pc + 8;
        const bool taken = (kind & 1) ? !negative : negative;
        return branch(cpu, pc, pc + 4 + (simm_of(w) << 2), taken);
    }
    case 0x02:
    case 0x03: {
        const uint32_t target = ((pc + 4) & 0xF0000000u) | ((w & 0x03FFFFFFu) << 2);
        if (op == 0x02) return branch(cpu, pc, target, true);
        r[31] = pc + 8;
        if (exec_delay_slot(cpu, pc + 4, target, true)) return 1;
        follow_call(cpu, pc, target, pc + 8, true);
        return 1;
    }
    case 0x04: return branch(cpu, pc, pc + 4 + (simm_of(w) << 2), r[rs] == r[rt]);
    case 0x05: return branch(cpu, pc, pc + 4 + (simm_of(w) << 2), r[rs] != r[rt]);
    case 0x06: return branch(cpu, pc, pc + 4 + (simm_of(w) << 2), int32_t(r[rs]) <= 0);
    case 0x07: return branch(cpu, pc, pc + 4 + (simm_of(w) << 2), int32_t(r[rs]) > 0);
    case 0x08: {
        const uint32_t imm = simm_of(w);
        const uint32_t sum = r[rs] + imm;
        if (add_overflows(r[rs], imm, sum)) {
            interp_exception(cpu, 12, 0, pc);
            return 1;
        }
        r[rt] = sum;
        break;
    }
    case 0x09: r[rt] = r[rs] + simm_of(w); break;
    case 0x0A: r[rt] = int32_t(r[rs]) < int32_t(simm_of(w)) ? 1 : 0; break;
    case 0x0B: r[rt] = r[rs] < simm_of(w) ? 1 : 0; break;
    case 0x0C: r[rt] = r[rs] & uimm_of(w); break;
    case 0x0D: r[rt] = r[rs] | uimm_of(w); break;
    case 0x0E: r[rt] = r[rs] ^ uimm_of(w); break;
    case 0x0F: r[rt] = uimm_of(w) << 16; break;
    case 0x10:
        return exec_cop0(cpu, pc, w);
    case 0x12:
        return exec_cop2(cpu, pc, w);
    case 0x20:
    case 0x24: {
        const uint32_t address = r[rs] + simm_of(w);
        const uint32_t value = psx_cyc_load_byte(cpu, address, rt, 1u << rs);
        r[rt] = op == 0x20 ? uint32_t(int32_t(int8_t(value))) : (value & 0xFF);
        break;
    }
    case 0x21:
    case 0x25: {
        const uint32_t address = r[rs] + simm_of(w);
        if (address & 1) {
            interp_exception(cpu, 4, address, pc);
            return 1;
        }
        const uint32_t value = psx_cyc_load_half(cpu, address, rt, 1u << rs);
        r[rt] = op == 0x21 ? uint32_t(int32_t(int16_t(value))) : (value & 0xFFFF);
        break;
    }
    case 0x23: {
        const uint32_t address = r[rs] + simm_of(w);
        if (address & 3) {
            interp_exception(cpu, 4, address, pc);
            return 1;
        }
        r[rt] = psx_cyc_load_word(cpu, address, rt, 1u << rs);
        break;
    }
    case 0x22:
    case 0x26: {
        const uint32_t address = r[rs] + simm_of(w);
        const uint32_t shift = (address & 3) * 8;
        const uint32_t word = psx_cyc_load_word(cpu, address & ~3u, rt, 1u << rs);
        const uint32_t base = load_merge_base(cpu, rt);
        if (op == 0x22) {
            // LWL: the addressed byte and those below it fill rt from the top.
            const uint32_t keep = 0x00FFFFFFu >> shift;
            r[rt] = (base & keep) | (word << (24 - shift));
        } else {
            // LWR: the addressed byte and those above it fill rt from the bottom.
            const uint32_t keep = shift == 0 ? 0 : 0xFFFFFFFFu << (32 - shift);
            r[rt] = (base & keep) | (word >> shift);
        }
        break;
    }
    case 0x28: {
        const uint32_t address = r[rs] + simm_of(w);
        g_debug_last_store_pc = pc;
        cpu->write_byte(address, r[rt] & 0xFF);
        break;
    }
    case 0x29: {
        const uint32_t address = r[rs] + simm_of(w);
        if (address & 1) {
            interp_exception(cpu, 5, address, pc);
            return 1;
        }
        g_debug_last_store_pc = pc;
        cpu->write_half(address, r[rt] & 0xFFFF);
        break;
    }
    case 0x2B: {
        const uint32_t address = r[rs] + simm_of(w);
        if (address & 3) {
            interp_exception(cpu, 5, address, pc);
            return 1;
        }
        g_debug_last_store_pc = pc;
        cpu->write_word(address, r[rt]);
        break;
    }
    case 0x2A:
    case 0x2E: {
        const uint32_t address = r[rs] + simm_of(w);
        const uint32_t aligned = address & ~3u;
        const uint32_t shift = (address & 3) * 8;
        g_debug_last_store_pc = pc;
        const uint32_t old = cpu->read_word(aligned);
        uint32_t merged;
        if (op == 0x2A) {
            // SWL: rt's top bytes go to the addressed byte and those below it.
            const uint32_t keep = shift == 24 ? 0 : 0xFFFFFFFFu << (shift + 8);
            merged = (old & keep) | (r[rt] >> (24 - shift));
        } else {
            // SWR: rt's low bytes go to the addressed byte and those above it.
            const uint32_t keep = shift == 0 ? 0 : 0xFFFFFFFFu >> (32 - shift);
            merged = (old & keep) | (r[rt] << shift);
        }
        cpu->write_word(aligned, merged);
        break;
    }
    case 0x32: {
        const uint32_t address = r[rs] + simm_of(w);
        psx_gte_stall(cpu);
        const uint32_t value = psx_cyc_lwc2_read(cpu, address);
        if (s_gte.write_data) s_gte.write_data(cpu, rt, value);
        break;
    }
    case 0x3A: {
        const uint32_t address = r[rs] + simm_of(w);
        psx_gte_stall(cpu);
        const uint32_t value = gte_read_data_op(cpu, rt);
        g_debug_last_store_pc = pc;
        cpu->write_word(address, value);
        if (s_gte.store_word_hook) s_gte.store_word_hook(address, value);
        break;
    }
    default:
        return unsupported(pc, w, "primary opcode");
    }
    r[0] = 0;
    return 0;
}

// ---- the context step ----

// COP0 and COP2 moves whose result reaches rt one instruction late, as a load's does.
static inline bool is_delayed_cop_move(const CPUState* cpu, uint32_t w) {
    const uint32_t op = op_of(w);
    if (op == 0x10) {
        if (rs_of(w) != 0 || (w & (1u << 25))) return false;
        switch (rd_of(w)) {
        case 3: case 5: case 6: case 7: case 8: case 9: case 11: case 12: case 13: case 14: case 15:
            return true;
        default:
            return false;
        }
    }
    if (op == 0x12 && !(w & (1u << 25)) && (rs_of(w) == 0 || rs_of(w) == 2))
        return (cpu->cop0[PSX_COP0_SR] >> 30) & 1;
    return false;
}

// Whether an instruction writing the pending load's register leaves that load in place: the
// ones that trap instead of writing (overflowing ADD, ADDI, SUB; JALR to a misaligned target).
static inline bool keeps_pending_load(const CPUState* cpu, uint32_t w) {
    const uint32_t* r = cpu->r;
    switch (op_of(w)) {
    case 0x00: {
        const uint32_t a = r[rs_of(w)], b = r[rt_of(w)];
        switch (fn_of(w)) {
        case 0x20: return add_overflows(a, b, a + b);
        case 0x22: return sub_overflows(a, b, a - b);
        case 0x09: return (a & 3) != 0;
        default: return false;
        }
    }
    case 0x08: {
        const uint32_t a = r[rs_of(w)], b = simm_of(w);
        return add_overflows(a, b, a + b);
    }
    default:
        return false;
    }
}

// The context step, inlined into both of its callers so a branch's delay slot costs no extra call.
static __attribute__((always_inline)) inline int step_context(CPUState* cpu, uint32_t pc, uint32_t w, uint32_t* next_pc) {
    if (cpu->interp_delayed_reg != 0) {
        if (cpu->interp_delayed_pending)
            commit_cpu_load(cpu);
        else
            cpu->interp_delayed_pending = 1;
    }

    const OpInfo info = info_of(w);
    const uint32_t rt = rt_of(w);
    const bool delayed = rt != 0 && ((info.flags & kGprLoad) || ((info.flags & kCopMove) && is_delayed_cop_move(cpu, w)));
    const uint32_t dest = dest_of(info, w);
    uint32_t old = 0;
    if (delayed) {
        old = cpu->r[rt];
    } else if (dest != 0 && dest == cpu->interp_delayed_reg && !((info.flags & kMayTrap) && keeps_pending_load(cpu, w))) {
        cpu->interp_delayed_reg = 0;
        cpu->interp_delayed_pending = 0;
    }
    const int moved = exec_inner(cpu, pc, w, info, dest, next_pc);
    if (!delayed || moved) return moved;
    // The loaded value reaches rt one instruction late: keep the old value until then.
    const uint32_t value = cpu->r[rt];
    cpu->r[rt] = old;
    if (cpu->interp_delayed_reg != 0 && cpu->interp_delayed_reg != rt) commit_cpu_load(cpu);
    cpu->interp_delayed_reg = rt;
    cpu->interp_delayed_value = value;
    cpu->interp_delayed_pending = 0;
    return 0;
}

extern "C" int exec_one_fetched_context(CPUState* cpu, uint32_t pc, uint32_t w, uint32_t* next_pc, int, uint32_t, int) {
    const int moved = step_context(cpu, pc, w, next_pc);
    if (sd_watch_at(pc)) sd_watch("exec_ctx", cpu, pc, moved);
    return moved;
}

extern "C" int exec_delay_slot(CPUState* cpu, uint32_t slot_pc, uint32_t, int) {
    const uint32_t w = fetch(slot_pc);
    if (is_control_transfer(w)) {
        unsupported(slot_pc, w, "control-transfer in delay slot");
        return 0;
    }
    s_in_delay_slot = 1;
    uint32_t next = 0;
    const int moved = step_context(cpu, slot_pc, w, &next);
    if (sd_watch_at(slot_pc)) sd_watch("exec_ctx_slot", cpu, slot_pc, moved);
    s_in_delay_slot = 0;
    ++g_dirty_ram_insns_run;
    return moved;
}

extern "C" int exec_one(CPUState* cpu, uint32_t pc, uint32_t* next_pc) {
    return exec_one_fetched_context(cpu, pc, fetch(pc), next_pc, 0, 0, 0);
}
