// A generated stress program for the interpreter: random ALU work, loads whose delays show (also
// across branches), stores, trapping arithmetic and misaligned accesses, device and GTE register
// moves, stores and DMA into code about to run (ahead in the page, in the running straight line,
// in a branch's delay slot, by SB, SH, SWL, SWR and SW), code copied and then called, SR, CAUSE and
// I_MASK writes that open a pending interrupt, under timer 0 and vertical-blank interrupts.
// The handler counts and logs every delivery and exception (the EPC and the timer 0 count at
// entry) in RAM and re-arms timer 0 with a target drawn from them; the main loop folds that record
// into a checksum register, so a delivery at another cycle or PC changes registers and RAM.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <iterator>
#include <map>
#include <random>
#include <vector>

#include "runtime/dma/dma_context.h"
#include "runtime/dma/dma_ports.h"
#include "runtime/memory/dirty_ram.h"
#include "runtime/memory/memory.h"

namespace stress_program {

// ---- MIPS words ----

inline uint32_t rtype(uint32_t fn, uint32_t rd, uint32_t rs, uint32_t rt, uint32_t sa = 0) {
    return (rs << 21) | (rt << 16) | (rd << 11) | (sa << 6) | fn;
}
inline uint32_t itype(uint32_t op, uint32_t rt, uint32_t rs, uint32_t imm) { return (op << 26) | (rs << 21) | (rt << 16) | (imm & 0xFFFF); }
inline uint32_t jtype(uint32_t op, uint32_t target) { return (op << 26) | ((target >> 2) & 0x03FFFFFFu); }
inline uint32_t mtc0(uint32_t rt, uint32_t rd) { return 0x40800000u | (rt << 16) | (rd << 11); }
inline uint32_t mfc0(uint32_t rt, uint32_t rd) { return 0x40000000u | (rt << 16) | (rd << 11); }
inline uint32_t cop2_move(uint32_t rs, uint32_t rt, uint32_t rd) { return 0x48000000u | (rs << 21) | (rt << 16) | (rd << 11); }
constexpr uint32_t kRfe = 0x42000010u;
constexpr uint32_t kJrRa = 0x03E00008u;
constexpr uint32_t high_half(uint32_t a) { return (a + 0x8000u) >> 16; }
constexpr uint32_t low_half(uint32_t a) { return a & 0xFFFFu; }

// ---- the stress program ----

constexpr uint32_t kVector = 0x80000080u;
constexpr uint32_t kCode = 0x80040000u;
constexpr uint32_t kLeaf = 0x80048000u;
constexpr uint32_t kHandler = 0x80049000u;
constexpr uint32_t kCopyCode = 0x8004A000u;  // routines copied here by the program, then called
constexpr uint32_t kDmaCode = 0x8004B000u;   // routines DMA writes here, then called
constexpr uint32_t kData = 0x80060000u;
constexpr uint32_t kDataBytes = 0x800;    // random loads and stores stay below
constexpr uint32_t kPatchTable = 0x900;   // ALU words the program copies into its own code
constexpr uint32_t kPatchWords = 64;
// The handler's record: deliveries, exceptions, EPC sum, last entry, last I_STAT, log slot,
// last CAUSE, last BadVaddr, then a ring of 64 entries (EPC ^ timer 0 count << 16).
constexpr uint32_t kIrqCount = 0xA00, kExcCount = 0xA04, kEpcSum = 0xA0C, kLastEntry = 0xA10, kLastIstat = 0xA14,
                   kLogSlot = 0xA18, kLastCause = 0xA1C, kLastBad = 0xA20, kLog = 0xA40, kLogEntries = 64;
constexpr uint32_t kRoutines = 0xC00;  // 16 routines of 4 words for the copy pattern
constexpr uint32_t kRoutineCount = 16;

// Fixed registers; the random pool is r1..r15, k0 and k1 belong to the handler. kRand runs a
// xorshift that keeps stirring the pool, so its values stay wide (overflows keep happening and a
// wrong value keeps showing) instead of settling into 0, 1 and -1.
constexpr uint32_t kBase = 16, kCodeBase = 17, kSum = 18, kTmp = 19, kSr = 20, kCopy = 21, kDma = 22, kLoops = 23,
                   kPatch = 24, kIo = 25, kAddr = 28, kRand = 29, kCopyWord = 30;
constexpr uint32_t kSrOn = 0x40000701u;  // COP2 usable, both software lines, the hardware line, IEc

struct Program {
    std::vector<uint32_t> code;  // at kCode
    uint32_t halt = 0;
};

// The loop body: random from the seed, or one of the fixed fixtures.
enum class Body {
    Random,
    // SB, SH and SWL into the words the running line reaches next and into a delay slot, DMA
    // into the line, a routine copied and called; no whole-word CPU store refreshes the page
    // between a partial store and its word's run.
    CodeStores,
    // Timer 0's target set to land in long straight lines that read the count and I_STAT; SR
    // closed while it passes and opened mid-line; a load in the delay slot of the branch that
    // takes the interrupt; GTE moves read at once; traps mid-line and in a delay slot; a
    // software interrupt raised mid-line.
    DeadlinesInLines,
};

// Reserved body words. Stores into code aim at words of two kinds: whole ALU words (SW, SWR at +0,
// SWL at +3, DMA) and immediate ALU words whose immediate half alone is rewritten (SB, SH, SWL at
// +0 and +1). UseReg words read the register a delay-slot load before them is still filling.
enum class Slot : uint8_t { Word, Immediate, UseReg };

class Writer {
public:
    explicit Writer(uint32_t seed) : rng_(seed) {}

