// Precise-geometry tracking hooks that the interpreter calls after loads, stores, ALU operations,
// multiplies/divides and COP2 moves. The GPU area registers them while precise geometry is enabled.
#pragma once

#include <cstdint>

#include "runtime/cpu_state.h"

extern "C" {

struct InterpPgxpHooks {
    void (*load)(CPUState* cpu, uint32_t word, uint32_t address, uint32_t value);
    void (*store)(CPUState* cpu, uint32_t word, uint32_t address, uint32_t value);
    void (*alu)(CPUState* cpu, uint32_t word, uint32_t result, uint32_t a, uint32_t b);
    void (*muldiv)(CPUState* cpu, uint32_t word, uint32_t hi, uint32_t lo, uint32_t rs_value, uint32_t rt_value);
    void (*cop2)(CPUState* cpu, uint32_t word, uint32_t value, uint32_t address);
};

// Null while no hooks are registered; the interpreter tests it once per instruction.
extern const InterpPgxpHooks* g_interp_pgxp;
// The record must outlive its registration; null unregisters.
void interp_set_pgxp_hooks(const InterpPgxpHooks* hooks);

}  // extern "C"

namespace interp {
struct MicroOp;
struct Block;
struct ChainBounds;
struct ChainEnd;
}  // namespace interp

// Runs one plain word (the word and its micro-op) with the tracking the registered record's ALU hook
// does after it. The record's owner may register a table of them, one per micro-op kind, beside it.
using InterpPgxpPlainWord = void (*)(CPUState* cpu, uint32_t word, const interp::MicroOp& op);
// Null while no record is registered; a new record (interp_set_pgxp_hooks) sets the table whose
// every entry runs the micro-op and calls the record's ALU hook with the operands pgxp_after passes.
extern const InterpPgxpPlainWord* g_interp_pgxp_plain;
void interp_set_pgxp_plain_words(const InterpPgxpPlainWord* by_kind);

// A chain runner (block_chain_blocks, block_chain.h) whose plain words and stores the record's owner
// tracks itself, by CachedOnly and by whether it takes blocks that load and store (Accesses); null
// entries (a new record) run pure blocks only, their plain words through the plain-word table.
using InterpPgxpChain = interp::ChainEnd (*)(CPUState* cpu, const interp::Block* b, uint32_t left,
                                             interp::ChainBounds bounds, uint64_t count);
extern InterpPgxpChain g_interp_pgxp_chain[2][2];
// by[cached_only][accesses]: all four set, or all null.
void interp_set_pgxp_chains(const InterpPgxpChain (&by)[2][2]);

namespace interp {

// Runs the plain words k .. k + n - 1 of a pre-decoded block (interp::Block) through the
// plain-word table; a single word is a tail call into it.
template <typename PreDecoded>
__attribute__((noinline)) void pgxp_run_plain_words(CPUState* cpu, const PreDecoded* b, uint32_t k, uint32_t n) {
    const InterpPgxpPlainWord* by_kind = g_interp_pgxp_plain;
    if (n == 1) return by_kind[b->op[k].kind](cpu, b->word[k], b->op[k]);
    for (uint32_t j = k; j < k + n; ++j) by_kind[b->op[j].kind](cpu, b->word[j], b->op[j]);
}

// The same with a single word called straight from the table.
template <typename PreDecoded>
__attribute__((always_inline)) inline void pgxp_run_plain(CPUState* cpu, const PreDecoded* b, uint32_t k, uint32_t n) {
    if (n == 1) g_interp_pgxp_plain[b->op[k].kind](cpu, b->word[k], b->op[k]);
    else pgxp_run_plain_words(cpu, b, k, n);
}

}  // namespace interp
