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
}

// Runs n plain words (their words and micro-ops) with the tracking the registered record's ALU hook
// does after each, without a call per word. The record's owner may register one beside the record.
using InterpPgxpPlainRun = void (*)(CPUState* cpu, const uint32_t* word, const interp::MicroOp* op, uint32_t n);
// Null while none is registered; a new record (interp_set_pgxp_hooks) drops it.
extern InterpPgxpPlainRun g_interp_pgxp_plain;
void interp_set_pgxp_plain_run(InterpPgxpPlainRun run);

namespace interp {

// Runs the plain words k .. k + n - 1 of a pre-decoded block (interp::Block) as micro-ops, each
// followed by the registered ALU hook with the operands pgxp_after passes.
template <typename PreDecoded>
__attribute__((noinline)) void pgxp_run_plain_hooks(CPUState* cpu, const PreDecoded* b, uint32_t k, uint32_t n) {
    uint32_t* r = cpu->r;
    const auto alu = g_interp_pgxp->alu;
    for (uint32_t j = k; j < k + n; ++j) {
        const uint32_t w = b->word[j];
        const uint32_t op = w >> 26, fn = w & 63;
        const uint32_t a = r[(w >> 21) & 31], t = r[(w >> 16) & 31];
        micro_run(r, b->op[j]);
        uint32_t x = a, y = t;
        if (op == 0) {
            if (fn < 0x04) x = t, y = (w >> 6) & 31;
            else if (fn < 0x08) x = t, y = a;
            else if (fn == 0x2A || fn == 0x2B) x = y = 0;
        } else {
            y = op < 0x0C ? uint32_t(int32_t(int16_t(w & 0xFFFF))) : w & 0xFFFF;
        }
        alu(cpu, w, r[b->op[j].d], x, y);
    }
}

// The same through the registered plain runner where there is one. Inline: the block runner calls
// it for every run of plain words while the hooks are registered.
template <typename PreDecoded>
__attribute__((always_inline)) inline void pgxp_run_plain(CPUState* cpu, const PreDecoded* b, uint32_t k, uint32_t n) {
    if (g_interp_pgxp_plain != nullptr) g_interp_pgxp_plain(cpu, b->word + k, b->op + k, n);
    else pgxp_run_plain_hooks(cpu, b, k, n);
}

}  // namespace interp