    // The fields of one instruction in a braced list, which draws them from the generator left to
    // right: the arguments of a call are evaluated in an order each compiler picks, and the same
    // seed must make the same program under any compiler.
    struct Field {
        Field(uint64_t value) : v(static_cast<uint32_t>(value)) {}
        operator uint32_t() const { return v; }
        uint32_t v;
    };
    struct I { Field op, rt, rs, imm; };
    struct R { Field fn, rd, rs, rt, sa = 0; };
    struct M { Field rs, rt, rd; };
    static uint32_t itype(const I& f) { return stress_program::itype(f.op, f.rt, f.rs, f.imm); }
    static uint32_t itype(uint32_t op, uint32_t rt, uint32_t rs, uint32_t imm) { return stress_program::itype(op, rt, rs, imm); }
    static uint32_t rtype(const R& f) { return stress_program::rtype(f.fn, f.rd, f.rs, f.rt, f.sa); }
    static uint32_t rtype(uint32_t fn, uint32_t rd, uint32_t rs, uint32_t rt, uint32_t sa = 0) {
        return stress_program::rtype(fn, rd, rs, rt, sa);
    }
    static uint32_t cop2_move(const M& f) { return stress_program::cop2_move(f.rs, f.rt, f.rd); }
    static uint32_t cop2_move(uint32_t rs, uint32_t rt, uint32_t rd) { return stress_program::cop2_move(rs, rt, rd); }

    Program build(uint32_t body_length, uint32_t loops, Body kind = Body::Random) {
        Program out;
        std::vector<uint32_t>& c = out.code;
        for (uint32_t reg = 1; reg <= 15; ++reg) {
            const uint32_t v = rng_();
            c.push_back(itype(0x0F, reg, 0, v >> 16));
            c.push_back(itype(0x0D, reg, reg, v));
        }
        c.push_back(itype(0x0F, kBase, 0, kData >> 16));
        c.push_back(itype(0x0F, kIo, 0, 0x1F80));
        c.push_back(itype(0x0F, kCopy, 0, high_half(kCopyCode)));
        c.push_back(itype(0x09, kCopy, kCopy, low_half(kCopyCode)));
        c.push_back(itype(0x0F, kDma, 0, high_half(kDmaCode)));
        c.push_back(itype(0x09, kDma, kDma, low_half(kDmaCode)));
        c.push_back(itype(0x0D, kSum, 0, 0));
        const uint32_t seed_word = rng_() | 1;
        c.push_back(itype(0x0F, kRand, 0, seed_word >> 16));
        c.push_back(itype(0x0D, kRand, kRand, seed_word));
        c.push_back(itype(0x0D, kPatch, 0, 2000));
        c.push_back(itype(0x2B, kPatch, kIo, 0x1108));  // timer 0 target
        c.push_back(itype(0x0D, kPatch, 0, 0x58));      // reset and repeated interrupt at target
        c.push_back(itype(0x2B, kPatch, kIo, 0x1104));
        c.push_back(itype(0x2B, 0, kIo, 0x1100));
        c.push_back(itype(0x0F, kPatch, 0, 0x0FED));    // every DMA channel on
        c.push_back(itype(0x0D, kPatch, kPatch, 0xCBA9));
        c.push_back(itype(0x2B, kPatch, kIo, 0x10F0));
        c.push_back(itype(0x0D, kPatch, 0, 0x11));      // vertical blank and timer 0
        c.push_back(itype(0x2B, kPatch, kIo, 0x1074));
        c.push_back(itype(0x2B, 0, kIo, 0x1070));
        c.push_back(itype(0x0F, kSr, 0, kSrOn >> 16));
        c.push_back(itype(0x0D, kSr, kSr, kSrOn));
        c.push_back(mtc0(kSr, 12));
        c.push_back(0);
        c.push_back(itype(0x0D, kPatch, 0, 0));  // a NOP word for a patch whose load was branched over
        c.push_back(itype(0x0D, kLoops, 0, loops));
        const uint32_t body_start = kCode + 4 * uint32_t(c.size()) + 8;
        c.push_back(itype(0x0F, kCodeBase, 0, high_half(body_start)));
        c.push_back(itype(0x09, kCodeBase, kCodeBase, low_half(body_start)));
        switch (kind) {
        case Body::Random: body(c, body_length); break;
        case Body::CodeStores: code_stores(c); break;
        case Body::DeadlinesInLines: deadlines_in_lines(c); break;
        }
        c.push_back(itype(0x09, kLoops, kLoops, 0xFFFF));
        const int32_t back = int32_t(body_start - (kCode + 4 * uint32_t(c.size()) + 4)) / 4;
        c.push_back(itype(0x05, 0, kLoops, uint32_t(back)));
        c.push_back(0);
        c.push_back(mtc0(0, 12));
        c.push_back(itype(0x0F, kIo, 0, 0x1F80));
        c.push_back(itype(0x2B, 0, kIo, 0x1074));
        out.halt = kCode + 4 * uint32_t(c.size());
        c.push_back(0x1000FFFFu);
        c.push_back(0);
        return out;
    }

