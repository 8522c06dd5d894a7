// Precise-geometry hooks of the interpreter: the registered record and the call after each
// tracked instruction.
#include "runtime/interpreter/interp_pgxp.h"

#include <array>

#include "runtime/interpreter/interp_block.h"
#include "runtime/interpreter/interp_decode.h"

extern "C" {
const InterpPgxpHooks* g_interp_pgxp = nullptr;
}

const InterpPgxpPlainWord* g_interp_pgxp_plain = nullptr;
InterpPgxpChain g_interp_pgxp_chain[2][2] = {};

namespace {

using namespace interp;

// A plain word, then the record's ALU hook with its operands as pgxp_after passes them.
void hook_word(CPUState* cpu, uint32_t w, const interp::MicroOp& o) {
    uint32_t* r = cpu->r;
    const uint32_t op = op_of(w), fn = fn_of(w);
    const uint32_t a = r[rs_of(w)], t = r[rt_of(w)];
    micro_run(r, o);
    uint32_t x = a, y = t;
    if (op == 0) {
        if (fn < 0x04) x = t, y = sa_of(w);
        else if (fn < 0x08) x = t, y = a;
        else if (fn == 0x2A || fn == 0x2B) x = y = 0;
    } else {
        y = op < 0x0C ? uint32_t(int32_t(int16_t(w & 0xFFFF))) : w & 0xFFFF;
    }
    g_interp_pgxp->alu(cpu, w, r[o.d], x, y);
}

constexpr auto kHookWords = [] {
    std::array<InterpPgxpPlainWord, interp::kMicroLui + 1> t{};
    for (InterpPgxpPlainWord& e : t) e = hook_word;
    return t;
}();

}  // namespace

extern "C" void interp_set_pgxp_hooks(const InterpPgxpHooks* hooks) {
    g_interp_pgxp = hooks;
    g_interp_pgxp_plain = hooks != nullptr ? kHookWords.data() : nullptr;
    g_interp_pgxp_chain[0][0] = g_interp_pgxp_chain[0][1] = g_interp_pgxp_chain[1][0] = g_interp_pgxp_chain[1][1] =
        nullptr;
}

void interp_set_pgxp_plain_words(const InterpPgxpPlainWord* by_kind) { g_interp_pgxp_plain = by_kind; }

void interp_set_pgxp_chains(const InterpPgxpChain (&by)[2][2]) {
    for (int c = 0; c < 2; ++c)
        for (int a = 0; a < 2; ++a) g_interp_pgxp_chain[c][a] = by[c][a];
}

namespace interp {

// a, b: the rs and rt values before the instruction ran.
__attribute__((noinline)) void pgxp_after(CPUState* cpu, const InterpPgxpHooks* h, uint32_t w, uint32_t a, uint32_t b) {
    const uint32_t* r = cpu->r;
    const uint32_t op = op_of(w), rt = rt_of(w), rd = rd_of(w);
    const uint32_t simm = uint32_t(int32_t(int16_t(w & 0xFFFF)));
    switch (op) {
    case 0x00:
        switch (fn_of(w)) {
        case 0x00: case 0x02: case 0x03: return h->alu(cpu, w, r[rd], b, sa_of(w));
        case 0x04: case 0x06: case 0x07: return h->alu(cpu, w, r[rd], b, a);
        case 0x10: return h->alu(cpu, w, r[rd], cpu->hi, 0);
        case 0x12: return h->alu(cpu, w, r[rd], cpu->lo, 0);
        case 0x11: case 0x13: return h->alu(cpu, w, a, a, 0);
        case 0x18: case 0x19: case 0x1A: case 0x1B: return h->muldiv(cpu, w, cpu->hi, cpu->lo, a, b);
        case 0x20: case 0x21: case 0x22: case 0x23: case 0x24: case 0x25: case 0x26: case 0x27:
            return h->alu(cpu, w, r[rd], a, b);
        case 0x2A: case 0x2B: return h->alu(cpu, w, r[rd], 0, 0);
        default: return;
        }
    case 0x08: case 0x09: case 0x0A: case 0x0B: return h->alu(cpu, w, r[rt], a, simm);
    case 0x0C: case 0x0D: case 0x0E: case 0x0F: return h->alu(cpu, w, r[rt], a, w & 0xFFFF);
    case 0x12:
        if (w & (1u << 25)) return;
        switch (rs_of(w)) {
        case 0: case 2: return h->cop2(cpu, w, r[rt], 0);
        case 4: case 6: return h->cop2(cpu, w, b, 0);
        default: return;
        }
    case 0x20: case 0x21: case 0x22: case 0x23: case 0x24: case 0x25: case 0x26:
        return h->load(cpu, w, a + simm, r[rt]);
    case 0x28: case 0x29: case 0x2A: case 0x2B: case 0x2E: return h->store(cpu, w, a + simm, b);
    default: return;
    }
}

}  // namespace interp
