// The interpreter's step boundary under the reference GPU model: once per instruction before it
// runs, delay slots included, and an interrupt taken there resumes at the instruction (at the
// branch for a delay slot) without running it.
#include <gtest/gtest.h>

#include <vector>

#include "interp_fixture.h"
#include "runtime/clock/step_boundary.h"
#include "runtime/exceptions/exception.h"
#include "runtime/memory/memory.h"

namespace interp_reference_boundary_test {

using namespace interp_test;

namespace {

std::vector<uint32_t> g_pcs;
uint32_t g_deliver_at = 0;

int reference_on(void) { return 1; }

// Notes the boundary; at g_deliver_at it stands for a delivered interrupt, once.
int boundary(CPUState*, uint32_t pc, uint64_t) {
    g_pcs.push_back(pc);
    if (pc == g_deliver_at) {
        ++g_irq_deliver_count;
        g_deliver_at = 0;
    }
    return 0;
}

class ReferenceBoundary : public ::testing::Test {
protected:
    void SetUp() override {
        init_cpu(cpu);
        g_pcs.clear();
        g_deliver_at = 0;
        memory_set_reference_mode_hook(reference_on);
        g_psx_cpu_step_boundary_callback = boundary;
        // ADDIU r4, r0, 1; BEQ r0, r0, +2; ADDIU r5, r0, 1 (slot); ...; target: ADDIU r6, r0, 1
        load_program(kCode, {I(0x09, 0, 4, 1), I(0x04, 0, 0, 2), I(0x09, 0, 5, 1), NOP, I(0x09, 0, 6, 1)});
    }
    void TearDown() override {
        g_psx_cpu_step_boundary_callback = nullptr;
        memory_set_reference_mode_hook(nullptr);
    }
    CPUState cpu;
};

TEST_F(ReferenceBoundary, EveryInstructionAndDelaySlotHasOneBoundary) {
    EXPECT_EQ(run(cpu, kCode, 3), kCode + 20);
    EXPECT_EQ(g_pcs, (std::vector<uint32_t>{kCode, kCode + 4, kCode + 8, kCode + 16}));
    EXPECT_EQ(cpu.r[6], 1u);
}

TEST_F(ReferenceBoundary, AnInterruptTakenAtAnInstructionResumesThere) {
    g_deliver_at = kCode;
    uint32_t next = 0;
    EXPECT_EQ(exec_one(&cpu, kCode, &next), 1);
    EXPECT_EQ(cpu.pc, kCode);
    EXPECT_EQ(cpu.r[4], 0u) << "the instruction waits for the resume";
    EXPECT_EQ(run(cpu, kCode, 1), kCode + 4);
    EXPECT_EQ(cpu.r[4], 1u);
}

TEST_F(ReferenceBoundary, AnInterruptTakenInADelaySlotResumesAtTheBranch) {
    g_deliver_at = kCode + 8;
    uint32_t next = 0;
    EXPECT_EQ(exec_one(&cpu, kCode + 4, &next), 1);
    EXPECT_EQ(cpu.pc, kCode + 4);
    EXPECT_EQ(cpu.r[5], 0u) << "the slot did not run";
    EXPECT_EQ(run(cpu, kCode + 4, 2), kCode + 20);
    EXPECT_EQ(cpu.r[5], 1u);
}

}  // namespace
}  // namespace interp_reference_boundary_test
