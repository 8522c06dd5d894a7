// The interpreter's step boundary under the reference GPU model: once per instruction before it
// runs, delay slots included, with the interpreted-boundary flag raised while it runs.
#include <gtest/gtest.h>

#include <vector>

#include "interp_fixture.h"
#include "runtime/clock/step_boundary.h"
#include "runtime/interpreter/interp.h"
#include "runtime/memory/memory.h"

namespace interp_reference_boundary_test {

using namespace interp_test;

namespace {

std::vector<uint32_t> g_pcs;
std::vector<int> g_flags;
uint32_t g_r4_seen = 0;

const int kReferenceOn = 1;

int boundary(CPUState* cpu, uint32_t pc, uint64_t) {
    g_pcs.push_back(pc);
    g_flags.push_back(g_interp_boundary_in_progress);
    if (pc == kCode + 4) g_r4_seen = cpu->r[4];
    return 0;
}

class ReferenceBoundary : public ::testing::Test {
protected:
    void SetUp() override {
        init_cpu(cpu);
        g_pcs.clear();
        g_flags.clear();
        g_r4_seen = 0;
        memory_set_reference_mode_flag(&kReferenceOn);
        g_psx_cpu_step_boundary_callback = boundary;
        // ADDIU r4, r0, 1; BEQ r0, r0, +2; ADDIU r5, r0, 1 (slot); NOP;
        // target: ADDIU r6, r0, 1
        load_program(kCode, {I(0x09, 0, 4, 1), I(0x04, 0, 0, 2), I(0x09, 0, 5, 1), NOP, I(0x09, 0, 6, 1)});
    }
    void TearDown() override {
        g_psx_cpu_step_boundary_callback = nullptr;
        memory_set_reference_mode_flag(nullptr);
    }
    CPUState cpu;
};

TEST_F(ReferenceBoundary, EveryInstructionAndDelaySlotHasOneBoundaryBeforeItRuns) {
    EXPECT_EQ(run(cpu, kCode, 3), kCode + 20);
    EXPECT_EQ(g_pcs, (std::vector<uint32_t>{kCode, kCode + 4, kCode + 8, kCode + 16}));
    EXPECT_EQ(g_flags, (std::vector<int>{1, 1, 1, 1}));
    EXPECT_EQ(g_interp_boundary_in_progress, 0);
    EXPECT_EQ(g_r4_seen, 1u) << "the instruction before had run";
    EXPECT_EQ(cpu.r[5], 1u);
    EXPECT_EQ(cpu.r[6], 1u);
}

TEST_F(ReferenceBoundary, OutsideTheReferenceModelTheFetchReportsTheBoundaryWithoutTheFlag) {
    memory_set_reference_mode_flag(nullptr);
    run(cpu, kCode, 1);
    EXPECT_EQ(g_pcs, (std::vector<uint32_t>{kCode}));
    EXPECT_EQ(g_flags, (std::vector<int>{0}));
}

}  // namespace
}  // namespace interp_reference_boundary_test
