// A generated stress program for the interpreter: random ALU work, loads whose delays show,
// stores, stores into the loop's own code, forward branches with their delay slots, calls to a
// leaf, under timer 0 and vertical-blank interrupts taken by a handler at the exception vector.
#pragma once

#include <cstdint>
#include <iterator>
#include <random>
#include <vector>

#include "runtime/dirty_ram.h"
#include "runtime/memory.h"

namespace stress_program {

// ---- MIPS words ----

inline uint32_t rtype(uint32_t fn, uint32_t rd, uint32_t rs, uint32_t rt, uint32_t sa = 0) {
    return (rs << 21) | (rt << 16) | (rd << 11) | (sa << 6) | fn;
}
inline uint32_t itype(uint32_t op, uint32_t rt, uint32_t rs, uint32_t imm) { return (op << 26) | (rs << 21) | (rt << 16) | (imm & 0xFFFF); }
inline uint32_t jtype(uint32_t op, uint32_t target) { return (op << 26) | ((target >> 2) & 0x03FFFFFFu); }
inline uint32_t mtc0(uint32_t rt, uint32_t rd) { return 0x40800000u | (rt << 16) | (rd << 11); }
inline uint32_t mfc0(uint32_t rt, uint32_t rd) { return 0x40000000u | (rt << 16) | (rd << 11); }
constexpr uint32_t kRfe = 0x42000010u;
constexpr uint32_t kJrRa = 0x03E00008u;

// ---- the stress program ----

constexpr uint32_t kVector = 0x80000080u;
constexpr uint32_t kCode = 0x80040000u;
constexpr uint32_t kLeaf = 0x80048000u;
constexpr uint32_t kData = 0x80060000u;
constexpr uint32_t kDataBytes = 0x800;      // random loads and stores stay below
constexpr uint32_t kPatchTable = 0x900;     // ALU words the program copies into its own code
constexpr uint32_t kPatchWords = 64;
constexpr uint32_t kHandlerCount = 0xFF0;   // the handler's count of deliveries
constexpr uint32_t kBase = 16, kCodeBase = 17, kLoops = 23, kPatch = 24, kIo = 25;

struct Program {
    std::vector<uint32_t> code;  // at kCode
    uint32_t halt = 0;
};

class Writer {
public:
    explicit Writer(uint32_t seed) : rng_(seed) {}

    Program build(uint32_t body_length, uint32_t loops) {
        Program out;
        std::vector<uint32_t>& c = out.code;
        for (uint32_t reg = 1; reg <= 15; ++reg) {
            const uint32_t v = rng_();
            c.push_back(itype(0x0F, reg, 0, v >> 16));
            c.push_back(itype(0x0D, reg, reg, v));
        }
        c.push_back(itype(0x0F, kBase, 0, kData >> 16));
        c.push_back(itype(0x0F, kIo, 0, 0x1F80));
        c.push_back(itype(0x0D, kPatch, 0, 2000));
        c.push_back(itype(0x2B, kPatch, kIo, 0x1108));  // timer 0 target
        c.push_back(itype(0x0D, kPatch, 0, 0x58));      // reset and repeated interrupt at target
        c.push_back(itype(0x2B, kPatch, kIo, 0x1104));
        c.push_back(itype(0x2B, 0, kIo, 0x1100));
        c.push_back(itype(0x0D, kPatch, 0, 0x11));      // vertical blank and timer 0
        c.push_back(itype(0x2B, kPatch, kIo, 0x1074));
        c.push_back(itype(0x2B, 0, kIo, 0x1070));
        c.push_back(itype(0x0D, kPatch, 0, 0x401));
        c.push_back(mtc0(kPatch, 12));
        c.push_back(0);
        c.push_back(itype(0x0D, kPatch, 0, 0));  // a NOP word for a patch whose load was branched over
        c.push_back(itype(0x0D, kLoops, 0, loops));
        const uint32_t body_start = kCode + 4 * uint32_t(c.size()) + 8;
        c.push_back(itype(0x0F, kCodeBase, 0, body_start >> 16));
        c.push_back(itype(0x0D, kCodeBase, kCodeBase, body_start));
        body(c, body_length);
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
        case 0: return rtype(rng_() % 3 == 0 ? 0x00 : (rng_() & 1) ? 0x02 : 0x03, rd, 0, rt, rng_() % 32);
        case 1: {
            static const uint32_t kOps[] = {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F};
            return itype(kOps[rng_() % 7], rd, rs, rng_());
        }
        default: return rtype(kFns[rng_() % 11], rd, rs, rt);
        }
    }

private:
    uint32_t reg() { return 1 + rng_() % 15; }

