// Chains of blocks in both interpretation loops: each program runs in the exact-only mode, with
// blocks and no chains (an armed check observer has every check made one by one) and with chains,
// and all three leave the same registers, RAM, cycles, executed marks, instruction, store and check
// counts and maintenance cycles; the two runs with blocks also enter the same blocks, count the same
// code stores, and in the fallback dispatcher count the same instructions in its loop. The programs
// end their chains in every way a chain ends: a device service falling due inside it, the checks'
// maintenance, a block a chain does not take, a transfer off the page, the return address, a
// misaligned JR and the instruction guard; and chains of blocks that load and store leave them at
// every access they do not make: a device register, a scratchpad load, a store onto code and a
// misaligned store.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <initializer_list>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "block_run_fixture.h"
#include "interp_fixture.h"
#include "tests/runtime/memory/memory_fixture.h"
#include "runtime/bios/bios_registry.h"
#include "runtime/bios/guest_tty.h"
#include "runtime/clock/clock.h"
#include "runtime/device_service.h"
#include "runtime/exceptions/exception_hooks.h"
#include "runtime/exceptions/interrupts.h"
#include "runtime/exceptions/irq_check.h"
#include "runtime/interpreter/dispatcher.h"
#include "runtime/interpreter/interp_backend.h"
#include "runtime/interpreter/interp_block.h"
#include "runtime/interpreter/interp_mode.h"
#include "runtime/interpreter/interp_pgxp.h"
#include "runtime/interpreter/interp_ws.h"
#include "runtime/memory/dirty_ram.h"
#include "runtime/memory/icache.h"
#include "runtime/memory/memory.h"
#include "runtime/mod_guest_hooks.h"
#include "runtime/overlay/overlay_registry.h"
#include "support/machine/guest_machine.h"
#include "support/machine/machine_reset.h"