    uint32_t alu() {
        const uint32_t rd = reg(), rs = reg(), rt = reg();
        static const uint32_t kFns[] = {0x21, 0x23, 0x24, 0x25, 0x26, 0x27, 0x2A, 0x2B, 0x04, 0x06, 0x07};
        switch (rng_() % 4) {
        case 0: return rtype(R{rng_() % 3 == 0 ? 0x00 : (rng_() & 1) ? 0x02 : 0x03, rd, 0, rt, rng_() % 32});
        case 1: return immediate_alu();
        default: return rtype(kFns[rng_() % 11], rd, rs, rt);
        }
    }

    // An ALU word that changes one register reversibly, so a wrong version of it keeps showing.
    uint32_t reversible() {
        const uint32_t x = reg();
        uint32_t y = reg();
        if (y == x) y = x % 15 + 1;
        switch (rng_() % 5) {
        case 0: return itype(0x09, x, x, rng_());
        case 1: return itype(0x0E, x, x, rng_());
        case 2: return rtype(0x21, x, x, y);
        case 3: return rtype(0x23, x, x, y);
        default: return rtype(0x26, x, x, y);
        }
    }

    // A routine of four words: work on the pool, the return with one more in its delay slot.
    void routine(uint32_t* words) {
        const uint32_t a = reg(), b = reg(), c = reg();
        words[0] = itype(0x09, a, a, rng_());
        words[1] = rtype(0x26, b, b, a);
        words[2] = kJrRa;
        words[3] = rtype(0x21, c, c, b);
    }

private:
    uint32_t reg() { return 1 + rng_() % 15; }

    // kRand ^= kRand << 13; kRand ^= kRand >> 17; kRand ^= kRand << 5 (through kTmp).
    static void xorshift(std::vector<uint32_t>& c) {
        c.push_back(rtype(0x00, kTmp, 0, kRand, 13));
        c.push_back(rtype(0x26, kRand, kRand, kTmp));
        c.push_back(rtype(0x02, kTmp, 0, kRand, 17));
        c.push_back(rtype(0x26, kRand, kRand, kTmp));
        c.push_back(rtype(0x00, kTmp, 0, kRand, 5));
        c.push_back(rtype(0x26, kRand, kRand, kTmp));
    }

    uint32_t immediate_alu() {
        static const uint32_t kOps[] = {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F};
        return itype(I{kOps[rng_() % 7], reg(), reg(), rng_()});
    }

    // ADDIU or XORI of a register with itself: any change of the immediate changes the result.
    uint32_t reversible_immediate() {
        const uint32_t x = reg();
        return itype(I{rng_() & 1 ? 0x09 : 0x0E, x, x, rng_()});
    }

    // A load from the data pool, now and then from the handler's record.
    uint32_t load() {
        static const uint32_t kLoads[] = {0x20, 0x24, 0x21, 0x25, 0x23, 0x22, 0x26};
        const uint32_t op = kLoads[rng_() % 7];
        const uint32_t offset = rng_() % 4 == 0 ? kIrqCount + rng_() % 0x140 : rng_() % kDataBytes;
        return itype(op, reg(), kBase, aligned(op, offset));
    }

    static uint32_t aligned(uint32_t op, uint32_t offset) {
        switch (op) {
        case 0x21: case 0x25: case 0x29: return offset & ~1u;
        case 0x23: case 0x2B: case 0x32: case 0x3A: return offset & ~3u;
        default: return offset;
        }
    }

    // Any one instruction that may sit in a delay slot: ALU, a load, a store, multiply or divide, a
    // move from HI or LO, arithmetic that may overflow, a misaligned access, a device register
    // read, a GTE move, load, store or command.
    uint32_t simple() {
        switch (rng_() % 20) {
        case 0: case 1: case 2: case 3: return load();
        case 4: case 5: {
            static const uint32_t kStores[] = {0x28, 0x29, 0x2B, 0x2A, 0x2E};
            const uint32_t op = kStores[rng_() % 5];
            return itype(I{op, reg(), kBase, aligned(op, rng_() % kDataBytes)});
        }
        case 6: return rtype(R{0x18 + rng_() % 4, 0, reg(), reg()});
        case 7: return rtype(R{(rng_() & 1) ? 0x10 : 0x12, reg(), 0, 0});
        case 8: {
            // ADD, SUB or ADDI: overflow traps and leaves rd as it was.
            return trapping();
        }
        case 9: {
            if (rng_() % 3 != 0) return alu();
            // An address error: a halfword or word access at an odd address.
            static const uint32_t kOps[] = {0x21, 0x25, 0x23, 0x29, 0x2B};
            return itype(I{kOps[rng_() % 5], reg(), kBase, (rng_() % kDataBytes) | 1});
        }
        case 10: {
            static const uint32_t kIoReads[][2] = {
                {0x23, 0x1100}, {0x25, 0x1100}, {0x23, 0x1070}, {0x23, 0x1110}, {0x25, 0x1120}, {0x23, 0x1104}};
            const uint32_t* r = kIoReads[rng_() % 6];
            return itype(r[0], reg(), kIo, r[1]);
        }
        case 11: return gte();
        case 12: case 13: {
            const uint32_t r = reg();
            return rtype(rng_() & 1 ? 0x26 : 0x21, r, r, kRand);
        }
        default: return alu();
        }
    }

