// Interrupts taken by the interpreter at its own boundaries under the reference GPU model: a
// vertical blank raised at one instruction's boundary is delivered right there, before that
// instruction runs; at a delay slot it resumes at the branch with BD set, and the branch and its
// slot then run once. The checkpoint record names the boundary while the callback runs.
#include <gtest/gtest.h>

#include <vector>

#include "interp_fixture.h"
#include "runtime/clock/step_boundary.h"
#include "runtime/coherence/precise_slice.h"
#include "runtime/interpreter/interp.h"
#include "runtime/interpreter/interp_checkpoint.h"
#include "runtime/pst_writer.h"
#include "tests/runtime/exceptions/exception_fixture.h"

namespace interp_reference_irq_test {

namespace {

using interp_test::I;
using interp_test::J;
using interp_test::kCode;
using interp_test::load_program;
using interp_test::NOP;
using interp_test::R;

constexpr uint32_t kTarget = kCode + 0x40;
constexpr uint32_t kCop2Command = 0x4A180001u;  // a GTE command

// ADDIU rt, rt, 1: counts the runs of an instruction in its register.
uint32_t count(uint32_t reg) { return I(0x09, reg, reg, 1); }

uint32_t g_raise_at = 0;
int g_handler_runs = 0;
uint32_t g_handler_r5 = 0;
struct Seen {
    uint32_t pc;
    uint32_t record[5];  // active, resume PC, in delay slot, branch target, taken
};
std::vector<Seen> g_seen;

const int kReferenceOn = 1;

// The step-boundary callback: records the checkpoint and raises the vertical blank once, at
// g_raise_at.
int boundary(CPUState*, uint32_t pc, uint64_t) {
    uint8_t bytes[kDirtyRamCheckpointBytes];
    dirty_ram_checkpoint_write(bytes, sizeof bytes);
    Seen seen = {pc, {}};
    for (int i = 0; i < 5; ++i) seen.record[i] = pst_load_u32(bytes + 4 * i);
    g_seen.push_back(seen);
    if (pc == g_raise_at) {
        g_raise_at = 0;
        psx_irq_raise(PSX_IRQ_VBLANK, 0);
    }
    return 0;
}

void handler_rfe(CPUState* c, uint32_t) {
    ++g_handler_runs;
    g_handler_r5 = c->r[5];
    interrupt_write_stat_masked(0, 0xFFFFFFFFu);
    exctest::guest_rfe_to(c, c->cop0[PSX_COP0_EPC]);
}

class ReferenceIrq : public exctest::Delivery {
protected:
    void SetUp() override {
        Delivery::SetUp();
        psx_precise_slice_reset_for_test();
        dirty_ram_checkpoint_reset();
        memory_set_reference_mode_flag(&kReferenceOn);
        g_psx_cpu_step_boundary_callback = boundary;
        exctest::guest_code()[exctest::kHandler] = handler_rfe;
        g_raise_at = 0;
        g_handler_runs = 0;
        g_handler_r5 = 0;
        g_seen.clear();
        i_mask = 1;
        cpu.cop0[PSX_COP0_SR] = 0x401;
    }
    void TearDown() override {
        g_psx_cpu_step_boundary_callback = nullptr;
        memory_set_reference_mode_flag(nullptr);
        dirty_ram_checkpoint_reset();
        psx_precise_slice_reset_for_test();
        Delivery::TearDown();
    }
    // Runs from kCode until the PC reaches `end` (at most 32 instructions).
    void run_to(uint32_t end) {
        uint32_t pc = kCode;
        for (int i = 0; i < 32 && pc != end; ++i) {
            uint32_t next = 0;
            pc = exec_one(&cpu, pc, &next) ? cpu.pc : next;
            ASSERT_FALSE(interp_unsupported());
        }
        ASSERT_EQ(pc, end);
    }
};

struct SlotCase {
    const char* name;
    uint32_t branch;  // at kCode + 4; its slot at kCode + 8 counts in r5
    uint32_t end;     // where the run ends once the program is through
};

// r8 = 0x80010040 (kTarget), r9 = 1 are set by the first two words of every program.
const SlotCase kSlots[] = {
    {"beq taken", I(0x04, 0, 0, 14), kTarget},
    {"bne not taken", I(0x05, 0, 0, 14), kCode + 12},
    {"bgtz taken", I(0x07, 9, 0, 14), kTarget},
    {"bltz not taken", I(0x01, 9, 0, 14), kCode + 12},
    {"j", J(0x02, kTarget), kTarget},
    {"jr", R(0x08, 8, 0, 0), kTarget},
};

class Slots : public ReferenceIrq, public ::testing::WithParamInterface<SlotCase> {};

TEST_P(Slots, AnInterruptAtTheSlotResumesAtTheBranchAndBothRunOnce) {
    const SlotCase& c = GetParam();
    // LUI r8 / ORI r8 (kTarget); ADDIU r9, r0, 1; branch; slot: count r5; NOP ... kTarget
    load_program(kCode - 12, {I(0x0F, 0, 8, kTarget >> 16), I(0x0D, 8, 8, kTarget & 0xFFFF), I(0x09, 0, 9, 1)});
    load_program(kCode + 4, {c.branch, count(5), NOP});
    load_program(kTarget, {NOP});
    cpu.pc = 0;
    uint32_t pc = kCode - 12;
    for (int i = 0; i < 3; ++i) {
        uint32_t next = 0;
        pc = exec_one(&cpu, pc, &next) ? cpu.pc : next;
    }
    ASSERT_EQ(cpu.r[8], kTarget);
    g_raise_at = kCode + 8;
    run_to(c.end);
    EXPECT_EQ(g_handler_runs, 1) << c.name;
    EXPECT_EQ(g_handler_r5, 0u) << c.name << ": the slot had not run when the interrupt came";
    EXPECT_EQ(cpu.cop0[PSX_COP0_EPC], kCode + 4) << c.name << ": resumed at the branch";
    EXPECT_NE(cpu.cop0[PSX_COP0_CAUSE] & 0x80000000u, 0u) << c.name << ": BD set";
    EXPECT_EQ(cpu.r[5], 1u) << c.name << ": the slot ran once after the return";
    EXPECT_EQ(g_slice_irq_taken, 1u) << c.name;
}

INSTANTIATE_TEST_SUITE_P(All, Slots, ::testing::ValuesIn(kSlots));

TEST_F(ReferenceIrq, AnOrdinaryBoundaryTakesTheInterruptBeforeItsInstruction) {
    load_program(kCode, {count(4), count(5), count(6), NOP});
    g_raise_at = kCode + 4;
    run_to(kCode + 12);
    EXPECT_EQ(g_handler_runs, 1);
    EXPECT_EQ(g_handler_r5, 0u) << "the instruction at the boundary had not run";
    EXPECT_EQ(cpu.cop0[PSX_COP0_EPC], kCode + 4);
    EXPECT_EQ(cpu.cop0[PSX_COP0_CAUSE] & 0x80000000u, 0u);
    EXPECT_EQ(cpu.r[4], 1u);
    EXPECT_EQ(cpu.r[5], 1u) << "ran once, after the return";
    EXPECT_EQ(cpu.r[6], 1u);
}

TEST_F(ReferenceIrq, ACop2InstructionNeverTakesItTheNextBoundaryDoes) {
    load_program(kCode, {count(4), kCop2Command, count(5), NOP});
    cpu.cop0[PSX_COP0_SR] |= 1u << 30;  // COP2 usable
    g_raise_at = kCode + 4;
    run_to(kCode + 12);
    EXPECT_EQ(g_handler_runs, 1);
    EXPECT_EQ(cpu.cop0[PSX_COP0_EPC], kCode + 8);
    EXPECT_EQ(cpu.r[5], 1u);
}

TEST_F(ReferenceIrq, MaskedInterruptsWaitAndOutsideTheReferenceModelNothingIsTakenHere) {
    load_program(kCode, {count(4), count(5), NOP});
    cpu.cop0[PSX_COP0_SR] = 0x400;  // IEc clear
    g_raise_at = kCode + 4;
    run_to(kCode + 8);
    EXPECT_EQ(g_handler_runs, 0);
    memory_set_reference_mode_flag(nullptr);
    cpu.cop0[PSX_COP0_SR] = 0x401;
    g_seen.clear();
    run_to(kCode + 8);
    EXPECT_EQ(g_slice_irq_taken, 0u);
}

TEST_F(ReferenceIrq, TheCheckpointRecordNamesTheBoundaryWhileTheCallbackRuns) {
    // BEQ r0, r0, +14 (taken, to kTarget) with its slot.
    load_program(kCode, {count(4), I(0x04, 0, 0, 14), count(5), NOP});
    load_program(kTarget, {NOP});
    run_to(kTarget);
    ASSERT_EQ(g_seen.size(), 3u);
    const uint32_t plain[5] = {1, kCode + 4, 0, 0, 0};
    const uint32_t slot[5] = {1, kCode + 8, 1, kTarget, 1};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(g_seen[1].record[i], plain[i]) << "word " << i;
        EXPECT_EQ(g_seen[2].record[i], slot[i]) << "word " << i;
    }
    EXPECT_EQ(dirty_ram_checkpoint_pc(0), 0u) << "cleared after the callback";
}

}  // namespace
}  // namespace interp_reference_irq_test
