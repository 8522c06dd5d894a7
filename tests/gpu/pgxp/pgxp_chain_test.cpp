// Precise geometry through chains: short guest loops of plain words, loads and stores, their sources
// loaded with precise shadows, run with chains and in the exact-only mode, through the fallback
// dispatcher and as a call into the interpreter back end, leave the same registers, register
// shadows, stored-word shadows (a halfword store shows a register's scalar) and store records, in
// and out of CPU mode.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "gpu/pgxp/pgxp_checkpoint.h"
#include "pgxp_fixture.h"
#include "runtime/clock/clock.h"
#include "runtime/device_service.h"
#include "runtime/interpreter/dispatcher.h"
#include "runtime/interpreter/interp_backend.h"
#include "runtime/interpreter/interp_block.h"
#include "runtime/interpreter/interp_mode.h"
#include "runtime/memory/dirty_ram.h"
#include "runtime/memory/icache.h"
#include "runtime/memory/memory.h"
#include "runtime/overlay/overlay_registry.h"
#include "support/machine/guest_machine.h"
#include "support/machine/machine_reset.h"
#include "tests/runtime/memory/memory_fixture.h"

namespace pgxp_chain_test {

namespace {

using pgxptest::fx;
using pgxptest::i_type;
using pgxptest::r_type;
using pgxptest::word;

constexpr uint32_t kAt = 0x80050000u;
constexpr uint32_t kData = 0x80060000u;  // precise words the loops load
constexpr uint32_t kOut = 0x80061000u;   // where the registers are stored at the end
constexpr uint32_t kReturn = 0x80070000u;  // the back end's call returns here
constexpr uint32_t kS0 = 16, kT0 = 8;
// The registers the loops use and whose shadows the test compares.
constexpr uint32_t kRegs[] = {2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15};

uint32_t addiu(uint32_t rt, uint32_t rs, uint32_t imm) { return i_type(0x09, rs, rt, imm); }
uint32_t lw(uint32_t rt, uint32_t base, uint32_t offset) { return i_type(0x23, base, rt, offset); }
uint32_t lh(uint32_t rt, uint32_t base, uint32_t offset) { return i_type(0x21, base, rt, offset); }
uint32_t lhu(uint32_t rt, uint32_t base, uint32_t offset) { return i_type(0x25, base, rt, offset); }
uint32_t lbu(uint32_t rt, uint32_t base, uint32_t offset) { return i_type(0x24, base, rt, offset); }
uint32_t sw(uint32_t rt, uint32_t base, uint32_t offset) { return i_type(0x2B, base, rt, offset); }
uint32_t sh(uint32_t rt, uint32_t base, uint32_t offset) { return i_type(0x29, base, rt, offset); }
uint32_t sb(uint32_t rt, uint32_t base, uint32_t offset) { return i_type(0x28, base, rt, offset); }
uint32_t bne(uint32_t rs, uint32_t rt, uint32_t from, uint32_t to) { return i_type(0x05, rs, rt, (to - from - 4) / 4); }
uint32_t beq(uint32_t rs, uint32_t rt, uint32_t from, uint32_t to) { return i_type(0x04, rs, rt, (to - from - 4) / 4); }
constexpr uint32_t kNop = 0;

// The words at kData + kStored .. that the loops' stores write, and the seeds' words they may overwrite.
constexpr uint32_t kStored = 0x200, kStoredWords = 8;
// Other words the loops may store to: in the scratchpad, and one outside RAM (in expansion region 1,
// whose slots exist but whose stores leave a chain).
constexpr uint32_t kScratchWords = 0x1F800100u, kOutside = 0x1F000100u;
constexpr uint32_t kS1 = 17;  // the loops' second base register

// A loop body: plain words, loads and stores, and a forward branch over one of them (two blocks a
// pass; the word after the branch is its slot).
struct Case {
    const char* name;
    std::vector<uint32_t> body;
    bool chains = true;  // a chain starts (no block a chain cannot take stands in the loop)
    bool checkpoint = false;  // run inside an open checkpoint, rolled back after
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Whether the body loads or stores: the back end's chains then take none of its blocks under precise
// geometry.
bool accesses(const Case& c) {
    for (uint32_t w : c.body)
        if (w >> 26 >= 0x20 && w >> 26 <= 0x2B) return true;
    return false;
}

// The precise words at kData, loaded into 2 .. 7 before the loop: halves with fractions, a depth,
// small values that have a precise scalar in CPU mode, a pointer.
struct Seed {
    uint32_t reg, value;
    double x, y;
    uint32_t z;
};
const Seed kSeeds[] = {
    {2, word(100, 50), 100.25, 50.75, 7}, {3, word(-20, 7), -19.5, 7.25, 0}, {4, 3, 3.5, 0.0, 0},
    {5, word(12, 0), 12.75, 0.0, 9},      {6, 0x00010000u, 0.0, 1.0, 0},     {7, word(-1, -1), -0.75, -0.5, 0},
};

const Case kCases[] = {
    {"AddsAndSubtractsOfPreciseHalves",
     {r_type(0x21, 2, 3, 9), r_type(0x23, 9, 5, 10), addiu(11, 2, 3), r_type(0x21, 4, 4, 12), addiu(13, 12, 0xFFFF)}},
    {"ShiftsBySixteenAndOthers",
     {r_type(0x00, 0, 2, 9, 16), r_type(0x02, 0, 9, 10, 16), r_type(0x03, 0, 3, 11, 16), r_type(0x02, 0, 2, 12, 1),
      r_type(0x04, 4, 5, 13), r_type(0x06, 4, 3, 14)}},
    {"BitwiseWordsThatCarryAHalfOrNot",
     {r_type(0x26, 2, 6, 9), i_type(0x0C, 2, 10, 0x7FF), i_type(0x0D, 6, 11, 0x1234), i_type(0x0D, 0, 12, 0x8000),
      r_type(0x24, 3, 7, 13), r_type(0x27, 2, 3, 14), i_type(0x0E, 5, 15, 0x0800)}},
    {"MovesCopyTheShadow",
     {r_type(0x25, 2, 0, 9), r_type(0x21, 0, 3, 10), addiu(11, 5, 0), r_type(0x25, 0, 9, 12), r_type(0x23, 0, 4, 13)}},
    {"ResultsWithNothingPreciseFeedLaterWords",
     {r_type(0x2B, 2, 3, 9), addiu(10, 9, 7), r_type(0x21, 10, 9, 11), r_type(0x00, 0, 11, 12, 16),
      i_type(0x0F, 0, 13, 0x8001), addiu(13, 13, 0x10), r_type(0x26, 12, 13, 14), i_type(0x0A, 14, 15, 5)}},
    {"APreciseRegisterOverwrittenThenCopied",
     {r_type(0x2B, 4, 3, 2), r_type(0x25, 2, 0, 9), r_type(0x21, 0, 2, 10), addiu(11, 2, 0), r_type(0x00, 0, 2, 12, 16),
      addiu(3, 0, 9), r_type(0x21, 3, 2, 13), r_type(0x26, 3, 6, 14)}},
    {"BitwiseResultsWithZeroHalvesFeedLaterWords",
     {i_type(0x0C, 2, 9, 1), i_type(0x0C, 6, 10, 0x7000), i_type(0x0E, 9, 13, 0x0800), r_type(0x26, 9, 6, 11),
      r_type(0x00, 0, 9, 14, 16), addiu(12, 10, 4), r_type(0x21, 10, 9, 15), r_type(0x24, 11, 15, 15)}},
    {"ARegisterWrittenAgainAndReadInTheSameBlock",
     {addiu(9, 9, 1), r_type(0x21, 9, 2, 10), addiu(9, 10, 0xFFF0), r_type(0x02, 0, 9, 9, 2), r_type(0x21, 9, 4, 11),
      r_type(0x26, 9, 2, 12)}},
    {"ResultsWithNothingOverwrittenByOthers",
     {i_type(0x0E, 0, 9, 0x0010), r_type(0x2A, 2, 3, 10), r_type(0x02, 0, 10, 9, 1), addiu(11, 9, 5),
      r_type(0x2B, 0, 9, 12), i_type(0x0C, 9, 13, 0x00FF), r_type(0x00, 0, 13, 13, 2), r_type(0x21, 2, 0, 10),
      addiu(14, 10, 1)}},
    // Moves (OR, ADDU and SUBU with register 0, ADDIU of 0) of results with nothing precise, of
    // register 0, of a result whose zero halves are valid and of an exact LUI of 0 (a scalar of 0).
    {"MovesOfResultsStillToBeWritten",
     {r_type(0x2A, 2, 3, 9), r_type(0x25, 9, 0, 10), r_type(0x21, 0, 9, 11), addiu(12, 9, 0), r_type(0x23, 9, 0, 13),
      r_type(0x25, 0, 0, 14), i_type(0x0C, 3, 15, 0x0800), addiu(14, 15, 0), i_type(0x0F, 0, 15, 0),
      r_type(0x25, 15, 0, 9), r_type(0x25, 0, 10, 15)}},
    // One source may carry a half (as rs or rt, both halves with its depth or one alone), the other
    // with nothing precise still to be written or in memory; the result overwrites either source or
    // a register with a scalar for the same value; a LUI still to be written that may carry goes the
    // whole way.
    {"BitwiseWordsWithOnePreciseSource",
     {r_type(0x2B, 0, 0, 9), r_type(0x26, 2, 9, 10), r_type(0x26, 9, 5, 11), r_type(0x2A, 4, 3, 12),
      r_type(0x25, 2, 12, 13), r_type(0x26, 10, 9, 10), r_type(0x26, 9, 11, 9), i_type(0x0F, 0, 15, 0x1234),
      r_type(0x26, 15, 12, 14), r_type(0x24, 12, 6, 15), r_type(0x25, 7, 12, 12), addiu(14, 5, 0xFFF7),
      r_type(0x2B, 0, 0, 13), r_type(0x26, 4, 13, 14)}},
    {"BitwiseWordsWithAPreciseSourceAndAStoredOne",
     {r_type(0x2B, 0, 0, 9), sw(9, kS0, kStored), r_type(0x26, 2, 9, 10), sh(10, kS0, kStored + 4),
      r_type(0x25, 9, 3, 11), r_type(0x26, 11, 9, 9)}},
    {"StoresOfPreciseAndPlainRegisters",
     {sw(2, kS0, kStored), r_type(0x21, 2, 3, 9), sw(9, kS0, kStored + 4), addiu(10, 9, 5), sh(10, kS0, kStored + 8),
      r_type(0x25, 4, 0, 12), sh(5, kS0, kStored + 10), sb(4, kS0, kStored + 12), sw(0, kS0, kStored + 16),
      sh(4, kS0, kStored + 20)}},
    {"AStoreOfAResultStillToBeWritten",
     {addiu(9, 4, 1), sw(9, kS0, kStored), addiu(9, 9, 2), i_type(0x0C, 2, 10, 0x7FF), sw(10, kS0, kStored + 4),
      i_type(0x0F, 0, 11, 0x1234), sw(11, kS0, kStored + 8), addiu(11, 11, 8), sw(11, kS0, kStored + 12),
      r_type(0x00, 0, 2, 12, 16), sw(12, kS0, kStored + 16)}},
    {"StoresIntoTheWordsTheLoopLoads",
     {sb(3, kS0, 8 + 1), r_type(0x21, 2, 0, 9), sh(9, kS0, 12 + 2), addiu(10, 2, 3), sw(10, kS0, 8 + 20),
      sh(7, kS0, kStored + 2), r_type(0x25, 5, 0, 11)}},
    // A load's delay slot reads the register's old value with the loaded shadow; the value lands at
    // the word after (or at the transfer).
    {"WordLoadsOfPreciseWords",
     {lw(9, kS0, 8), addiu(10, 9, 1), r_type(0x21, 9, 3, 11), lw(12, kS0, 20), r_type(0x25, 12, 0, 13),
      r_type(0x21, 2, 0, 15), lw(14, kS0, 24), r_type(0x00, 0, 14, 15, 16), lw(10, kS0, 12), r_type(0x26, 10, 2, 11)}},
    // Results still to be written (nothing precise, zero halves, exact) and precise registers stored
    // as words into the scratchpad and a mirror of RAM (the same slots as kData's), and as halves and
    // bytes, some into words the loop has just stored (values that change with the pass count t0).
    {"StoresOfEveryKindOfSourceAcrossTheMap",
     {i_type(0x0F, 0, kS1, 0x1F80), r_type(0x2A, 2, 3, 9), sw(9, kS1, 0x100), i_type(0x0C, 2, 10, 0x7000),
      sw(10, kS1, 0x104), i_type(0x0F, 0, 11, 0x8002), sw(11, kS1, 0x108), sw(2, kS1, 0x10C), sh(5, kS1, 0x102),
      i_type(0x0F, 0, kS1, 0xA026), r_type(0x21, 2, kT0, 12), sw(5, kS1, kStored), sw(12, kS1, kStored + 4),
      sb(12, kS1, kStored + 1), sh(2, kS1, kStored + 6), sw(9, kS1, kStored + 8), sh(10, kS1, kStored + 8),
      sb(9, kS1, kStored + 15), addiu(13, 5, 2), sw(13, kS0, kStored + 16), sw(0, kS0, kStored + 20)}},
    // A store outside RAM (which counts as a code store) leaves the chain before it.
    {"AStoreOutsideRam",
     {i_type(0x0F, 0, kS1, 0x1F00), r_type(0x2A, 2, 3, 9), sw(9, kS0, kStored), sw(2, kS0, kStored + 4),
      addiu(12, 2, 1), sw(12, kS1, 0x100), sw(9, kS0, kStored + 8), sh(12, kS1, 0x102)}},
    // Stores with a checkpoint open, each pass to other words (4 t0 on from the bases, t0 counting
    // the passes down), so that a chain's are the first into theirs: they journal their slots, which
    // the rollback restores.
    {"StoresWithACheckpointOpen",
     {i_type(0x0F, 0, kS1, 0x1F80), r_type(0x00, 0, kT0, 14, 2), r_type(0x21, kS0, 14, 15), r_type(0x21, kS1, 14, 13),
      r_type(0x2A, 2, 3, 9), sw(9, 15, kStored), addiu(12, 2, 1), sw(12, 13, 0x100 - 4), i_type(0x0F, 0, 11, 0x8002),
      sw(11, 15, kStored + 8), sw(2, 15, kStored - 4), sh(12, kS0, 8 + 2), sb(3, kS0, kStored + 1)},
     true,
     true},
    {"LoadsOfWordsStoredInTheLoop",
     {sw(2, kS0, kStored), lw(9, kS0, kStored), r_type(0x25, 9, 0, 10), r_type(0x21, 9, 3, 11), sh(5, kS0, kStored + 4),
      sh(2, kS0, kStored + 6), addiu(15, 3, 1), lw(12, kS0, kStored + 4), addiu(13, 12, 2), sw(11, kS0, kStored + 8),
      lw(14, kS0, kStored + 8), r_type(0x25, 14, 0, 15)}},
    // The delay slot overwriting the loaded register drops the load.
    {"LoadsOverResultsStillToBeWritten",
     {addiu(9, 4, 1), i_type(0x0C, 2, 10, 0x7FF), lw(9, kS0, 8), r_type(0x21, 9, 2, 11), addiu(12, 9, 0),
      addiu(15, 10, 3), lw(10, kS0, 12), addiu(10, 10, 5), r_type(0x25, 10, 0, 13), lw(14, kS0, 16),
      r_type(0x25, 14, 0, 14)}},
    {"APointerLoadedIntoItsOwnBase",
     {addiu(9, kS0, 0), lw(9, 9, 8), r_type(0x25, 2, 0, 10), r_type(0x21, 9, 0, 14), r_type(0x21, 5, 0, 12),
      addiu(11, kS0, 4), lw(11, 11, 12), r_type(0x21, 11, 5, 12), r_type(0x25, 11, 0, 13)}},
    {"NarrowLoadsAndALoadInTheSlot",
     {lh(9, kS0, 8), r_type(0x21, 9, 3, 10), lhu(11, kS0, 10), r_type(0x25, 11, 0, 12), lw(13, kS0, 16),
      lbu(14, kS0, 12), r_type(0x25, 14, 0, 15), lw(9, kS0, 20), r_type(0x21, 9, 0, 9)},
     false},
};

// The program: s0 = kData, the seeds loaded, t0 counts 5 passes of the body split by a taken
// BEQ over one word (registers 2 and 3 loaded again before it), then every compared register stored with SW at kOut and its low half with SH
// just after; it ends at a return (the halt, where the dispatcher stops).
std::vector<uint32_t> program(const Case& c, uint32_t* halt) {
    std::vector<uint32_t> code;
    const auto at = [&] { return kAt + 4 * uint32_t(code.size()); };
    code.push_back(i_type(0x0F, 0, kS0, kData >> 16));
    for (const Seed& s : kSeeds) code.push_back(lw(s.reg, kS0, 4 * s.reg));
    code.push_back(addiu(kT0, 0, 5));
    const uint32_t top = at();
    // Registers 2 and 3 loaded afresh each pass, in a block of their own before the chain's two.
    code.push_back(lw(2, kS0, 8));
    code.push_back(lw(3, kS0, 12));
    code.insert(code.end(), 4, kNop);  // the loads settled before the chain may start
    code.push_back(beq(0, 0, at(), at() + 8));
    code.push_back(kNop);
    const size_t half = c.body.size() / 2;
    code.insert(code.end(), c.body.begin(), c.body.begin() + long(half));
    code.push_back(beq(0, 0, at(), at() + 12));
    code.push_back(c.body[half]);
    code.push_back(addiu(kT0, kT0, 1000));  // skipped
    code.insert(code.end(), c.body.begin() + long(half) + 1, c.body.end());
    code.push_back(addiu(kT0, kT0, 0xFFFF));
    code.push_back(bne(kT0, 0, at(), top));
    code.push_back(kNop);
    code.push_back(i_type(0x0F, 0, kS0, kOut >> 16));
    code.push_back(i_type(0x0D, kS0, kS0, kOut & 0xFFFF));
    for (uint32_t k = 0; k < sizeof kRegs / sizeof kRegs[0]; ++k) {
        code.push_back(sw(kRegs[k], kS0, 8 * k));
        code.push_back(sh(kRegs[k], kS0, 8 * k + 4));
    }
    *halt = at();
    code.push_back(r_type(0x08, 31, 0, 0));  // JR RA
    code.push_back(kNop);
    return code;
}

struct Shadow {
    int known = 0, live = 0;
    uint32_t value = 0, flags = 0;
    int32_t x = 0, y = 0;
    uint32_t z = 0;
    bool operator==(const Shadow&) const = default;
};

void PrintTo(const Shadow& s, std::ostream* os) {
    *os << "{known " << s.known << ", live " << s.live << ", value " << s.value << ", flags " << s.flags << ", x "
        << s.x << ", y " << s.y << ", z " << s.z << "}";
}

Shadow shadow(int kind, uint32_t key) {
    Shadow s;
    s.known = pgxp_debug_shadow(kind, key, &s.live, &s.value, &s.flags, &s.x, &s.y, &s.z);
    return s;
}

// A store record but for its sequence number.
struct StoreNote {
    uint32_t frame, pc, address, value;
    uint8_t opcode, source_reg, source_live;
    uint16_t source_flags, result_flags;
    int32_t x, y;
    bool operator==(const StoreNote&) const = default;
};

void PrintTo(const StoreNote& n, std::ostream* os) {
    *os << "{pc " << n.pc << ", address " << n.address << ", value " << n.value << ", op " << int(n.opcode)
        << ", reg " << int(n.source_reg) << ", live " << int(n.source_live) << ", flags " << n.source_flags << "/"
        << n.result_flags << ", x " << n.x << ", y " << n.y << "}";
}

// The store ring's records from the one numbered `from` on.
std::vector<StoreNote> store_notes(uint64_t from) {
    const void* base = nullptr;
    uint32_t capacity = 0;
    const uint64_t total = pgxp_store_ring(&base, &capacity);
    std::vector<StoreNote> notes;
    EXPECT_LE(total - from, capacity);
    for (uint64_t k = from; k < total && base != nullptr; ++k) {
        const uint8_t* r = static_cast<const uint8_t*>(base) + 40 * (k % capacity);
        StoreNote n;
        std::memcpy(&n.frame, r + 8, 4);
        std::memcpy(&n.pc, r + 12, 4);
        std::memcpy(&n.address, r + 16, 4);
        std::memcpy(&n.value, r + 20, 4);
        n.opcode = r[24];
        n.source_reg = r[25];
        n.source_live = r[26];
        std::memcpy(&n.source_flags, r + 28, 2);
        std::memcpy(&n.result_flags, r + 30, 2);
        std::memcpy(&n.x, r + 32, 4);
        std::memcpy(&n.y, r + 36, 4);
        notes.push_back(n);
    }
    return notes;
}

struct Outcome {
    uint32_t r[32];
    std::vector<Shadow> regs, stored, loop_stored, rolled_back;
    std::vector<StoreNote> notes;
    uint64_t chains;
};

// backend: the program is called through the interpreter back end, else run by the dispatcher.
Outcome run(const Case& c, bool exact, int cpu_mode, bool backend) {
    testsupport::reset_machine();
    memtest::boot();
    pgxptest::reset();
    pgxp_set_enabled(1);
    pgxp_set_cpu_mode(cpu_mode);
    CPUState cpu;
    testsupport::install_guest_cpu(cpu);
    psx_icache_reset();
    g_psx_icache_active = 0;
    g_interp_exact_only = exact ? 1 : 0;
    uint32_t halt = 0;
    const std::vector<uint32_t> code = program(c, &halt);
    for (size_t k = 0; k < code.size(); ++k) psx_write_word(kAt + 4 * uint32_t(k), code[k]);
    for (const Seed& s : kSeeds) {
        psx_write_word(kData + 4 * s.reg, s.value);
        pgxptest::store_precise(kData + 4 * s.reg, s.value, int32_t(fx(s.x)), int32_t(fx(s.y)), s.z);
    }
    dirty_ram_mark_executable_range(kAt & 0x1FFFFFFFu, 4 * uint32_t(code.size()));
    psx_devices_service_to_now();
    // The overlay registry, once another test has started it, arms the transfer hooks, with which
    // no chain starts.
    const int loader = g_overlay_loader_started;
    g_overlay_loader_started = 0;
    if (c.checkpoint) pgxp_checkpoint_begin();
    const uint64_t chains = interp::block_chain_serial;
    const uint64_t notes = pgxp_store_ring(nullptr, nullptr);
    uint32_t pc = kAt;
    if (backend) {
        cpu.r[31] = kReturn;
        psx_interp_backend_dispatch_call(&cpu, kAt, kReturn);
        EXPECT_EQ(cpu.r[31], kReturn);
    } else {
        for (int i = 0; i < 100 && pc != halt && pc != 0; ++i) {
            if (dirty_ram_dispatch(&cpu, pc, halt) != 1) break;
            pc = cpu.pc;
        }
        EXPECT_EQ(pc, halt);
    }
    g_overlay_loader_started = loader;
    g_interp_exact_only = 0;
    Outcome out;
    std::memcpy(out.r, cpu.r, sizeof out.r);
    out.chains = interp::block_chain_serial - chains;
    out.notes = store_notes(notes);
    for (uint32_t k = 0; k < kStoredWords; ++k) out.loop_stored.push_back(shadow(0, kData + kStored + 4 * k));
    for (const Seed& s : kSeeds) out.loop_stored.push_back(shadow(0, kData + 4 * s.reg));
    for (uint32_t k = 0; k < kStoredWords; ++k) out.loop_stored.push_back(shadow(0, kScratchWords + 4 * k));
    out.loop_stored.push_back(shadow(0, kOutside));
    for (uint32_t k = 0; k < sizeof kRegs / sizeof kRegs[0]; ++k) {
        out.regs.push_back(shadow(1, kRegs[k]));
        out.stored.push_back(shadow(0, kOut + 8 * k));
        out.stored.push_back(shadow(0, kOut + 8 * k + 4));
    }
    if (c.checkpoint) {
        pgxp_checkpoint_rollback();
        for (uint32_t k = 0; k < kStoredWords; ++k) out.rolled_back.push_back(shadow(0, kData + kStored + 4 * k));
        for (const Seed& s : kSeeds) out.rolled_back.push_back(shadow(0, kData + 4 * s.reg));
        for (uint32_t k = 0; k < kStoredWords; ++k) out.rolled_back.push_back(shadow(0, kScratchWords + 4 * k));
    }
    pgxptest::reset();
    return out;
}

class PgxpChain : public ::testing::TestWithParam<Case> {
protected:
    void TearDown() override {
        g_interp_exact_only = 0;
        pgxptest::reset();
        testsupport::reset_machine();
    }
};

TEST_P(PgxpChain, TracksAsTheExactOnlyMode) {
    for (int k = 0; k < 4; ++k) {
        const int cpu_mode = k & 1;
        const bool backend = k >= 2;
        SCOPED_TRACE(testing::Message() << "cpu mode " << cpu_mode << (backend ? ", back end" : ", dispatcher"));
        const Outcome exact = run(GetParam(), true, cpu_mode, backend);
        // Whether a chain starts depends on the blocks the cache already holds (a block leads on to
        // another only once that one is built): a first run fills the cache as the test before may
        // have left it, so the second starts its chains whatever ran before.
        run(GetParam(), false, cpu_mode, backend);
        const Outcome chained = run(GetParam(), false, cpu_mode, backend);
        EXPECT_EQ(exact.chains, 0u);
        if (GetParam().chains && (!backend || !accesses(GetParam()))) { EXPECT_GT(chained.chains, 0u) << "no chain started"; }
        for (int r = 0; r < 32; ++r) EXPECT_EQ(chained.r[r], exact.r[r]) << "r" << r;
        for (size_t k = 0; k < exact.regs.size(); ++k) {
            EXPECT_EQ(chained.regs[k], exact.regs[k]) << "register " << kRegs[k];
            EXPECT_EQ(chained.stored[2 * k], exact.stored[2 * k]) << "word stored from register " << kRegs[k];
            EXPECT_EQ(chained.stored[2 * k + 1], exact.stored[2 * k + 1]) << "half stored from register " << kRegs[k];
        }
        for (size_t k = 0; k < exact.loop_stored.size(); ++k)
            EXPECT_EQ(chained.loop_stored[k], exact.loop_stored[k]) << "word " << k << " the loop stores or loads";
        EXPECT_EQ(chained.rolled_back, exact.rolled_back);
        EXPECT_EQ(chained.notes, exact.notes);
    }
}

INSTANTIATE_TEST_SUITE_P(Words, PgxpChain, ::testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace pgxp_chain_test
