// A block's plain words, loads (LB, LBU, LH, LHU, LW) and aligned stores in any load and timing
// state, each exactly as its single step runs it (the step_context of a Block step), without the
// step's decode and switch.
#pragma once

#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// uncached_fetch inside a block, whose settling left no device service due within its words (every
// load or store since asked again): with no batch to fold in, the read's cycles are added without the
// charge's service test.
__attribute__((always_inline)) inline void block_uncached_fetch(CPUState* cpu, uint32_t cycles) {
    const uint32_t which = cpu->read_absorb_which;
    cpu->read_absorb[which > kNoReg ? kNoReg : which] = 0;
    cpu->read_absorb_which = 0;
    if (__builtin_expect((g_psx_cyc_batch | g_psx_cyc_batch_limit) == 0, 1))
        psx_cycle_count += cycles;
    else
        clock_inline::advance(cycles);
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

// Bit r set where register r's load countdown is zero (r0 to r31).
inline uint32_t countdowns_zero(const CPUState* cpu) {
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cpu->read_absorb));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cpu->read_absorb + 16));
    return uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(low, zero))) |
           (uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(high, zero))) << 16);
#else
    uint32_t m = 0;
    for (uint32_t r = 0; r < 32; ++r) m |= uint32_t(cpu->read_absorb[r] == 0) << r;
    return m;
#endif
}

// Whether the CPU is in the plain state (block_state_plain) but for the countdown of the load window's
// register (read_absorb_which) and a delayed load landing at the next word: the state the words after
// a load leave until the countdown runs out or a word names its register.
inline bool block_state_credit(const CPUState* cpu) {
    const uint32_t x = cpu->read_absorb_which;
    if (((g_psx_cyc_batch | g_psx_cyc_batch_limit) != 0) | (cpu->ld_which < kNoReg) | (x >= kNoReg) |
        (cpu->interp_delayed_reg != 0 && cpu->interp_delayed_pending == 0))
        return false;
    return (countdowns_zero(cpu) | (1u << x)) == 0xFFFFFFFFu;
}

// The issue cycles of the n words from word k on in the credit state, their delayed load landed: each
// word's cycle is absorbed while the window's countdown lasts, which ends at the first word naming its
// register (absorbed still); each word after costs its cycle, as in the plain state. No service falls
// due (the block settled that none does within its words).
inline void block_charge_credit(CPUState* cpu, const Block* b, uint32_t k, uint32_t n) {
    const uint32_t x = cpu->read_absorb_which;
    uint32_t left = cpu->read_absorb[x];
    uint32_t absorbed = 0;
    for (uint32_t j = k; j < k + n && left != 0; ++j) {
        --left;
        ++absorbed;
        if (((b->named[j] & ~1u) >> x) & 1) left = 0;
    }
    cpu->read_absorb[x] = uint8_t(left);
    psx_cycle_count += n - absorbed;
    cyc_place_none(cpu);
}

// Plain words k to k + n - 1 at pc in the credit state (block_state_credit) as their steps run them,
// the cache model charging nothing for their fetches: the delayed load lands at the first. Returns
// whether they left the CPU in the plain state (the countdown ran out).
inline bool block_plain_run_credit(CPUState* cpu, const Block* b, uint32_t k, uint32_t n, uint32_t pc) {
    if (cpu->interp_delayed_reg != 0) commit_cpu_load(cpu);
    if (block_marks) block_mark(pc, n);
    if (__builtin_expect(g_interp_pgxp != nullptr, 0))
        pgxp_run_plain(cpu, b, k, n);
    else
        for (uint32_t j = k; j < k + n; ++j) micro_run(cpu->r, b->op[j]);
    block_charge_credit(cpu, b, k, n);
    return cpu->read_absorb[cpu->read_absorb_which] == 0;
}

// Whether the CPU is as a load into a register but r0 (the load in flight, cpu->ld_which) leaves it
// from the plain state: its value delayed to the word after next, no load countdown running, the
// load window closed.
inline bool block_state_loaded(const CPUState* cpu) {
    const uint32_t rt = cpu->ld_which;
    return rt != 0 && rt == cpu->interp_delayed_reg && cpu->interp_delayed_pending == 0 &&
           cpu->read_absorb_which == 0 && countdowns_zero(cpu) == 0xFFFFFFFFu;
}