    // ADD, SUB or ADDI that overflows often: kRand is one operand.
    uint32_t trapping() {
        switch (rng_() % 4) {
        case 0: return rtype(R{0x20, reg(), reg(), kRand});
        case 1: return rtype(R{0x22, reg(), kRand, reg()});
        case 2: return rtype(0x20, reg(), kRand, kRand);
        default: return itype(I{0x08, reg(), reg(), rng_()});
        }
    }

    uint32_t gte() {
        static const uint32_t kCommands[] = {0x4A180001u, 0x4B400006u, 0x4AA00428u, 0x4B58002Du,
                                             0x4B70000Cu, 0x4B90003Du, 0x4A486012u, 0x4A780010u};
        switch (rng_() % 7) {
        case 0: return cop2_move(M{4, reg(), rng_() % 32});  // MTC2
        case 1: return cop2_move(M{6, reg(), rng_() % 32});  // CTC2
        case 2: return cop2_move(M{0, reg(), rng_() % 32});  // MFC2, delayed
        case 3: return cop2_move(M{2, reg(), rng_() % 32});  // CFC2, delayed
        case 4: return itype(I{0x32, rng_() % 32, kBase, aligned(0x32, rng_() % kDataBytes)});  // LWC2
        case 5: return itype(I{0x3A, rng_() % 32, kBase, aligned(0x3A, rng_() % kDataBytes)});  // SWC2
        default: return kCommands[rng_() % 8];
        }
    }

    uint32_t branch_word(uint32_t offset) {
        switch (rng_() % 6) {
        case 0: return itype(I{0x04, reg(), reg(), offset});
        case 1: return itype(I{0x05, reg(), reg(), offset});
        case 2: return itype(0x06, 0, reg(), offset);
        case 3: return itype(0x07, 0, reg(), offset);
        default: return itype(I{0x01, rng_() & 1, reg(), offset});
        }
    }

    // The word a reserved position starts with.
    uint32_t slot_word(Slot kind, uint32_t use) {
        switch (kind) {
        case Slot::Word: return reversible();
        case Slot::Immediate: return reversible_immediate();
        default: return rtype(R{rng_() & 1 ? 0x21 : 0x26, reg(), use, reg()});
        }
    }

    // A store of the patch table's word into the whole-word slot at index `slot`: SW, SWR at +0
    // or SWL at +3; the load's delay makes the store write the previous patch word unless a word
    // sits between them.
    void store_word_into(std::vector<uint32_t>& c, uint32_t slot, bool gap) {
        c.push_back(itype(0x23, kPatch, kBase, kPatchTable + 4 * (rng_() % kPatchWords)));
        if (gap) c.push_back(alu());
        switch (rng_() % 3) {
        case 0: c.push_back(itype(0x2B, kPatch, kCodeBase, 4 * slot)); break;
        case 1: c.push_back(itype(0x2E, kPatch, kCodeBase, 4 * slot)); break;
        default: c.push_back(itype(0x2A, kPatch, kCodeBase, 4 * slot + 3)); break;
        }
    }

    // A store of a pool register into the immediate half of the slot at index `slot`: SB at +0 or
    // +1, SH at +0, SWL at +0 or +1.
    uint32_t store_immediate_into(uint32_t slot) {
        switch (rng_() % 5) {
        case 0: return itype(0x28, reg(), kCodeBase, 4 * slot);
        case 1: return itype(0x28, reg(), kCodeBase, 4 * slot + 1);
        case 2: return itype(0x29, reg(), kCodeBase, 4 * slot);
        case 3: return itype(0x2A, reg(), kCodeBase, 4 * slot);
        default: return itype(0x2A, reg(), kCodeBase, 4 * slot + 1);
        }
    }

