// Loads in blocks: byte, half-word and word loads of RAM, the scratchpad and device registers, and
// the words and transfers that run while a load is in flight, each in a loop run once in the
// exact-only mode and once on blocks (the fallback dispatcher, and the interpreter-backed code module
// from KSEG0 and uncached KSEG1), with the instruction cache on and off: both leave the same
// registers, exception registers, cycle count, instruction count and executed marks, and make the
// same interrupt checks with the same load-delay and load-timing state at each.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "block_run_fixture.h"
#include "interp_fixture.h"
#include "tests/runtime/memory/memory_fixture.h"
#include "runtime/bios/bios_registry.h"
#include "runtime/clock/clock.h"
#include "runtime/device_service.h"
#include "runtime/exceptions/irq_check.h"
#include "runtime/interpreter/dispatcher.h"
#include "runtime/interpreter/interp.h"
#include "runtime/interpreter/interp_backend.h"
#include "runtime/interpreter/interp_block.h"
#include "runtime/interpreter/interp_mode.h"
#include "runtime/memory/dirty_ram.h"
#include "runtime/memory/icache.h"
#include "runtime/memory/memory.h"
#include "support/machine/guest_machine.h"
#include "support/machine/machine_reset.h"

namespace block_loads_test {

namespace {

using block_run::kAt;
using block_run::kData;
using namespace block_run::words;

constexpr uint32_t kScratch = 0x1F800000u;
constexpr uint32_t kCdStatus = 0x1F801800u;
constexpr uint32_t kTimer0 = 0x1F801100u;
constexpr uint32_t kA0 = 4, kA1 = 5, kV0 = 2, kV1 = 3, kT0 = 8, kT1 = 9, kT2 = 10, kT3 = 11, kS0 = 16, kS1 = 17,
                   kS2 = 18, kK0 = 26;

uint32_t andi(uint32_t rt, uint32_t rs, uint32_t imm) { return I(0x0C, rs, rt, imm); }
uint32_t xor_(uint32_t rd, uint32_t rs, uint32_t rt) { return R(0x26, rs, rt, rd); }
uint32_t lb(uint32_t rt, uint32_t base, uint32_t offset) { return I(0x20, base, rt, offset); }
uint32_t lh(uint32_t rt, uint32_t base, uint32_t offset) { return I(0x21, base, rt, offset); }
uint32_t lhu(uint32_t rt, uint32_t base, uint32_t offset) { return I(0x25, base, rt, offset); }
uint32_t beq(uint32_t rs, uint32_t rt, uint32_t from, uint32_t to) { return I(0x04, rs, rt, (to - from - 4) / 4); }
uint32_t sltiu(uint32_t rt, uint32_t rs, uint32_t imm) { return I(0x0B, rs, rt, imm); }

// A sequence: `body` puts words at the top of a loop of `passes` passes (t0 counts them down; the
// branch back has `slot` in its delay slot). s0 points at RAM data, s1 at the scratchpad, s2 at the
// CD-ROM's registers and a1 at root counter 0; the words fold what they load into v0 and v1.
struct Case {
    std::string name;
    std::vector<uint32_t> (*body)(uint32_t top);
    uint32_t slot;
    uint32_t passes;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

struct Program {
    std::vector<uint32_t> code;
    uint32_t halt;  // the run's return address: a branch to itself
};

Program program_of(const Case& k) {
    std::vector<uint32_t> c;
    set(c, kS0, kData);
    set(c, kS1, kScratch);
    set(c, kS2, kCdStatus);
    set(c, kA1, kTimer0);
    c.push_back(addiu(kT0, 0, k.passes));
    const uint32_t top = at(c);
    for (const uint32_t w : k.body(top)) c.push_back(w);
    c.push_back(addiu(kT0, kT0, 0xFFFF));
    c.push_back(bne(kT0, 0, at(c), top));
    c.push_back(k.slot);
    const uint32_t halt = at(c);
    c.push_back(beq(0, 0, halt, halt));
    c.push_back(NOP);
    return Program{c, halt};
}

// A load then a word that reads the old value in the load's delay slot, then the loaded one.
std::vector<uint32_t> read_in_the_slot_and_after(uint32_t) {
    return {lw(kT1, kS0, 4), addu(kV0, kV0, kT1), addu(kV1, kV1, kT1), addiu(kS0, kS0, 4)};
}

// Words that do not read the loaded register for longer than the load's latency, then one that does.
std::vector<uint32_t> latency_outlasted(uint32_t) {
    return {lw(kT1, kS0, 0), NOP, NOP, addiu(kV0, kV0, 1), NOP, NOP, NOP, NOP, addu(kV1, kV1, kT1)};
}

// Words that never read the loaded register: its countdown ends only with the latency (or a fetch).
std::vector<uint32_t> loaded_register_never_read(uint32_t) {
    return {lw(kT1, kS0, 0), NOP, addiu(kV0, kV0, 1), addiu(kV1, kV1, 2)};
}

// The sort benchmark's inner loop: a load, a NOP, a comparison reading the loaded value, a branch.
std::vector<uint32_t> load_nop_compare(uint32_t) {
    return {lw(kT1, kS0, 8), NOP, R(0x2A, kV0, kT1, kT2), addu(kV1, kV1, kT2), addiu(kV0, kV0, 0x0101)};
}

// A word overwriting the loaded register in the delay slot drops the load; the latency goes on.
std::vector<uint32_t> loaded_register_overwritten(uint32_t) {
    return {lw(kT1, kS0, 12), addiu(kT1, 0, 7), addu(kV0, kV0, kT1), NOP, NOP, addu(kV1, kV1, kT1)};
}

// Loads back to back, each delay slot a load, and a load into r0.
std::vector<uint32_t> loads_back_to_back(uint32_t) {
    return {lw(kT1, kS0, 16), lhu(kT2, kS0, 18), lb(kT3, kS0, 19), addu(kV0, kT1, kT2), lw(0, kS0, 20),
            addu(kV1, kV1, kT3), lbu(0, kS0, 21), addu(kV0, kV0, 0)};
}

// Byte and half-word loads of RAM, sign-extended and not, from bytes and halves with the top bit set.
std::vector<uint32_t> bytes_and_halves_of_ram(uint32_t) {
    return {lb(kT1, kS0, 0x43),  NOP, addu(kV0, kV0, kT1),  lbu(kT1, kS0, 0x43), NOP, xor_(kV1, kV1, kT1),
            lh(kT2, kS0, 0x42),  NOP, addu(kV0, kV0, kT2),  lhu(kT2, kS0, 0x42), NOP, xor_(kV1, kV1, kT2),
            addiu(kS0, kS0, 2)};
}

// Every width from the scratchpad (no latency after the load) and of RAM through KSEG1.
std::vector<uint32_t> scratchpad_and_kseg1(uint32_t) {
    return {sw(kT0, kS1, 0x20), lw(kT1, kS1, 0x20), addiu(kV0, kV0, 1), addu(kV0, kV0, kT1), lh(kT2, kS1, 0x20),
            lb(kT3, kS1, 0x21), addu(kV1, kV1, kT2), addu(kV1, kV1, kT3), lui(kK0, 0xA006), lbu(kT2, kK0, 5),
            lhu(kT3, kK0, 6), NOP, addu(kV0, kV0, kT2), addu(kV1, kV1, kT3)};
}

// The BIOS's CD-ROM wait: a byte load of the status register whose answer the cycle count decides,
// a count down in its delay slot, then branches on both.
std::vector<uint32_t> device_status_poll(uint32_t top) {
    const uint32_t out = top + 4 * 6;
    return {lbu(kV0, kS2, 3), addiu(kV1, kV1, 1), beq(kV1, 0, top + 8, out), andi(kV0, kV0, 7),
            beq(kV0, 0, top + 16, top), NOP, addu(kA0, kA0, kV0)};
}

// Signed and unsigned byte loads of a drive port whose answer has its top bit set, back to back and
// with the value read at once.
std::vector<uint32_t> device_bytes_signed_and_not(uint32_t) {
    return {lb(kT1, kS2, 0), lbu(kT2, kS2, 0), addu(kV0, kV0, kT1), xor_(kV1, kV1, kT2), lb(kT3, kS2, 0),
            addu(kV0, kV0, kT3)};
}

// Half-word and word loads of root counter 0's count, which the cycle count decides.
std::vector<uint32_t> timer_reads(uint32_t) {
    return {lhu(kT1, kA1, 0), addiu(kV0, kV0, 1), addu(kV1, kV1, kT1), lw(kT2, kA1, 0), NOP, xor_(kV0, kV0, kT2)};
}

// Loads a word before the branch, which reads what lands at it (a word load's skips a word that a
// load landing one word late would not), then a load right before the loop's branch.
std::vector<uint32_t> load_before_the_branch(uint32_t top) {
    return {lbu(kT1, kS0, 2), addiu(kV0, kV0, 3), beq(kT1, 0, top + 8, top + 16), NOP,
            lw(kT2, kS0, 4),  addiu(kV1, kV1, 1), bne(kT2, 0, top + 24, top + 36), NOP,
            addiu(kV0, kV0, 100), addu(kV1, kV1, kT2), lw(kT3, kS0, 8)};
}

// Loads in the branch's delay slot (the loop's slot is one): the next block reads them at once.
std::vector<uint32_t> loads_in_the_slots(uint32_t top) {
    return {addu(kV0, kV0, kT3), beq(0, 0, top + 4, top + 12), lh(kT3, kS0, 0x46), NOP, addu(kV1, kV1, kT3)};
}

// A drive port's byte load in the loop branch's delay slot (the slot is one): the next pass reads it
// at once.
std::vector<uint32_t> device_load_in_the_slot(uint32_t) {
    return {addu(kV0, kV0, kT2), andi(kT3, kT2, 7), addu(kV1, kV1, kT3)};
}

// A call made while a load's countdown runs (the load, its delay slot, then the JAL) into a leaf the
// body jumps over, which counts in its slot.
std::vector<uint32_t> call_after_a_load(uint32_t top) {
    const uint32_t leaf = top + 8;
    return {beq(0, 0, top, top + 16), NOP, jr(31), addiu(kV1, kV1, 1), lw(kT1, kS0, 28), addu(kV0, kV0, kT1),
            (0x03u << 26) | ((leaf >> 2) & 0x03FFFFFFu), NOP, addu(kV0, kV0, kT1)};
}

// A half-word load of an odd address at the last pass (t0 1): the address error is taken at the load.
std::vector<uint32_t> misaligned_half(uint32_t) {
    return {addiu(kV0, kV0, 1), sltiu(kT1, kT0, 2), addu(kT1, kT1, kS0), lhu(kT2, kT1, 0), addu(kV1, kV1, kT2),
            addiu(kV0, kV0, 100)};
}

// The same in the loop branch's delay slot.
std::vector<uint32_t> misaligned_half_in_a_slot(uint32_t) {
    return {addiu(kV0, kV0, 1), sltiu(kT1, kT0, 2), addu(kT1, kT1, kS0)};
}

const Case kCases[] = {
    {"ReadInTheSlotAndAfter", read_in_the_slot_and_after, NOP, 20},
    {"LatencyOutlasted", latency_outlasted, NOP, 20},
    {"LoadedRegisterNeverRead", loaded_register_never_read, NOP, 20},
    {"LoadNopCompare", load_nop_compare, NOP, 20},
    {"LoadedRegisterOverwritten", loaded_register_overwritten, NOP, 20},
    {"LoadsBackToBack", loads_back_to_back, lw(kT3, kS0, 24), 20},
    {"BytesAndHalvesOfRam", bytes_and_halves_of_ram, NOP, 20},
    {"ScratchpadAndKseg1", scratchpad_and_kseg1, NOP, 20},
    {"DeviceStatusPoll", device_status_poll, NOP, 40},
    // Long enough for several device services to fall due while the drive is polled.
    {"DeviceStatusPollAcrossServices", device_status_poll, NOP, 4000},
    {"DeviceBytesSignedAndNot", device_bytes_signed_and_not, NOP, 20},
    {"TimerReads", timer_reads, NOP, 20},
    {"LoadBeforeTheBranch", load_before_the_branch, NOP, 20},
    {"LoadsInTheSlots", loads_in_the_slots, lbu(kT3, kS0, 0x47), 20},
    {"DeviceLoadInTheSlot", device_load_in_the_slot, lbu(kT2, kS2, 3), 600},
    {"CallAfterALoad", call_after_a_load, NOP, 20},
    {"MisalignedHalf", misaligned_half, NOP, 9},
    {"MisalignedHalfInASlot", misaligned_half_in_a_slot, lh(kT2, kT1, 0), 9},
};

// The CD-ROM port at 3: 0 until cycle 6,000, then 2; the port at 0: 0x98.
uint32_t cd_read(uint32_t address) {
    if (address == kCdStatus) return 0x98;
    return address == kCdStatus + 3 && psx_get_cycle_count() >= 6000 ? 2 : 0;
}

// An interrupt check (one at every transfer): its cycle and PC, and the load-delay and load-timing
// state a savestate keeps.
struct Check {
    uint64_t cycle;
    uint32_t pc;
    uint32_t delayed_reg, delayed_value, delayed_pending;
    uint8_t read_absorb[33];
    uint8_t read_absorb_which, read_fudge, ld_which;
    uint32_t ld_absorb;
};

const CPUState* s_cpu = nullptr;
std::vector<Check> s_checks;

void record_check(uint64_t cycle, uint32_t pc) {
    Check c{cycle, pc, s_cpu->interp_delayed_reg, s_cpu->interp_delayed_value, s_cpu->interp_delayed_pending, {},
            s_cpu->read_absorb_which, s_cpu->read_fudge, s_cpu->ld_which, s_cpu->ld_absorb};
    std::memcpy(c.read_absorb, s_cpu->read_absorb, sizeof c.read_absorb);
    s_checks.push_back(c);
}

// The same checks in the same order; the first that differs is reported.
void expect_same_checks(const std::vector<Check>& fast, const std::vector<Check>& exact) {
    EXPECT_EQ(fast.size(), exact.size());
    for (size_t i = 0; i < fast.size() && i < exact.size(); ++i) {
        const Check& f = fast[i];
        const Check& e = exact[i];
        if (f.cycle != e.cycle || f.pc != e.pc || f.delayed_reg != e.delayed_reg || f.delayed_value != e.delayed_value ||
            f.delayed_pending != e.delayed_pending || std::memcmp(f.read_absorb, e.read_absorb, 33) != 0 ||
            f.read_absorb_which != e.read_absorb_which || f.read_fudge != e.read_fudge || f.ld_which != e.ld_which ||
            f.ld_absorb != e.ld_absorb) {
            std::string countdowns;
            for (int r = 0; r < 33; ++r)
                if (f.read_absorb[r] != e.read_absorb[r])
                    countdowns += " r" + std::to_string(r) + " " + std::to_string(f.read_absorb[r]) + "/" +
                                  std::to_string(e.read_absorb[r]);
            ADD_FAILURE() << "check " << i << " (fast/exact): cycle " << f.cycle << "/" << e.cycle << ", pc " << std::hex
                          << f.pc << "/" << e.pc << ", delayed r" << std::dec << f.delayed_reg << "/" << e.delayed_reg << " value "
                          << f.delayed_value << "/" << e.delayed_value
                          << " pending " << f.delayed_pending << "/" << e.delayed_pending << ", window "
                          << int(f.read_absorb_which) << "/" << int(e.read_absorb_which) << ", fudge "
                          << int(f.read_fudge) << "/" << int(e.read_fudge) << ", load r" << int(f.ld_which) << "/"
                          << int(e.ld_which) << " absorb " << f.ld_absorb << "/" << e.ld_absorb << ", countdowns"
                          << countdowns;
            return;
        }
    }
}

struct Outcome {
    uint32_t pc;
    uint32_t r[32];
    uint32_t epc, cause;
    uint64_t cycles;
    uint64_t insns;
    std::vector<Check> checks;
    std::vector<bool> marked;  // each program word's executed mark
};

enum class Route { kDispatcher, kBackend, kBackendUncached };

Outcome run(const Program& program, bool exact, bool icache, Route route) {
    CPUState cpu;
    block_run::boot(cpu, icache, exact);
    for (size_t k = 0; k < program.code.size(); ++k) psx_write_word(kAt + 4 * uint32_t(k), program.code[k]);
    for (uint32_t k = 0; k < 0x100; k += 4) psx_write_word(kData + k, 0x8182F3F4u ^ (k * 0x01030507u));
    // The exception vector goes back to the halt loop.
    const uint32_t segment = route == Route::kBackendUncached ? 0x20000000u : 0;
    const uint32_t vector[] = {lui(kK0, (program.halt + segment) >> 16), ori(kK0, kK0, program.halt & 0xFFFF),
                               jr(kK0), NOP};
    for (uint32_t k = 0; k < 4; ++k) psx_write_word(0x80000080u + 4 * k, vector[k]);
    dirty_ram_mark_executable_range(kAt & 0x1FFFFFFFu, 4 * uint32_t(program.code.size()));
    static const PsxCdromHooks hooks = {cd_read, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    psx_devices_register_cdrom(&hooks);
    psx_devices_service_to_now();
    s_cpu = &cpu;
    s_checks.clear();
    psx_irq_set_check_observer(record_check);
    const uint64_t insns = g_dirty_ram_insns_run;
    const uint32_t pc = block_run::run_to_halt(cpu, route == Route::kDispatcher, segment, program.halt);
    psx_irq_set_check_observer(nullptr);
    Outcome out;
    out.pc = pc;
    std::memcpy(out.r, cpu.r, sizeof out.r);
    out.epc = cpu.cop0[PSX_COP0_EPC];
    out.cause = cpu.cop0[PSX_COP0_CAUSE];
    out.cycles = psx_get_cycle_count();
    out.insns = g_dirty_ram_insns_run - insns;
    for (size_t k = 0; k < program.code.size(); ++k) {
        const uint32_t p = (kAt & 0x1FFFFFFFu) + 4 * uint32_t(k);
        out.marked.push_back(((g_dirty_ram_exec_pc_bitmap[p >> 7] >> ((p >> 2) & 31)) & 1) != 0);
    }
    // The state at the end, as a last check.
    record_check(out.cycles, pc);
    s_cpu = nullptr;
    out.checks = s_checks;
    return out;
}

class BlockLoads : public ::testing::TestWithParam<Case> {
protected:
    void TearDown() override {
        block_run::end_run();
        psx_irq_set_check_observer(nullptr);
        s_cpu = nullptr;
    }
};

TEST_P(BlockLoads, RunAsTheExactModeDoes) {
    const Program program = program_of(GetParam());
    for (const Route route : {Route::kDispatcher, Route::kBackend, Route::kBackendUncached}) {
        for (const bool icache : {true, false}) {
            SCOPED_TRACE(testing::Message() << (route == Route::kDispatcher ? "dispatcher"
                                                : route == Route::kBackend ? "code module, KSEG0"
                                                                            : "code module, KSEG1")
                                            << ", instruction cache " << (icache ? "on" : "off"));
            const Outcome exact = run(program, true, icache, route);
            const uint64_t runs = interp::block_runs;
            const Outcome fast = run(program, false, icache, route);
            EXPECT_GT(interp::block_runs, runs) << "the fast run ran no block";
            EXPECT_EQ(fast.pc, exact.pc);
            for (int r = 0; r < 32; ++r) EXPECT_EQ(fast.r[r], exact.r[r]) << "r" << r;
            EXPECT_EQ(fast.epc, exact.epc);
            EXPECT_EQ(fast.cause, exact.cause);
            EXPECT_EQ(fast.cycles, exact.cycles);
            EXPECT_EQ(fast.insns, exact.insns);
            EXPECT_EQ(fast.marked, exact.marked) << "executed marks";
            expect_same_checks(fast.checks, exact.checks);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sequences, BlockLoads, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

// What the sequences above compare really happens: the loads extend signs, the poll sees the status
// change, a load lands at the branch after its delay slot, the counter moves, and the misaligned
// half-word raises the address error at its load.
TEST(BlockLoadsEffects, TheLoadsDoWhatTheyShould) {
    const auto fast = [](const char* name) {
        for (const Case& c : kCases)
            if (c.name == name) return run(program_of(c), false, true, Route::kDispatcher);
        ADD_FAILURE() << name;
        return Outcome{};
    };
    const Outcome bytes = fast("BytesAndHalvesOfRam");
    uint32_t signed_sum = 0;
    for (uint32_t i = 0; i < 20; ++i) {
        signed_sum += uint32_t(int32_t(int8_t(psx_read_byte(kData + 0x43 + 2 * i))));
        signed_sum += uint32_t(int32_t(int16_t(psx_read_half(kData + 0x42 + 2 * i))));
    }
    EXPECT_EQ(bytes.r[kV0], signed_sum);
    EXPECT_EQ(int8_t(psx_read_byte(kData + 0x43)) < 0, true) << "a negative byte";
    EXPECT_EQ(int16_t(psx_read_half(kData + 0x42)) < 0, true) << "a negative half-word";
    EXPECT_EQ(bytes.r[kT1], psx_read_byte(kData + 0x43 + 38)) << "zero-extended";
    EXPECT_EQ(bytes.r[kT2], psx_read_half(kData + 0x42 + 38)) << "zero-extended";
    const Outcome poll = fast("DeviceStatusPoll");
    EXPECT_EQ(poll.r[kA0], 2u * 40) << "each pass ends its poll with the status 2";
    EXPECT_GT(poll.r[kV1], 40u) << "the first pass polled until the status changed";
    // The next service is never more than 16,384 cycles ahead.
    EXPECT_GT(fast("DeviceStatusPollAcrossServices").cycles, 4u * 16384) << "services fell due inside the poll";
    const Outcome before_branch = fast("LoadBeforeTheBranch");
    EXPECT_EQ(before_branch.r[kV0], 3u * 20) << "the word loaded lands at the branch, which skips the word";
    EXPECT_EQ(fast("CallAfterALoad").r[kV1], 20u) << "each pass called the leaf";
    EXPECT_NE(fast("DeviceLoadInTheSlot").r[kV1], 0u) << "the slot's load saw the status change";
    const Outcome timer = fast("TimerReads");
    EXPECT_NE(timer.r[kT1], 0u);
    const Outcome misaligned = fast("MisalignedHalf");
    EXPECT_EQ((misaligned.cause >> 2) & 31, 4u);
    EXPECT_EQ(psx_read_word(misaligned.epc) >> 26, 0x25u) << "taken at the load";
    EXPECT_EQ(misaligned.r[kT0], 1u) << "at the last pass";
    const Outcome in_slot = fast("MisalignedHalfInASlot");
    EXPECT_EQ((in_slot.cause >> 2) & 31, 4u);
    EXPECT_EQ(psx_read_word(in_slot.epc) >> 26, 0x21u) << "taken at the slot";
    EXPECT_EQ(in_slot.r[kT0], 0u) << "at the last pass";
}

}  // namespace

}  // namespace block_loads_test