// The plain word k at pc right after a load, in the state block_state_loaded, as its step runs it
// (the load's delay slot): it pays its issue cycle (folding a batch the load opened) and starts the
// countdown of the loaded register, or of r0 where it overwrites that register and drops the load.
// The caller has settled that no service falls due at the issue cycle. Traced: with its executed
// mark and through the precise-geometry table while those are on, else as a micro-op alone.
template <bool Traced>
__attribute__((always_inline)) inline void block_plain_word_after_load_as(CPUState* cpu, const Block* b, uint32_t k,
                                                                        uint32_t pc) {
    // The loaded register is not r0: x is r0 just where the word overwrites it.
    const uint32_t rt = cpu->ld_which;
    const uint32_t x = b->d[k].dest == rt ? 0 : rt;
    cpu->interp_delayed_pending = x != 0 ? 1 : 0;
    if (x == 0) cpu->interp_delayed_reg = 0;
    if (Traced && block_marks) mark_executed(pc);
    psx_cycle_count += g_psx_cyc_batch + 1;
    g_psx_cyc_batch = 0;
    g_psx_cyc_batch_limit = 0;
    if (b->named[k] & 1) cpu->read_absorb[kNoReg] = 0;
    cpu->read_absorb[x] = uint8_t(cpu->ld_absorb);
    cpu->read_fudge = uint8_t(x);
    cpu->read_absorb_which = uint8_t(x);
    cpu->ld_which = uint8_t(kNoReg);
    if (Traced && g_interp_pgxp != nullptr)
        pgxp_run_plain(cpu, b, k, 1);
    else
        micro_run(cpu->r, b->op[k]);
}
void block_plain_word_after_load_traced(CPUState* cpu, const Block* b, uint32_t k, uint32_t pc);
// block_plain_word_after_load_as, the traced one out of line: the common word calls nothing.
inline void block_plain_word_after_load(CPUState* cpu, const Block* b, uint32_t k, uint32_t pc) {
    if (__builtin_expect(block_marks || g_interp_pgxp != nullptr, 0)) return block_plain_word_after_load_traced(cpu, b, k, pc);
    block_plain_word_after_load_as<false>(cpu, b, k, pc);
}

// Plain words k to k + n - 1 at pc right after a load, in the state block_state_loaded, as their
// steps run them (Uncached: each fetch costing `fetch` cycles): the first as the load's delay slot,
// the load landing at the second, from which on the words run in the credit state. An uncached fetch
// ends the countdown: after the first word, the words run in the plain state. Returns the words run
// (all, or the first where the plain state is left to the caller's plain route), *state_plain whether
// the CPU is known to be in the plain state after them.
template <bool Uncached>
inline uint32_t block_plain_run_after_load(CPUState* cpu, const Block* b, uint32_t k, uint32_t n, uint32_t pc,
                                           uint32_t fetch, bool* state_plain) {
    if (Uncached) block_uncached_fetch(cpu, fetch);
    block_plain_word_after_load(cpu, b, k, pc);
    *state_plain = false;
    if (n == 1) return 1;
    if (Uncached) {
        // What the second word's fetch and delayed-load advance do first.
        commit_cpu_load(cpu);
        cpu->read_absorb[cpu->read_absorb_which] = 0;
        cpu->read_absorb_which = 0;
        *state_plain = true;
        return 1;
    }
    *state_plain = block_plain_run_credit(cpu, b, k + 1, n - 1, pc + 4);
    return n;
}

// What an exact word step left: it ran (the next word follows), it ran quietly (a word or half-word
// load through the RAM fast load with no read watch on, or a polled drive port's byte load: nothing
// but its charge and the read ran, which changed no mode, block or RAM), or it moved control (an
// exception).
enum WordEnd { kWordRan, kWordRanQuiet, kWordMoved };

