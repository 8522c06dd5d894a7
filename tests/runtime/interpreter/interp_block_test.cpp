// Pre-decoded blocks in the fast loop: each program runs once in the exact-only mode and once on
// the fast route (instruction cache on, as in a default run, and off), and both leave the same
// registers, RAM, cycles, PC and exception registers and make the same interrupt checks; the fast
// run with the cache on runs blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "block_run_fixture.h"
#include "interp_fixture.h"
#include "tests/runtime/exceptions/irq_check_log.h"
#include "tests/runtime/memory/memory_fixture.h"
#include "runtime/clock/clock.h"
#include "runtime/device_service.h"
#include "runtime/exceptions/interrupts.h"
#include "gpu/widescreen/ws_config.h"
#include "gpu/widescreen/ws_title_config.h"
#include "runtime/bios/bios_registry.h"
#include "runtime/interpreter/block_chain_quick.h"
#include "runtime/interpreter/dispatcher.h"
#include "runtime/interpreter/block_exact.h"
#include "runtime/interpreter/interp_backend.h"
#include "runtime/interpreter/interp.h"
#include "runtime/interpreter/interp_block.h"
#include "runtime/interpreter/interp_mode.h"
#include "runtime/memory/dirty_ram.h"
#include "runtime/memory/icache.h"
#include "runtime/memory/memory.h"
#include "runtime/mod_guest_hooks.h"
#include "support/machine/guest_machine.h"
#include "support/machine/machine_reset.h"

