// A block's plain words, word loads and aligned stores in any load and timing state, each exactly
// as its single step runs it (the step_context of a Block step), without the step's decode and switch.
#pragma once

#include <cstdint>

#include "runtime/clock/load_timing.h"
#include "runtime/clock/load_timing_inline.h"
#include "runtime/interpreter/interp_block.h"
#include "runtime/interpreter/interp_pgxp.h"
#include "runtime/interpreter/interp_step.h"

namespace interp {

// The delayed load's advance at the start of every step: a pending one lands, a fresh one waits a word.
__attribute__((always_inline)) inline void delayed_advance(CPUState* cpu) {
    if (cpu->interp_delayed_reg != 0) {
        if (cpu->interp_delayed_pending)
            commit_cpu_load(cpu);
        else
            cpu->interp_delayed_pending = 1;
    }
}

// A word writing the delayed load's register with its own result drops the load (no plain word,
// store or block transfer traps instead of writing).
__attribute__((always_inline)) inline void delayed_overwritten(CPUState* cpu, uint32_t dest) {
    if (cpu->interp_delayed_reg != 0 && dest == cpu->interp_delayed_reg) {
        cpu->interp_delayed_reg = 0;
        cpu->interp_delayed_pending = 0;
    }
}

// The executed marks of the n words from pc on (all on one page), as mark_executed places them one
// by one: the words' bits, then the page's mark where a word was not marked yet.
inline void block_mark(uint32_t pc, uint32_t n) {
    const uint32_t p = pc & 0x1FFFFFFFu;
    if (p >= g_psx_ram_size) return;
    const uint32_t index = p >> 2;
    const uint64_t bits = (n >= 32 ? 0xFFFFFFFFull : (uint64_t(1) << n) - 1) << (index & 31);
    uint32_t* word = &g_dirty_ram_exec_pc_bitmap[index >> 5];
    const uint32_t low = uint32_t(bits), high = uint32_t(bits >> 32);
    uint32_t fresh = low & ~word[0];
    word[0] |= low;
    if (high != 0) {
        fresh |= high & ~word[1];
        word[1] |= high;
    }
    if (fresh != 0 && !((g_dirty_ram_exec_page_bitmap[p >> 17] >> ((p >> 12) & 31)) & 1))
        dirty_ram_dispatch_mark_page_executed(p >> 12);
}

// Plain word k at pc in a state that is not plain: its step's delayed-load advance, issue cycle and
// load placement, then its micro-op (through the precise-geometry table while that is on).
__attribute__((always_inline)) inline void block_plain_word(CPUState* cpu, const Block* b, uint32_t k, uint32_t pc) {
    const Decoded& d = b->d[k];
    delayed_advance(cpu);
    delayed_overwritten(cpu, d.dest);
    if (block_marks) mark_executed(pc);
    cyc_step_word<true>(cpu, d.word, d.info.roles, d.dest);
    if (__builtin_expect(g_interp_pgxp != nullptr, 0))
        pgxp_run_plain(cpu, b, k, 1);
    else
        micro_run(cpu->r, b->op[k]);
}

// What an exact word step left: it ran (the next word follows), it ran quietly (a word load through
// the RAM fast load with no read watch on: nothing but its charge ran), or it moved control (an
// exception).
enum WordEnd { kWordRan, kWordRanQuiet, kWordMoved };

// psx_cyc_load_word: kWordRanQuiet where the RAM fast path read the word with no read watch on, else
// kWordRan.
WordEnd block_timed_load_word(CPUState* cpu, uint32_t address, uint32_t rt, uint32_t src_mask, uint32_t* value);

// block_timed_load_word of a RAM word into rt with base register rs, while the block mode holds
// (time plain) and no local accumulator or batch deferral is registered: the fast path's load-delay
// prologue, window close and fixed RAM cost, each charge straight into the batch as
// cycle_charge::batched makes it in that state.
__attribute__((always_inline)) inline WordEnd block_ram_load_word(CPUState* cpu, uint32_t address, uint32_t rt,
                                                                 uint32_t rs, uint32_t* value) {
    const uint32_t offset = address & 0x1FFFFFFFu & g_psx_ram_mask;
    if (__builtin_expect(address >= 0xC0000000u || (address & 0x1F800000u) != 0 || offset > g_psx_ram_mask - 3 ||
                             (g_ls_mode | g_ds_recording | *g_psx_ram_read_watch_active) != 0 ||
                             g_dma_cpu_read_wait != 0 || g_psx_load_delay <= 0 || g_psx_cyc_local_acc != nullptr ||
                             g_psx_cyc_bb_defer >= 1,
                         0))
        return block_timed_load_word(cpu, address, rt, 1u << rs, value);
    uint8_t& window = load_timing::window_byte(cpu);
    if (window != 0)
        --window;
    else
        cycle_charge::charge_batch(1);
    if (rs != 0) cpu->read_absorb[rs] = 0;
    uint32_t q = cpu->ld_which;
    if (q == rt) q = 0;
    if (q > kNoReg) q = kNoReg;
    cpu->read_absorb[q] = uint8_t(cpu->ld_absorb);
    cpu->read_fudge = uint8_t(q);
    cpu->read_absorb_which = uint8_t(cpu->read_absorb_which | (q & 0x1F));
    load_timing::close_window(cpu);
    cpu->ld_absorb = load_timing::RAM_FAST_COST;
    cycle_charge::charge_batch(q == kNoReg ? load_timing::RAM_FAST_COST + 2 : load_timing::RAM_FAST_COST);
    cpu->ld_which = uint8_t(rt);
    __builtin_memcpy(value, g_psx_ram + offset, 4);
    return kWordRanQuiet;
}

// LW at word k at pc as its step runs it, through the RAM fast load where that takes it. The caller
// has settled that precise geometry is off.
__attribute__((always_inline)) inline WordEnd block_load_word(CPUState* cpu, const Block* b, uint32_t k, uint32_t pc) {
    const MicroOp& o = b->op[k];
    uint32_t* r = cpu->r;
    delayed_advance(cpu);
    const uint32_t rt = o.t;
    const uint32_t old = r[rt];
    if (block_marks) mark_executed(pc);
    const uint32_t address = r[o.s] + o.imm;
    if (address & 3) {
        interp_exception(cpu, 4, address, pc);
        return kWordMoved;
    }
    uint32_t v;
    const WordEnd end = block_ram_load_word(cpu, address, rt, o.s, &v);
    if (rt == 0) return end;
    // The loaded value reaches rt one word late.
    r[rt] = old;
    if (cpu->interp_delayed_reg != 0 && cpu->interp_delayed_reg != rt) commit_cpu_load(cpu);
    cpu->interp_delayed_reg = rt;
    cpu->interp_delayed_value = v;
    cpu->interp_delayed_pending = 0;
    return end;
}

// The store at word k at pc (SB, SH or SW; width its bytes) as its step runs it. In the plain
// state (state_plain) the caller has settled that no service falls due at its issue cycle.
template <bool Uncached>
__attribute__((always_inline)) inline WordEnd block_store_word(CPUState* cpu, const Block* b, uint32_t k, uint32_t pc,
                                                              uint32_t width, uint32_t fetch, bool state_plain) {
    const MicroOp& o = b->op[k];
    if (state_plain) {
        if (block_marks) block_mark(pc, 1);
        block_charge_plain(cpu, 1, fetch);
    } else {
        if (Uncached) uncached_fetch(cpu, fetch);
        delayed_advance(cpu);
        if (block_marks) mark_executed(pc);
        cyc_step_word<true>(cpu, b->d[k].word, b->d[k].info.roles, kNoReg);
    }
    const uint32_t address = cpu->r[o.s] + o.imm;
    if (address & (width - 1)) {
        interp_exception(cpu, 5, address, pc);
        return kWordMoved;
    }
    g_debug_last_store_pc = pc;
    const uint32_t value = cpu->r[o.t];
    if (width == 4)
        cpu->write_word(address, value);
    else if (width == 2)
        cpu->write_half(address, value & 0xFFFF);
    else
        cpu->write_byte(address, value & 0xFF);
    if (__builtin_expect(g_interp_pgxp != nullptr, 0)) g_interp_pgxp->store(cpu, b->word[k], address, value);
    return kWordRan;
}

}  // namespace interp