    void body(std::vector<uint32_t>& c, uint32_t length) {
        const size_t start = c.size();
        std::map<uint32_t, std::pair<Slot, uint32_t>> reserved;  // body index: kind, register used
        std::vector<uint32_t> word_slots, immediate_slots;
        for (uint32_t k = 0; k < length / 16; ++k) {
            const uint32_t at = 6 + rng_() % (length - 6);
            if (reserved.count(at)) continue;
            const bool whole = rng_() & 1;
            reserved[at] = {whole ? Slot::Word : Slot::Immediate, 0};
            (whole ? word_slots : immediate_slots).push_back(at);
        }
        uint32_t straight = 0;  // words left that must not transfer control
        size_t forced = 0;
        auto at = [&]() { return uint32_t(c.size() - start); };
        // n free positions from here, inside the body.
        auto fits = [&](uint32_t n) {
            if (at() + n > length) return false;
            for (uint32_t k = 0; k < n; ++k)
                if (reserved.count(at() + k)) return false;
            return true;
        };
        auto reserve = [&](uint32_t index, Slot kind, uint32_t use) { reserved[index] = {kind, use}; };
        xorshift(c);  // each pass starts with a fresh kRand
        while (at() < length) {
            const auto r = reserved.find(at());
            if (r != reserved.end()) {
                c.push_back(slot_word(r->second.first, r->second.second));
                continue;
            }
            if (straight > 0) {
                --straight;
                c.push_back(simple());
                continue;
            }
            // Every pattern once first, then any at random.
            static const uint32_t kEveryKind[] = {0, 2, 4, 6, 8, 14, 16, 18, 20, 22, 24, 25, 26, 27, 30, 31, 32, 36};
            const uint32_t kind = forced < std::size(kEveryKind) ? kEveryKind[forced++] : rng_() % 44;
            if (kind < 2 && fits(3) && !word_slots.empty()) {
                // A whole word copied into this loop's code, ahead of or behind the store.
                const uint32_t slot = word_slots[rng_() % word_slots.size()];
                store_word_into(c, slot, rng_() & 1);
            } else if (kind < 4 && fits(1) && !immediate_slots.empty()) {
                c.push_back(store_immediate_into(immediate_slots[rng_() % immediate_slots.size()]));
            } else if (kind < 6 && fits(8)) {
                // A store into the straight line now running, d words ahead.
                const uint32_t d = rng_() % 4;
                const bool whole = rng_() & 1;
                const uint32_t first = at();
                if (whole) {
                    const bool gap = rng_() & 1;
                    store_word_into(c, first + 2 + gap + d, gap);
                } else {
                    c.push_back(store_immediate_into(first + 1 + d));
                }
                reserve(at() + d, whole ? Slot::Word : Slot::Immediate, 0);
                straight = d;
            } else if (kind < 8 && fits(13)) {
                // A store into the delay slot of a branch that follows.
                const bool whole = rng_() & 1;
                const uint32_t d = rng_() % 3;
                const uint32_t first = at();
                const uint32_t slot = first + (whole ? 3 : 1) + d + 1;
                if (whole)
                    store_word_into(c, slot, true);
                else
                    c.push_back(store_immediate_into(slot));
                for (uint32_t k = 0; k < d; ++k) c.push_back(simple());
                const uint32_t skip = rng_() % 4;
                c.push_back(branch_word(skip + 1));
                c.push_back(whole ? reversible() : reversible_immediate());
                straight = skip;  // nothing jumps into the middle of a pattern
            } else if (kind < 14 && fits(8)) {
                // A forward branch over up to three words, its delay slot any simple one; a load
                // in the slot is used at once on both paths, and a load just before the branch
                // sets a register it compares.
                const uint32_t skip = rng_() % 4;
                if (rng_() % 3 == 0) c.push_back(load());
                const uint32_t previous = c.back();
                uint32_t branch = branch_word(skip + 1);
                if ((previous >> 26) >= 0x20 && (previous >> 26) <= 0x26 && at() > 0)
                    branch = (branch & ~(31u << 21)) | (((previous >> 16) & 31) << 21);
                c.push_back(branch);
                const uint32_t slot = simple();
                c.push_back(slot);
                const uint32_t op = slot >> 26;
                if (op >= 0x20 && op <= 0x26) {
                    const uint32_t loaded = (slot >> 16) & 31;
                    if (!reserved.count(at())) reserve(at(), Slot::UseReg, loaded);
                    if (!reserved.count(at() + skip)) reserve(at() + skip, Slot::UseReg, loaded);
                }
                straight = skip;
            } else if (kind < 16 && fits(2)) {
                c.push_back(jtype(0x03, kLeaf));
                c.push_back(simple());
            } else if (kind < 18 && fits(17)) {
                // A routine copied from the table (the loop count picks it), then called.
                copy_and_call(c, simple());
            } else if (kind < 20 && fits(8)) {
                // DMA (SPU to RAM) writes a routine, then it is called.
                c.push_back(itype(0x2B, kDma, kIo, 0x10C0));
                c.push_back(itype(0x0D, kTmp, 0, 4));
                c.push_back(itype(0x2B, kTmp, kIo, 0x10C4));
                c.push_back(itype(0x0F, kTmp, 0, 0x0100));
                c.push_back(itype(0x2B, kTmp, kIo, 0x10C8));
                c.push_back(jtype(0x03, kDmaCode));
                c.push_back(simple());
            } else if (kind < 22 && fits(10)) {
                // DMA writes one ALU word into the straight line now running, d words ahead.
                const uint32_t d = rng_() % 3;
                const uint32_t target = at() + 6 + d;
                c.push_back(itype(0x09, kTmp, kCodeBase, 4 * target));
                c.push_back(itype(0x2B, kTmp, kIo, 0x10C0));
                c.push_back(itype(0x0D, kTmp, 0, 1));
                c.push_back(itype(0x2B, kTmp, kIo, 0x10C4));
                c.push_back(itype(0x0F, kTmp, 0, 0x0100));
                c.push_back(itype(0x2B, kTmp, kIo, 0x10C8));
                reserve(target, Slot::Word, 0);
                straight = d;
            } else if (kind < 24 && fits(9)) {
                // Interrupts shut out a while by SR or by I_MASK, then let in mid-line.
                const uint32_t d = 1 + rng_() % 5;
                const bool by_sr = rng_() & 1;
                c.push_back(by_sr ? mtc0(0, 12) : itype(0x2B, 0, kIo, 0x1074));
                for (uint32_t k = 0; k < d; ++k) c.push_back(simple());
                if (by_sr) {
                    c.push_back(mtc0(kSr, 12));
                } else {
                    c.push_back(itype(0x0D, kTmp, 0, 0x11));
                    c.push_back(itype(0x2B, kTmp, kIo, 0x1074));
                }
                straight = 2;
            } else if (kind < 25 && fits(2)) {
                // A software interrupt raised through CAUSE.
                c.push_back(itype(0x0D, kTmp, 0, rng_() & 1 ? 0x100 : 0x200));
                c.push_back(mtc0(kTmp, 13));
            } else if (kind < 26 && fits(3)) {
                // JR to a misaligned address: the handler resumes at the delay slot.
                c.push_back(itype(0x09, kTmp, kCodeBase, 4 * (at() + 3) + 2));
                c.push_back(rtype(0x08, 0, kTmp, 0));
                c.push_back(simple());
            } else if (kind < 27 && fits(1)) {
                // Part of I_STAT acknowledged by the main line.
                c.push_back(itype(0x2B, reg(), kIo, 0x1070));
            } else if (kind < 30 && fits(3)) {
                // The handler's record folded into the checksum.
                static const uint32_t kRecord[] = {kIrqCount, kExcCount, kEpcSum, kLastEntry, kLastIstat, kLastCause,
                                                   kLastBad};
                const uint32_t offset = rng_() % 2 ? kRecord[rng_() % 7] : kLog + 4 * (rng_() % kLogEntries);
                c.push_back(itype(0x23, kTmp, kBase, offset));
                c.push_back(rtype(0x26, kSum, kSum, reg()));
                c.push_back(rtype(0x21, kSum, kSum, kTmp));
            } else if (kind < 31) {
                straight = 24 + rng_() % 24;
            } else if (kind < 32 && fits(6)) {
                xorshift(c);
            } else if (kind < 36 && fits(6)) {
                // A branch whose delay slot traps: overflow or an address error.
                const uint32_t skip = rng_() % 4;
                c.push_back(branch_word(skip + 1));
                static const uint32_t kOps[] = {0x21, 0x23, 0x29, 0x2B};
                c.push_back(rng_() % 3 ? trapping() : itype(I{kOps[rng_() % 4], reg(), kBase, (rng_() % kDataBytes) | 1}));
                straight = skip;
            } else if (kind < 40 && fits(4)) {
                // A GTE result moved out and used by the next word, which still sees the old value.
                const uint32_t r = reg();
                if (rng_() & 1)
                    c.push_back(cop2_move(M{4, reg(), rng_() % 32}));
                else
                    c.push_back(gte());
                c.push_back(cop2_move(M{rng_() & 1 ? 0 : 2, r, rng_() % 32}));
                c.push_back(rtype(0x26, kSum, kSum, r));
                c.push_back(rtype(0x21, r, r, kRand));
            } else {
                c.push_back(simple());
            }
        }
    }