namespace interp_block_test {

namespace {

using namespace block_run;
using namespace block_run::words;

constexpr uint32_t kS0 = 16, kS1 = 17, kT0 = 8, kT1 = 9, kT2 = 10, kV0 = 2, kV1 = 3, kRa = 31;

uint32_t jalr(uint32_t rd, uint32_t rs) { return R(0x09, rs, 0, rd); }

struct Program {
    std::string name;
    std::vector<uint32_t> code;  // at kAt
    uint32_t halt;               // the run's return address: the run ends there
    uint32_t reg;                // the register that shows which words ran
    uint32_t expected;           // its value in the exact-only run
    Event event;                 // cycle UINT64_MAX: none
};

void PrintTo(const Program& program, std::ostream* os) { *os << program.name; }

void set_s0(std::vector<uint32_t>& c, uint32_t address) {
    c.push_back(lui(kS0, address >> 16));
    c.push_back(ori(kS0, kS0, address & 0xFFFF));
}

// A branch to itself: the run's return address. Returns its address.
uint32_t halt_here(std::vector<uint32_t>& c) {
    const uint32_t halt = at(c);
    c.push_back(b(halt, halt));
    c.push_back(NOP);
    return halt;
}

// The loop the programs are built around: `counter` set to `passes`, then from the loop's first
// word (handed to `body`) the words `body` adds, the count down and the branch back with `slot` in
// its delay slot.
template <typename Body>
void counted_loop(std::vector<uint32_t>& c, uint32_t passes, uint32_t slot, Body body, uint32_t counter = kT0) {
    c.push_back(addiu(counter, 0, passes));
    const uint32_t top = at(c);
    body(top);
    c.push_back(addiu(counter, counter, 0xFFFF));
    c.push_back(bne(counter, 0, at(c), top));
    c.push_back(slot);
}


// The addresses a store into the code at kAt may use: KSEG0 itself, KSEG1, and RAM's mirrors
// (2 MiB of RAM repeat up to 8 MiB) in KSEG0, KUSEG and KSEG1.
struct Alias {
    const char* name;
    uint32_t base;  // kAt's word as the store addresses it
};
constexpr Alias kAliases[] = {
    {"", kAt},
    {"ThroughKseg1", kAt + 0x20000000u},
    {"ThroughAMirror", kAt + 0x00200000u},
    {"ThroughAKusegMirror", (kAt & 0x1FFFFFFFu) + 0x00600000u},
    {"ThroughAKseg1Mirror", kAt + 0x20400000u},
};

// Three passes over a block whose store replaces a word further on in the same block: from the
// first pass on, v0 grows by 100 instead of 1.
Program store_ahead_in_the_running_block(const Alias& alias) {
    const uint32_t plus_100 = addiu(kV0, kV0, 100);
    std::vector<uint32_t> c;
    set_s0(c, alias.base);
    c.push_back(lui(kT2, plus_100 >> 16));
    c.push_back(ori(kT2, kT2, plus_100 & 0xFFFF));
    counted_loop(c, 3, NOP, [&](uint32_t top) {
        c.push_back(sw(kT2, kS0, top + 8 - kAt));
        c.push_back(NOP);
        c.push_back(addiu(kV0, kV0, 1));
    });
    const uint32_t halt = halt_here(c);
    return Program{std::string("StoreAheadInTheRunningBlock") + alias.name, c, halt, kV0, 300, kNoEvent};
}

// Four visits of a block that the loop rewrites after the first: v1 takes 1, then 10 three times.
Program store_into_a_block_run_before(const Alias& alias) {
    const uint32_t plus_10 = addiu(kV1, kV1, 10);
    std::vector<uint32_t> c;
    set_s0(c, alias.base);
    c.push_back(lui(kT2, plus_10 >> 16));
    c.push_back(ori(kT2, kT2, plus_10 & 0xFFFF));
    uint32_t other = 0, back = 0;
    counted_loop(c, 4, NOP, [&](uint32_t top) {
        other = top + 4 * 10;
        c.push_back(b(top, other));
        c.push_back(NOP);
        back = at(c);
        c.push_back(sw(kT2, kS0, other - kAt));
    });
    const uint32_t halt = halt_here(c);
    while (at(c) < other) c.push_back(NOP);
    c.push_back(addiu(kV1, kV1, 1));
    c.push_back(b(other + 4, back));
    c.push_back(NOP);
    return Program{std::string("StoreIntoABlockRunBefore") + alias.name, c, halt, kV1, 31, kNoEvent};
}

// A page of straight-line words: the run leaves where the page ends, the next page being no
// interpreted code.
Program straight_to_the_end_of_the_page() {
    std::vector<uint32_t> c(1024, addiu(kV0, kV0, 1));
    c.push_back(0xFC000000u);  // no instruction: nothing may run it
    return Program{"StraightToTheEndOfThePage", c, 0, kV0, 1024, kNoEvent};
}

// Loads, byte and word stores and load delays inside blocks: a byte sum of a table copied as it
// is read, with the loaded value used in the next word (old value) and the one after.
Program loads_and_stores() {
    std::vector<uint32_t> c;
    set_s0(c, kData);
    c.push_back(lui(kS1, (kData + 0x100) >> 16));
    c.push_back(ori(kS1, kS1, (kData + 0x100) & 0xFFFF));
    counted_loop(c, 40, lw(kT2, kS1, 0xFFFC), [&](uint32_t) {  // a load in the delay slot
        c.push_back(lbu(kT1, kS0, 0));
        c.push_back(addu(kV1, kV1, kT1));  // the old t1
        c.push_back(addu(kV0, kV0, kT1));  // the loaded t1
        c.push_back(lw(kT2, kS0, 0));
        c.push_back(sb(kT1, kS1, 0));
        c.push_back(sw(kT2, kS1, 4));
        c.push_back(addiu(kS0, kS0, 1));
        c.push_back(addiu(kS1, kS1, 1));
    });
    const uint32_t halt = halt_here(c);
    return Program{"LoadsAndStores", c, halt, kV0, 0, kNoEvent};
}

// Loops whose branch comes while a load is still in flight (its delayed load pending), the first with
// a load in its slot too, the second with a plain slot: their transfers run as their blocks' steps.
Program loads_before_the_branch() {
    std::vector<uint32_t> c;
    set_s0(c, kData);
    counted_loop(c, 12, lw(kT1, kS0, 4), [&](uint32_t) {
        c.push_back(lw(kT1, kS0, 0));
        c.push_back(addu(kV0, kV0, kT1));
        c.push_back(lbu(kT2, kS0, 1));
    });
    counted_loop(c, 8, addiu(kV1, kV1, 1), [&](uint32_t) {
        c.push_back(lw(kT1, kS0, 8));
        c.push_back(addu(kV0, kV0, kT1));
        c.push_back(lw(kT2, kS0, 12));
    });
    const uint32_t halt = halt_here(c);
    return Program{"LoadsBeforeTheBranch", c, halt, kV1, 8, kNoEvent};
}

// A misaligned word load in the middle of a block: the address error leaves EPC at the load and
// the words after it unrun.
Program exception_in_the_middle_of_a_block() {
    std::vector<uint32_t> c;
    set_s0(c, kData + 2);
    counted_loop(c, 2, NOP, [&](uint32_t) { c.push_back(addiu(kV0, kV0, 1)); });
    c.push_back(addiu(kV0, kV0, 1));
    c.push_back(lw(kT1, kS0, 0));
    c.push_back(addiu(kV0, kV0, 100));
    c.push_back(addiu(kV0, kV0, 100));
    const uint32_t halt = halt_here(c);
    return Program{"ExceptionInTheMiddleOfABlock", c, halt, kV0, 3, kNoEvent};
}

// JAL, JR and JALR ending blocks, each with a delay slot that does work.
Program calls_and_returns() {
    std::vector<uint32_t> c;
    const uint32_t callee = kAt + 0x200;
    counted_loop(c, 5, addiu(kV1, kV1, 3), [&](uint32_t) {
        c.push_back(jal(callee));
        c.push_back(addiu(kV0, kV0, 1));  // slot
        c.push_back(lui(kT2, callee >> 16));
        c.push_back(ori(kT2, kT2, callee & 0xFFFF));
        c.push_back(jalr(kRa, kT2));
        c.push_back(addiu(kV0, kV0, 2));  // slot
    });
    const uint32_t halt = halt_here(c);
    while (at(c) < callee) c.push_back(NOP);
    c.push_back(addiu(kV0, kV0, 10));
    c.push_back(jr(kRa));
    c.push_back(addiu(kV1, kV1, 1));  // slot
    return Program{"CallsAndReturns", c, halt, kV0, 5 * (1 + 2 + 20), kNoEvent};
}

// A word-reading loop whose block a service rewrites in RAM while a load runs: the block sees the
// new word at once, as the single steps do.
Program dma_into_a_decoded_block() {
    std::vector<uint32_t> c;
    set_s0(c, kData);
    uint32_t rewritten = 0;
    counted_loop(c, 200, NOP, [&](uint32_t) {
        c.push_back(lw(kT1, kS0, 0));
        c.push_back(lw(kT1, kS0, 4));
        c.push_back(lw(kT1, kS0, 8));
        rewritten = at(c);
        c.push_back(addiu(kV0, kV0, 1));
    });
    const uint32_t halt = halt_here(c);
    return Program{"DmaIntoADecodedBlock", c, halt, kV0, 0, Event{1000, rewritten, addiu(kV0, kV0, 100), false}};
}

// An interrupt raised by a device while a block runs: taken where the single steps take it.
Program interrupt_pending_mid_block() {
    std::vector<uint32_t> c;
    set_s0(c, kData);
    counted_loop(c, 200, NOP, [&](uint32_t) {
        c.push_back(lw(kT1, kS0, 0));
        c.push_back(addiu(kV0, kV0, 1));
        c.push_back(addiu(kV0, kV0, 1));
        c.push_back(lw(kT1, kS0, 4));
        c.push_back(addiu(kV0, kV0, 1));
    });
    const uint32_t halt = halt_here(c);
    return Program{"InterruptPendingMidBlock", c, halt, kV0, 0, Event{1001, 0, 0, true}};
}

// Every plain word in a loop of blocks ending in each plain transfer kind (BEQ, BNE, BLEZ, BGTZ,
// BLTZ, BGEZ, J, JR and JAL, each with a plain slot), with results folded into v0, writes to r0,
// and a JR to a misaligned address at the end (the address error is taken at the JR).
Program plain_words_and_transfers() {
    std::vector<uint32_t> c;
    const uint32_t kA0 = 4, kA1 = 5, kA2 = 6;
    c.push_back(lui(kT0, 0x8765));
    c.push_back(ori(kT0, kT0, 0x4321));
    c.push_back(addiu(kT1, 0, 0xFFF3));  // -13
    const uint32_t callee = kAt + 0x300;
    counted_loop(
        c, 6, addiu(kT0, kT0, 0x777),
        [&](uint32_t) {
            c.push_back(R(0x00, 0, kT0, kA0, 3));   // sll
            c.push_back(R(0x02, 0, kT1, kA1, 7));   // srl
            c.push_back(addu(kV0, kV0, kA0));
            c.push_back(R(0x03, 0, kT1, kA0, 2));   // sra
            c.push_back(addu(kV0, kV0, kA1));
            c.push_back(R(0x04, kA2, kT0, kA1));    // sllv
            c.push_back(addu(kV0, kV0, kA0));
            c.push_back(R(0x06, kA2, kT1, kA0));    // srlv
            c.push_back(R(0x07, kA2, kT1, kT2));    // srav
            c.push_back(R(0x23, kV0, kT2, kV0));    // subu
            c.push_back(R(0x24, kT0, kA1, kA1));    // and
            c.push_back(R(0x26, kV0, kA1, kV0));    // xor
            c.push_back(R(0x27, kV0, kA0, kV0));    // nor
            c.push_back(R(0x25, kV0, kA0, kV1));    // or
            c.push_back(R(0x2A, kT1, kA2, kA0));    // slt
            c.push_back(R(0x2B, kT1, kA2, kA1));    // sltu
            c.push_back(addu(kV0, kV0, kA0));
            c.push_back(addu(kV0, kV0, kA1));
            c.push_back(I(0x0A, kT1, kA0, 0xFFF0));  // slti
            c.push_back(I(0x0B, kT1, kA1, 0xFFF0));  // sltiu
            c.push_back(I(0x0C, kV0, kA0, 0xF0F0));  // andi
            c.push_back(I(0x0E, kV1, kA1, 0x1234));  // xori
            c.push_back(addu(kV0, kV0, kA0));
            c.push_back(addu(kV0, kV0, kA1));
            c.push_back(addu(0, kV0, kV0));           // writes r0
            c.push_back(addiu(0, kV0, 5));            // writes r0
            const uint32_t after_beq = at(c) + 12;
            c.push_back(I(0x04, kA2, kA2, (after_beq - at(c) - 4) / 4));  // beq, taken
            c.push_back(addiu(kV0, kV0, 1));
            c.push_back(addiu(kV0, kV0, 1000));  // skipped
            c.push_back(I(0x06, kT1, 0, 1));     // blez, taken
            c.push_back(addiu(kV0, kV0, 2));
            c.push_back(addiu(kV0, kV0, 2000));  // skipped
            c.push_back(I(0x07, kT1, 0, 1));     // bgtz, not taken
            c.push_back(addiu(kV0, kV0, 3));
            c.push_back(I(0x01, kT1, 0, 1));     // bltz, taken
            c.push_back(addiu(kV0, kV0, 4));
            c.push_back(addiu(kV0, kV0, 4000));  // skipped
            c.push_back(I(0x01, kT1, 1, 1));     // bgez, not taken
            c.push_back(addiu(kV0, kV0, 5));
            c.push_back(jal(callee));
            c.push_back(addiu(kV0, kV0, 6));
            const uint32_t after_j = at(c) + 12;
            c.push_back((2u << 26) | ((after_j >> 2) & 0x03FFFFFFu));  // j
            c.push_back(addiu(kV0, kV0, 7));
            c.push_back(addiu(kV0, kV0, 7000));  // skipped
        },
        kA2);
    c.push_back(addiu(kT2, 0, 0x102));
    c.push_back(jr(kT2));                // misaligned: the address error is taken here
    c.push_back(addiu(kV0, kV0, 9));
    const uint32_t halt = halt_here(c);
    while (at(c) < callee) c.push_back(NOP);
    c.push_back(I(0x0F, 0, kA0, 0x1357));  // lui
    c.push_back(jr(kRa));
    c.push_back(addu(kV0, kV0, kA0));
    return Program{"PlainWordsAndTransfers", c, halt, kV0, 0, kNoEvent};
}

// Loads still in flight where the words after them and the transfers run: a JAL and a JR with a
// load pending, a JR to a return address reloaded two words before it (it lands at the JR) and one
// word before it (the JR takes the old one), a plain word overwriting a load's register before it
// lands, a load into r0, a store right after a load, a load or a store in the slots of a JAL and a
// branch, and at the end a JR to a misaligned address that a load brought (the address error is
// taken at the JR).
Program loads_meet_the_transfers() {
    std::vector<uint32_t> c;
    const uint32_t kT3 = 11;
    const uint32_t callee = kAt + 0x300, second = kAt + 0x340;
    set_s0(c, kData);
    counted_loop(c, 6, sw(kV0, kS0, 0x1A0), [&](uint32_t) {
        c.push_back(jal(callee));
        c.push_back(sw(kV0, kS0, 0x1A4));  // slot: a store
        c.push_back(lw(kT2, kS0, 0));
        c.push_back(jal(callee));
        c.push_back(addu(kV0, kV0, kT2));  // slot: the loaded t2
        c.push_back(lw(kT1, kS0, 4));
        c.push_back(addiu(kT1, 0, 7));     // drops the load
        c.push_back(addu(kV0, kV0, kT1));
        c.push_back(lw(0, kS0, 8));
        c.push_back(addu(kV0, kV0, 0));
        c.push_back(jal(second));
        c.push_back(lw(kT3, kS0, 12));     // slot: a load (the transfer takes its step)
        c.push_back(addu(kV0, kV0, kT3));
    });
    c.push_back(addiu(kT2, 0, 0x102));
    c.push_back(sw(kT2, kS0, 0x188));
    c.push_back(lw(kT3, kS0, 0x188));
    c.push_back(NOP);
    c.push_back(jr(kT3));  // misaligned: the address error is taken here
    c.push_back(addiu(kV0, kV0, 9));
    const uint32_t halt = halt_here(c);
    while (at(c) < callee) c.push_back(NOP);
    c.push_back(sw(kRa, kS0, 0x180));
    c.push_back(lw(kRa, kS0, 0x180));
    c.push_back(sw(kV0, kS0, 0x184));   // a store with the load in flight
    c.push_back(jr(kRa));               // the reloaded ra lands here
    c.push_back(addiu(kV0, kV0, 1));
    while (at(c) < second) c.push_back(NOP);
    c.push_back(sw(kRa, kS0, 0x190));
    c.push_back(lw(kRa, kS0, 0x184));   // lands in the slot: the JR takes the old ra
    c.push_back(jr(kRa));
    c.push_back(addiu(kV0, kV0, 2));
    return Program{"LoadsMeetTheTransfers", c, halt, kV0, 0, kNoEvent};
}

// Calls out of the interpreted page that each run nested (the callees' page is not interpreted
// code), modelled on a poll of a BIOS function: a JAL with a store in its slot, a stub's JR with a
// plain slot, a branch on a word loaded just before it, a JR on a loaded address right after the
// load lands with a load in its slot, a nested JAL, a JR on a reloaded return address and a JR
// with a load still in flight.
Program nested_calls_through_register_jumps() {
    constexpr uint32_t kT3 = 11, kT4 = 12, kT5 = 13, kStub = kAt + 0x1000;
    std::vector<uint32_t> c;
    set_s0(c, kData);
    c.push_back(addiu(kS1, kS0, 0x100));
    uint32_t ret = 0;
    counted_loop(c, 6, addiu(kV1, kV1, 1), [&](uint32_t) {
        c.push_back(jal(kStub));
        c.push_back(sw(kV0, kS0, 0x1A0));  // slot: a store
        ret = at(c);
        c.push_back(addu(kV0, kV0, kT1));
        c.push_back(addu(kV0, kV0, kT5));
    });
    const uint32_t halt = halt_here(c);
    while (at(c) < kStub) c.push_back(NOP);
    const uint32_t dispatch = kStub + 12, target = dispatch + 32, leaf = target + 32;
    c.push_back(addiu(kT2, kRa, dispatch - ret));
    c.push_back(jr(kT2));
    c.push_back(addiu(kT1, 0, 11));  // slot: plain
    // dispatch
    c.push_back(addiu(kT4, kRa, target - ret));
    c.push_back(sw(kT4, kS0, 0x1C0));
    c.push_back(lw(kT4, kS0, 0x1C0));
    c.push_back(NOP);
    c.push_back(I(0x04, kT4, 0, 2));  // beq t4, zero: never taken, the load landing
    c.push_back(NOP);
    c.push_back(jr(kT4));
    c.push_back(lw(kT5, kS0, 0x1A0));  // slot: a load
    // target
    c.push_back(addiu(kS1, kS1, 0xFFF8));
    c.push_back(sw(kRa, kS1, 4));
    c.push_back(jal(leaf));
    c.push_back(NOP);
    c.push_back(lw(kRa, kS1, 4));
    c.push_back(NOP);
    c.push_back(jr(kRa));
    c.push_back(addiu(kS1, kS1, 8));
    // leaf
    c.push_back(lw(kT3, kS0, 0x1A0));
    c.push_back(jr(kRa));  // the load still in flight
    c.push_back(addu(kV0, kV0, kT3));
    return Program{"NestedCallsThroughRegisterJumps", c, halt, kV1, 6, kNoEvent};
}

// A misaligned store in a branch's slot: the address error is taken at the slot, the branch not.
Program address_error_in_a_slot() {
    std::vector<uint32_t> c;
    set_s0(c, kData + 2);
    counted_loop(c, 3, sw(kV0, kS0, 0x40), [&](uint32_t) { c.push_back(addiu(kV0, kV0, 1)); });
    c.push_back(addiu(kV0, kV0, 100));
    const uint32_t halt = halt_here(c);
    return Program{"AddressErrorInASlot", c, halt, kV0, 1, kNoEvent};
}

// A loop whose store lands on its own code page beside its code (not on a word of it): the words'
// executed marks stay as they are.
Program stores_into_the_code_page() {
    std::vector<uint32_t> c;
    set_s0(c, kAt + 0x800);
    counted_loop(c, 20, addiu(kV1, kV1, 1), [&](uint32_t) {
        c.push_back(addiu(kV0, kV0, 3));
        c.push_back(R(0x00, 0, kV0, kV1, 1));
        c.push_back(sw(kV1, kS0, 0));
        c.push_back(addiu(kS0, kS0, 4));
    });
    const uint32_t halt = halt_here(c);
    return Program{"StoresIntoTheCodePage", c, halt, kV0, 60, kNoEvent};
}

// Byte and half-word stores: a byte store into the immediate of a word further on in the running
// block (v0 then grows by 16 instead of 1), half-word stores into data, and a misaligned half-word
// store at the end, whose address error is taken at the store.
Program byte_and_half_stores(const Alias& alias) {
    std::vector<uint32_t> c;
    set_s0(c, alias.base);
    c.push_back(lui(kS1, kData >> 16));
    c.push_back(ori(kS1, kS1, kData & 0xFFFF));
    c.push_back(addiu(kT2, 0, 16));
    counted_loop(c, 3, NOP, [&](uint32_t top) {
        c.push_back(I(0x29, kS1, kT0, 2));  // sh t0, 2(s1)
        c.push_back(sb(kT2, kS0, top + 16 - kAt));
        c.push_back(addiu(kS1, kS1, 4));
        c.push_back(I(0x29, kS1, kV0, 0));  // sh v0, 0(s1)
        c.push_back(addiu(kV0, kV0, 1));    // its immediate becomes 16
    });
    c.push_back(I(0x29, kS1, kV0, 1));  // sh v0, 1(s1): misaligned
    c.push_back(addiu(kV0, kV0, 100));
    const uint32_t halt = halt_here(c);
    return Program{std::string("ByteAndHalfStores") + alias.name, c, halt, kV0, 48, kNoEvent};
}

// Blocks ending in plain transfers (BEQ, J, BGEZ and BNE taken, BLEZ not taken) that chain into
// each other on one page, for 4,000 passes: more checks than the quiet check takes between two
// maintenance turns. With `masked`, the program first clears SR's IEc, so that an interrupt raised
// by the event stays pending and every later check takes the full route.
Program chained_transfers(bool masked, Event event) {
    std::vector<uint32_t> c;
    if (masked) {
        c.push_back(ori(kT1, 0, 0x400));
        c.push_back(interp_test::COP0(4, kT1, 12));  // mtc0 t1, SR
    }
    const auto skip_one = [&](uint32_t transfer) {
        c.push_back(transfer);
        c.push_back(addiu(kT1, kT1, 1));     // slot
        c.push_back(addiu(kV0, kV0, 1000));  // skipped
    };
    counted_loop(c, 4000, addu(kV1, kV1, kV0), [&](uint32_t) {
        c.push_back(addiu(kV0, kV0, 1));
        skip_one(b(at(c), at(c) + 12));
        c.push_back(addiu(kV0, kV0, 2));
        skip_one(interp_test::J(0x02, at(c) + 12));
        c.push_back(addiu(kV0, kV0, 3));
        skip_one(I(0x01, kV0, 1, 2));     // bgez v0
        c.push_back(I(0x06, kT0, 0, 2));  // blez t0: t0 stays positive inside the loop
        c.push_back(addiu(kV0, kV0, 4));  // slot
        c.push_back(addiu(kV0, kV0, 5));
        skip_one(bne(kV0, 0, at(c), at(c) + 12));
    });
    const uint32_t halt = halt_here(c);
    return Program{masked ? "ChainedTransfersMasked" : "ChainedTransfers", c, halt, kV0, 15 * 4000, event};
}

struct Outcome : block_run::Result {
    std::vector<irq_check_log::Check> checks;  // every interrupt check of the run, in order
};

// What runs the program: the fallback dispatcher, or the interpreter-backed code module (a call of
// the program's first word that returns at its halt loop) from its words in KSEG0 or in KSEG1.
enum class Route { kDispatcher, kBackend, kBackendUncached };

// Widescreen sites configured after the machine's reset, where a test sets them; none when empty.
std::vector<uint32_t> s_slti_sites;

void configure_widescreen() {
    if (s_slti_sites.empty()) return;
    gpu_ws_set_explicit_cull_sites(nullptr, 0, s_slti_sites.data(), int(s_slti_sites.size()), nullptr, 0);
    gpu_ws_set_full_2d(1);
    gpu_ws_configure(16, 9, 0, 0, 1);
}

Outcome run(const Program& program, bool exact, bool icache, Route route = Route::kDispatcher) {
    CPUState cpu;
    block_run::boot(cpu, icache, exact);
    configure_widescreen();
    for (size_t k = 0; k < program.code.size(); ++k) psx_write_word(kAt + 4 * uint32_t(k), program.code[k]);
    for (uint32_t k = 0; k < 0x200; k += 4) psx_write_word(kData + k, 0x01020304u * (k + 1));
    // Only the first page is interpreted code.
    dirty_ram_mark_executable_range(kAt & 0x1FFFFFFFu, 4 * uint32_t(std::min<size_t>(program.code.size(), 1024)));
    block_run::arm_event(program.event);
    if (program.event.irq) {
        i_mask = 1u << PSX_IRQ_CDROM;
        cpu.cop0[PSX_COP0_SR] = 0x401u;
    }
    psx_devices_service_to_now();
    irq_check_log::start();
    const uint32_t segment = route == Route::kBackendUncached ? 0x20000000u : 0;
    const uint32_t pc = run_to_halt(cpu, route == Route::kDispatcher, segment, program.halt);
    irq_check_log::stop();
    g_interp_exact_only = 0;
    g_psx_icache_active = 0;
    psx_devices_register_cdrom(nullptr);
    Outcome out;
    block_run::record(out, cpu, pc, 32);
    out.checks = irq_check_log::recorded();
    return out;
}

// The fast run left what the exact run left, and made the same interrupt checks.
void expect_same(const Outcome& fast, const Outcome& exact) {
    EXPECT_EQ(fast.pc, exact.pc);
    for (int r = 0; r < 32; ++r) EXPECT_EQ(fast.r[r], exact.r[r]) << "r" << r;
    EXPECT_EQ(fast.epc, exact.epc);
    EXPECT_EQ(fast.cause, exact.cause);
    EXPECT_EQ(fast.sr, exact.sr);
    EXPECT_EQ(fast.cycles, exact.cycles);
    EXPECT_TRUE(fast.ram == exact.ram);
    EXPECT_TRUE(fast.marks == exact.marks) << "executed marks differ";
    irq_check_log::expect_same(fast.checks, exact.checks);
}

std::vector<Program> programs() {
    std::vector<Program> all;
    for (const Alias& alias : kAliases) {
        all.push_back(store_ahead_in_the_running_block(alias));
        all.push_back(store_into_a_block_run_before(alias));
        all.push_back(byte_and_half_stores(alias));
    }
    for (Program (*make)() : {&straight_to_the_end_of_the_page, &loads_and_stores, &exception_in_the_middle_of_a_block,
                              &calls_and_returns, &dma_into_a_decoded_block, &interrupt_pending_mid_block,
                              &plain_words_and_transfers, &stores_into_the_code_page, &loads_before_the_branch,
                              &loads_meet_the_transfers, &address_error_in_a_slot})
        all.push_back(make());
    all.push_back(chained_transfers(false, kNoEvent));
    return all;
}

class InterpBlock : public ::testing::TestWithParam<Program> {
protected:
    void TearDown() override {
        end_run();
        irq_check_log::stop();
    }
};

TEST_P(InterpBlock, RunsAsTheExactModeDoes) {
    const Program& program = GetParam();
    for (const bool icache : {true, false}) {
        SCOPED_TRACE(icache ? "instruction cache on" : "instruction cache off");
        const Outcome exact = run(program, true, icache);
        if (program.expected != 0) {
            EXPECT_EQ(exact.r[program.reg], program.expected);
        }
        const uint64_t runs = interp::block_runs;
        const Outcome fast = run(program, false, icache);
        EXPECT_GT(interp::block_runs, runs) << "the fast run ran no block";
        expect_same(fast, exact);
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, InterpBlock, ::testing::ValuesIn(programs()),
                         [](const ::testing::TestParamInfo<Program>& info) { return info.param.name; });

// The programs that end at their halt loop, run by the interpreter-backed code module: with the
// blocks (the fast route) as with the single steps (exact-only), from KSEG0 and from uncached KSEG1,
// where each fetch is charged as the cache model charges it.
std::vector<Program> backend_programs() {
    std::vector<Program> all;
    for (const Alias& alias : kAliases) {
        all.push_back(store_ahead_in_the_running_block(alias));
        all.push_back(store_into_a_block_run_before(alias));
    }
    for (Program (*make)() : {&calls_and_returns, &dma_into_a_decoded_block, &stores_into_the_code_page,
                              &loads_before_the_branch, &nested_calls_through_register_jumps})
        all.push_back(make());
    all.push_back(chained_transfers(false, kNoEvent));
    return all;
}

class InterpBackendBlock : public InterpBlock {};

TEST_P(InterpBackendBlock, RunsAsTheSingleStepsDo) {
    const Program& program = GetParam();
    for (const Route route : {Route::kBackend, Route::kBackendUncached}) {
        for (const bool icache : {true, false}) {
            SCOPED_TRACE(testing::Message() << (route == Route::kBackend ? "KSEG0" : "KSEG1") << ", instruction cache "
                                            << (icache ? "on" : "off"));
            const Outcome exact = run(program, true, icache, route);
            EXPECT_EQ(exact.pc, program.halt);
            if (program.expected != 0) {
                EXPECT_EQ(exact.r[program.reg], program.expected);
            }
            const uint64_t runs = interp::block_runs;
            const Outcome fast = run(program, false, icache, route);
            EXPECT_GT(interp::block_runs, runs) << "the fast run ran no block";
            expect_same(fast, exact);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, InterpBackendBlock, ::testing::ValuesIn(backend_programs()),
                         [](const ::testing::TestParamInfo<Program>& info) { return info.param.name; });

// Widescreen tables loaded: a block away from every site runs its plain words as micro-ops, and
// the block holding an SLTI cull site still meets the site's hook, as the exact mode's steps do.
class InterpBlockWidescreen : public InterpBlock {
protected:
    void TearDown() override {
        s_slti_sites.clear();
        gpu_ws_reset();
        InterpBlock::TearDown();
    }
};

// Ten passes over a block whose SLTI tests -13 against -16, its result summed into v0: 0 without a
// hook; a cull site there widens the bound by the margin and the test holds.
Program slti_in_a_loop(uint32_t* slti) {
    std::vector<uint32_t> c;
    c.push_back(addiu(kT1, 0, 0xFFF3));  // -13
    counted_loop(c, 10, NOP, [&](uint32_t) {
        c.push_back(addiu(kV1, kV1, 1));
        *slti = at(c);
        c.push_back(I(0x0A, kT1, 4, 0xFFF0));  // slti a0, t1, -16
        c.push_back(addu(kV0, kV0, 4));
    });
    const uint32_t halt = halt_here(c);
    return Program{"SltiInALoop", c, halt, kV1, 10, kNoEvent};
}

TEST_F(InterpBlockWidescreen, BlocksMeetTheSitesAsTheExactModeDoes) {
    uint32_t slti = 0;
    const Program program = slti_in_a_loop(&slti);
    const Outcome plain = run(program, true, true);
    EXPECT_EQ(plain.r[kV0], 0u);
    for (const uint32_t site : {0x80180000u, slti}) {
        SCOPED_TRACE(testing::Message() << std::hex << "site " << site);
        s_slti_sites = {site};
        const Outcome exact = run(program, true, true);
        ASSERT_NE(g_interp_ws, nullptr);
        EXPECT_EQ(exact.r[kV0], site == slti ? 10u : 0u) << "the site's hook widens the test";
        const uint64_t runs = interp::block_runs;
        const Outcome fast = run(program, false, true);
        EXPECT_GT(interp::block_runs, runs) << "the fast run ran no block";
        expect_same(fast, exact);
    }
}

// A block found clear of every site keeps that answer only while the hooks stay as installed: sites
// installed anew onto one of its words make it meet them.
TEST_F(InterpBlockWidescreen, AClearBlockIsAskedAgainWhenTheSitesChange) {
    uint32_t slti = 0;
    const Program program = slti_in_a_loop(&slti);
    s_slti_sites = {0x80180000u};
    run(program, false, true);  // the program's words stay in RAM
    ASSERT_NE(g_interp_ws, nullptr);
    const interp::Block* b = interp::block_build(slti);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(interp::block_ws_quiet(b));
    EXPECT_EQ(b->ws_quiet_serial, g_interp_ws_serial) << "the answer is kept";
    EXPECT_TRUE(interp::block_ws_quiet(b));
    gpu_ws_set_explicit_cull_sites(nullptr, 0, &slti, 1, nullptr, 0);
    EXPECT_FALSE(interp::block_ws_quiet(b));
}

// A mod function-entry hook armed at the callee of a loop of chained blocks: the fast run chains
// its blocks past every other target, and each call still reaches the hook, as in the exact mode.
uint32_t s_hooked_entry = 0;
int s_entry_calls = 0;
int count_entry(CPUState*, uint32_t address) {
    if (address == s_hooked_entry) ++s_entry_calls;
    return 0;
}

class InterpBlockModHook : public InterpBlock {
protected:
    void TearDown() override {
        g_psx_mod_guest_hooks.function_entry = nullptr;
        g_psx_mod_function_entry_hooks = 0;
        InterpBlock::TearDown();
    }
};

TEST_F(InterpBlockModHook, EveryCallReachesTheEntryHook) {
    const Program program = plain_words_and_transfers();
    s_hooked_entry = kAt + 0x300;  // the callee
    const auto run_hooked = [&](bool exact, int* calls) {
        s_entry_calls = 0;
        g_psx_mod_guest_hooks.function_entry = count_entry;
        g_psx_mod_function_entry_hooks = 1;
        psx_transfer_mark(s_hooked_entry);
        const Outcome out = run(program, exact, true);
        *calls = s_entry_calls;
        return out;
    };
    int exact_calls = 0, fast_calls = 0;
    const Outcome exact = run_hooked(true, &exact_calls);
    EXPECT_EQ(exact_calls, 6) << "one call a pass";
    const uint64_t runs = interp::block_runs;
    const Outcome fast = run_hooked(false, &fast_calls);
    EXPECT_GT(interp::block_runs, runs) << "the fast run ran no block";
    EXPECT_EQ(fast_calls, exact_calls);
    expect_same(fast, exact);
}

// Blocks chained by plain transfers: the fast run checks for interrupts at every transfer, at the
// exact run's cycle and PC, with an interrupt raised at each cycle of a pass in turn, taken at once
// or, masked, held pending (every later check then takes the full route).
TEST(InterpBlockChained, EveryTransferChecksAsTheExactModeDoes) {
    const Outcome quiet = run(chained_transfers(false, kNoEvent), true, true);
    EXPECT_GE(quiet.checks.size(), 6u * 4000) << "a check at every transfer";
    const struct {
        bool masked;
        uint64_t first, end;  // the cycles the interrupt is raised at
    } sweeps[] = {{false, 3000, 3018}, {true, 3000, 3004}};
    for (const auto& sweep : sweeps) {
        for (uint64_t cycle = sweep.first; cycle < sweep.end; ++cycle) {
            SCOPED_TRACE(testing::Message() << (sweep.masked ? "masked, " : "") << "interrupt at " << cycle);
            const Program program = chained_transfers(sweep.masked, Event{cycle, 0, 0, true});
            const Outcome exact = run(program, true, true);
            const Outcome fast = run(program, false, true);
            expect_same(fast, exact);
            EXPECT_EQ((fast.cause >> 10) & 1, 1u) << "the interrupt was raised";
            EXPECT_EQ(fast.pc, program.halt);
            // Taken inside the loop and returned from, or never taken.
            if (sweep.masked) {
                EXPECT_EQ(fast.epc, 0u);
            } else {
                EXPECT_GT(fast.epc, kAt);
                EXPECT_LT(fast.epc, program.halt);
            }
        }
    }
}

// The exception test: the address error is taken at the load, with the words after it unrun.
TEST(InterpBlockException, TheAddressErrorStopsTheBlockAtTheLoad) {
    const Program program = exception_in_the_middle_of_a_block();
    const Outcome fast = run(program, false, true);
    const uint32_t load = kAt + 4 * 8;
    EXPECT_EQ(program.code[(load - kAt) / 4] >> 26, 0x23u);
    EXPECT_EQ(fast.epc, load);
    EXPECT_EQ((fast.cause >> 2) & 31, 4u);
    EXPECT_EQ(fast.r[kV0], 3u);
    EXPECT_EQ(fast.pc, 0x80000080u);
}

// The service's rewrite and the interrupt really happen inside the runs compared above.
TEST(InterpBlockEvents, TheRewriteAndTheInterruptTakeEffect) {
    const Outcome rewritten = run(dma_into_a_decoded_block(), false, true);
    EXPECT_GT(rewritten.r[kV0], 200u);
    EXPECT_EQ(rewritten.r[kV0] % 99, 200u % 99);
    const Outcome interrupted = run(interrupt_pending_mid_block(), false, true);
    EXPECT_EQ((interrupted.cause >> 10) & 1, 1u);
    // Delivered at the loop's branch, into the loop's first word, and returned from.
    EXPECT_EQ(interrupted.epc, kAt + 4 * 3);
}

// The rewrite lands at every cycle of a loop pass in turn, inside a block's load among them: the
// fast run executes the new word from where the exact run does.
TEST(InterpBlockEvents, ARewriteAtAnyCycleOfAPassIsSeenAtOnce) {
    for (uint64_t cycle = 1000; cycle < 1032; ++cycle) {
        SCOPED_TRACE(cycle);
        Program program = dma_into_a_decoded_block();
        program.event.cycle = cycle;
        const Outcome exact = run(program, true, true);
        const Outcome fast = run(program, false, true);
        expect_same(fast, exact);
    }
}

// A chain's quick path takes every branch of a built block as the instruction set does: BEQ and
// BNE on equal and unequal registers, the comparisons with zero signed, at and around zero, -1 and
// the ends of the signed range; a J always.
TEST(InterpBlockTransfer, EveryBranchIsTakenAsTheInstructionSetSays) {
    testsupport::reset_machine();
    memtest::boot();
    const uint32_t values[] = {0,           1,           0xFFFFFFFFu, 2,          0x7FFFFFFFu,
                               0x80000000u, 0x7FFFFFFEu, 0x80000001u, 0x12345678u, 0xEDCBA987u};
    struct Kind {
        const char* name;
        uint32_t op, rt;  // rt: the second register, or REGIMM's condition
        bool (*taken)(int32_t a, int32_t t);
    };
    const Kind kinds[] = {
        {"BEQ", 0x04, kT1, [](int32_t a, int32_t t) { return a == t; }},
        {"BNE", 0x05, kT1, [](int32_t a, int32_t t) { return a != t; }},
        {"BLEZ", 0x06, 0, [](int32_t a, int32_t) { return a <= 0; }},
        {"BGTZ", 0x07, 0, [](int32_t a, int32_t) { return a > 0; }},
        {"BLTZ", 0x01, 0, [](int32_t a, int32_t) { return a < 0; }},
        {"BGEZ", 0x01, 1, [](int32_t a, int32_t) { return a >= 0; }},
        {"J", 0x02, 0, [](int32_t, int32_t) { return true; }},
    };
    CPUState cpu;
    for (const Kind& kind : kinds) {
        const uint32_t transfer = kind.op == 0x02 ? interp_test::J(0x02, kAt + 0x40) : I(kind.op, kT0, kind.rt, 0x0F);
        psx_write_word(kAt, addiu(kV0, kV0, 1));
        psx_write_word(kAt + 4, transfer);
        psx_write_word(kAt + 8, NOP);
        const interp::Block* block = interp::block_build(kAt);
        ASSERT_NE(block, nullptr) << kind.name;
        ASSERT_TRUE(block->chain_quick) << kind.name;
        for (const uint32_t a : values) {
            for (const uint32_t t : values) {
                std::memset(cpu.r, 0, sizeof cpu.r);
                cpu.r[kT0] = a;
                cpu.r[kT1] = t;
                EXPECT_EQ(interp::block_transfer_taken(cpu.r, block), kind.taken(int32_t(a), int32_t(t)))
                    << kind.name << " with " << std::hex << a << " and " << t;
            }
        }
    }
}

// RAM restored outside the store path (a state load) between two finds of the same block: the
// restore's note has the block built from the restored words.
TEST(InterpBlockRestore, ARestoredWordIsSeenByTheNextFind) {
    testsupport::reset_machine();
    memtest::boot();
    const std::vector<uint32_t> code = {addiu(kV0, kV0, 1), b(kAt + 4, kAt), NOP};
    for (size_t k = 0; k < code.size(); ++k) psx_write_word(kAt + 4 * uint32_t(k), code[k]);
    const interp::Block* first = interp::block_find(kAt);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->word[0], code[0]);
    const uint32_t restored = addiu(kV0, kV0, 7);
    std::memcpy(interp_test::ram_at(kAt), &restored, 4);
    memory_note_ram_rewritten();
    const interp::Block* second = interp::block_find(kAt);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->word[0], restored);
    EXPECT_EQ(second->d[0].word, restored);
}

// Stores onto a block's words, at any width and through any segment, are counted as code stores,
// clear the executed mark of the word they land on and have the next find build the block from RAM
// again; a store to a device register is counted too (it may start a transfer into RAM) and the
// words are found intact; stores beside the block, in its page or not, are not counted and keep it
// as found and its words marked.
TEST(InterpBlockCodeStores, CountOnlyWhatMayChangeABlock) {
    struct Case {
        const char* name;
        uint32_t address;
        uint32_t width;
        uint32_t value;
        bool counted;
        bool rebuilt;
        uint32_t marks_left;  // of the block's four words, bit k for word k
    };
    const Case cases[] = {
        {"a word onto word 1", kAt + 4, 4, NOP, true, true, 0xD},
        {"a byte onto word 0 through KUSEG", kAt & 0x1FFFFFFFu, 1, 7, true, true, 0xE},
        {"a half onto the branch through KSEG1", (kAt | 0xA0000000u) + 8, 2, 0xFFFE, true, true, 0xB},
        {"a word to a device register", 0x1F801074u, 4, 0, true, false, 0xF},
        {"a word right after the block", kAt + 16, 4, 0x12345678u, false, false, 0xF},
        {"a byte further on in its page", kAt + 0x800, 1, 0x12u, false, false, 0xF},
        {"a word elsewhere in RAM", kData, 4, 0x12345678u, false, false, 0xF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::reset_machine();
        memtest::boot();
        // No block found before, and so no word marked as a block's.
        std::memset(interp::block_cache, 0, sizeof interp::block_cache);
        std::memset(g_psx_code_words, 0, sizeof g_psx_code_words);
        const std::vector<uint32_t> code = {addiu(kV0, kV0, 1), addiu(kV1, kV1, 1), b(kAt + 8, kAt), NOP};
        for (size_t k = 0; k < code.size(); ++k) psx_write_word(kAt + 4 * uint32_t(k), code[k]);
        ASSERT_NE(interp::block_find(kAt), nullptr);
        interp::block_mark(kAt, 4);
        const uint64_t stores = g_psx_code_stores;
        const uint64_t builds = interp::block_builds;
        if (c.width == 4)
            psx_write_word(c.address, c.value);
        else if (c.width == 2)
            psx_write_half(c.address, c.value);
        else
            psx_write_byte(c.address, c.value);
        EXPECT_EQ(g_psx_code_stores != stores, c.counted);
        const uint32_t p = kAt & 0x1FFFFFFFu;
        EXPECT_EQ((g_dirty_ram_exec_pc_bitmap[p >> 7] >> ((p >> 2) & 31)) & 0xF, c.marks_left);
        const interp::Block* found = interp::block_find(kAt);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(interp::block_builds, builds + (c.rebuilt ? 1 : 0));
        for (uint32_t k = 0; k < found->words; ++k) EXPECT_EQ(found->word[k], psx_read_word(kAt + 4 * k)) << k;
    }
}

// A block found at one RAM size is built again at another, once the cache is sized: at 2 MB, 0x80200000 mirrors RAM's start
// and its words carry no executed marks; at 8 MB the same words, stored there with nothing else
// moved, carry them.
TEST(InterpBlockRamSize, AFindAfterTheSizeMovesBuildsTheBlockAgain) {
    testsupport::reset_machine();
    memtest::boot();
    constexpr uint32_t kMirror = 0x80200000u;
    const std::vector<uint32_t> code = {addiu(kV0, kV0, 1), b(kMirror + 4, kMirror), NOP};
    for (size_t k = 0; k < code.size(); ++k) std::memcpy(interp_test::ram_at(kMirror + 4 * uint32_t(k)), &code[k], 4);
    interp::block_cache_sized();
    const interp::Block* small = interp::block_find(kMirror);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(small->mark_mask[0] | small->mark_mask[1], 0u);
    psx_mod_set_main_ram_8mb(1);
    psx_ram_apply_size_request();
    for (size_t k = 0; k < code.size(); ++k) std::memcpy(interp_test::ram_at(kMirror + 4 * uint32_t(k)), &code[k], 4);
    interp::block_cache_sized();
    const interp::Block* large = interp::block_find(kMirror);
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(large->mark_mask[0] | large->mark_mask[1], 0x7u);
    for (uint32_t k = 0; k < large->words; ++k) EXPECT_EQ(large->word[k], code[k]) << k;
    testsupport::reset_machine();
    interp::block_cache_sized();
}

// The fetch cost a block keeps follows every change of the cache tags: a refill of its lines, an
// isolated store invalidating one, a reset and a restored snapshot.
TEST(InterpBlockFetchCost, FollowsEveryTagChange) {
    testsupport::reset_machine();
    memtest::boot();
    psx_icache_reset();
    g_psx_icache_active = 1;
    const std::vector<uint32_t> code = {addiu(kV0, kV0, 1), addiu(kV1, kV1, 1), b(kAt + 8, kAt), NOP};
    for (size_t k = 0; k < code.size(); ++k) psx_write_word(kAt + 4 * uint32_t(k), code[k]);
    const interp::Block* block = interp::block_find(kAt);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(interp::block_fetch_cycles(block), -1);  // never filled
    CPUState cpu{};
    psx_icache_fetch_miss(&cpu, kAt);
    EXPECT_EQ(interp::block_fetch_cycles(block), 0);
    uint8_t tags[PSX_ICACHE_SNAPSHOT_BYTES];
    psx_icache_snapshot_write(tags);
    psx_icache_isolated_store(kAt, 0x804);
    EXPECT_EQ(interp::block_fetch_cycles(block), -1);
    ASSERT_EQ(psx_icache_snapshot_read(tags, sizeof tags), 1);
    EXPECT_EQ(interp::block_fetch_cycles(block), 0);
    psx_icache_reset();
    g_psx_icache_active = 1;
    EXPECT_EQ(interp::block_fetch_cycles(block), -1);
    // The same words uncached (the block replaces the cached one in its cache entry): each fetch
    // costs the uncached fetch while no tag names them.
    const interp::Block* uncached = interp::block_find(kAt | 0x20000000u);
    ASSERT_NE(uncached, nullptr);
    EXPECT_EQ(interp::block_fetch_cycles(uncached), interp::kUncachedFetchCycles);
    g_psx_icache_active = 0;
    EXPECT_EQ(interp::block_fetch_cycles(uncached), 0);
}

}  // namespace

}  // namespace interp_block_test