    // Any one instruction that may sit in a delay slot: ALU, a load, a store, multiply or divide,
    // or a move from HI or LO.
    uint32_t simple() {
        switch (rng_() % 10) {
        case 0: case 1: {
            static const uint32_t kLoads[] = {0x20, 0x24, 0x21, 0x25, 0x23, 0x22, 0x26};
            const uint32_t op = kLoads[rng_() % 7];
            return itype(op, reg(), kBase, aligned_offset(op));
        }
        case 2: {
            static const uint32_t kStores[] = {0x28, 0x29, 0x2B, 0x2A, 0x2E};
            const uint32_t op = kStores[rng_() % 5];
            return itype(op, reg(), kBase, aligned_offset(op));
        }
        case 3: return rtype(0x18 + rng_() % 4, 0, reg(), reg());
        case 4: return rtype((rng_() & 1) ? 0x10 : 0x12, reg(), 0, 0);
        default: return alu();
        }
    }

    uint32_t aligned_offset(uint32_t op) {
        const uint32_t offset = rng_() % kDataBytes;
        switch (op) {
        case 0x21: case 0x25: case 0x29: return offset & ~1u;
        case 0x23: case 0x2B: return offset & ~3u;
        default: return offset;
        }
    }

    void body(std::vector<uint32_t>& c, uint32_t length) {
        std::vector<bool> patch_slot(length, false);
        for (uint32_t i = 0; i < length / 16; ++i) patch_slot[rng_() % length] = true;
        uint32_t i = 0;
        auto free_at = [&](uint32_t k) { return k < length && !patch_slot[k]; };
        while (i < length) {
            if (patch_slot[i]) {
                c.push_back(alu());
                ++i;
                continue;
            }
            const uint32_t kind = rng_() % 12;
            if (kind == 0 && free_at(i + 1)) {
                // A store into this loop's own code, ahead of or behind the store.
                uint32_t slot = rng_() % length;
                while (!patch_slot[slot]) slot = (slot + 1) % length;
                c.push_back(itype(0x23, kPatch, kBase, kPatchTable + 4 * (rng_() % kPatchWords)));
                c.push_back(itype(0x2B, kPatch, kCodeBase, 4 * slot));
                i += 2;
            } else if (kind <= 2 && free_at(i + 1)) {
                // A forward branch over up to three instructions, its delay slot any simple one.
                const uint32_t skip = rng_() % 4;
                if (i + 2 + skip > length) {
                    c.push_back(alu());
                    ++i;
                    continue;
                }
                const uint32_t offset = skip + 1;
                switch (rng_() % 6) {
                case 0: c.push_back(itype(0x04, reg(), reg(), offset)); break;
                case 1: c.push_back(itype(0x05, reg(), reg(), offset)); break;
                case 2: c.push_back(itype(0x06, 0, reg(), offset)); break;
                case 3: c.push_back(itype(0x07, 0, reg(), offset)); break;
                default: c.push_back(itype(0x01, rng_() & 1, reg(), offset)); break;
                }
                c.push_back(simple());
                i += 2;
            } else if (kind == 3 && free_at(i + 1)) {
                c.push_back(jtype(0x03, kLeaf));
                c.push_back(simple());
                i += 2;
            } else {
                c.push_back(simple());
                ++i;
            }
        }
    }

    std::mt19937 rng_;
};

// The vector's handler: acknowledges every line, counts the delivery and returns through RFE.
inline const uint32_t kHandler[] = {
    itype(0x0F, 26, 0, 0x1F80), itype(0x2B, 0, 26, 0x1070),
    itype(0x0F, 26, 0, kData >> 16), itype(0x23, 27, 26, kHandlerCount), 0,
    itype(0x09, 27, 27, 1), itype(0x2B, 27, 26, kHandlerCount),
    mfc0(26, 14), 0, rtype(0x08, 0, 26, 0), kRfe,
};

// The leaf the stress body calls: a little work on the pool, a load used at once, and back.
inline const uint32_t kLeafCode[] = {
    rtype(0x21, 1, 1, 2), itype(0x23, 3, kBase, 0x40), rtype(0x26, 4, 4, 3), kJrRa, rtype(0x25, 5, 5, 1),
};

inline void store_words(uint32_t address, const uint32_t* words, size_t count) {
    for (size_t i = 0; i < count; ++i) psx_write_word(address + 4 * uint32_t(i), words[i]);
    dirty_ram_mark_executable_range(address & 0x1FFFFFFFu, 4 * uint32_t(count));
}

// Writes a program of `loops` passes over a body of `body_length` instructions from `seed`, its
// data, handler and leaf into RAM (marked as interpreted code) and returns it; it starts at kCode.
inline Program load(uint32_t seed, uint32_t body_length, uint32_t loops) {
    Writer writer(seed);
    Program program = writer.build(body_length, loops);
    std::mt19937 data(seed ^ 0x5A5A5A5Au);
    for (uint32_t a = 0; a < kDataBytes; a += 4) psx_write_word(kData + a, data());
    for (uint32_t k = 0; k < kPatchWords; ++k) psx_write_word(kData + kPatchTable + 4 * k, writer.alu());
    store_words(kVector, kHandler, std::size(kHandler));
    store_words(kLeaf, kLeafCode, std::size(kLeafCode));
    store_words(kCode, program.code.data(), program.code.size());
    return program;
}

}  // namespace stress_program
