// Chains of pure blocks: shared by the fallback dispatcher's fast loop and the interpreter-backed
// code module. A pure block changes registers and the cycle count only, so once a loop stands at
// one with everything settled, the blocks after it ask only what such a block can change.
#pragma once

#include <cstdint>

#include "runtime/clock/clock.h"
#include "runtime/exceptions/irq_quiet_inline.h"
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

// Whether the cache holds a pure block at pc.
inline bool block_chain_pure_at(uint32_t pc) {
    const Block& b = block_cache[(pc >> 2) & (kBlockCacheSize - 1)];
    return b.pc == pc && b.pure;
}

// Whether b's transfer may lead on to a pure block: one the cache holds at its target or after its
// slot (any a JR may reach). Where none is, a chain would end at b's transfer.
inline bool block_chain_leads_on(const Block* b) {
    return b->xfer == kXferJr || block_chain_pure_at(b->target) ||
           (b->xfer != kXferJ && block_chain_pure_at(b->pc + 4 * b->words));
}

// Whether a chain may start at b, settled for a run by the caller (block_settle), once a quiet run
// is open after a check the quiet route counted: b is pure, its words marked executed, none of
// them meets a widescreen hook and its transfer may lead on to another pure block, the CPU is in
// the plain state, no translated function's cycles are pending and the page lies past the kernel.
inline bool block_chain_ready(const CPUState* cpu, const Block* b, uint32_t page) {
    const uint32_t* acc = g_psx_cyc_local_acc;
    return b->pure && block_ws_quiet(b) && !block_marks &&
           page >= (kKernelEnd >> 12) && (acc == nullptr || *acc == 0) && block_chain_leads_on(b) &&
           block_state_plain(cpu);
}

// Whether the block at `to` may be entered as the next of a chain bounded by `bounds`, as block_find
// and block_settle would find it: standing as last compared with RAM, pure, its words marked
// executed and clear of widescreen hooks, its fetches hitting the instruction cache (CachedOnly,
// block_settle<true>) or costing nothing, and the return address not among its words after the first.
template <bool CachedOnly>
inline bool block_chain_enters(const Block& b, uint32_t to, const ChainBounds& bounds) {
    if (!b.pure || !block_ws_quiet(&b) || b.ram_size != g_psx_ram_size || b.checked_stores != g_psx_code_stores ||
        (!b.in_rom && (b.checked_serial != block_serial || b.checked_gen != g_psx_device_gen)) ||
        (bounds.return_address != 0 && bounds.return_address - to - 4 < 4 * b.body))
        return false;
    if (CachedOnly ? !block_fetches_hit(&b) : block_fetch_cycles(&b) != 0) return false;
    return block_marked(&b);
}

// Where a chain stopped: at the transfer of block b (word b->body, at pc), `chained` blocks after
// the first entered (their transfers made and checked), `count` instructions as the loop counts them
// (the slots not).
struct ChainEnd {
    const Block* b;
    uint32_t pc;
    uint32_t chained;
    uint64_t count;
};

// How a chain runs the plain words k .. k + n - 1 of a block: as micro-ops, or (ChainPgxpWords)
// through the precise-geometry runner registered beside the hooks. One object serves a chain. A
// runner may leave tracking to be written: finish writes it, and runs before anything but the
// chain's plain words looks at the tracking (at the chain's end; the object goes on after it).
struct ChainPlainWords {
    __attribute__((always_inline)) void run(CPUState* cpu, const Block* b, uint32_t k, uint32_t n) {
        for (uint32_t j = 0; j < n; ++j) micro_run(cpu->r, b->op[k + j]);
    }
    __attribute__((always_inline)) void finish(const CPUState*) {}
};
struct ChainPgxpWords {
    __attribute__((always_inline)) void run(CPUState* cpu, const Block* b, uint32_t k, uint32_t n) {
        pgxp_run_plain(cpu, b, k, n);
    }
    __attribute__((always_inline)) void finish(const CPUState*) {}
};

