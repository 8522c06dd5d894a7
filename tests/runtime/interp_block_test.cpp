// Pre-decoded blocks in the fast loop: stores into code, whether into the block that is running or
// into a block run before, are seen at once, and a run ends where straight-line code leaves its
// page, with the registers, RAM, cycles and PC the exact-only mode leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "interp_fixture.h"
#include "memory_fixture.h"
#include "runtime/clock/clock.h"
#include "runtime/interpreter/dispatcher.h"
#include "runtime/interpreter/interp.h"
#include "runtime/interpreter/interp_block.h"
#include "runtime/interpreter/interp_mode.h"
#include "runtime/memory/dirty_ram.h"
#include "runtime/memory/icache.h"
#include "runtime/memory/memory.h"
#include "support/machine/guest_machine.h"
#include "support/machine/machine_reset.h"

namespace {

using interp_test::I;
using interp_test::NOP;
using interp_test::R;

constexpr uint32_t kAt = 0x80050000u;
constexpr uint32_t kS0 = 16, kT0 = 8, kT2 = 10, kV0 = 2, kV1 = 3;

uint32_t addiu(uint32_t rt, uint32_t rs, uint32_t imm) { return I(0x09, rs, rt, imm); }
uint32_t sw(uint32_t rt, uint32_t base, uint32_t offset) { return I(0x2B, base, rt, offset); }
uint32_t bne(uint32_t rs, uint32_t rt, uint32_t from, uint32_t to) { return I(0x05, rs, rt, (to - from - 4) / 4); }
uint32_t b(uint32_t from, uint32_t to) { return I(0x04, 0, 0, (to - from - 4) / 4); }
uint32_t lui(uint32_t rt, uint32_t imm) { return I(0x0F, 0, rt, imm); }
uint32_t ori(uint32_t rt, uint32_t rs, uint32_t imm) { return I(0x0D, rs, rt, imm); }

struct Program {
    std::vector<uint32_t> code;  // at kAt
    uint32_t halt;      // the run's return address: the run ends there
    uint32_t end;       // where the CPU stands when the run ends
    uint32_t reg;       // the register that shows which words ran
    uint32_t expected;  // its value when every store into code was seen at once
};

// Three passes over a block whose store replaces a word further on in the same block: from the
// first pass on, v0 grows by 100 instead of 1.
Program store_ahead_in_the_running_block() {
    const uint32_t plus_100 = addiu(kV0, kV0, 100);
    std::vector<uint32_t> c = {lui(kS0, kAt >> 16), ori(kS0, kS0, kAt & 0xFFFF), addiu(kT0, 0, 3),
                               lui(kT2, plus_100 >> 16), ori(kT2, kT2, plus_100 & 0xFFFF)};
    const uint32_t loop = kAt + 4 * uint32_t(c.size());
    const uint32_t patched = loop + 12;
    c.push_back(addiu(kT0, kT0, 0xFFFF));
    c.push_back(sw(kT2, kS0, patched - kAt));
    c.push_back(NOP);
    c.push_back(addiu(kV0, kV0, 1));
    c.push_back(bne(kT0, 0, kAt + 4 * uint32_t(c.size()), loop));
    c.push_back(NOP);
    const uint32_t halt = kAt + 4 * uint32_t(c.size());
    c.push_back(b(halt, halt));
    c.push_back(NOP);
    return Program{c, halt, halt, kV0, 300};
}

// Four visits of a block that the loop rewrites after the first: v1 takes 1, then 10 three times.
Program store_into_a_block_run_before() {
    const uint32_t plus_10 = addiu(kV1, kV1, 10);
    std::vector<uint32_t> c = {lui(kS0, kAt >> 16), ori(kS0, kS0, kAt & 0xFFFF), addiu(kT0, 0, 4),
                               lui(kT2, plus_10 >> 16), ori(kT2, kT2, plus_10 & 0xFFFF)};
    const uint32_t loop = kAt + 4 * uint32_t(c.size());
    const uint32_t other = loop + 4 * 10;
    c.push_back(b(loop, other));
    c.push_back(NOP);
    const uint32_t back = kAt + 4 * uint32_t(c.size());
    c.push_back(addiu(kT0, kT0, 0xFFFF));
    c.push_back(sw(kT2, kS0, other - kAt));
    c.push_back(bne(kT0, 0, kAt + 4 * uint32_t(c.size()), loop));
    c.push_back(NOP);
    const uint32_t halt = kAt + 4 * uint32_t(c.size());
    c.push_back(b(halt, halt));
    c.push_back(NOP);
    while (kAt + 4 * uint32_t(c.size()) < other) c.push_back(NOP);
    c.push_back(addiu(kV1, kV1, 1));
    c.push_back(b(other + 4, back));
    c.push_back(NOP);
    return Program{c, halt, halt, kV1, 31};
}

// A page of straight-line words: the run leaves where the page ends, the next page being no
// interpreted code.
Program straight_to_the_end_of_the_page() {
    std::vector<uint32_t> c(1024, addiu(kV0, kV0, 1));
    c.push_back(0xFC000000u);  // no instruction: nothing may run it
    return Program{c, 0, kAt + 0x1000, kV0, 1024};
}

struct Outcome {
    uint32_t pc;
    uint32_t r[32];
    uint64_t cycles;
    std::vector<uint8_t> ram;
};

Outcome run(const Program& program, bool exact) {
    testsupport::reset_machine();
    memtest::boot();
    CPUState cpu;
    testsupport::install_guest_cpu(cpu);
    psx_icache_reset();
    g_psx_icache_active = 0;
    interp_set_exact_only(exact ? 1 : 0);
    for (size_t k = 0; k < program.code.size(); ++k) psx_write_word(kAt + 4 * uint32_t(k), program.code[k]);
    // Only the first page is interpreted code.
    dirty_ram_mark_executable_range(kAt & 0x1FFFFFFFu, 4 * uint32_t(std::min<size_t>(program.code.size(), 1024)));
    uint32_t pc = kAt;
    for (int i = 0; i < 1000 && pc != program.halt && pc != 0; ++i) {
        if (dirty_ram_dispatch(&cpu, pc, program.halt) != 1) break;
        pc = cpu.pc;
    }
    interp_set_exact_only(0);
    Outcome out;
    out.pc = pc;
    std::memcpy(out.r, cpu.r, sizeof out.r);
    out.cycles = psx_get_cycle_count();
    const uint8_t* ram = memory_get_ram_ptr();
    out.ram.assign(ram, ram + g_psx_ram_size);
    return out;
}

class InterpBlock : public ::testing::TestWithParam<Program (*)()> {
protected:
    void TearDown() override { interp_set_exact_only(0); }
};

TEST_P(InterpBlock, StoresIntoCodeAreSeenAtOnce) {
    const Program program = GetParam()();
    const Outcome exact = run(program, true);
    const uint64_t builds = interp::block_builds;
    const Outcome fast = run(program, false);
    EXPECT_GT(interp::block_builds, builds) << "the fast run ran no block";
    EXPECT_EQ(exact.pc, program.end);
    EXPECT_EQ(exact.r[program.reg], program.expected);
    EXPECT_EQ(fast.pc, exact.pc);
    for (int r = 0; r < 32; ++r) EXPECT_EQ(fast.r[r], exact.r[r]) << "r" << r;
    EXPECT_EQ(fast.cycles, exact.cycles);
    EXPECT_TRUE(fast.ram == exact.ram);
}

INSTANTIATE_TEST_SUITE_P(Programs, InterpBlock,
                         ::testing::Values(&store_ahead_in_the_running_block, &store_into_a_block_run_before,
                                           &straight_to_the_end_of_the_page));

}  // namespace
