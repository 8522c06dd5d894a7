// Cycle charging of interpreted code: issue cycles, load-latency credit, stalls and charge paths.
#include <gtest/gtest.h>

#include <vector>

#include "interp_fixture.h"
#include "runtime/clock/clock.h"
#include "runtime/clock/clock_scale.h"
#include "runtime/clock/cycle_charge.h"
#include "runtime/clock/step_boundary.h"
#include "runtime/memory/icache.h"

namespace interp_cycles_test {

using namespace interp_test;

namespace {

std::vector<uint32_t> g_boundary_pcs;
std::vector<uint64_t> g_boundary_cycles;
std::vector<uint32_t> g_histogram_pcs;

int note_boundary(CPUState*, uint32_t pc, uint64_t cycle) {
    g_boundary_pcs.push_back(pc);
    g_boundary_cycles.push_back(cycle);
    return 0;
}
void note_histogram(uint32_t pc) { g_histogram_pcs.push_back(pc); }

class InterpCycles : public ::testing::Test {
protected:
    void SetUp() override {
        init_cpu(cpu);
        cpu.r[5] = kData;
        g_psx_gcs_recip_q16 = 0x10000;
        g_psx_gcs_frac = 0;
    }
    // Cycles charged by each instruction of straight-line code placed at `at`.
    std::vector<uint64_t> charges_at(uint32_t at, const std::vector<uint32_t>& program) {
        for (size_t i = 0; i < program.size(); ++i) poke32(at + 4 * uint32_t(i), program[i]);
        std::vector<uint64_t> out;
        uint32_t pc = at;
        for (size_t i = 0; i < program.size(); ++i) {
            const uint64_t before = psx_get_cycle_count();
            uint32_t next = 0;
            exec_one(&cpu, pc, &next);
            pc = next;
            out.push_back(psx_get_cycle_count() - before);
        }
        return out;
    }
    std::vector<uint64_t> charges(std::initializer_list<uint32_t> program) { return charges_at(kCode, program); }
    CPUState cpu;
};

const uint32_t kIndependent = R(0x21, 6, 7, 4);  // ADDU r4, r6, r7

TEST_F(InterpCycles, LoadLatencyIsAbsorbedByIndependentInstructions) {
    const std::vector<uint64_t> expected = {8, 1, 0, 0, 0, 0, 0, 1};
    EXPECT_EQ(charges({I(0x23, 5, 3, 0), kIndependent, kIndependent, kIndependent, kIndependent, kIndependent,
                       kIndependent, kIndependent}),
              expected);
}

TEST_F(InterpCycles, UsingTheLoadedRegisterEndsTheCredit) {
    const std::vector<uint64_t> expected = {8, 1, 0, 1};
    EXPECT_EQ(charges({I(0x23, 5, 3, 0), R(0x21, 3, 0, 4), R(0x21, 3, 0, 5), kIndependent}), expected);
}

TEST_F(InterpCycles, BackToBackLoadsChargeTheShorterLatency) {
    const std::vector<uint64_t> expected = {8, 6, 1};
    EXPECT_EQ(charges({I(0x23, 5, 1, 0), I(0x23, 5, 2, 4), R(0x21, 1, 0, 4)}), expected);
}

TEST_F(InterpCycles, ResultReadsWaitForMultiplyAndDivide) {
    const struct {
        const char* name;
        uint32_t fn, operand;
        uint64_t wait;
    } cases[] = {
        {"mult small", 0x18, 5, 7}, {"mult medium", 0x18, 0x10000, 10}, {"mult large", 0x18, 0x7FFFFFFF, 14},
        {"mult negative small", 0x18, uint32_t(-5), 7}, {"mult -2049", 0x18, uint32_t(-2049), 10},
        {"multu large", 0x19, 0x80000000, 14}, {"div", 0x1A, 7, 37}, {"divu", 0x1B, 7, 37},
    };
    for (const auto& c : cases) {
        init_cpu(cpu);
        cpu.r[1] = c.operand;
        cpu.r[2] = 3;
        const std::vector<uint64_t> got = charges({R(c.fn, 1, 2, 0), R(0x10, 0, 0, 3)});
        EXPECT_EQ(got[1], c.wait) << c.name;
    }
}

TEST_F(InterpCycles, HalfWordLoadsFromRamTakeTheWordLoadTiming) {
    const std::vector<uint64_t> expected = {8, 1, 0, 1};
    EXPECT_EQ(charges({I(0x25, 5, 3, 2), R(0x21, 3, 0, 4), R(0x21, 3, 0, 5), kIndependent}), expected);
    EXPECT_EQ(cpu.ld_which, 32);
}

TEST_F(InterpCycles, LoadsOutsideRamChargeTheirRegionCost) {
    const struct {
        const char* what;
        uint32_t word, base;
        uint64_t cost;
    } cases[] = {
        {"LW scratchpad", I(0x23, 5, 3, 0x10), 0x1F800000, 1},
        {"LW BIOS ROM", I(0x23, 5, 3, 0x100), 0xBFC00000, 5},
        {"LH SPU", I(0x21, 5, 3, 0), 0x1F801C00, 21},
        {"LBU CD-ROM", I(0x24, 5, 3, 1), 0x1F801800, 11},
        {"LW interrupt mask", I(0x23, 5, 3, 4), 0x1F801070, 6},
    };
    for (const auto& c : cases) {
        init_cpu(cpu);
        cpu.r[5] = c.base;
        EXPECT_EQ(charges({c.word})[0], c.cost) << c.what;
    }
}

TEST_F(InterpCycles, Lwc2ChargesItsIssueCycleAndTheReadWithoutACredit) {
    const uint32_t lwc2 = I(0x32, 5, 1, 0);
    const struct {
        const char* what;
        std::vector<uint32_t> program;
        std::vector<uint64_t> expected;
    } cases[] = {
        // Issue 1, RAM 3 + 1, and 2 since nothing was pending; no later instruction is absorbed.
        {"alone", {lwc2, kIndependent}, {7, 1}},
        // The pending word load's credit ends unused.
        {"after LW", {I(0x23, 5, 3, 0), lwc2, kIndependent}, {8, 5, 1}},
    };
    for (const auto& c : cases) {
        init_cpu(cpu);
        cpu.r[5] = kData;
        EXPECT_EQ(charges_at(kCode, c.program), c.expected) << c.what;
    }
}

TEST_F(InterpCycles, GteRegisterReadsWaitForTheGteAndCreditTheWait) {
    for (const uint32_t rs : {0u, 2u}) {  // MFC2, CFC2
        init_cpu(cpu);
        cpu.gte_ready_cycle = psx_get_cycle_count() + 10;
        const uint32_t move = (0x12u << 26) | (rs << 21) | (2u << 16) | (5u << 11);
        // Issue 1 and 9 waited; the wait becomes r2's latency, absorbed by the instructions after.
        const std::vector<uint64_t> expected = {10, 1, 0, 0};
        EXPECT_EQ(charges({move, kIndependent, kIndependent, kIndependent}), expected) << rs;
        EXPECT_EQ(cpu.read_absorb[2], 7) << rs;
    }
}

TEST_F(InterpCycles, InstructionFetchesRefillTheCacheLineOnAMiss) {
    psx_icache_reset();
    // kCode starts a line: its first fetch refills all four words (7), the next three hit.
    const std::vector<uint64_t> cached = {8, 1, 1, 1, 8};
    EXPECT_EQ(charges({kIndependent, kIndependent, kIndependent, kIndependent, kIndependent}), cached);
    EXPECT_EQ(charges({kIndependent, kIndependent}), (std::vector<uint64_t>{1, 1})) << "the line stays filled";
    // KSEG1 is not cached: every fetch pays 4.
    EXPECT_EQ(charges_at(kCode | 0x20000000u, {kIndependent, kIndependent}), (std::vector<uint64_t>{5, 5}));
}

TEST_F(InterpCycles, StepBoundaryAndHistogramSeeEveryFetchAtTheExactCycle) {
    g_histogram_pcs.clear();
    g_boundary_pcs.clear();
    g_boundary_cycles.clear();
    g_psx_cpu_step_boundary_callback = note_boundary;
    g_input_instruction_histogram_callback = note_histogram;
    g_input_instruction_histogram_active = 1;
    const uint64_t start = psx_get_cycle_count();
    charges({I(0x23, 5, 3, 0), kIndependent, kIndependent});
    const std::vector<uint32_t> pcs = {kCode, kCode + 4, kCode + 8};
    EXPECT_EQ(g_boundary_pcs, pcs);
    EXPECT_EQ(g_histogram_pcs, pcs);
    EXPECT_EQ(g_boundary_cycles, (std::vector<uint64_t>{start, start + 8, start + 9}));
}

TEST_F(InterpCycles, HalfSpeedClockChargesEveryOtherInstruction) {
    g_psx_gcs_recip_q16 = 0x8000;
    const std::vector<uint64_t> expected = {0, 1, 0, 1};
    EXPECT_EQ(charges({kIndependent, kIndependent, kIndependent, kIndependent}), expected);
}

TEST_F(InterpCycles, LocalAccumulatorFlushesPastItsLimit) {
    uint32_t acc = 0x0FFFFFF0;
    g_psx_cyc_local_acc = &acc;
    const uint64_t count = psx_cycle_count;
    psx_cyc_charge(0x0F);
    EXPECT_EQ(acc, 0x0FFFFFFFu);
    EXPECT_EQ(psx_cycle_count, count);
    psx_cyc_charge(2);
    EXPECT_EQ(acc, 2u);
    EXPECT_EQ(psx_cycle_count, count + 0x0FFFFFFF);
    g_psx_cyc_local_acc = nullptr;
}

TEST_F(InterpCycles, WrittenRegisterDropsThePendingLoad) {
    // LW r3 then ADDIU r3: the load's latency goes to the no-register countdown.
    charges({I(0x23, 5, 3, 0), I(0x09, 0, 3, 1)});
    EXPECT_EQ(cpu.ld_which, 32);
    EXPECT_EQ(cpu.read_absorb[3], 0);
    EXPECT_EQ(cpu.read_absorb[0], 5);
}

}  // namespace

}  // namespace interp_cycles_test