    // Appends words, checking that the first lands at body index `index`.
    static void put(std::vector<uint32_t>& c, size_t start, uint32_t index, std::initializer_list<uint32_t> words) {
        if (c.size() - start != index) std::abort();
        c.insert(c.end(), words);
    }

    // The copy of routine (kLoops & 15) into kCopyCode and its call: 17 words.
    static void copy_and_call(std::vector<uint32_t>& c, uint32_t slot_word) {
        c.push_back(itype(0x0C, kAddr, kLoops, kRoutineCount - 1));
        c.push_back(rtype(0x00, kAddr, 0, kAddr, 4));
        c.push_back(rtype(0x21, kAddr, kAddr, kBase));
        for (uint32_t k = 0; k < 4; ++k) {
            c.push_back(itype(0x23, kCopyWord, kAddr, kRoutines + 4 * k));
            c.push_back(0);
            c.push_back(itype(0x2B, kCopyWord, kCopy, 4 * k));
        }
        c.push_back(jtype(0x03, kCopyCode));
        c.push_back(slot_word);
    }

    static void code_stores(std::vector<uint32_t>& c) {
        const size_t s = c.size();
        xorshift(c);
        put(c, s, 6, {itype(0x28, kRand, kCodeBase, 4 * 9),        // SB into word 9, two ahead
                      rtype(0x02, kTmp, 0, kRand, 8), itype(0x09, 1, 1, 1),
                      itype(0x09, 2, 2, 0),                          // 9: rewritten immediate
                      itype(0x29, kTmp, kCodeBase, 4 * 12),          // SH into word 12
                      rtype(0x21, 6, 6, 2),
                      itype(0x0E, 3, 3, 0),                          // 12: rewritten immediate
                      itype(0x28, kTmp, kCodeBase, 4 * 16 + 1),      // SB into the delay slot's byte 1
                      rtype(0x21, 6, 6, 3),
                      itype(0x05, 0, kRand, 1),                      // bne kRand, zero, 17
                      itype(0x0E, 4, 4, 0),                          // 16: delay slot, rewritten
                      itype(0x2A, kRand, kCodeBase, 4 * 20 + 1),     // SWL into word 20's immediate
                      rtype(0x02, kTmp, 0, kRand, 3), rtype(0x21, 6, 6, 4),
                      itype(0x09, 5, 5, 0)});                        // 20: rewritten immediate
        // DMA writes word 27, in this line.
        put(c, s, 21, {itype(0x09, kTmp, kCodeBase, 4 * 27), itype(0x2B, kTmp, kIo, 0x10C0), itype(0x0D, kTmp, 0, 1),
                       itype(0x2B, kTmp, kIo, 0x10C4), itype(0x0F, kTmp, 0, 0x0100), itype(0x2B, kTmp, kIo, 0x10C8),
                       rtype(0x21, 7, 7, 1)});                       // 27: DMA's word
        copy_and_call(c, rtype(0x26, 8, 8, 1));
        put(c, s, 45, {rtype(0x26, kSum, kSum, 2), rtype(0x21, kSum, kSum, 3), rtype(0x26, kSum, kSum, 4),
                       rtype(0x21, kSum, kSum, 5), rtype(0x26, kSum, kSum, 7), rtype(0x21, kSum, kSum, 6)});
    }

