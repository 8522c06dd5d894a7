// Chains of blocks: shared by the fallback dispatcher's fast loop and the interpreter-backed code
// module. A pure block changes registers and the cycle count only, and a block whose loads and stores
// reach plain RAM or the scratchpad changes nothing else either, so once a loop stands at one with
// everything settled, the blocks after it ask only what such a block can change. A chain leaves
// before any access it cannot place as the single steps do (the rest of that block is
// run_block_body's).
#pragma once

#include <cstdint>

#include "runtime/clock/clock.h"
#include "runtime/exceptions/irq_quiet_inline.h"
#include "runtime/interpreter/block_chain_quick.h"
#include "runtime/interpreter/block_run.h"
#include "runtime/interpreter/interp_block.h"
#include "runtime/interpreter/interp_pgxp.h"
#include "runtime/interpreter/interp_ws.h"
#include "runtime/memory/dirty_ram.h"
#include "runtime/mod_guest_hooks.h"

namespace interp {

// The kernel's RAM, below which no chain goes.
constexpr uint32_t kKernelEnd = 0x10000;

// Physical address, ANDed with the RAM mask unless it lies outside RAM's mirrors.
inline uint32_t reduce(uint32_t address) {
    const uint32_t p = address & 0x1FFFFFFFu;
    return (address & 0x1F800000u) ? p : (p & g_psx_ram_mask);
}

// What bounds a chain: every transfer of it stays on `page` (reduce(address) >> 12) and off
// return_address (0: none), which no block of it holds after its first word, and the loop's
// instruction count stays below `count_limit` where a block is entered. Hooked: a mod transfer hook
// or a function override is armed, so a transfer to a target they may be at
// (psx_transfer_marked) ends the chain.
struct ChainBounds {
    uint32_t return_address;
    uint32_t page;
    uint64_t count_limit;
    bool hooked;
};

// Whether a chain takes b: a pure one (Pure), or one whose words
// before the transfer may be loads and stores too (Block::chains).
template <bool Pure>
inline bool block_chain_takes(const Block& b) {
    return Pure ? b.pure : b.chains;
}

// Whether a chain takes b, whichever the precise-geometry state. Accesses: the chain takes blocks
// that load and store (Block::chains), else pure ones only; under precise geometry, only where the
// hooks' owner tracks such chains itself (interp_set_pgxp_chains).
template <bool Accesses>
inline bool block_chain_takes_now(const Block& b) {
    return b.pure || (Accesses && b.chains && (g_interp_pgxp == nullptr || g_interp_pgxp_chain[0][1] != nullptr));
}

// Whether the cache holds a block at pc that a chain takes.
template <bool Accesses>
inline bool block_chain_takes_at(uint32_t pc) {
    const Block& b = block_cache[(pc >> 2) & (kBlockCacheSize - 1)];
    return b.pc == pc && block_chain_takes_now<Accesses>(b);
}

// Whether b's transfer may lead on to a block a chain takes: one the cache holds at its target or
// after its slot (any a JR may reach). Where none is, a chain would end at b's transfer.
template <bool Accesses>
inline bool block_chain_leads_on(const Block* b) {
    return b->xfer == kXferJr || block_chain_takes_at<Accesses>(b->target) ||
           (b->xfer != kXferJ && block_chain_takes_at<Accesses>(b->pc + 4 * b->words));
}

// Whether a chain may start at b, settled for a run by the caller (block_settle), once a quiet run
// is open after a check the quiet route counted: a chain takes b, its words are marked executed,
// none of them meets a widescreen hook and its transfer may lead on to another block a chain takes,
// the CPU is in the plain state, no translated function's cycles are pending and the page lies past
// the kernel.
template <bool Accesses>
inline bool block_chain_ready(const CPUState* cpu, const Block* b, uint32_t page) {
    const uint32_t* acc = g_psx_cyc_local_acc;
    return block_chain_takes_now<Accesses>(*b) && block_ws_quiet(b) && !block_marks &&
           page >= (kKernelEnd >> 12) && (acc == nullptr || *acc == 0) && block_chain_leads_on<Accesses>(b) &&
           block_state_plain(cpu);
}

// Whether the block at `to` may be entered as the next of a chain bounded by `bounds`, as block_find
// and block_settle would find it: standing as last compared with RAM, taken by a chain, its words
// marked executed and clear of widescreen hooks, its fetches hitting the instruction cache (CachedOnly,
// block_settle<true>) or costing nothing, and the return address not among its words after the first.
template <bool CachedOnly, bool Pure>
inline bool block_chain_enters(const Block& b, uint32_t to, const ChainBounds& bounds) {
    if (!block_chain_takes<Pure>(b) || !block_ws_quiet(&b) || b.checked_stores != g_psx_code_stores ||
        (!b.in_rom && (b.checked_serial != block_serial || b.checked_gen != g_psx_device_gen)) ||
        (bounds.return_address != 0 && bounds.return_address - to - 4 < 4 * b.body))
        return false;
    if (CachedOnly ? !block_fetches_hit(&b) : block_fetch_cycles(&b) != 0) return false;
    return block_marked(&b);
}

// The block a chain enters after from's transfer to `to` (side 0: the branch taken, 1: not), as
// block_find and block_settle would find it (block_chain_enters) and linked for the chain `serial`
// (but after a JR); nullptr where the chain ends at the transfer: it would leave the page, meet the
// return address or a marked transfer target, or find no block there that it may enter.
template <bool CachedOnly, bool Pure>
inline const Block* block_chain_link(const Block* from, uint32_t to, uint32_t side, const ChainBounds& bounds,
                                     uint64_t serial) {
    // The transfer stays on the page (its block's own, or another that reduces to it) and off the
    // return address.
    if (to == bounds.return_address ||
        (((to ^ from->pc) >> 12) != 0 && (to == 0 || (reduce(to) >> 12) != bounds.page)) ||
        (bounds.hooked && psx_transfer_marked(to)))
        return nullptr;
    const Block& found = block_cache[(to >> 2) & (kBlockCacheSize - 1)];
    if (found.pc != to) return nullptr;
    if (found.chain_serial != serial) {
        if (!block_chain_enters<CachedOnly, Pure>(found, to, bounds)) return nullptr;
        found.chain_serial = serial;
        found.chain_next[0] = found.chain_next[1] = nullptr;
    }
    if (from->xfer != kXferJr) from->chain_next[side] = &found;
    return &found;
}

// Where a chain stopped: at word k of block b (at pc), the words before it run, as `end` says:
// kBodyAtTransfer (k b->body), kBodyPart (the rest are run_block_body's, with the block's run
// settled as block_settle fills it but for the code store count `stores`) or kBodyLeft (the single
// steps run the rest). `chained` blocks after the first were entered (their transfers made and
// checked), `count` instructions as the loop counts them (the slots not); state_plain: the CPU is
// known to be in the plain state.
struct ChainEnd {
    const Block* b;
    uint32_t pc;
    uint32_t k;
    uint32_t chained;
    uint64_t count;
    uint64_t stores;
    BodyEnd end;
    bool state_plain;
};

// How a chain runs the plain words k .. k + n - 1 of a block: as micro-ops, or (ChainPgxpWords)
// through the precise-geometry runner registered beside the hooks. One object serves a chain. A
// runner may leave tracking to be written: finish writes it, and runs before anything but the
// chain's plain words and stores looks at the tracking (at the chain's end; the object goes on
// after it). kPure: the chain takes pure blocks only; else kLoads: it runs loads too. A store of
// register t in the plain state is followed by stored with its word, address and value (nothing
// looks at the tracking between them); one outside it (through the store hook) follows storing(.., t).
struct ChainPlainWords {
    static constexpr bool kPure = false, kLoads = true;
    __attribute__((always_inline)) void run(CPUState* cpu, const Block* b, uint32_t k, uint32_t n) {
        for (uint32_t j = 0; j < n; ++j) micro_run(cpu->r, b->op[k + j]);
    }
    __attribute__((always_inline)) void finish(const CPUState*) {}
    __attribute__((always_inline)) void storing(const CPUState*, uint32_t) {}
    __attribute__((always_inline)) void stored(CPUState*, uint32_t, uint32_t, uint32_t) {}
};
// As ChainPlainWords, for a chain of pure blocks only.
struct ChainPureWords : ChainPlainWords {
    static constexpr bool kPure = true;
};
struct ChainPgxpWords : ChainPureWords {
    __attribute__((always_inline)) void run(CPUState* cpu, const Block* b, uint32_t k, uint32_t n) {
        pgxp_run_plain(cpu, b, k, n);
    }
};

// What a store in a chain did.
enum ChainStore {
    kStoreOn,    // made as run_block_body makes it; the chain goes on
    kStoreNot,   // not made: run_block_body makes it
    kStorePart,  // made; run_block_body goes on after it (*stores its run's code store count)
    kStoreLeft,  // made; the single steps go on after it
};

// The store at word k at pc of block b in a chain, with psx_cycle_count current and `plain` the CPU
// in the plain state, as run_block_body makes it and settles what follows, where it reaches RAM or
// the scratchpad, aligned, and no service falls due within the block's words after it (`service`:
// the next; none then falls due at its issue cycle either). The chain goes on only where the store
// moved no code store count, cleared no executed marks and ran no device service.
template <typename Words>
__attribute__((always_inline)) inline ChainStore block_chain_store(CPUState* cpu, const Block* b, uint32_t k,
                                                                  uint32_t pc, bool plain, uint64_t service,
                                                                  uint64_t* stores, Words& words) {
    const uint32_t width = b->store_width[k];
    const MicroOp& o = b->op[k];
    const uint32_t address = cpu->r[o.s] + o.imm, p = address & 0x1FFFFFFFu;
    if ((address & (width - 1)) != 0 || address >= 0xC0000000u || (p >= 0x00800000u && p - 0x1F800000u >= 0x400u) ||
        psx_cycle_count + g_psx_cyc_batch + (b->words - k) >= service)
        return kStoreNot;
    const uint64_t before = g_psx_code_stores, cleared = g_dirty_ram_exec_marks_cleared;
    const uint32_t gen = g_psx_device_gen;
    if (plain) {
        // block_store_word in the plain state; the chain places the empty load at its end.
        ++psx_cycle_count;
        g_debug_last_store_pc = pc;
        const uint32_t value = cpu->r[o.t];
        block_store_value(cpu, address, value, width);
        words.stored(cpu, b->word[k], address, value);
    } else {
        words.storing(cpu, o.t);
        block_store_word<false>(cpu, b, k, pc, width, 0, false);
    }
    if (((g_psx_code_stores ^ before) | (g_dirty_ram_exec_marks_cleared ^ cleared) | (g_psx_device_gen ^ gen)) == 0)
        return kStoreOn;
    // As run_block_body settles a store that did more.
    BlockRun run{b, block_builds, before, gen, 0};
    if (g_psx_code_stores == before + 1 && store_misses_block(b, address)) run.stores = before + 1;
    const bool quiet = g_psx_code_stores == run.stores && g_dirty_ram_exec_marks_cleared == cleared;
    if (quiet ? !block_still_runs_after_load(&run, k) : !block_still_runs(cpu, &run, pc + 4, k, true)) return kStoreLeft;
    *stores = run.stores;
    return kStorePart;
}

// What block_chain_body ran: the words before word k, with `extra` cycles charged beyond one a word
// (a load's cost, an issue a countdown absorbed), as `end` leaves the block (kBodyAtTransfer: the
// chain goes on at its transfer where k is the block's body and the CPU is in the plain state,
// state_plain, or the credit state).
// place: an empty load placement is due (block_chain_blocks). Words runs the plain words (block_chain_blocks).
struct ChainBody {
    uint32_t k;
    int32_t extra;
    BodyEnd end;
    bool state_plain;
    bool place;
};

// The words before the transfer of a block a chain takes, from the plain state (state_plain) or the
// credit state (block_state_credit) with psx_cycle_count current, as run_block_body runs them, up to
// the first the chain leaves to it or to the single steps. `service` is the next service's cycle,
// loads_fast block_loads_fast, *stores the code store count the block's run stands at (kBodyPart).
// At the transfer (kBodyAtTransfer), the CPU is in the plain state (state_plain) or the credit state.
template <typename Words>
__attribute__((always_inline)) inline ChainBody block_chain_body(CPUState* cpu, const Block* at, bool place,
                                                          bool state_plain, uint64_t service, bool loads_fast,
                                                          uint64_t* stores, Words& words) {
    uint32_t* r = cpu->r;
    const uint32_t body = at->body;
    uint32_t k = 0;
    int64_t extra = 0;
    BodyEnd end = kBodyAtTransfer;
    while (k < body) {
        const uint32_t n = at->plain[k];
        const uint64_t cycle = psx_cycle_count;
        if (n != 0) {
            if (state_plain) {
                // As micro-ops where the chain loads too (it tracks nothing), else through Words.
                if constexpr (Words::kLoads)
                    for (uint32_t j = k; j < k + n; ++j) micro_run(r, at->op[j]);
                else
                    words.run(cpu, at, k, n);
                psx_cycle_count += n;
                place = true;
            } else {
                // A load's countdown runs: as block_plain_words_loaded runs the words in the credit state.
                if (!block_state_credit(cpu)) break;
                words.finish(cpu);  // the words run as the blocks run them
                state_plain = block_plain_run_credit(cpu, at, k, n, at->pc + 4 * k);
                extra += int64_t(psx_cycle_count - cycle) - n;
                place = false;
            }
            k += n;
            continue;
        }
        uint32_t ran;
        if (at->store_width[k] != 0) {
            const ChainStore made = block_chain_store(cpu, at, k, at->pc + 4 * k, state_plain, service, stores, words);
            if (made == kStoreNot) break;
            // A store outside the plain state places the load it ends.
            place = state_plain;
            ran = 1;
            if (made != kStoreOn) {
                end = made == kStorePart ? kBodyPart : kBodyLeft;
                state_plain = false;
            } else if (!place) {
                state_plain = block_state_plain(cpu);
            }
        } else {
            if (!loads_fast || (!state_plain && !block_state_credit(cpu))) break;
            ran = block_load_then_plain<true>(cpu, at, k, at->plain[k + 1], at->pc + 4 * k, &state_plain);
            if (ran == 0) break;
            place = false;  // the load's run places its own load
        }
        extra += int64_t(psx_cycle_count - cycle) - ran;
        k += ran;
        if (end != kBodyAtTransfer) break;
    }
    if (end == kBodyAtTransfer && (k != body || (!state_plain && !block_state_credit(cpu)))) end = kBodyPart;
    return ChainBody{k, int32_t(extra), end, state_plain, place};
}

// Runs b's words before its transfer as run_block_body does, and where the loop would then
// take the transfer plainly, check it on the quiet route (counted, while fewer than `left` have been)
// and enter the next block as one a chain takes with everything settled, does all that itself and
// goes on there. `count` is the loop's instruction count at the start. Out of line: the loop's own
// variables stay out of memory. Words runs the plain words (ChainPlainWords; ChainPureWords or
// ChainPgxpWords take pure blocks only).
template <bool CachedOnly, typename Words>
__attribute__((noinline)) ChainEnd block_chain_blocks(CPUState* cpu, const Block* b, uint32_t left,
                                                      ChainBounds bounds, uint64_t count) {
    constexpr bool Pure = Words::kPure;
    uint32_t* r = cpu->r;
    // No store but into plain RAM or the scratchpad, no device service and no full check runs inside
    // a chain: what block_chain_enters found for a block holds for the rest of the chain, and the next
    // service and the last full check stay.
    const uint64_t serial = ++block_chain_serial;
    const uint64_t service = psx_next_service_cycle, settled_cycle = g_psx_irq_quiet.last_check_cycle - 2;
    const uint32_t settled_pc = g_psx_irq_quiet.last_check_pc;
    // The chain enters no more blocks than its quiet run may count checks and, each adding less
    // than kBlockMaxWords, than keep the loop's count below its limit.
    const uint64_t room = bounds.count_limit - 1 > count ? (bounds.count_limit - 1 - count) / kBlockMaxWords : 0;
    const uint32_t budget = room < left ? uint32_t(room) : left;
    // The cycles the chain's blocks may end their bodies at lie within this of its start: no more
    // than budget + 1 blocks, each of fewer than kBlockMaxWords cycles in the plain state.
    const uint64_t quick_reach = uint64_t(kBlockMaxWords) * (uint64_t(budget) + 1);
    const auto link = [&bounds, serial](const Block* from, uint32_t to, uint32_t side) {
        return block_chain_link<CachedOnly, Pure>(from, to, side, bounds, serial);
    };
    const Block* at = b;
    at->chain_serial = serial;
    at->chain_next[0] = at->chain_next[1] = nullptr;
    const uint64_t start = psx_cycle_count;
    uint64_t cycle = start;
    // Cycles charged beyond one a word (a load's cost, an issue a countdown absorbed): the words run
    // are the cycles less these.
    int64_t extra = 0;
    uint32_t chained = 0, k = 0;
    // A plain word or a store ran since the last load's own placement: the empty one is due.
    bool place = false;
    bool state_plain = true;
    uint64_t stores = g_psx_code_stores;
    BodyEnd end = kBodyAtTransfer;  // or where a store left the chain
    const bool loads_fast = !Pure && Words::kLoads && block_loads_fast();  // nothing in a chain changes it
    Words plain;
    for (;;) {
        // The check after a transfer in the plain state is counted only at settled_cycle, which the
        // quick path never meets: the chain is past it, or it lies beyond what the quick path can
        // reach (none last: ~0).
        if ((Pure || state_plain) && at->chain_quick && (cycle > settled_cycle || settled_cycle - cycle > quick_reach)) {
            ChainQuick q{at, cycle, chained};
            const bool stopped = block_chain_quick(cpu, &q, budget, service, plain, link);
            at = q.at;
            cycle = q.cycle;
            chained = q.chained;
            place = true;
            if (stopped) break;
        }
        const uint32_t body = at->body;
        if (Pure || (at->pure && state_plain)) {
            plain.run(cpu, at, 0, body);
            cycle += body;
            place = true;
        } else {
            psx_cycle_count = cycle;
            const ChainBody ran = block_chain_body(cpu, at, place, state_plain, service, loads_fast, &stores, plain);
            cycle = psx_cycle_count;
            k = ran.k;
            extra += ran.extra;
            place = ran.place;
            state_plain = ran.state_plain;
            end = ran.end;
            if (end != kBodyAtTransfer) goto stopped;
        }
        {
            // Outside the plain state (the credit state), the delayed load lands at the transfer.
            if (!Pure && !state_plain) commit_cpu_load(cpu);
            const uint32_t w = at->word[body], from = at->pc, target = at->target;
            const uint32_t a = r[rs_of(w)], t = r[rt_of(w)];
            const uint8_t xfer = at->xfer;
            const bool taken = transfer_taken(xfer, a, t);
            const uint32_t to = xfer == kXferJr ? ((a & 3) == 0 ? a : 0)  // a misaligned target is the caller's
                                                : taken ? target : from + 4 * at->words;
            // The check after the transfer's two cycles (in the credit state, the countdown may absorb
            // them) would be counted (irq_quiet::run_check).
            if (chained == budget || ((Pure || state_plain ? cycle == settled_cycle : cycle - settled_cycle <= 2) &&
                                      ((settled_pc ^ to) & 0x1FFFFFFFu) == 0))
                break;
            // A branch or J goes on to one of two blocks, each looked up and linked once a chain; a
            // link stands for what the lookup settled about its target, which holds for the chain.
            const uint32_t side = taken ? 0 : 1;
            const Block* next = xfer != kXferJr ? at->chain_next[side] : nullptr;
            if (next == nullptr && (next = link(at, to, side)) == nullptr) break;
            if (cycle + 2 + next->words >= service) break;  // no_service_within after the transfer's two cycles
            plain.run(cpu, at, body + 1, 1);
            if (Pure || state_plain) {
                cycle += 2;
                place = true;
            } else {
                // As block_transfer in the credit state.
                psx_cycle_count = cycle;
                block_charge_credit(cpu, at, body, 2);
                extra += int64_t(psx_cycle_count - cycle) - 2;
                cycle = psx_cycle_count;
                place = false;
                state_plain = cpu->read_absorb[cpu->read_absorb_which] == 0;
            }
            ++chained;
            at = next;
        }
    }
    k = at->body;  // stopped at the transfer
stopped:
    plain.finish(cpu);
    const uint64_t words = cycle - start - uint64_t(extra);
    if (place) cyc_place_none(cpu);
    psx_cycle_count = cycle;
    g_dirty_ram_insns_run += words;
    block_runs += chained;
    if (end == kBodyAtTransfer && k != at->body) end = kBodyPart;
    if (end == kBodyPart && k == at->body) end = kBodyAtTransfer;  // run_block_body would run nothing
    return ChainEnd{at, at->pc + 4 * k, k, chained, count + words - chained, stores, end, state_plain};
}

// block_chain_blocks from b at *pc in the quiet run `quiet`, with what it ran counted there: ends at
// word *k of the last block entered with *b, *run (as block_settle fills it), *pc, *count and
// *state_plain as run_block_body leaves them there: at the transfer (kBodyAtTransfer), which the
// caller takes as after run_block_body, or before an access (kBodyPart), from which the caller, once
// it has closed the quiet run, goes on with run_block_body. The caller has settled
// block_chain_ready, opened the quiet run, and settled everything the chained transfers of its loop
// ask that no block a chain takes can change. CachedOnly: a block enters only while its fetches hit
// the instruction cache (block_settle<true>), else only where they cost nothing. Accesses: as
// block_chain_ready<Accesses> settled it (else the chain ends at its transfers, kBodyAtTransfer).
template <bool CachedOnly, bool Accesses>
__attribute__((always_inline)) inline BodyEnd block_chain_run(CPUState* cpu, const Block** b, BlockRun* run,
                                                             irq_quiet::QuietRun& quiet, const ChainBounds& bounds,
                                                             uint32_t* pc, uint64_t* count, uint32_t* k,
                                                             bool* state_plain) {
    ChainEnd end;
    // Under precise geometry without its own chains, as without Accesses, the chain takes pure blocks only.
    const InterpPgxpChain own = g_interp_pgxp_chain[CachedOnly][Accesses];
    const bool pure = !Accesses || (g_interp_pgxp != nullptr && own == nullptr);
    if (__builtin_expect(g_interp_pgxp == nullptr, 1))
        end = Accesses ? block_chain_blocks<CachedOnly, ChainPlainWords>(cpu, *b, quiet.left, bounds, *count)
                       : block_chain_blocks<CachedOnly, ChainPureWords>(cpu, *b, quiet.left, bounds, *count);
    else if (own != nullptr)
        end = own(cpu, *b, quiet.left, bounds, *count);
    else
        end = block_chain_blocks<CachedOnly, ChainPgxpWords>(cpu, *b, quiet.left, bounds, *count);
    quiet.left -= end.chained;
    quiet.counted += end.chained;
    *pc = end.pc;
    *count = end.count;
    if (pure) {
        if (end.chained != 0) {
            *run = BlockRun{end.b, block_builds, g_psx_code_stores, g_psx_device_gen, 0};
            *b = end.b;
        }
        *k = end.b->body;
        *state_plain = true;
        return kBodyAtTransfer;
    }
    if (end.chained != 0) {
        *run = BlockRun{end.b, block_builds, end.stores, g_psx_device_gen, 0};
        *b = end.b;
    } else {
        run->stores = end.stores;
    }
    *k = end.k;
    *state_plain = end.state_plain;
    return end.end;
}

}  // namespace interp
