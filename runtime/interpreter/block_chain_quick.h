// The quick path of a chain: pure blocks ending in a branch or J, linked to the blocks after them,
// run whole (body, transfer, slot) in the plain state with nothing asked of a block but what such a
// block can change, until a block the quick path does not take or the chain's end.
#pragma once

#include <cstdint>

#include "runtime/interpreter/interp_block.h"

namespace interp {

// Whether the transfer of b (b->chain_quick) is taken, with the registers r as its body left them:
// the difference of the registers it compares lies in the range that takes it (one compare for
// every kind: BEQ's is 0 alone, BLTZ's INT32_MIN .. -1, shifted by taken_bias to start at 0).
__attribute__((always_inline)) inline bool block_transfer_taken(const uint32_t* r, const Block* b) {
    return r[b->xfer_rs] - r[b->xfer_rt] + b->taken_bias <= b->taken_span;
}

// Where a chain's quick run stands: the block it stands at, the cycle count and the blocks entered.
struct ChainQuick {
    const Block* at;
    uint64_t cycle;
    uint32_t chained;
};

// Runs the blocks from q->at (q->at->chain_quick), with the CPU in the plain state and no block of
// the run ending its body at the cycle the last full check settled (block_chain_blocks makes sure of
// it), as block_chain_blocks runs a pure block in the plain state:
// its body, then, while fewer than `budget` blocks have been entered, the block after its transfer
// found (its link, else link(block, target, side), nullptr: none) and no service (the next at
// `service`) falling due within that block's words after the transfer's two cycles, its slot, and
// on in that block. Returns true where the chain ends at q->at's transfer (its body run), false
// where q->at is the first block not chain_quick (nothing of it run).
template <typename Words, typename Link>
__attribute__((always_inline)) inline bool block_chain_quick(CPUState* cpu, ChainQuick* q, uint32_t budget,
                                                            uint64_t service, Words& words, Link link) {
    const Block* at = q->at;
    uint64_t cycle = q->cycle;
    uint32_t chained = q->chained;
    bool stopped;
    for (;;) {
        const uint32_t body = at->body;
        // The commonest body, a single word, runs without a loop around it.
        if (body == 1)
            words.run(cpu, at, 0, 1);
        else
            words.run(cpu, at, 0, body);
        cycle += body;
        const bool taken = block_transfer_taken(cpu->r, at);
        if (chained == budget) {
            stopped = true;
            break;
        }
        const uint32_t side = taken ? 0 : 1;
        const Block* next = at->chain_next[side];
        if (__builtin_expect(next == nullptr, 0)) {
            next = link(at, taken ? at->target : at->pc + 4 * at->words, side);
            if (next == nullptr) {
                stopped = true;
                break;
            }
        }
        if (cycle + 2 + next->words >= service) {
            stopped = true;
            break;
        }
        words.run(cpu, at, body + 1, 1);
        cycle += 2;
        ++chained;
        at = next;
        if (!at->chain_quick) {
            stopped = false;
            break;
        }
    }
    q->at = at;
    q->cycle = cycle;
    q->chained = chained;
    return stopped;
}

}  // namespace interp
