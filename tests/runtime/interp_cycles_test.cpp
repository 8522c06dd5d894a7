// Cycle charging of interpreted code: issue cycles, load-latency credit, stalls and charge paths.
#include <gtest/gtest.h>

#include <vector>

#include "interp_fixture.h"
#include "runtime/clock.h"
#include "runtime/clock_scale.h"
#include "runtime/interpreter/interp_cycles.h"

using namespace interp_test;

namespace {

class InterpCycles : public ::testing::Test {
protected:
    void SetUp() override {
        init_cpu(cpu);
        cpu.r[5] = kData;
        g_psx_gcs_recip_q16 = 0x10000;
        g_psx_gcs_frac = 0;
    }
    // Cycles charged by each of the first n instructions at kCode (straight-line code).
    std::vector<uint64_t> charges(std::initializer_list<uint32_t> program) {
        load_program(kCode, program);
        std::vector<uint64_t> out;
        uint32_t pc = kCode;
        for (size_t i = 0; i < program.size(); ++i) {
            const uint64_t before = psx_get_cycle_count();
            uint32_t next = 0;
            exec_one(&cpu, pc, &next);
            pc = next;
            out.push_back(psx_get_cycle_count() - before);
        }
        return out;
    }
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
        {"mult small", 0x18, 5, 6}, {"mult medium", 0x18, 0x10000, 9}, {"mult large", 0x18, 0x7FFFFFFF, 13},
        {"mult negative small", 0x18, uint32_t(-5), 6}, {"multu large", 0x19, 0x80000000, 13}, {"div", 0x1A, 7, 37},
        {"divu", 0x1B, 7, 37},
    };
    for (const auto& c : cases) {
        init_cpu(cpu);
        cpu.r[1] = c.operand;
        cpu.r[2] = 3;
        const std::vector<uint64_t> got = charges({R(c.fn, 1, 2, 0), R(0x10, 0, 0, 3)});
        EXPECT_EQ(got[1], c.wait) << c.name;
    }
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