// psx_cyc_load_word: kWordRanQuiet where the RAM fast path read the word with no read watch on, else
// kWordRan.
WordEnd block_timed_load_word(CPUState* cpu, uint32_t address, uint32_t rt, uint32_t src_mask, uint32_t* value);

// block_timed_load_word of a RAM word, or psx_cyc_load_half of a RAM half-word (W 2), into rt with
// base register rs, while the block mode holds (time plain) and no local accumulator or batch deferral
// is registered: the fast path's load-delay prologue, window close and fixed RAM cost, each charge
// straight into the batch as psx_cyc_charge makes it in that state.
template <unsigned W>
__attribute__((always_inline)) inline WordEnd block_ram_load(CPUState* cpu, uint32_t address, uint32_t rt, uint32_t rs,
                                                            uint32_t* value) {
    const uint32_t offset = address & 0x1FFFFFFFu & g_psx_ram_mask;
    if (__builtin_expect(address >= 0xC0000000u || (address & 0x1F800000u) != 0 || offset > g_psx_ram_mask - (W - 1) ||
                             (g_ls_mode | g_ds_recording | *g_psx_ram_read_watch_active) != 0 ||
                             g_dma_cpu_read_wait != 0 || g_psx_load_delay <= 0 || g_psx_cyc_local_acc != nullptr ||
                             g_psx_cyc_bb_defer >= 1,
                         0)) {
        if constexpr (W == 4) return block_timed_load_word(cpu, address, rt, 1u << rs, value);
        *value = psx_cyc_load_half(cpu, address, rt, 1u << rs);
        return kWordRan;
    }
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
    if constexpr (W == 4) {
        __builtin_memcpy(value, g_psx_ram + offset, 4);
    } else {
        uint16_t h;
        __builtin_memcpy(&h, g_psx_ram + offset, 2);
        *value = h;
    }
    return kWordRanQuiet;
}

// The loaded value v of rt reaches it one word late (the caller read the old value before the load).
__attribute__((always_inline)) inline void block_load_lands(CPUState* cpu, uint32_t rt, uint32_t old, uint32_t v) {
    cpu->r[rt] = old;
    if (cpu->interp_delayed_reg != 0 && cpu->interp_delayed_reg != rt) commit_cpu_load(cpu);
    cpu->interp_delayed_reg = rt;
    cpu->interp_delayed_value = v;
    cpu->interp_delayed_pending = 0;
}

// block_load_word for LB, LBU, LH and LHU: half-word loads through the RAM fast load where that takes
// them, byte loads through psx_cyc_load_byte (kWordRan: a byte load may read a device register), a
// polled drive port's without the call (kWordRanQuiet). The caller has settled the block mode
// (block_mode_plain).
WordEnd block_load_narrow(CPUState* cpu, const Block* b, uint32_t k, uint32_t pc);

// The load (block_load_op) at word k at pc as its step runs it, a word load through the RAM fast load
// where that takes it. The caller has settled that precise geometry is off.
__attribute__((always_inline)) inline WordEnd block_load_word(CPUState* cpu, const Block* b, uint32_t k, uint32_t pc) {
    if (op_of(b->word[k]) != 0x23) return block_load_narrow(cpu, b, k, pc);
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
    const WordEnd end = block_ram_load<4>(cpu, address, rt, o.s, &v);
    if (rt != 0) block_load_lands(cpu, rt, old, v);
    return end;
}

// Writes value's low `width` bytes (4, 2 or 1) at address through the CPU's store calls.
__attribute__((always_inline)) inline void block_store_value(CPUState* cpu, uint32_t address, uint32_t value,
                                                            uint32_t width) {
    if (width == 4)
        cpu->write_word(address, value);
    else if (width == 2)
        cpu->write_half(address, value & 0xFFFF);
    else
        cpu->write_byte(address, value & 0xFF);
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
        if (Uncached) block_uncached_fetch(cpu, fetch);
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
    block_store_value(cpu, address, value, width);
    if (__builtin_expect(g_interp_pgxp != nullptr, 0)) g_interp_pgxp->store(cpu, b->word[k], address, value);
    return kWordRan;
}

}  // namespace interp