    // Eight words of a straight line: timer 0's count and I_STAT read and folded.
    static void timer_group(std::vector<uint32_t>& c) {
        c.insert(c.end(), {itype(0x23, 8, kIo, 0x1100), itype(0x09, 1, 1, 1), rtype(0x21, kSum, kSum, 8),
                           itype(0x23, 9, kIo, 0x1070), itype(0x09, 2, 2, 3), rtype(0x26, kSum, kSum, 9),
                           rtype(0x00, kTmp, 0, kSum, 3), rtype(0x21, kSum, kSum, kTmp)});
    }

    static void deadlines_in_lines(std::vector<uint32_t>& c) {
        const size_t s = c.size();
        xorshift(c);
        // Target 40..295 cycles from the mode write, inside the next 96 words.
        // One-shot (mode 0x18): no second interrupt while the handler runs.
        put(c, s, 6, {itype(0x0C, kTmp, kRand, 0xFF), itype(0x09, kTmp, kTmp, 40), itype(0x2B, kTmp, kIo, 0x1108),
                      itype(0x0D, kTmp, 0, 0x18), itype(0x2B, kTmp, kIo, 0x1104)});
        for (int g = 0; g < 12; ++g) timer_group(c);
        // SR closed, the target passes mid-line, SR opened mid-line.
        put(c, s, 107, {mtc0(0, 12), itype(0x0C, kTmp, kRand, 0x3F), itype(0x09, kTmp, kTmp, 20),
                        itype(0x2B, kTmp, kIo, 0x1108), itype(0x0D, kTmp, 0, 0x18), itype(0x2B, kTmp, kIo, 0x1104)});
        for (int g = 0; g < 6; ++g) timer_group(c);
        put(c, s, 161, {mtc0(kSr, 12), itype(0x09, 1, 1, 7), rtype(0x26, 10, 10, kRand),
                        itype(0x04, 0, 0, 1),                            // beq zero, zero, 166
                        itype(0x23, 10, kBase, 8),                       // 165: delay slot load
                        rtype(0x21, kSum, kSum, 10),                     // the old r10
                        rtype(0x26, kSum, kSum, 10),                     // the loaded one
                        // GTE moves: each result reaches its register one word late.
                        cop2_move(4, kRand, 0), cop2_move(0, 11, 0), rtype(0x26, kSum, kSum, 11),
                        rtype(0x21, kSum, kSum, 11), 0x4B400006u, cop2_move(0, 12, 24), rtype(0x26, kSum, kSum, 12),
                        rtype(0x21, kSum, kSum, 12), cop2_move(2, 13, 31), rtype(0x26, kSum, kSum, 13),
                        rtype(0x21, kSum, kSum, 13),
                        // Traps mid-line: overflow half the time, an address error always.
                        rtype(0x20, 14, kRand, kRand), rtype(0x21, kSum, kSum, 14), itype(0x23, 15, kBase, 1),
                        rtype(0x26, kSum, kSum, 15),
                        itype(0x04, 0, 0, 1),                            // beq zero, zero, 185
                        rtype(0x20, 14, 14, kRand),                      // 184: delay slot that may trap
                        rtype(0x26, kSum, kSum, 14),
                        // A software interrupt raised mid-line.
                        itype(0x0D, kTmp, 0, 0x100), mtc0(kTmp, 13), itype(0x09, 1, 1, 1), rtype(0x21, kSum, kSum, 1)});
        for (int g = 0; g < 2; ++g) timer_group(c);
    }