// Runs b's words before its transfer as run_block_body does, and where the loop would then
// take the transfer plainly, check it on the quiet route (counted, while fewer than `left` have been)
// and enter the next block as a pure one with everything settled, does all that itself and goes on
// there. `count` is the loop's instruction count at the start. Out of line: the loop's own variables
// stay out of memory. Words runs the plain words (ChainPlainWords, or one that tracks them).
template <bool CachedOnly, typename Words>
__attribute__((noinline)) ChainEnd block_chain_blocks(CPUState* cpu, const Block* b, uint32_t left,
                                                      ChainBounds bounds, uint64_t count) {
    uint32_t* r = cpu->r;
    const uint32_t return_address = bounds.return_address, page = bounds.page;
    // No store, device service or full check runs inside a chain: what block_chain_enters found for
    // a block holds for the rest of the chain, and the next service and the last full check stay.
    const uint64_t serial = ++block_chain_serial;
    const uint64_t service = psx_next_service_cycle, settled_cycle = g_psx_irq_quiet.last_check_cycle - 2;
    const uint32_t settled_pc = g_psx_irq_quiet.last_check_pc;
    // The chain enters no more blocks than its quiet run may count checks and, each adding less
    // than kBlockMaxWords, than keep the loop's count below its limit.
    const uint64_t room = bounds.count_limit - 1 > count ? (bounds.count_limit - 1 - count) / kBlockMaxWords : 0;
    const uint32_t budget = room < left ? uint32_t(room) : left;
    const uint64_t start = psx_cycle_count;
    const bool hooked = bounds.hooked;
    const Block* at = b;
    at->chain_serial = serial;
    at->chain_next[0] = at->chain_next[1] = nullptr;
    uint64_t cycle = start;
    uint32_t chained = 0;
    Words plain;
    for (;;) {
        const uint32_t body = at->body;
        plain.run(cpu, at, 0, body);
        cycle += body;
        const uint32_t w = at->word[body], from = at->pc, target = at->target;
        const uint32_t a = r[rs_of(w)], t = r[rt_of(w)];
        const uint32_t fall = from + 4 * at->words;
        const uint8_t xfer = at->xfer;
        uint32_t to;
        switch (xfer) {
        case kXferBeq: to = a == t ? target : fall; break;
        case kXferBne: to = a != t ? target : fall; break;
        case kXferBlez: to = int32_t(a) <= 0 ? target : fall; break;
        case kXferBgtz: to = int32_t(a) > 0 ? target : fall; break;
        case kXferBltz: to = int32_t(a) < 0 ? target : fall; break;
        case kXferBgez: to = int32_t(a) >= 0 ? target : fall; break;
        case kXferJr: to = (a & 3) == 0 ? a : 0; break;  // a misaligned target is the caller's
        default: to = target; break;                    // J
        }
        // The transfer stays on the page (its block's own, or another that reduces to it) and off
        // the return address; the check after its two cycles would be counted (irq_quiet::run_check).
        if (chained == budget || to == return_address ||
            (cycle == settled_cycle && ((settled_pc ^ to) & 0x1FFFFFFFu) == 0) ||
            (((to ^ from) >> 12) != 0 && (to == 0 || (reduce(to) >> 12) != page)) ||
            (hooked && psx_transfer_marked(to)))
            break;
        // A branch or J goes on to one of two blocks, each looked up once a chain.
        const uint32_t side = to == target ? 0 : 1;
        const Block* next = xfer != kXferJr ? at->chain_next[side] : nullptr;
        if (next == nullptr) {
            const Block& found = block_cache[(to >> 2) & (kBlockCacheSize - 1)];
            if (found.pc != to) break;
            if (found.chain_serial != serial) {
                if (!block_chain_enters<CachedOnly>(found, to, bounds)) break;
                found.chain_serial = serial;
                found.chain_next[0] = found.chain_next[1] = nullptr;
            }
            next = &found;
            if (xfer != kXferJr) at->chain_next[side] = next;
        }
        if (cycle + 2 + next->words >= service) break;  // no_service_within after the transfer's two cycles
        plain.run(cpu, at, body + 1, 1);
        cycle += 2;
        ++chained;
        at = next;
    }
    plain.finish(cpu);
    const uint64_t words = cycle - start;
    if (words != 0) cyc_place_none(cpu);
    psx_cycle_count = cycle;
    g_dirty_ram_insns_run += words;
    block_runs += chained;
    return ChainEnd{at, at->pc + 4 * at->body, chained, count + words - chained};
}

// block_chain_blocks from b at *pc in the quiet run `quiet`, with what it ran counted there: ends at
// the transfer of the last block entered with *b, *run (as block_settle fills it), *pc, *count, *k
// and *state_plain as run_block_body leaves them; the caller takes that transfer as after
// run_block_body. The caller has settled block_chain_ready, opened the quiet run, and settled
// everything the chained transfers of its loop ask that no pure block can change. CachedOnly: a
// block enters only while its fetches hit the instruction cache (block_settle<true>), else only
// where they cost nothing.
template <bool CachedOnly>
__attribute__((always_inline)) inline BodyEnd block_chain_run(CPUState* cpu, const Block** b, BlockRun* run,
                                                             irq_quiet::QuietRun& quiet, const ChainBounds& bounds,
                                                             uint32_t* pc, uint64_t* count, uint32_t* k,
                                                             bool* state_plain) {
    ChainEnd end;
    if (__builtin_expect(g_interp_pgxp == nullptr, 1))
        end = block_chain_blocks<CachedOnly, ChainPlainWords>(cpu, *b, quiet.left, bounds, *count);
    else if (const InterpPgxpChain own = g_interp_pgxp_chain[CachedOnly])
        end = own(cpu, *b, quiet.left, bounds, *count);
    else
        end = block_chain_blocks<CachedOnly, ChainPgxpWords>(cpu, *b, quiet.left, bounds, *count);
    quiet.left -= end.chained;
    quiet.counted += end.chained;
    if (end.chained != 0) {
        *run = BlockRun{end.b, block_builds, g_psx_code_stores, g_psx_device_gen, 0};
        *b = end.b;
    }
    *pc = end.pc;
    *count = end.count;
    *k = end.b->body;
    *state_plain = true;
    return kBodyAtTransfer;
}

}  // namespace interp