namespace block_chain_test {

namespace {

using namespace block_run;
using namespace block_run::words;

constexpr uint32_t kS0 = 16, kT0 = 8, kT1 = 9, kT2 = 10, kV0 = 2, kV1 = 3, kRa = 31;

uint32_t sh(uint32_t rt, uint32_t base, uint32_t offset) { return I(0x29, base, rt, offset); }
uint32_t slt(uint32_t rd, uint32_t rs, uint32_t rt) { return R(0x2A, rs, rt, rd); }
uint32_t sll(uint32_t rd, uint32_t rt, uint32_t sa) { return R(0x00, 0, rt, rd, sa); }
uint32_t j(uint32_t to) { return interp_test::J(0x02, to); }

enum class Route { kDispatcher, kBackend, kBackendUncached };

struct Program {
    std::string name;
    std::vector<uint32_t> code;  // at kAt, two pages at most, both interpreted code
    uint32_t halt;               // the run's return address
    Event event;
    std::vector<Route> routes;
    std::vector<std::pair<uint32_t, uint32_t>> words = {};  // more words, at their addresses
    // Its chains need blocks that load or store, which only the fallback dispatcher's chains take.
    bool accessing = false;
};

void PrintTo(const Program& program, std::ostream* os) { *os << program.name; }

// The end of a program: a block whose second word is the return address (no chain enters it; its
// first word runs as a single step), or a transfer straight onto the return address.
uint32_t end_program(std::vector<uint32_t>& c, bool inside_a_block) {
    if (inside_a_block) c.push_back(addiu(kV1, kV1, 7));
    const uint32_t halt = at(c);
    c.push_back(b(halt, halt));
    c.push_back(NOP);
    return halt;
}

// t0 counts `passes` down around the words `body` adds, the loop's branch back with `slot`.
template <typename Body>
void counted_loop(std::vector<uint32_t>& c, uint32_t passes, uint32_t slot, Body body) {
    set(c, kT0, passes);
    const uint32_t top = at(c);
    body(top);
    c.push_back(addiu(kT0, kT0, 0xFFFF));
    c.push_back(bne(kT0, 0, at(c), top));
    c.push_back(slot);
}

// Pure blocks ending in a taken BEQ, a J, a taken BGEZ, a BLEZ not taken and a taken BNE, each
// skipping a word, chained around a loop; the loop's last transfer leaves for the return address,
// straight or into the block that holds it.
Program pure_loop(const char* name, uint32_t passes, bool end_inside_a_block, Event event) {
    std::vector<uint32_t> c;
    const auto skip_one = [&](uint32_t transfer) {
        c.push_back(transfer);
        c.push_back(addiu(kT1, kT1, 1));     // slot
        c.push_back(addiu(kV0, kV0, 1000));  // skipped
    };
    counted_loop(c, passes, addu(kV1, kV1, kV0), [&](uint32_t) {
        c.push_back(addiu(kV0, kV0, 1));
        skip_one(b(at(c), at(c) + 12));
        c.push_back(addiu(kV0, kV0, 2));
        skip_one(j(at(c) + 12));
        skip_one(branch(0x01, kV0, 1, at(c), at(c) + 12));  // bgez v0
        c.push_back(branch(0x06, kT0, 0, at(c), at(c) + 12));  // blez t0, never taken in the loop
        c.push_back(addiu(kV0, kV0, 4));
        c.push_back(R(0x02, 0, kV0, kT2, 3));                // srl t2, v0, 3
        skip_one(bne(kT2, 0, at(c), at(c) + 12));
    });
    if (end_inside_a_block) {
        c.push_back(b(at(c), at(c) + 8));
        c.push_back(NOP);
    }
    const uint32_t halt = end_program(c, end_inside_a_block);
    return Program{name, c, halt, event, {Route::kDispatcher, Route::kBackend, Route::kBackendUncached}};
}

// Blocks of one word or none before a transfer, ending in every kind of branch and a J, taken and
// not: each skips a word that adds its own weight to s0. v0 runs from 7 down to -8 across zero, three
// times (the passes after the first meet every block built, as chains need them), v1 (v0 +
// INT32_MAX) across INT32_MAX and INT32_MIN; a branch to the next transfer starts a block of none,
// one that falls through a block of one.
Program tiny_blocks() {
    std::vector<uint32_t> c;
    set(c, kT1, 0x7FFFFFFFu);
    counted_loop(c, 48, addu(kV1, kV1, kS0), [&](uint32_t) {
        c.push_back(I(0x0C, kT0, 11, 15));  // andi t3, t0, 15
        c.push_back(addiu(kV0, 11, 0xFFF8));
        c.push_back(addu(kV1, kV0, kT1));
        const std::initializer_list<std::pair<uint32_t, std::array<uint32_t, 2>>> branches = {
            {0x04, {kV0, 0}},  {0x05, {kV0, 0}},   {0x06, {kV0, 0}}, {0x07, {kV0, 0}}, {0x01, {kV0, 0}},
            {0x01, {kV0, 1}},  {0x06, {kV1, 0}},   {0x07, {kV1, 0}}, {0x01, {kV1, 0}}, {0x01, {kV1, 1}},
            {0x04, {kV1, kT1}}, {0x05, {kV1, kT1}}, {0x02, {0, 0}}};
        uint32_t weight = 1;
        for (const auto& [op, regs] : branches) {
            const uint32_t from = at(c);
            c.push_back(op == 0x02 ? j(from + 12) : branch(op, regs[0], regs[1], from, from + 12));
            c.push_back(addiu(kT2, kT2, 1));  // slot
            c.push_back(addiu(kS0, kS0, weight));  // skipped where taken
            weight <<= 1;
        }
    });
    const uint32_t halt = end_program(c, false);
    return Program{"TinyBlocksWithEveryBranch", c, halt, kNoEvent,
                   {Route::kDispatcher, Route::kBackend, Route::kBackendUncached}};
}

// A loop of one pure block, 20,000 passes: more checks than the quiet route counts between two of
// its maintenance turns.
Program maintenance_loop() {
    std::vector<uint32_t> c;
    counted_loop(c, 20000, addu(kV0, kV0, kT1), [&](uint32_t) { c.push_back(addiu(kT1, kT1, 3)); });
    const uint32_t halt = end_program(c, true);
    return Program{"TheMaintenanceFallsDue", c, halt, kNoEvent, {Route::kDispatcher, Route::kBackend}};
}

// Pure blocks meeting blocks that are not: a store, a load, a call (JAL) of a pure leaf that returns
// by JR, and a plain word with a load in flight.
Program impure_blocks() {
    std::vector<uint32_t> c;
    const uint32_t leaf = kAt + 0x400;
    set(c, kS0, kData);
    counted_loop(c, 60, addiu(kV1, kV1, 1), [&](uint32_t) {
        c.push_back(addiu(kV0, kV0, 1));
        c.push_back(b(at(c), at(c) + 8));
        c.push_back(NOP);
        c.push_back(sw(kV0, kS0, 0));  // a store
        c.push_back(addiu(kV0, kV0, 2));
        c.push_back(b(at(c), at(c) + 8));
        c.push_back(addu(kV1, kV1, kV0));
        c.push_back(lw(kT1, kS0, 0));  // a load; the next word runs while it is in flight
        c.push_back(addu(kV0, kV0, kT1));
        c.push_back(b(at(c), at(c) + 8));
        c.push_back(NOP);
        c.push_back(jal(leaf));
        c.push_back(addiu(kV0, kV0, 3));
    });
    const uint32_t halt = end_program(c, false);
    while (at(c) < leaf) c.push_back(NOP);
    c.push_back(addiu(kV0, kV0, 5));
    c.push_back(jr(kRa));
    c.push_back(addu(kV1, kV1, kV0));
    return Program{"BlocksThatAreNotPure", c, halt, kNoEvent,
                   {Route::kDispatcher, Route::kBackend, Route::kBackendUncached}};
}

// Words at `offset` from kAt, the words between them no-ops.
void put(std::vector<uint32_t>& c, uint32_t offset, std::initializer_list<uint32_t> words) {
    if (c.size() < offset / 4 + words.size()) c.resize(offset / 4 + words.size(), NOP);
    std::copy(words.begin(), words.end(), c.begin() + offset / 4);
}

// Pure blocks crossing between two pages: a J from the end of the first page into the second and a
// branch back, and JRs onto the first page's KSEG1 alias (another page that reduces to it) and back.
Program across_pages() {
    std::vector<uint32_t> c;
    const uint32_t top = kAt + 0x14, back = kAt + 0x20, rejoin = kAt + 0x28, alias = (kAt + 0x800) | 0x20000000u;
    const uint32_t last = kAt + 0xFF0, second = kAt + 0x1000;
    put(c, 0x00, {lui(kT2, alias >> 16), ori(kT2, kT2, alias & 0xFFFF), lui(kS0, rejoin >> 16),
                  ori(kS0, kS0, rejoin & 0xFFFF), addiu(kT0, 0, 40)});
    put(c, top - kAt, {addiu(kV0, kV0, 1), j(last), NOP});
    put(c, back - kAt, {jr(kT2), addiu(kV0, kV0, 2)});
    put(c, rejoin - kAt, {addiu(kT0, kT0, 0xFFFF), bne(kT0, 0, rejoin + 4, top), addiu(kV1, kV1, 1)});
    const uint32_t halt = end_program(c, true);
    put(c, 0x800, {addiu(kV0, kV0, 6), jr(kS0), NOP});
    put(c, last - kAt, {addiu(kV0, kV0, 3), j(second), addiu(kV0, kV0, 4), NOP});
    put(c, second - kAt, {addiu(kV0, kV0, 5), b(second + 4, back), NOP});
    return Program{"TransfersOffThePage", c, halt, kNoEvent, {Route::kDispatcher, Route::kBackend}};
}

// The return address at the start of a pure block that the loop runs on its first passes, while
// the stack pointer is not the call's: the code module's call returns at the first arrival with
// the call's stack pointer. A chain that went on there would set t3 and end at PC 0.
Program return_with_the_stack_pointer() {
    std::vector<uint32_t> c;
    const uint32_t b1 = kAt + 0x20, b2 = kAt + 0x30, h = kAt + 0x40, after = kAt + 0x50, out = kAt + 0x80;
    put(c, 0x00, {addiu(29, 29, 0xFFF8), lui(kT0, 0), ori(kT0, kT0, 3), b(kAt + 12, b1), NOP});
    put(c, b1 - kAt, {addiu(kV0, kV0, 1), b(b1 + 4, b2), NOP});
    put(c, b2 - kAt, {addiu(kV0, kV0, 2), b(b2 + 4, h), NOP});
    put(c, h - kAt, {addiu(kV1, kV1, 1), addiu(kT0, kT0, 0xFFFF), branch(0x07, kT0, 0, h + 8, b1), NOP});  // bgtz
    put(c, after - kAt, {addiu(29, 29, 8), bne(11, 0, after + 4, out), addiu(11, 0, 1), b(after + 12, b1), NOP});
    put(c, out - kAt, {jr(0), NOP});
    return Program{"TheReturnAddressStartsABlock", c, h, kNoEvent, {Route::kBackend}};
}

// A pure loop whose way out is a JR to a misaligned address: the address error is taken at the JR.
Program misaligned_jr() {
    std::vector<uint32_t> c;
    set(c, kT2, kAt + 0x102);
    counted_loop(c, 5, addiu(kV1, kV1, 1), [&](uint32_t) { c.push_back(addiu(kV0, kV0, 1)); });
    c.push_back(jr(kT2));
    c.push_back(addiu(kV0, kV0, 2));
    const uint32_t halt = end_program(c, false);
    return Program{"AMisalignedJr", c, halt, kNoEvent, {Route::kDispatcher}};
}

// A pure loop of more instructions than the fallback dispatcher's run may count: the run yields at
// its instruction guard and the next run goes on.
Program past_the_guard() {
    std::vector<uint32_t> c;
    counted_loop(c, 400000, addiu(kV1, kV1, 1), [&](uint32_t) { c.push_back(addiu(kV0, kV0, 1)); });
    const uint32_t halt = end_program(c, true);
    return Program{"PastTheInstructionGuard", c, halt, kNoEvent, {Route::kDispatcher}};
}

// Blocks that load and store RAM, none of them pure, around a loop: a word load used after its
// delay slot (LW, NOP, SLT), a load whose delay slot reads the old value (LW, ADDU) and lands at the
// transfer, whose slot uses it, a store after plain words at an address they work out, half-word and
// byte stores, a copy whose store follows its load's delay slot while the countdown runs, a store
// that leaves the countdown running into the plain words after it, and a load after a store; the
// loop's branch back stores too.
Program ram_loop(const char* name, uint32_t passes, Event event) {
    std::vector<uint32_t> c;
    set(c, kS0, kData);
    set(c, 11, 0x12345);  // t3
    const auto skip = [&](uint32_t slot) {
        c.push_back(b(at(c), at(c) + 8));
        c.push_back(slot);
    };
    counted_loop(c, passes, addiu(kV1, kV1, 1), [&](uint32_t) {
        c.push_back(lw(kT1, kS0, 4));
        c.push_back(NOP);
        c.push_back(slt(kT2, kV0, kT1));
        skip(addu(kV1, kV1, kT2));
        c.push_back(lw(kT1, kS0, 8));
        c.push_back(addu(kV0, kV0, kT1));  // the old t1
        skip(addu(kV1, kV1, kT1));         // the loaded t1
        c.push_back(sll(kT2, kT0, 2));
        c.push_back(addu(kT2, kT2, kS0));
        c.push_back(addiu(kV0, kV0, 3));
        c.push_back(sw(kV0, kT2, 0x40));
        skip(addiu(kV1, kV1, 2));
        c.push_back(sh(kV1, kS0, 0x82));
        c.push_back(sb(kV0, kS0, 0x85));
        skip(NOP);
        c.push_back(lw(12, kS0, 12));  // t4
        c.push_back(addiu(13, kT2, 0x40));
        c.push_back(addiu(14, 11, 1));
        c.push_back(sw(12, 13, 0xC0));
        skip(addu(11, 11, 12));
        c.push_back(lw(12, kS0, 16));
        c.push_back(addiu(13, 13, 1));
        c.push_back(sw(kV1, kS0, 0x24));  // names neither t4 nor ...
        c.push_back(addiu(14, 14, 1));    // ... this word: the countdown still runs
        c.push_back(addu(11, 11, 12));
        skip(NOP);
        c.push_back(sw(kV0, kS0, 0x30));
        c.push_back(addiu(kV0, kV0, 1));
        c.push_back(lw(kT1, kS0, 4));  // after a store, in the same block
        c.push_back(NOP);
        c.push_back(addu(kV1, kV1, kT1));
        skip(NOP);
        c.push_back(sw(kV1, kS0, 0x10));
    });
    const uint32_t halt = end_program(c, true);
    return Program{name, c, halt, event, {Route::kDispatcher, Route::kBackend, Route::kBackendUncached}, {}, true};
}

// Blocks whose word load lands at their transfer (the load's delay slot right before it), each
// followed by words that run while the loaded register's countdown still runs: a pure block, a word
// load (its issue cycle absorbed), one whose base is the counted-down register, one whose delay slot
// overwrites what it loads, and a store; and loads landing at a BNE and a JR that read them. s0+0x20
// holds kData, s0+0x24 the JR's target (in KSEG0: the program runs there only).
Program credit_loop(const char* name, uint32_t passes, Event event) {
    std::vector<uint32_t> c;
    set(c, kS0, kData);
    c.push_back(sw(kS0, kS0, 0x20));
    const size_t target_at = c.size();
    c.push_back(NOP);  // lui t7, the JR's target
    c.push_back(NOP);  // ori
    c.push_back(sw(15, kS0, 0x24));
    const auto skip = [&](uint32_t slot) {
        c.push_back(b(at(c), at(c) + 12));
        c.push_back(slot);
        c.push_back(addiu(kV0, kV0, 1000));  // skipped
    };
    const auto landing = [&](uint32_t rt, uint32_t offset) {
        c.push_back(lw(rt, kS0, offset));
        c.push_back(addiu(kV0, kV0, 1));  // the delay slot
        skip(addu(kV1, kV1, kV0));        // the load lands at the transfer
    };
    uint32_t jr_target = 0;
    counted_loop(c, passes, addiu(kV1, kV1, 1), [&](uint32_t) {
        landing(kT1, 4);
        c.push_back(addiu(14, 14, 1));  // t6: a pure block
        skip(NOP);
        landing(kT1, 4);
        c.push_back(lw(12, kS0, 8));  // t4
        c.push_back(NOP);
        c.push_back(slt(kT2, kT1, 12));
        skip(addu(kV1, kV1, kT2));
        landing(kT1, 0x20);
        c.push_back(lw(12, kT1, 4));  // based on t1, counting down
        c.push_back(addu(kV0, kV0, kT1));
        c.push_back(addu(kV1, kV1, 12));
        skip(NOP);
        landing(kT1, 4);
        c.push_back(lw(12, kS0, 12));
        c.push_back(addiu(12, kT1, 3));  // overwrites t4: the load is dropped
        c.push_back(sll(13, 12, 2));
        skip(addu(kV0, kV0, 13));
        c.push_back(lw(kT1, kS0, 0x44));
        c.push_back(addiu(kV0, kV0, 2));
        c.push_back(bne(kT1, kV1, at(c), at(c) + 12));  // reads t1 as it lands
        c.push_back(addu(kV1, kV1, kT1));
        c.push_back(addiu(kV0, kV0, 100));  // runs while t1 == v1
        c.push_back(lw(kT2, kS0, 0x24));
        c.push_back(addiu(kV0, kV0, 3));
        c.push_back(jr(kT2));  // reads t2 as it lands
        c.push_back(addu(kV1, kV1, kT2));
        c.push_back(addiu(kV0, kV0, 1000));  // skipped
        jr_target = at(c);
        landing(kT1, 4);
        c.push_back(sw(kV0, kS0, 0x40));
        c.push_back(sw(kV1, kS0, 0x44));
        skip(addiu(kT1, kT1, 1));
        c.push_back(sw(kV0, kS0, 0x48));
    });
    c[target_at] = lui(15, jr_target >> 16);
    c[target_at + 1] = ori(15, 15, jr_target & 0xFFFF);
    const uint32_t halt = end_program(c, true);
    return Program{name, c, halt, event, {Route::kDispatcher, Route::kBackend}, {}, true};
}

// Loads and stores that leave a chain to the block's route: a store into the scratchpad (which the
// chain makes) and a load from it, a store to a device register (I_MASK, its value kept) and a load
// of one (I_STAT), between blocks a chain takes.
Program devices_and_scratchpad() {
    std::vector<uint32_t> c;
    set(c, kS0, kData);
    set(c, kT2, 0x1F800000u);
    set(c, 11, 0x1F801070u);  // t3: I_STAT, I_MASK after it
    counted_loop(c, 40, addiu(kV1, kV1, 1), [&](uint32_t) {
        c.push_back(sw(kV0, kT2, 0x10));
        c.push_back(addiu(kV0, kV0, 1));
        c.push_back(b(at(c), at(c) + 8));
        c.push_back(sw(kV0, kS0, 0));
        c.push_back(lw(kT1, kT2, 0x10));
        c.push_back(NOP);
        c.push_back(addu(kV1, kV1, kT1));
        c.push_back(b(at(c), at(c) + 8));
        c.push_back(NOP);
        c.push_back(lw(12, 11, 4));
        c.push_back(NOP);
        c.push_back(sw(12, 11, 4));
        c.push_back(lw(13, 11, 0));
        c.push_back(addu(kV0, kV0, 12));
        c.push_back(b(at(c), at(c) + 8));
        c.push_back(NOP);
        c.push_back(sw(kV1, kS0, 4));
    });
    const uint32_t halt = end_program(c, true);
    return Program{"ScratchpadAndDeviceRegisters", c, halt, kNoEvent,
                   {Route::kDispatcher, Route::kBackend, Route::kBackendUncached}, {}, true};
}

// A loop that stores onto its own code: each pass rewrites the word after the store in the block it
// runs first (the first pass with another word, which runs next) and, in the block after, the word of
// the load before the store, with itself.
Program own_code_store() {
    std::vector<uint32_t> c;
    set(c, kS0, kAt);
    set(c, kT2, addiu(kV0, kV0, 5));
    counted_loop(c, 30, addiu(kV1, kV1, 1), [&](uint32_t top) {
        c.push_back(sw(kT2, kS0, top + 4 - kAt));
        c.push_back(addiu(kV0, kV0, 1));  // rewritten by the first pass, right before it runs
        c.push_back(addiu(kV1, kV1, 2));
        c.push_back(b(at(c), at(c) + 8));
        c.push_back(NOP);
        c.push_back(sw(kT0, kS0, 0x800));  // RAM on the code's page, off the code
        const uint32_t load = at(c);
        c.push_back(lw(kT1, kS0, load - kAt));
        c.push_back(NOP);
        c.push_back(sw(kT1, kS0, load - kAt));  // the load's own word
        c.push_back(b(at(c), at(c) + 8));
        c.push_back(addu(kV1, kV1, kT1));
    });
    const uint32_t halt = end_program(c, true);
    return Program{"AStoreOntoTheLoopsOwnCode", c, halt, kNoEvent, {Route::kDispatcher, Route::kBackend}};
}

// A loop whose store turns misaligned on its 31st pass: the address error is taken at the store.
Program misaligned_store() {
    std::vector<uint32_t> c;
    set(c, kS0, kData);
    counted_loop(c, 40, addiu(kV1, kV1, 1), [&](uint32_t) {
        c.push_back(I(0x0B, kT0, kT1, 10));  // sltiu t1, t0, 10
        c.push_back(sll(kT1, kT1, 1));
        c.push_back(addu(kT1, kT1, kS0));
        c.push_back(sw(kV0, kT1, 0x20));
        c.push_back(addiu(kV0, kV0, 1));
    });
    const uint32_t halt = end_program(c, false);
    return Program{"AMisalignedStore", c, halt, kNoEvent, {Route::kDispatcher}};
}

// The run's modes: the single steps alone; blocks, every check made one by one (the check observer
// keeps a chain from starting); blocks and chains.
enum class Mode { kExact, kObserved, kChained };

void observe_nothing(uint64_t, uint32_t) {}

// The cycles at which the checks' maintenance polled the debug server.
std::vector<uint64_t> s_maintained_at;
void note_maintenance() { s_maintained_at.push_back(psx_get_cycle_count()); }

// What a run arms besides: nothing; widescreen tables that name no site of the program; a mod
// function-entry hook at the pure loop's top, which every pass's branch back reaches; or
// precise-geometry hooks that see every plain word. What the hooks saw is kept in s_seen.
enum class Armed { kNothing, kWidescreenTables, kEntryHook, kPrecise };
Armed s_armed = Armed::kNothing;
constexpr uint32_t kLoopTop = kAt + 8;  // pure_loop's: after the two words that set t0
std::vector<uint32_t> s_seen;

int note_entry(CPUState*, uint32_t address) {
    s_seen.push_back(address);
    return 0;
}
void note_alu(CPUState*, uint32_t word, uint32_t result, uint32_t a, uint32_t b) {
    s_seen.insert(s_seen.end(), {word, result, a, b});
}
void ignore_load(CPUState*, uint32_t, uint32_t, uint32_t) {}
void ignore_muldiv(CPUState*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}
const InterpPgxpHooks kNoteAlu = {ignore_load, ignore_load, note_alu, ignore_muldiv, ignore_load};

// The transfer marks as the run found them: other tests' marks would reach the entry hook too.
uint64_t s_marks[64];

void arm(Armed armed) {
    std::memcpy(s_marks, g_psx_transfer_marks, sizeof s_marks);
    static InterpWsHooks tables{};
    tables.site_lo = 0xFFFFFFFFu;  // empty site tables, no automatic recognition
    tables.site_span = 0;
    switch (armed) {
    case Armed::kNothing: break;
    case Armed::kWidescreenTables: interp_ws_install(&tables); break;
    case Armed::kEntryHook:
        g_psx_mod_guest_hooks.function_entry = note_entry;
        g_psx_mod_function_entry_hooks = 1;
        std::memset(g_psx_transfer_marks, 0, sizeof g_psx_transfer_marks);
        psx_transfer_mark(kLoopTop);
        break;
    case Armed::kPrecise: interp_set_pgxp_hooks(&kNoteAlu); break;
    }
}

void disarm() {
    interp_ws_install(nullptr);
    g_psx_mod_guest_hooks.function_entry = nullptr;
    g_psx_mod_function_entry_hooks = 0;
    interp_set_pgxp_hooks(nullptr);
    std::memcpy(g_psx_transfer_marks, s_marks, sizeof s_marks);
}

struct Outcome : block_run::Result {
    uint64_t insns;               // g_dirty_ram_insns_run
    uint64_t path_a, path_c, checks;
    uint32_t maintenance;  // quiet checks counted towards the maintenance
    std::vector<uint64_t> maintained_at;
    uint64_t guard_yields;
    uint64_t guard_insns;  // the instruction count and PC the last yield recorded
    uint32_t guard_pc;
    uint64_t blocks;      // blocks entered
    uint64_t loop_insns;  // instructions the fallback dispatcher's runs counted in their loops
    uint64_t chains;      // chains started
    uint64_t stores;      // g_guest_store_count
    uint64_t code_stores;  // g_psx_code_stores
    std::vector<uint32_t> seen;  // what the armed hooks saw
};

uint64_t loop_insns() {
    uint64_t n = 0;
    for (const PsxInterpAddressEntry& slot : g_dirty_ram_pc_table) n += slot.insns;
    return n;
}

Outcome run(const Program& program, Mode mode, Route route, bool icache) {
    CPUState cpu;
    block_run::boot(cpu, icache, mode == Mode::kExact);
    for (size_t k = 0; k < program.code.size(); ++k) psx_write_word(kAt + 4 * uint32_t(k), program.code[k]);
    for (uint32_t k = 0; k < 0x100; k += 4) psx_write_word(kData + k, 0x01020304u * (k + 1));
    for (const auto& [address, word] : program.words) psx_write_word(address, word);
    dirty_ram_mark_executable_range(kAt & 0x1FFFFFFFu, 4 * uint32_t(program.code.size()));
    block_run::arm_event(program.event);
    if (program.event.irq) {
        i_mask = 1u << PSX_IRQ_CDROM;
        cpu.cop0[PSX_COP0_SR] = 0x401u;
    }
    psx_devices_service_to_now();
    static PsxExceptionHooks hooks = {};
    hooks.debug_server_poll = note_maintenance;
    psx_exception_set_hooks(&hooks);
    s_maintained_at.clear();
    psx_irq_set_check_observer(mode == Mode::kObserved ? observe_nothing : nullptr);
    const bool dispatcher = route == Route::kDispatcher;
    const uint64_t blocks = interp::block_runs, chains = interp::block_chain_serial;
    const uint64_t loop = dispatcher ? loop_insns() : 0;
    const uint64_t insns = g_dirty_ram_insns_run, yields = g_dirty_ram_guard_yields;
    const uint64_t stores = g_guest_store_count, code_stores = g_psx_code_stores;
    const uint32_t segment = route == Route::kBackendUncached ? 0x20000000u : 0;
    if (route != Route::kDispatcher) psx_bios_activate(&block_run::kBackend);
    const auto call = [&](uint32_t entry, uint32_t halt) {
        uint32_t pc = entry;
        if (route == Route::kDispatcher) {
            for (int i = 0; i < 100 && pc != halt && pc != 0; ++i) {
                if (dirty_ram_dispatch(&cpu, pc, halt) != 1) break;
                pc = cpu.pc;
            }
            return pc;
        }
        cpu.r[kRa] = halt + segment;
        psx_interp_backend_dispatch_call(&cpu, entry + segment, halt + segment);
        return cpu.pc == 0 ? halt : cpu.pc;
    };
    // The overlay registry, once another test has started it, arms the code module's transfer hooks,
    // with which no chain starts: the runs here have none.
    const int loader = g_overlay_loader_started;
    g_overlay_loader_started = 0;
    s_seen.clear();
    arm(s_armed);
    const uint32_t pc = call(kAt, program.halt);
    disarm();
    g_overlay_loader_started = loader;
    psx_irq_set_check_observer(nullptr);
    psx_exception_set_hooks(nullptr);
    g_interp_exact_only = 0;
    g_psx_icache_active = 0;
    psx_devices_register_cdrom(nullptr);
    Outcome out;
    block_run::record(out, cpu, pc, 64);
    out.insns = g_dirty_ram_insns_run - insns;
    psx_interrupt_check_path_diag(&out.path_a, nullptr, &out.path_c, &out.checks, nullptr, nullptr);
    out.maintenance = psx_interrupt_fast_maintenance();
    out.maintained_at = s_maintained_at;
    out.guard_yields = g_dirty_ram_guard_yields - yields;
    out.guard_insns = dirty_ram_last_unsupported()->insns_before;
    out.guard_pc = dirty_ram_last_unsupported()->pc;
    out.blocks = interp::block_runs - blocks;
    out.loop_insns = dispatcher ? loop_insns() - loop : 0;
    out.chains = interp::block_chain_serial - chains;
    out.stores = g_guest_store_count - stores;
    out.code_stores = g_psx_code_stores - code_stores;
    out.seen = s_seen;
    return out;
}

// The chained run left what the other run left; with `blocks`, the other ran blocks too and
// entered the same ones.
void expect_same(const Outcome& chained, const Outcome& other, bool blocks) {
    EXPECT_EQ(chained.pc, other.pc);
    for (int r = 0; r < 32; ++r) EXPECT_EQ(chained.r[r], other.r[r]) << "r" << r;
    EXPECT_EQ(chained.epc, other.epc);
    EXPECT_EQ(chained.cause, other.cause);
    EXPECT_EQ(chained.sr, other.sr);
    EXPECT_EQ(chained.cycles, other.cycles);
    EXPECT_TRUE(chained.ram == other.ram) << "RAM differs";
    EXPECT_TRUE(chained.marks == other.marks) << "executed marks differ";
    EXPECT_EQ(chained.insns, other.insns);
    EXPECT_EQ(chained.path_a, other.path_a);
    EXPECT_EQ(chained.path_c, other.path_c);
    EXPECT_EQ(chained.checks, other.checks);
    EXPECT_EQ(chained.maintenance, other.maintenance);
    EXPECT_EQ(chained.maintained_at, other.maintained_at);
    EXPECT_EQ(chained.guard_yields, other.guard_yields);
    EXPECT_EQ(chained.guard_insns, other.guard_insns);
    EXPECT_EQ(chained.guard_pc, other.guard_pc);
    EXPECT_EQ(chained.stores, other.stores);
    EXPECT_TRUE(chained.seen == other.seen) << "the armed hooks saw other things";
    if (blocks) {
        EXPECT_EQ(chained.blocks, other.blocks);
        EXPECT_EQ(chained.loop_insns, other.loop_insns);
        EXPECT_EQ(chained.code_stores, other.code_stores);
    }
}

const char* route_name(Route route) {
    return route == Route::kDispatcher ? "fallback dispatcher" : route == Route::kBackend ? "code module, KSEG0"
                                                                                        : "code module, KSEG1";
}

// Runs the program in the three modes on one route and compares the chained run with the others.
Outcome expect_chains_run_as_before(const Program& program, Route route, bool icache) {
    SCOPED_TRACE(testing::Message() << route_name(route) << ", instruction cache " << (icache ? "on" : "off"));
    const Outcome exact = run(program, Mode::kExact, route, icache);
    const Outcome observed = run(program, Mode::kObserved, route, icache);
    const Outcome chained = run(program, Mode::kChained, route, icache);
    EXPECT_EQ(exact.chains, 0u);
    EXPECT_EQ(observed.chains, 0u);
    // Uncached words cost the code module's fetches cycles: no chain enters them.
    if ((route != Route::kBackendUncached || !icache) && (route == Route::kDispatcher || !program.accessing)) {
        EXPECT_GT(chained.chains, 0u) << "no chain started";
    }
    expect_same(chained, exact, false);
    expect_same(chained, observed, true);
    return chained;
}

class BlockChain : public ::testing::TestWithParam<Program> {
protected:
    void TearDown() override {
        psx_irq_set_check_observer(nullptr);
        psx_exception_set_hooks(nullptr);
        end_run();
        s_armed = Armed::kNothing;
    }
};

std::vector<Program> programs() {
    return {pure_loop("ThePureLoopEndsInsideABlock", 300, true, kNoEvent),
            pure_loop("ThePureLoopEndsAtTheReturnAddress", 300, false, kNoEvent),
            maintenance_loop(),
            tiny_blocks(),
            impure_blocks(),
            across_pages(),
            misaligned_jr(),
            return_with_the_stack_pointer(),
            past_the_guard(),
            ram_loop("LoadsAndStoresInRam", 300, kNoEvent),
            credit_loop("LoadsLandingAtTransfers", 200, kNoEvent),
            devices_and_scratchpad(),
            own_code_store(),
            misaligned_store()};
}

TEST_P(BlockChain, RunsAsTheSingleStepsAndTheBlocksDo) {
    const Program& program = GetParam();
    for (const Route route : program.routes) {
        for (const bool icache : {false, true}) {
            const Outcome chained = expect_chains_run_as_before(program, route, icache);
            const bool misaligned = program.name == "AMisalignedJr" || program.name == "AMisalignedStore";
            EXPECT_EQ(chained.pc, route == Route::kDispatcher && misaligned ? 0x80000080u : program.halt);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, BlockChain, ::testing::ValuesIn(programs()),
                         [](const ::testing::TestParamInfo<Program>& info) { return info.param.name; });

// Chains run where widescreen tables name no site of theirs, where a mod entry hook is armed (its
// target ends a chain and still reaches the hook at every pass) and under the precise-geometry
// hooks, which see every plain word as on the blocks and the single steps.
TEST_F(BlockChain, ChainsRunUnderTheHooksAsTheBlocksDo) {
    // 50 passes: each hooked transfer is a dispatch of its own, which the runs here give 100.
    const Program program = pure_loop("Hooked", 50, true, kNoEvent);
    const struct {
        Armed armed;
        const char* what;
        std::vector<Route> routes;
    } cases[] = {
        {Armed::kWidescreenTables, "widescreen tables", {Route::kDispatcher, Route::kBackend}},
        {Armed::kEntryHook, "a mod entry hook", {Route::kDispatcher}},
        {Armed::kPrecise, "precise geometry", {Route::kDispatcher, Route::kBackend}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        s_armed = c.armed;
        for (const Route route : c.routes) {
            const Outcome chained = expect_chains_run_as_before(program, route, false);
            EXPECT_EQ(chained.pc, program.halt);
            if (c.armed == Armed::kEntryHook) {
                EXPECT_EQ(chained.seen.size(), 49u) << "every branch back reached the hook";
            } else if (c.armed == Armed::kPrecise) {
                EXPECT_GT(chained.seen.size(), 4u * 50 * 10) << "the hooks saw the plain words";
            }
        }
    }
    s_armed = Armed::kNothing;
}

// What the programs above are built to show takes place in their runs.
TEST_F(BlockChain, TheProgramsMeetWhatEndsAChain) {
    const Outcome maintained = run(maintenance_loop(), Mode::kChained, Route::kDispatcher, false);
    EXPECT_FALSE(maintained.maintained_at.empty()) << "the maintenance fell due";
    const Outcome guarded = run(past_the_guard(), Mode::kChained, Route::kDispatcher, false);
    EXPECT_EQ(guarded.guard_yields, 1u);
    EXPECT_EQ(guarded.r[kV0], 400000u);
    const Outcome misaligned = run(misaligned_jr(), Mode::kChained, Route::kDispatcher, false);
    EXPECT_EQ((misaligned.cause >> 2) & 31, 4u) << "an address error on the fetch";
    EXPECT_EQ(misaligned.epc, kAt + 4 * 8);
    // Every pass but the first (which builds the blocks as it reaches them) starts a chain after the
    // blocks that are not pure.
    const Outcome impure = run(impure_blocks(), Mode::kChained, Route::kDispatcher, false);
    EXPECT_GE(impure.chains, 59u);
    // Loads landing at transfers, and the words after them in the countdown, keep the chain going.
    const Outcome landing = run(credit_loop("", 200, kNoEvent), Mode::kChained, Route::kDispatcher, false);
    // 2,600 blocks, 1,200 of them after a landing: a few chains (maintenance and services end them).
    EXPECT_LT(landing.chains, 20u) << "chains ended where loads landed";
    const Outcome pages = run(across_pages(), Mode::kChained, Route::kDispatcher, false);
    EXPECT_EQ(pages.r[kV0], 40u * (1 + 2 + 3 + 4 + 5 + 6));
}

// The program runs chained as before on each route its event allows, taking the service: the
// interrupt raised, or the rewrite seen as `value` at byte `byte` of RAM.
void expect_the_service_taken(const Program& program, const Event& event, uint32_t byte, uint8_t value) {
    for (const Route route : {Route::kDispatcher, Route::kBackend}) {
        if (event.irq && route != Route::kDispatcher) continue;  // the module would run the vector's words
        const Outcome chained = expect_chains_run_as_before(program, route, false);
        if (event.irq) {
            EXPECT_EQ((chained.cause >> 10) & 1, 1u) << "the interrupt was raised";
        } else {
            EXPECT_EQ(chained.ram[byte], value) << "the word was rewritten";
        }
    }
}

// A device service falling due at each cycle of a pass in turn, inside a chain: an interrupt taken
// at once or, masked, held pending (no check is then quiet, and no chain starts after one), and a
// rewrite of one of the chain's words, which the next pass runs.
TEST_F(BlockChain, ADeviceServiceEndsTheChainWhereItFallsDue) {
    const uint32_t rewritten = kAt + 4 * 6;  // addiu v0, v0, 2
    ASSERT_EQ(pure_loop("", 1, false, kNoEvent).code[6], addiu(kV0, kV0, 2));
    for (uint64_t cycle = 2000; cycle < 2024; ++cycle) {
        SCOPED_TRACE(testing::Message() << "service at cycle " << cycle);
        const Event events[] = {{cycle, 0, 0, true}, {cycle, rewritten, addiu(kV0, kV0, 200), false}};
        for (const Event& event : events) {
            const Program program = pure_loop(event.irq ? "Interrupt" : "Rewrite", 300, true, event);
            expect_the_service_taken(program, event, (rewritten & 0x1FFFFFu) + 1, 0);
        }
    }
}

// The same in a chain of blocks that load and store (and of loads landing at transfers): the service
// falls due at each cycle of a pass in turn, an interrupt taken at once or a rewrite of a word the loop
// loads, which the loads after see.
TEST_F(BlockChain, ADeviceServiceEndsAChainOfLoadsAndStoresWhereItFallsDue) {
    for (uint64_t cycle = 1500; cycle < 1520; ++cycle) {
        SCOPED_TRACE(testing::Message() << "service at cycle " << cycle);
        const Event events[] = {{cycle, 0, 0, true}, {cycle, kData + 4, 0x7FFFFFFFu, false}};
        for (const Event& event : events) {
            for (const Program& program :
                 {ram_loop("LoadsAndStoresInRam", 60, event), credit_loop("LoadsLandingAtTransfers", 30, event)}) {
                SCOPED_TRACE(program.name);
                expect_the_service_taken(program, event, ((kData + 4) & 0x1FFFFFu) + 3, 0x7F);
            }
        }
    }
}

// The code module prints the character of a putchar call at the A0 vector, where a chain never
// goes: a call of a stub whose two pure blocks load the function number and jump to the vector,
// whose block jumps on to the function in RAM, three times over.
TEST_F(BlockChain, AChainStopsShortOfTheBiosCallVector) {
    std::vector<uint32_t> c;
    const uint32_t stub = kAt + 0x200, stub2 = kAt + 0x210, putchar = kAt + 0x300;
    counted_loop(c, 3, NOP, [&](uint32_t) {
        c.push_back(jal(stub));
        c.push_back(addiu(4, 0, 'x'));  // a0
    });
    const uint32_t halt = end_program(c, true);
    put(c, stub - kAt, {addiu(kT1, 0, 0x3C), b(stub + 4, stub2), NOP});
    put(c, stub2 - kAt, {addiu(kT2, 0, 0xA0), jr(kT2), NOP});
    put(c, putchar - kAt, {addiu(kV0, kV0, 1), jr(kRa), NOP});
    Program program{"Putchar", c, halt, kNoEvent, {Route::kBackend}};
    program.words = {{0x800000A0u, j(putchar)}, {0x800000A4u, NOP}};
    std::string printed[3];
    for (const Mode mode : {Mode::kExact, Mode::kObserved, Mode::kChained}) {
        SCOPED_TRACE(int(mode));
        psx_guest_tty_reset();
        const Outcome out = run(program, mode, Route::kBackend, false);
        EXPECT_EQ(out.pc, halt);
        EXPECT_EQ(out.r[kV0], 3u);
        char text[16] = {};
        printed[int(mode)] = std::string(text, psx_guest_tty_snapshot(text, sizeof text - 1, nullptr));
    }
    EXPECT_EQ(printed[0], "xxx");
    EXPECT_EQ(printed[1], printed[0]);
    EXPECT_EQ(printed[2], printed[0]);
}

}  // namespace

}  // namespace block_chain_test