    std::mt19937 rng_;
};

// The vector: the handler's address in k0, as the kernel's own vector does.
inline const uint32_t kVectorCode[] = {
    itype(0x0F, 26, 0, high_half(kHandler)), itype(0x09, 26, 26, low_half(kHandler)), rtype(0x08, 0, 26, 0), 0,
};

// The handler. Interrupts: acknowledge every line and the software ones, count, log the EPC and
// timer 0's count (cycles since the target) and set the next target from that entry, then return
// through RFE to the EPC. Exceptions: count, keep CAUSE, BadVaddr and the EPC sum, resume after
// the faulting word.
inline const uint32_t kHandlerCode[] = {
    itype(0x0F, 26, 0, 0x1F80), mfc0(27, 13), 0, itype(0x0C, 27, 27, 0x7C),
    itype(0x05, 0, 27, 44),  // bne k1, zero, exception
    0,
    itype(0x23, 27, 26, 0x1070), 0, itype(0x2B, 0, 26, 0x1070), mtc0(0, 13),
    itype(0x0F, 26, 0, kData >> 16), itype(0x2B, 27, 26, kLastIstat),
    itype(0x23, 27, 26, kIrqCount), 0, itype(0x09, 27, 27, 1), itype(0x2B, 27, 26, kIrqCount),
    itype(0x0C, 27, 27, kLogEntries - 1), rtype(0x00, 27, 0, 27, 2), rtype(0x21, 27, 27, 26),
    itype(0x2B, 27, 26, kLogSlot),
    itype(0x0F, 26, 0, 0x1F80), itype(0x23, 27, 26, 0x1100), 0, rtype(0x00, 27, 0, 27, 16),
    mfc0(26, 14), 0, rtype(0x26, 27, 27, 26),
    itype(0x0F, 26, 0, kData >> 16), itype(0x2B, 27, 26, kLastEntry), itype(0x23, 26, 26, kLogSlot), 0,
    itype(0x2B, 27, 26, kLog),
    rtype(0x02, 26, 0, 27, 18), rtype(0x26, 27, 27, 26), itype(0x0C, 27, 27, 0x1FF), itype(0x09, 27, 27, 0x100),
    itype(0x0F, 26, 0, kData >> 16), itype(0x23, 26, 26, kLastIstat), 0, itype(0x0C, 26, 26, 0x10),
    itype(0x04, 0, 26, 4),  // beq k0, zero, return: only timer 0's own delivery re-arms it
    itype(0x0F, 26, 0, 0x1F80),
    itype(0x2B, 27, 26, 0x1108), itype(0x0D, 27, 0, 0x58), itype(0x2B, 27, 26, 0x1104),
    // return:
    mfc0(26, 14), 0, rtype(0x08, 0, 26, 0), kRfe,
    // exception:
    itype(0x0F, 26, 0, kData >> 16), itype(0x23, 27, 26, kExcCount), 0, itype(0x09, 27, 27, 1),
    itype(0x2B, 27, 26, kExcCount),
    mfc0(27, 13), 0, itype(0x2B, 27, 26, kLastCause), mfc0(27, 8), 0, itype(0x2B, 27, 26, kLastBad),
    itype(0x23, 27, 26, kEpcSum), mfc0(26, 14), 0, rtype(0x21, 27, 27, 26),
    itype(0x0F, 26, 0, kData >> 16), itype(0x2B, 27, 26, kEpcSum),
    mfc0(26, 14), 0, itype(0x09, 26, 26, 4), rtype(0x08, 0, 26, 0), kRfe,
};

// The leaf the stress body calls: a little work on the pool, a load used at once, and back.
inline const uint32_t kLeafCode[] = {
    rtype(0x21, 1, 1, 2), itype(0x23, 3, kBase, 0x40), rtype(0x26, 4, 4, 3), kJrRa, rtype(0x25, 5, 5, 1),
};

inline void store_words(uint32_t address, const uint32_t* words, size_t count) {
    for (size_t i = 0; i < count; ++i) psx_write_word(address + 4 * uint32_t(i), words[i]);
    dirty_ram_mark_executable_range(address & 0x1FFFFFFFu, 4 * uint32_t(count));
}

// What SPU DMA hands to RAM: routines for the DMA code page, ALU words anywhere else. Restarts
// with every load().
struct DmaSource {
    std::vector<uint32_t> routines;
    std::vector<uint32_t> words;
    size_t next_routine = 0, next_word = 0;
};

inline DmaSource& dma_source() {
    static DmaSource source;
    return source;
}

inline uint32_t dma_source_read() {
    DmaSource& s = dma_source();
    if ((g_dma_cur_madr & 0xFFFFF000u) == (kDmaCode & 0x00FFF000u))
        return s.routines[s.next_routine++ % s.routines.size()];
    return s.words[s.next_word++ % s.words.size()];
}

// Writes a program of `loops` passes over a body of `body_length` words from `seed`, its data,
// vector, handler, leaf and code pages into RAM (marked as interpreted code), registers the DMA
// source and returns the program; it starts at kCode.
inline Program load(uint32_t seed, uint32_t body_length, uint32_t loops, Body kind = Body::Random) {
    Writer writer(seed);
    Program program = writer.build(body_length, loops, kind);
    std::mt19937 data(seed ^ 0x5A5A5A5Au);
    for (uint32_t a = 0; a < kDataBytes; a += 4) psx_write_word(kData + a, data());
    for (uint32_t k = 0; k < kPatchWords; ++k) psx_write_word(kData + kPatchTable + 4 * k, writer.reversible());
    for (uint32_t a = kIrqCount; a < kLog + 4 * kLogEntries; a += 4) psx_write_word(kData + a, 0);
    for (uint32_t k = 0; k < kRoutineCount; ++k) {
        uint32_t words[4];
        writer.routine(words);
        for (uint32_t w = 0; w < 4; ++w) psx_write_word(kData + kRoutines + 16 * k + 4 * w, words[w]);
    }
    DmaSource& source = dma_source();
    source = DmaSource{};
    for (uint32_t k = 0; k < 32; ++k) {
        uint32_t words[4];
        writer.routine(words);
        source.routines.insert(source.routines.end(), words, words + 4);
        source.words.push_back(writer.reversible());
    }
    PsxDmaSpuPort port = {};
    port.spu_dma_read = dma_source_read;
    dma_register_spu_port(&port);

    store_words(kVector, kVectorCode, std::size(kVectorCode));
    store_words(kHandler, kHandlerCode, std::size(kHandlerCode));
    store_words(kLeaf, kLeafCode, std::size(kLeafCode));
    const uint32_t none[4] = {0, 0, kJrRa, 0};
    store_words(kCopyCode, none, 4);
    store_words(kDmaCode, none, 4);
    store_words(kCode, program.code.data(), program.code.size());
    return program;
}

}  // namespace stress_program
