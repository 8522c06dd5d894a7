// R3000A interpreter: the inline executor (the context step with delayed loads, the instruction
// switch and the delay slot), shared by the fallback dispatcher's loop and the exported steps.
#pragma once

#include <cstdint>

#include "runtime/clock/latency.h"
#include "runtime/clock/load_timing.h"
#include "runtime/clock/step_boundary.h"
#include "runtime/cpu_state.h"
#include "runtime/exceptions/exception.h"
#include "runtime/exceptions/traps.h"
#include "runtime/interpreter/interp.h"
#include "runtime/interpreter/interp_cycles.h"
#include "runtime/interpreter/interp_cycles_inline.h"
#include "runtime/interpreter/interp_decode.h"
#include "runtime/interpreter/interp_fetch.h"
#include "runtime/interpreter/interp_mode.h"
#include "runtime/interpreter/interp_pgxp.h"
#include "runtime/interpreter/interp_ws.h"
#include "runtime/interpreter/sd_watch.h"
#include "runtime/memory/dirty_ram_dispatch.h"
#include "runtime/memory/icache.h"
#include "runtime/memory/memory.h"
#include "runtime/mod_guest_hooks.h"
#include "runtime/trace/lockstep.h"

namespace interp {

// Set while a delay slot runs: BREAK there does not enter the guest vector directly.
extern int in_delay_slot;
// Raised by an unsupported word (interp_unsupported reads it).
extern uint8_t unsupported_raised;
// The registered GTE operations (all null while none is registered).
extern InterpGteOps gte_ops;

// The cold routes, out of line in interp_exec.cpp.
int unsupported(uint32_t pc, uint32_t word, const char* reason);
int follow_jalr(CPUState* cpu, uint32_t site_pc, uint32_t target, uint32_t rd);
uint32_t follow_call(CPUState* cpu, uint32_t site_pc, uint32_t target, uint32_t ret, bool is_jal);
// The target of the last call that follow_call offered to the override hook and the loader and then
// interpreted (0 when the last call was not offered): its transfer is not offered again.
extern uint32_t call_offered_target;
// Set by dirty_ram_nonlocal_call for the length of its dispatch when the call comes from outside the
// fallback dispatcher's loops and goes to the interpreter's code module: the caller wrote nothing
// into RAM unseen since the blocks were last compared with it (the code module's entry clears it).
extern uint8_t call_entry_settled;
// Set where a call ran in the code module's own run came back: every write into RAM that the run did
// not see was followed by a new block serial. follow_call clears it.
extern uint8_t call_came_back;
// The target of the call that the word w has just made when follow_call offered it, else 0; the
// mark is consumed either way.
inline uint32_t take_offered_call(uint32_t w) {
    const uint32_t target = call_offered_target;
    call_offered_target = 0;
    const bool linked = (w >> 26) == 3 || ((w >> 26) == 0 && (w & 0x3Fu) == 9 && ((w >> 11) & 31u) == 31u);
    return linked ? target : 0;
}
int exec_cop0(CPUState* cpu, uint32_t pc, uint32_t w);
int exec_cop2(CPUState* cpu, uint32_t pc, uint32_t w);
uint32_t mod_access_address(CPUState* cpu, uint32_t pc, uint32_t w, uint32_t address);
void fetch_observers(CPUState* cpu, uint32_t pc);
// The branch whose delay slot runs under the reference GPU model.
struct ReferenceSlot {
    uint32_t target;
    bool taken;
};
extern ReferenceSlot reference_slot;
// The step boundary of the reference GPU model before the word w at pc (a delay slot of
// reference_slot's branch when slot): the step-boundary callback runs with the checkpoint record
// and g_interp_boundary_in_progress set, then a due interrupt is delivered at this exact
// boundary. 1 when one was (cpu->pc is where execution continues).
int reference_boundary(CPUState* cpu, uint32_t pc, uint32_t w, bool slot);
// The interrupt check of a delay slot under the reference GPU model before the slot runs: 1 when
// an interrupt was delivered (execution continues at cpu->pc).
int reference_slot_interrupt(CPUState* cpu, uint32_t slot_pc, uint32_t w, uint32_t target, bool taken);
void mark_executed_first(uint32_t pc);
void pgxp_after(CPUState* cpu, const InterpPgxpHooks* hooks, uint32_t w, uint32_t a, uint32_t b);
uint32_t gte_read_data_op(CPUState* cpu, uint32_t reg);

inline void commit_cpu_load(CPUState* cpu) {
    if (cpu->interp_delayed_reg != 0) {
        cpu->r[cpu->interp_delayed_reg & 31] = cpu->interp_delayed_value;
        cpu->interp_delayed_reg = 0;
        cpu->interp_delayed_pending = 0;
    }
    cpu->r[0] = 0;
}

// The executed mark of the word at pc (an unaligned PC marks nothing).
inline void mark_executed(uint32_t pc) {
    const uint32_t p = pc & 0x1FFFFFFFu;
    if (p >= g_psx_ram_size) return;
    const uint32_t index = p >> 2;
    if (__builtin_expect((g_dirty_ram_exec_pc_bitmap[index >> 5] >> (index & 31)) & 1, 1)) return;
    mark_executed_first(pc);
}

// Full: the single-PC watch and the exact-only switch are asked at every instruction; the fast
// instances (false) never read them and run only while none is set. All ask the precise-geometry
// hooks, and the widescreen hooks only at the words that can be widescreen sites. Block: the word comes
// pre-decoded from block_at (its delay slot from the entry after it), and what the block runner
// settled where the block began is not asked again: the fetch observers, the instruction cache, the
// cycle mode and (unless block_marks) the executed mark.
template <bool Slot, bool Full, bool Block = false>
int step_context(CPUState* cpu, uint32_t pc, uint32_t w, uint32_t* next_pc);
template <bool Full, bool Block = false>
int branch(CPUState* cpu, uint32_t pc, uint32_t target, bool taken);
template <bool Full, bool Block = false>
int delay_slot(CPUState* cpu, uint32_t slot_pc, uint32_t target, bool taken);

// The pre-decoded word a Block step runs.
extern const Decoded* block_at;
// Set while a block runs whose words are not all marked executed yet: each Block step marks its own.
extern bool block_marks;
// The cycles a Block step's delay slot adds for its fetch (an uncached block's), set by each runner
// before the Block step of a transfer.
extern uint32_t block_slot_fetch;
// The transfer word d at pc of a running block as a Block step, its fetch and its slot's costing
// `fetch` cycles each: exec_one_fetched_context's result.
int block_step_transfer(CPUState* cpu, const Decoded* d, uint32_t pc, uint32_t fetch, uint32_t* next_pc);

inline bool add_overflows(uint32_t a, uint32_t b, uint32_t sum) { return ((a ^ sum) & (b ^ sum)) >> 31; }
inline bool sub_overflows(uint32_t a, uint32_t b, uint32_t diff) { return ((a ^ b) & (a ^ diff)) >> 31; }

// JR and JALR (outside delay slots).
template <bool Full, bool Block>
__attribute__((always_inline)) inline int exec_register_jump(CPUState* cpu, uint32_t pc, uint32_t w) {
    uint32_t* r = cpu->r;
    const uint32_t target = r[rs_of(w)], rd = rd_of(w);
    if (target & 3) {
        interp_exception(cpu, 4, target, pc);
        return 1;
    }
    if (fn_of(w) == 0x08) return branch<Full, Block>(cpu, pc, target, true);
    if (rd != 0) r[rd] = pc + 8;
    if (delay_slot<Full, Block>(cpu, pc + 4, target, true)) return 1;
    return follow_jalr(cpu, pc, target, rd);
}

// REGIMM branches, J, JAL, BEQ, BNE, BLEZ and BGTZ (outside delay slots).
template <bool Full, bool Block>
__attribute__((always_inline)) inline int exec_transfer(CPUState* cpu, uint32_t pc, uint32_t w) {
    uint32_t* r = cpu->r;
    const uint32_t op = op_of(w), rs = rs_of(w), rt = rt_of(w);
    switch (op) {
    case 0x01: {
        const uint32_t kind = rt;
        if (kind != 0 && kind != 1 && kind != 16 && kind != 17) return unsupported(pc, w, "REGIMM rt");
        const bool negative = int32_t(r[rs]) < 0;
        // BLTZAL and BGEZAL link whether taken or not.
        if (kind & 16) r[31] = pc + 8;
        const bool taken = (kind & 1) ? !negative : negative;
        return branch<Full, Block>(cpu, pc, pc + 4 + (simm_of(w) << 2), taken);
    }
    case 0x02:
    case 0x03: {
        const uint32_t target = ((pc + 4) & 0xF0000000u) | ((w & 0x03FFFFFFu) << 2);
        if (op == 0x02) return branch<Full, Block>(cpu, pc, target, true);
        r[31] = pc + 8;
        if (delay_slot<Full, Block>(cpu, pc + 4, target, true)) return 1;
        follow_call(cpu, pc, target, pc + 8, true);
        return 1;
    }
    case 0x04: return branch<Full, Block>(cpu, pc, pc + 4 + (simm_of(w) << 2), r[rs] == r[rt]);
    case 0x05: return branch<Full, Block>(cpu, pc, pc + 4 + (simm_of(w) << 2), r[rs] != r[rt]);
    case 0x06: return branch<Full, Block>(cpu, pc, pc + 4 + (simm_of(w) << 2), int32_t(r[rs]) <= 0);
    default: return branch<Full, Block>(cpu, pc, pc + 4 + (simm_of(w) << 2), int32_t(r[rs]) > 0);
    }
}


// The address of a load or store: rs plus the offset, which the mod memory-address hooks may
// redirect while any address hook is armed; the dispatcher then runs only the full instances.
template <bool Full>
__attribute__((always_inline)) inline uint32_t access_address(CPUState* cpu, uint32_t pc, uint32_t w) {
    const uint32_t address = cpu->r[rs_of(w)] + simm_of(w);
    if constexpr (Full) {
        if (__builtin_expect(g_psx_mod_instruction_hooks != 0, 0)) return mod_access_address(cpu, pc, w, address);
    }
    return address;
}

inline uint32_t load_merge_base(const CPUState* cpu, uint32_t rt) {
    return (cpu->interp_delayed_reg == rt && rt != 0) ? cpu->interp_delayed_value : cpu->r[rt];
}

// The fetch of the instruction at pc: its observers, then the instruction cache.
__attribute__((always_inline)) inline void fetch_hooks(CPUState* cpu, uint32_t pc) {
    if (__builtin_expect((reinterpret_cast<uintptr_t>(g_psx_cpu_step_boundary_callback) |
                          uintptr_t(g_input_instruction_histogram_active)) != 0,
                         0))
        fetch_observers(cpu, pc);
    // A hit costs nothing: only a tag mismatch reaches the cache model's refill; an uncached word
    // fills nothing and costs its fixed read.
    if (g_psx_icache_active != 0 && g_ls_replay_active == 0 && g_psx_icache_tv[(pc >> 2) & 0x3FF] != pc) {
        if (pc > kCachedEnd)
            uncached_fetch(cpu, kUncachedFetchCycles);
        else
            psx_icache_fetch_miss(cpu, pc);
    }
}

// dest: the register the word writes with its own result, or 32; kind: the switch index (kind_of).
template <bool Slot, bool Full, bool Block>
__attribute__((always_inline)) inline int exec_inner(CPUState* cpu, uint32_t pc, uint32_t w, OpInfo info, uint32_t dest,
                                                    uint32_t kind, uint32_t* next_pc) {
    if (!Block || __builtin_expect(block_marks, 0)) mark_executed(pc);
    *next_pc = pc + 4;
    if (!Block)
        fetch_hooks(cpu, pc);
    else if (Slot && block_slot_fetch != 0)
        uncached_fetch(cpu, block_slot_fetch);
    const uint32_t op = op_of(w);
    if (!(info.flags & kTimedLoad)) cyc_step_word<Block>(cpu, w, info.roles, dest);

    if (__builtin_expect((info.flags & kWsHook) && g_interp_ws != nullptr, 0) && ws_wanted(g_interp_ws, pc, kind)) {
        const int widened = exec_ws(cpu, pc, w, kind, Slot);
        if (widened >= 0) return widened;
    }

    uint32_t* r = cpu->r;
    const uint32_t rs = rs_of(w), rt = rt_of(w), rd = rd_of(w);
    // Precise geometry sees the operands as they were before the instruction.
    const uint32_t pgxp_a = r[rs], pgxp_b = r[rt];
    switch (kind) {
    case kSpecial + 0x00: r[rd] = r[rt] << sa_of(w); break;
    case kSpecial + 0x02: r[rd] = r[rt] >> sa_of(w); break;
    case kSpecial + 0x03: r[rd] = uint32_t(int32_t(r[rt]) >> sa_of(w)); break;
    case kSpecial + 0x04: r[rd] = r[rt] << (r[rs] & 31); break;
    case kSpecial + 0x06: r[rd] = r[rt] >> (r[rs] & 31); break;
    case kSpecial + 0x07: r[rd] = uint32_t(int32_t(r[rt]) >> (r[rs] & 31)); break;
    case kSpecial + 0x08:
    case kSpecial + 0x09:
        if constexpr (Slot)
            return unsupported(pc, w, "control-transfer in delay slot");
        else
            return exec_register_jump<Full, Block>(cpu, pc, w);
    case kSpecial + 0x0C:
        cpu->pc = pc;
        psx_syscall(cpu);
        return cpu->pc != 0 ? 1 : 0;
    case kSpecial + 0x0D:
        if (!in_delay_slot && psx_break_enter_guest_vector(cpu, pc)) return 1;
        psx_break(cpu, (w >> 6) & 0xFFFFFu, pc);
    case kSpecial + 0x10: psx_muldiv_stall(cpu); r[rd] = cpu->hi; break;
    case kSpecial + 0x11: cpu->hi = r[rs]; break;
    case kSpecial + 0x12: psx_muldiv_stall(cpu); r[rd] = cpu->lo; break;
    case kSpecial + 0x13: cpu->lo = r[rs]; break;
    case kSpecial + 0x18: {
        const int64_t product = int64_t(int32_t(r[rs])) * int64_t(int32_t(r[rt]));
        psx_muldiv_set(cpu, psx_mult_latency_s(int32_t(r[rs])));
        cpu->hi = uint32_t(uint64_t(product) >> 32);
        cpu->lo = uint32_t(product);
        break;
    }
    case kSpecial + 0x19: {
        const uint64_t product = uint64_t(r[rs]) * uint64_t(r[rt]);
        psx_muldiv_set(cpu, psx_mult_latency_u(r[rs]));
        cpu->hi = uint32_t(product >> 32);
        cpu->lo = uint32_t(product);
        break;
    }
    case kSpecial + 0x1A: {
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
    case kSpecial + 0x1B: {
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
    case kSpecial + 0x20: {
        const uint32_t sum = r[rs] + r[rt];
        if (add_overflows(r[rs], r[rt], sum)) {
            interp_exception(cpu, 12, 0, pc);
            return 1;
        }
        r[rd] = sum;
        break;
    }
    case kSpecial + 0x21: r[rd] = r[rs] + r[rt]; break;
    case kSpecial + 0x22: {
        const uint32_t diff = r[rs] - r[rt];
        if (sub_overflows(r[rs], r[rt], diff)) {
            interp_exception(cpu, 12, 0, pc);
            return 1;
        }
        r[rd] = diff;
        break;
    }
    case kSpecial + 0x23: r[rd] = r[rs] - r[rt]; break;
    case kSpecial + 0x24: r[rd] = r[rs] & r[rt]; break;
    case kSpecial + 0x25: r[rd] = r[rs] | r[rt]; break;
    case kSpecial + 0x26: r[rd] = r[rs] ^ r[rt]; break;
    case kSpecial + 0x27: r[rd] = ~(r[rs] | r[rt]); break;
    case kSpecial + 0x2A: r[rd] = int32_t(r[rs]) < int32_t(r[rt]) ? 1 : 0; break;
    case kSpecial + 0x2B: r[rd] = r[rs] < r[rt] ? 1 : 0; break;
    case 0x01: case 0x02: case 0x03: case 0x04: case 0x05: case 0x06: case 0x07:
        if constexpr (Slot)
            return unsupported(pc, w, "control-transfer in delay slot");
        else
            return exec_transfer<Full, Block>(cpu, pc, w);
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
        if (exec_cop2(cpu, pc, w)) return 1;
        break;
    case 0x20:
    case 0x24: {
        const uint32_t address = access_address<Full>(cpu, pc, w);
        const uint32_t value = psx_cyc_load_byte(cpu, address, rt, 1u << rs);
        r[rt] = op == 0x20 ? uint32_t(int32_t(int8_t(value))) : (value & 0xFF);
        break;
    }
    case 0x21:
    case 0x25: {
        const uint32_t address = access_address<Full>(cpu, pc, w);
        if (address & 1) {
            interp_exception(cpu, 4, address, pc);
            return 1;
        }
        const uint32_t value = psx_cyc_load_half(cpu, address, rt, 1u << rs);
        r[rt] = op == 0x21 ? uint32_t(int32_t(int16_t(value))) : (value & 0xFFFF);
        break;
    }
    case 0x23: {
        const uint32_t address = access_address<Full>(cpu, pc, w);
        if (address & 3) {
            interp_exception(cpu, 4, address, pc);
            return 1;
        }
        r[rt] = psx_cyc_load_word(cpu, address, rt, 1u << rs);
        break;
    }
    case 0x22:
    case 0x26: {
        const uint32_t address = access_address<Full>(cpu, pc, w);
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
        const uint32_t address = access_address<Full>(cpu, pc, w);
        g_debug_last_store_pc = pc;
        cpu->write_byte(address, r[rt] & 0xFF);
        break;
    }
    case 0x29: {
        const uint32_t address = access_address<Full>(cpu, pc, w);
        if (address & 1) {
            interp_exception(cpu, 5, address, pc);
            return 1;
        }
        g_debug_last_store_pc = pc;
        cpu->write_half(address, r[rt] & 0xFFFF);
        break;
    }
    case 0x2B: {
        const uint32_t address = access_address<Full>(cpu, pc, w);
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
        const uint32_t address = access_address<Full>(cpu, pc, w);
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
        const uint32_t address = access_address<Full>(cpu, pc, w);
        psx_gte_stall(cpu);
        const uint32_t value = psx_cyc_lwc2_read(cpu, address);
        if (gte_ops.write_data) gte_ops.write_data(cpu, rt, value);
        if (__builtin_expect(g_interp_pgxp != nullptr, 0)) g_interp_pgxp->cop2(cpu, w, value, address);
        break;
    }
    case 0x3A: {
        const uint32_t address = access_address<Full>(cpu, pc, w);
        psx_gte_stall(cpu);
        const uint32_t value = gte_read_data_op(cpu, rt);
        g_debug_last_store_pc = pc;
        cpu->write_word(address, value);
        if (gte_ops.store_word_hook) gte_ops.store_word_hook(address, value);
        if (__builtin_expect(g_interp_pgxp != nullptr, 0)) g_interp_pgxp->cop2(cpu, w, value, address);
        break;
    }
    default:
        return unsupported(pc, w, "primary opcode");
    }
    r[0] = 0;
    if (__builtin_expect(g_interp_pgxp != nullptr, 0)) pgxp_after(cpu, g_interp_pgxp, w, pgxp_a, pgxp_b);
    return 0;
}

// ---- the context step ----

// Decoded words by PC, direct-mapped; an entry serves a fetch only when it holds the fetched
// word itself, so a store into code needs no invalidation. Exact-only mode decodes every time.
constexpr uint32_t kDecodeCacheSize = 8192;
extern Decoded decode_cache[kDecodeCacheSize];

template <bool Full>
__attribute__((always_inline)) inline const Decoded& decoded(uint32_t pc, uint32_t w) {
    Decoded& entry = decode_cache[(pc >> 2) & (kDecodeCacheSize - 1)];
    if (__builtin_expect(entry.word != w || (Full && g_interp_exact_only), 0)) entry = decode(w);
    return entry;
}


// COP0 and COP2 moves whose result reaches rt one instruction late, as a load's does.
inline bool is_delayed_cop_move(const CPUState* cpu, uint32_t w) {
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
inline bool keeps_pending_load(const CPUState* cpu, uint32_t w) {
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

// The context step; Slot: the word is a delay slot, which holds no control transfer.
template <bool Slot, bool Full, bool Block>
__attribute__((always_inline)) inline int step_context(CPUState* cpu, uint32_t pc, uint32_t w, uint32_t* next_pc) {
    // Under the reference GPU model the boundary comes before the delayed-load commit (block runs
    // are off while a step-boundary callback is installed).
    if (!Block && __builtin_expect(g_psx_cpu_step_boundary_callback != nullptr, 0) && memory_reference_mode_active() &&
        reference_boundary(cpu, pc, w, Slot))
        return 1;
    if (cpu->interp_delayed_reg != 0) {
        if (cpu->interp_delayed_pending)
            commit_cpu_load(cpu);
        else
            cpu->interp_delayed_pending = 1;
    }

    const Decoded& d = Block ? *block_at : decoded<Full>(pc, w);
    const OpInfo info = d.info;
    const uint32_t rt = rt_of(w);
    const bool delayed = d.delay == kDelayAlways || (d.delay == kDelayByCop && is_delayed_cop_move(cpu, w));
    const uint32_t dest = d.dest;
    uint32_t old = 0;
    if (delayed) {
        old = cpu->r[rt];
    } else if (cpu->interp_delayed_reg != 0 && dest == cpu->interp_delayed_reg &&
               !((info.flags & kMayTrap) && keeps_pending_load(cpu, w))) {
        cpu->interp_delayed_reg = 0;
        cpu->interp_delayed_pending = 0;
    }
    const int moved = exec_inner<Slot, Full, Block>(cpu, pc, w, info, dest, d.kind, next_pc);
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

// Runs the delay slot at slot_pc: 1 when the slot moved control itself (an exception, or a
// service that left a new PC), so the branch must not set its target.
template <bool Full, bool Block>
__attribute__((always_inline)) inline int delay_slot(CPUState* cpu, uint32_t slot_pc, uint32_t target, bool taken) {
    uint32_t w;
    if (Block) {
        // A block ends with its transfer's slot, which holds no control transfer.
        ++block_at;
        w = block_at->word;
    } else {
        w = fetch(slot_pc);
        if (g_psx_mod_immediate_patch != nullptr) w = g_psx_mod_immediate_patch(slot_pc, w);
        if (is_control_transfer(w)) {
            unsupported(slot_pc, w, "control-transfer in delay slot");
            return 0;
        }
        if (__builtin_expect(g_psx_cpu_step_boundary_callback != nullptr, 0) && memory_reference_mode_active()) {
            if (reference_slot_interrupt(cpu, slot_pc, w, target, taken)) return 1;
            reference_slot = ReferenceSlot{target, taken};
        }
    }
    in_delay_slot = 1;
    uint32_t next = 0;
    const int moved = step_context<true, Full, Block>(cpu, slot_pc, w, &next);
    if (Full && sd_watch_at(slot_pc)) sd_watch("exec_ctx_slot", cpu, slot_pc, moved);
    in_delay_slot = 0;
    ++g_dirty_ram_insns_run;
    return moved;
}

template <bool Full, bool Block>
__attribute__((always_inline)) inline int branch(CPUState* cpu, uint32_t pc, uint32_t target, bool taken) {
    const uint32_t continuation = taken ? target : pc + 8;
    if (delay_slot<Full, Block>(cpu, pc + 4, target, taken)) return 1;
    cpu->pc = continuation;
    return 1;
}

// One instruction outside a delay slot: 1 when control moved (new PC in cpu->pc), else 0 with
// the next PC in *next_pc.
template <bool Full, bool Block = false>
__attribute__((always_inline)) inline int step(CPUState* cpu, uint32_t pc, uint32_t w, uint32_t* next_pc) {
    const int moved = step_context<false, Full, Block>(cpu, pc, w, next_pc);
    if (Full && sd_watch_at(pc)) sd_watch("exec_ctx", cpu, pc, moved);
    return moved;
}

}  // namespace interp
