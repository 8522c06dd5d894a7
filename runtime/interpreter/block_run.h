// Running a pre-decoded block's words before its transfer: shared by the fallback dispatcher's fast
// loop and the interpreter-backed code module.
#pragma once

#include <cstdint>

#include "runtime/interpreter/block_exact.h"
#include "runtime/interpreter/dispatcher.h"
#include "runtime/interpreter/interp_block.h"
#include "runtime/interpreter/interp_step.h"

namespace interp {

// Whether the single-PC watch, the exact-only switch, a mod instruction hook or mod immediate
// patching asks to see every instruction through the full single step. The precise-geometry hooks
// do not: every route calls them.
inline bool full_route_wanted() {
    return g_interp_exact_only || g_sd_watch_pc != 1 || g_psx_mod_instruction_hooks != 0 ||
           g_psx_mod_immediate_patch != nullptr;
}

// What a running block settled at its start, for the checks after its memory and coprocessor words.
struct BlockRun {
    const Block* b;
    uint64_t builds;      // block_builds: the block was not replaced
    uint64_t stores;      // g_psx_code_stores: the words were compared after the last code store
    uint32_t device_gen;  // g_psx_device_gen: no device service ran
    uint32_t fetch;       // cycles each word's fetch adds (block_fetch_cycles)
};

// Whether no device service falls due before `words` more single-cycle words have been charged.
inline bool no_service_within(uint32_t words) {
    return psx_cycle_count + g_psx_cyc_batch + words < psx_next_service_cycle;
}

// Whether a store to address lands in RAM (a mirror included) outside the block's words.
inline bool store_misses_block(const Block* b, uint32_t address) {
    const uint32_t p = address & 0x1FFFFFFFu;
    if (address >= 0xC0000000u || p >= 0x00800000u) return false;
    return ((p & g_psx_ram_mask) - (b->pc & 0x1FFFFFFFu & g_psx_ram_mask)) >= 4 * b->words;
}

// The block at pc settled for a run (every fetch of it costs the same, no device service falls due
// inside it, return_address, unless 0, is not one of its words after the first), with *run filled;
// nullptr where no such block starts there. The caller has settled the mode (block_mode_plain) and
// that pc is interpreted code. CachedOnly: nullptr too where a fetch costs cycles (uncached code);
// else nullptr too where the first word's fetch would change the instruction cache's tags
// (block_first_fetch_settled), which a cached block's fetch cycles settle with the rest.
template <bool CachedOnly>
__attribute__((always_inline)) inline const Block* block_settle(uint32_t pc, uint32_t return_address, BlockRun* run) {
    const Block* b;
    if constexpr (CachedOnly) {
        b = block_find(pc);
    } else {
        b = block_cached(pc);
        if (b == nullptr) b = block_first_fetch_settled(pc) ? block_build(pc) : nullptr;
    }
    if (b == nullptr) return nullptr;
    int32_t fetch = 0;
    if constexpr (CachedOnly) {
        if (!no_service_within(b->words) || !block_fetches_hit(b)) return nullptr;
    } else {
        uint32_t span;
        fetch = block_fetch_cycles(b, &span);
        if (fetch < 0 || !no_service_within(span)) return nullptr;
    }
    // Outside a call (return address 0), 0 - pc - 4 is at least 0x3FFFFFFC, every block standing
    // below 0xC0000000: the code module's loop needs no test of 0 (the dispatcher's loops run
    // faster with it). The distance in words is below body just where the bytes are below 4 * body.
    if ((!CachedOnly || return_address != 0) && (return_address - pc - 4) >> 2 < b->body) return nullptr;
    block_marks = b->marked_at != g_dirty_ram_exec_marks_cleared && !block_marked(b);
    ++block_runs;
    *run = BlockRun{b, block_builds, g_psx_code_stores, g_psx_device_gen, uint32_t(fetch)};
    return b;
}

// After word `done` of a block touched memory or a coprocessor: whether the words from done + 1 on
// may still run as the block, with what was settled at its start still true. A device service
// (which may have moved DMA data into RAM or changed any mode) ends the block; a code store (onto
// some block's words or a device register), the CPU's own or another writer's, has the words
// compared with RAM again. Stored: the word was a store, which may have cleared executed marks
// (nothing else the word did outside a device service can).
__attribute__((always_inline)) inline bool block_still_runs(CPUState* cpu, BlockRun* run, uint32_t pc, uint32_t done,
                                                            bool stored) {
    const Block* b = run->b;
    if (block_builds != run->builds || g_psx_device_gen != run->device_gen || b->pc != pc - 4 * (done + 1) ||
        !block_mode_plain(cpu) || !no_service_within((b->words - done - 1) * (1 + run->fetch)))
        return false;
    if (g_psx_code_stores != run->stores) {
        if (!block_words_intact(b, done + 1)) return false;
        run->stores = g_psx_code_stores;
    }
    if (stored) block_marks = !block_marked(b);
    return true;
}

// block_still_runs after a word or half-word load that the RAM fast path read with no read watch on,
// or a store into RAM or the scratchpad that changed no block's words and cleared no executed marks:
// only a device service (which a load's charge may bring) or the cycles charged can have unsettled
// the block.
__attribute__((always_inline)) inline bool block_still_runs_after_load(const BlockRun* run, uint32_t done) {
    return g_psx_device_gen == run->device_gen && no_service_within((run->b->words - done - 1) * (1 + run->fetch));
}

// Where a block's body run stopped.
enum BodyEnd {
    kBodyAtTransfer,  // at the block's transfer (word body), the words before it run
    kBodyLeft,        // at *pc, a word the single steps must run (the block no longer holds)
    kBodyMoved,       // word *k moved control (cpu->pc); *next as the step left it
    kBodyPart,        // at *pc, word *k: the words before it run, the rest are run_block_body's
};

// The n plain words from word k at pc of a block whose CPU is not in the plain state, as their steps
// run them (Uncached: each fetch costing `fetch` cycles): all of them in the credit state, else the
// first. Returns the words run (none where an uncached fetch ended the countdown of the credit state,
// leaving the plain state), *state_plain whether the CPU is known to be in the plain state after them.
template <bool Uncached>
__attribute__((noinline)) uint32_t block_plain_words_loaded(CPUState* cpu, const Block* b, uint32_t k, uint32_t n,
                                                            uint32_t pc, uint32_t fetch, bool* state_plain) {
    if (block_state_credit(cpu)) {
        if (Uncached) {
            // The first word's fetch ends the countdown: the words run in the plain state.
            if (cpu->interp_delayed_reg != 0) commit_cpu_load(cpu);
            cpu->read_absorb[cpu->read_absorb_which] = 0;
            cpu->read_absorb_which = 0;
            *state_plain = false;
            return 0;
        }
        *state_plain = block_plain_run_credit(cpu, b, k, n, pc);
        return n;
    }
    if (Uncached) uncached_fetch(cpu, fetch);
    block_plain_word(cpu, b, k, pc);
    *state_plain = false;
    return 1;
}

// The word load at word k at pc and the n plain words after it (before the block's transfer), run
// from the plain state as their steps run them where the RAM fast load reads the word into a register
// but r0 and no service falls due within the block's words and the load's cycles: the load's issue
// cycle and RAM cost, the delay slot's issue cycle (which folds them in), the load landing at the
// word after, and the words after that in the credit state. Returns the words run (0: none, the
// caller runs them one by one). The cache model charges nothing for the fetches. Settled: the caller
// has settled block_loads_fast and that the CPU is in the plain or the credit state
// (block_state_credit): there the delayed load lands at the load, whose issue cycle the countdown
// absorbs while it lasts, and the load closes the window.
inline bool block_loads_fast() {
    return (g_ls_mode | g_ds_recording | *g_psx_ram_read_watch_active) == 0 && g_dma_cpu_read_wait == 0 &&
           g_psx_load_delay > 0 && g_psx_cyc_local_acc == nullptr && g_psx_cyc_bb_defer < 1;
}
template <bool Settled = false>
__attribute__((always_inline)) inline uint32_t block_load_then_plain(CPUState* cpu, const Block* b, uint32_t k,
                                                                uint32_t n, uint32_t pc, bool* state_plain) {
    const MicroOp& o = b->op[k];
    const uint32_t rt = o.t;
    if (Settled) commit_cpu_load(cpu);
    const uint32_t address = cpu->r[o.s] + o.imm;
    const uint32_t offset = address & 0x1FFFFFFFu & g_psx_ram_mask;
    if ((!Settled && !block_state_plain(cpu)) || cpu->read_absorb_which >= kNoReg ||
        !no_service_within(b->words - k + 8) || rt == 0 || (address & 3) != 0 || address >= 0xC0000000u ||
        (address & 0x1F800000u) != 0 || offset > g_psx_ram_mask - 3 || (!Settled && !block_loads_fast()))
        return 0;
    uint32_t v;
    __builtin_memcpy(&v, g_psx_ram + offset, 4);
    if (block_marks) block_mark(pc, n + 1);
    // The load: its issue cycle, nothing pending before it (its fudge), the RAM cost; the window closes.
    uint32_t issue = 1;
    if (Settled) {
        uint8_t& window = cpu->read_absorb[cpu->read_absorb_which];
        issue = window == 0;
        window = 0;
    }
    cpu->read_absorb[kNoReg] = uint8_t(cpu->ld_absorb);
    cpu->ld_absorb = load_timing::RAM_FAST_COST;
    // The delay slot pays its issue cycle and starts the loaded register's countdown (r0's where it
    // overwrites that register, dropping the load).
    const uint32_t dest = b->d[k + 1].dest;
    if (b->named[k + 1] & 1) cpu->read_absorb[kNoReg] = 0;
    const uint32_t x = dest == rt ? 0 : rt;
    cpu->read_absorb[x] = uint8_t(load_timing::RAM_FAST_COST);
    cpu->read_fudge = uint8_t(x);
    cpu->read_absorb_which = uint8_t(x);
    cpu->ld_which = uint8_t(kNoReg);
    psx_cycle_count += issue + load_timing::RAM_FAST_COST + 2 + 1;
    micro_run(cpu->r, b->op[k + 1]);
    cpu->interp_delayed_value = v;
    if (n == 1) {
        // The load lands at the transfer.
        if (dest != rt) {
            cpu->interp_delayed_reg = rt;
            cpu->interp_delayed_pending = 1;
        }
        *state_plain = false;
        return 2;
    }
    if (dest != rt) cpu->r[rt] = v;
    for (uint32_t j = k + 2; j < k + 1 + n; ++j) micro_run(cpu->r, b->op[j]);
    block_charge_credit(cpu, b, k + 2, n - 1);
    *state_plain = cpu->read_absorb[x] == 0;
    return n + 1;
}

// Runs the block's words before its transfer from word 0 (Resume: word *k) at *pc, counting each in *i and
// g_dirty_ram_insns_run. Plain words run as micro-ops while the CPU stays in the plain state
// (plain_route: no widescreen site may want a single step); plain words, loads (block_load_op) and
// aligned stores in any other state run as their steps would; *state_plain tells whether the CPU is
// known to be in the plain state at the end (Known: at the start too, as the caller found it). Uncached:
// the block's fetches cost cycles (run->fetch), else none.
template <bool Uncached, bool Resume = false, bool Known = false>
__attribute__((always_inline)) inline BodyEnd run_block_body(CPUState* cpu, BlockRun* run, bool plain_route,
                                                            uint32_t* pc, uint64_t* i, uint32_t* k, bool* state_plain,
                                                            uint32_t* next) {
    const Block* b = run->b;
    const uint32_t fetch = Uncached ? run->fetch : 0;
    if (!Resume) *k = 0;
    if (!Known) *state_plain = false;
    while (*k < b->body) {
        const uint32_t n = b->plain[*k];
        const uint32_t width = b->store_width[*k];
        const bool plain = plain_route && (n | width) != 0 && ((Known && *state_plain) || block_state_plain(cpu));
        *state_plain = n != 0 && plain;
        if (*state_plain) {
            if (block_marks) block_mark(*pc, n);
            if (__builtin_expect(g_interp_pgxp != nullptr, 0))
                pgxp_run_plain(cpu, b, *k, n);
            else
                for (uint32_t j = *k; j < *k + n; ++j) micro_run(cpu->r, b->op[j]);
            block_charge_plain(cpu, n, fetch);
            g_dirty_ram_insns_run += n;
            *pc += 4 * n;
            *i += n;
            *k += n;
            continue;
        }
        if (n != 0 && plain_route) {
            // Plain words while a load is in flight; a device service an issue cycle brings ends the
            // block (the plain runs after it count on none falling due).
            const uint32_t ran = block_plain_words_loaded<Uncached>(cpu, b, *k, n, *pc, fetch, state_plain);
            g_dirty_ram_insns_run += ran;
            *pc += 4 * ran;
            *i += ran;
            *k += ran;
            if (g_psx_device_gen != run->device_gen) return kBodyLeft;
            continue;
        }
        const uint32_t op = op_of(b->word[*k]);
        if ((width != 0 || block_load_op(op)) && plain_route && (width != 0 || g_interp_pgxp == nullptr)) {
            WordEnd end;
            if (width != 0) {
                const uint64_t stores = g_psx_code_stores;
                const uint64_t cleared = g_dirty_ram_exec_marks_cleared;
                end = block_store_word<Uncached>(cpu, b, *k, *pc, width, fetch, plain);
                // This store alone, into RAM outside the block: its words stand as compared.
                if (end == kWordRan && run->stores == stores && g_psx_code_stores == stores + 1 &&
                    store_misses_block(b, cpu->r[b->op[*k].s] + b->op[*k].imm))
                    run->stores = stores + 1;
                // A store that moved no code store count but as above and cleared no executed
                // marks wrote RAM or the scratchpad and reached no device register.
                if (end == kWordRan && g_psx_code_stores == run->stores && g_dirty_ram_exec_marks_cleared == cleared)
                    end = kWordRanQuiet;
            } else {
                if (!Uncached && op == 0x23 && *k + 1 < b->body && b->plain[*k + 1] != 0) {
                    const uint32_t ran = block_load_then_plain(cpu, b, *k, b->plain[*k + 1], *pc, state_plain);
                    if (ran != 0) {
                        g_dirty_ram_insns_run += ran;
                        *pc += 4 * ran;
                        *i += ran;
                        *k += ran;
                        continue;
                    }
                }
                if (Uncached) block_uncached_fetch(cpu, fetch);
                end = block_load_word(cpu, b, *k, *pc);
            }
            if (end == kWordMoved) {
                *next = *pc + 4;
                return kBodyMoved;
            }
            ++g_dirty_ram_insns_run;
            *pc += 4;
            ++*i;
            if (end == kWordRanQuiet ? !block_still_runs_after_load(run, *k)
                                     : !block_still_runs(cpu, run, *pc, *k, width != 0))
                return kBodyLeft;
            ++*k;
            // The plain words after a load, its value in flight (no service falls due at them: the
            // check above settled that none does within the block's words).
            if (width == 0 && *k < b->body && b->plain[*k] != 0 && block_state_loaded(cpu)) {
                const uint32_t ran =
                    block_plain_run_after_load<Uncached>(cpu, b, *k, b->plain[*k], *pc, fetch, state_plain);
                g_dirty_ram_insns_run += ran;
                *pc += 4 * ran;
                *i += ran;
                *k += ran;
            }
            continue;
        }
        block_at = &b->d[*k];
        // The step leaves the fetch to the block: an uncached one costs as the single step's (the
        // block settled that none of its words matches a tag).
        if (Uncached) uncached_fetch(cpu, fetch);
        if (step<false, true>(cpu, *pc, b->d[*k].word, next)) return kBodyMoved;
        ++g_dirty_ram_insns_run;
        *pc = *next;
        ++*i;
        if (((b->access >> *k) & 1) && !block_still_runs(cpu, run, *pc, *k, (b->stores >> *k) & 1)) return kBodyLeft;
        ++*k;
    }
    return *k == b->words ? kBodyLeft : kBodyAtTransfer;
}

// Runs the block's transfer, word k at pc, and its plain slot where the CPU is in the plain state
// (Credit: in the credit state, block_state_credit), as the single steps would, with cpu->pc where
// control went: 0 (nothing done that its step would not do first) for a JR to a misaligned address,
// 1 for a transfer within the interpreter, 2 for a call it followed. Bare: the caller has settled
// that the transfer is no JAL, no executed mark is due and precise geometry is off.
template <bool Uncached, bool Credit = false, bool Bare = false>
__attribute__((always_inline)) inline int block_transfer(CPUState* cpu, const BlockRun* run, uint32_t k, uint32_t pc) {
    const Block* b = run->b;
    uint32_t* r = cpu->r;
    if constexpr (Credit) {
        // The delayed load lands at the transfer; an uncached fetch ends the countdown.
        if (cpu->interp_delayed_reg != 0) commit_cpu_load(cpu);
        if (Uncached) {
            cpu->read_absorb[cpu->read_absorb_which] = 0;
            cpu->read_absorb_which = 0;
        }
    }
    // The transfer's rs and rt, as its micro-op fields hold them.
    const uint32_t a = r[b->op[k].s], t = r[b->op[k].t];
    const uint32_t target = b->target;
    uint32_t continuation = transfer_taken(b->xfer, a, t) ? target : pc + 8;
    if (b->xfer == kXferJr) {
        if (a & 3) return 0;
        continuation = a;
    } else if (b->xfer == kXferJal || b->xfer == kXferNone) {
        r[31] = pc + 8;  // JAL's link (kXferNone runs as JAL does)
    }
    if (!Bare && block_marks) block_mark(pc, 2);
    if (!Bare && __builtin_expect(g_interp_pgxp != nullptr, 0))
        pgxp_run_plain(cpu, b, k + 1, 1);
    else
        micro_run(r, b->op[k + 1]);
    if (Credit && !Uncached)
        block_charge_credit(cpu, b, k, 2);
    else
        block_charge_plain(cpu, 2, Uncached ? run->fetch : 0);
    ++g_dirty_ram_insns_run;  // the slot; the loop counts the transfer
    if (!Bare && b->xfer == kXferJal) {
        return follow_call(cpu, pc, continuation, pc + 8, true) == kCallJump ? 1 : 2;
    }
    cpu->pc = continuation;
    return 1;
}

// block_transfer where the CPU is not in the plain state (or, AccessSlot, for a transfer whose slot
// is a store or a load, b->xfer_access, in any state): the transfer's step and its slot's, each
// with its delayed-load advance, issue cycle and load placement. 0 (nothing done) also for a JR
// whose target will be misaligned, for a load in the slot while precise geometry is on, and after a
// device service in the block's words (the single steps then take the transfer and what the service
// may have changed); 3 for a transfer made whose slot did more than a quiet load or store, or took
// an exception (cpu->pc where control went): it takes the route of a stepped transfer.
template <bool Uncached, bool AccessSlot = false>
__attribute__((always_inline)) inline int block_transfer_exact(CPUState* cpu, const BlockRun* run, uint32_t k,
                                                              uint32_t pc) {
    const Block* b = run->b;
    uint32_t* r = cpu->r;
    const Decoded& d = b->d[k];
    const uint32_t w = d.word;
    const uint8_t xfer = AccessSlot ? b->xfer_access : b->xfer;
    if (g_psx_device_gen != run->device_gen) return 0;
    if (AccessSlot && b->store_width[k + 1] == 0 && g_interp_pgxp != nullptr) return 0;
    if (xfer == kXferJr) {
        // rs as the delayed-load advance will leave it.
        const uint32_t rs = rs_of(w);
        const bool lands = cpu->interp_delayed_pending && cpu->interp_delayed_reg == rs;
        if (((lands ? cpu->interp_delayed_value : r[rs]) & 3) != 0) return 0;
    }
    if (Uncached) uncached_fetch(cpu, run->fetch);
    delayed_advance(cpu);
    delayed_overwritten(cpu, d.dest);
    if (block_marks) mark_executed(pc);
    cyc_step_word<true>(cpu, w, d.info.roles, d.dest);
    const uint32_t a = r[b->op[k].s], t = r[b->op[k].t];
    const uint32_t target = b->target;
    uint32_t continuation = transfer_taken(xfer, a, t) ? target : pc + 8;
    if (xfer == kXferJr)
        continuation = a;
    else if (xfer == kXferJal || xfer == kXferNone)
        r[31] = pc + 8;  // JAL's link (kXferNone runs as JAL does)
    // The slot, fetched after the transfer's issue.
    bool quiet = true;
    if constexpr (AccessSlot) {
        const uint32_t width = b->store_width[k + 1];
        WordEnd end;
        if (width != 0) {
            const uint64_t stores = g_psx_code_stores;
            const uint64_t cleared = g_dirty_ram_exec_marks_cleared;
            end = block_store_word<Uncached>(cpu, b, k + 1, pc + 4, width, run->fetch, false);
            // As a store in the body: one that moved no code store count and cleared no executed
            // marks wrote RAM or the scratchpad and reached no device register.
            if (end == kWordRan && g_psx_code_stores == stores && g_dirty_ram_exec_marks_cleared == cleared)
                end = kWordRanQuiet;
        } else {
            if (Uncached) uncached_fetch(cpu, run->fetch);
            end = block_load_word(cpu, b, k + 1, pc + 4);
        }
        ++g_dirty_ram_insns_run;  // the slot; the loop counts the transfer
        if (end == kWordMoved) return 3;
        quiet = end == kWordRanQuiet && g_psx_device_gen == run->device_gen;
    } else {
        if (Uncached) uncached_fetch(cpu, run->fetch);
        const Decoded& s = b->d[k + 1];
        delayed_advance(cpu);
        delayed_overwritten(cpu, s.dest);
        if (block_marks) mark_executed(pc + 4);
        cyc_step_word<true>(cpu, s.word, s.info.roles, s.dest);
        if (__builtin_expect(g_interp_pgxp != nullptr, 0))
            pgxp_run_plain(cpu, b, k + 1, 1);
        else
            micro_run(r, b->op[k + 1]);
        ++g_dirty_ram_insns_run;  // the slot; the loop counts the transfer
    }
    if (xfer == kXferJal) {
        const uint32_t called = follow_call(cpu, pc, continuation, pc + 8, true);
        return called != kCallJump ? 2 : quiet ? 1 : 3;
    }
    cpu->pc = continuation;
    return quiet ? 1 : 3;
}

// block_transfer_loaded but for the credit state's transfer that calls nothing.
template <bool Uncached>
__attribute__((noinline)) int block_transfer_loaded_calling(CPUState* cpu, const BlockRun* run, uint32_t k, uint32_t pc) {
    if (run->b->xfer == kXferNone) return block_transfer_exact<Uncached, true>(cpu, run, k, pc);
    if (block_state_credit(cpu) && g_psx_device_gen == run->device_gen)
        return block_transfer<Uncached, true>(cpu, run, k, pc);
    return block_transfer_exact<Uncached>(cpu, run, k, pc);
}

// block_transfer_any where the CPU is not in the plain state or the slot is an access: out of line,
// which keeps the loops' plain path short. The common case, a branch, J or JR in the credit state
// with no executed mark due and precise geometry off, calls nothing.
template <bool Uncached>
__attribute__((noinline)) int block_transfer_loaded(CPUState* cpu, const BlockRun* run, uint32_t k, uint32_t pc) {
    const uint8_t xfer = run->b->xfer;
    if (xfer != kXferNone && xfer != kXferJal && (uint32_t(block_marks) | uint32_t(g_interp_pgxp != nullptr)) == 0 &&
        block_state_credit(cpu) && g_psx_device_gen == run->device_gen)
        return block_transfer<Uncached, true, true>(cpu, run, k, pc);
    return block_transfer_loaded_calling<Uncached>(cpu, run, k, pc);
}

// The block's transfer, word k at pc, with its slot (b->xfer or b->xfer_access set): block_transfer
// where the CPU is in the plain state (state_plain: known to be) or the credit state, else
// block_transfer_exact; the results as theirs.
template <bool Uncached>
__attribute__((always_inline)) inline int block_transfer_any(CPUState* cpu, const BlockRun* run, uint32_t k,
                                                            uint32_t pc, bool state_plain) {
    if (run->b->xfer != kXferNone && (state_plain || block_state_plain(cpu)))
        return block_transfer<Uncached>(cpu, run, k, pc);
    return block_transfer_loaded<Uncached>(cpu, run, k, pc);
}

}  // namespace interp
