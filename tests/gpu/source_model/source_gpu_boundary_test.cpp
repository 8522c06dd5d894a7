// CPU step boundaries under the reference GPU model: which boundaries are delay slots and how
// their branches decide, the interrupt hand-off at ordinary and delay-slot boundaries, the branch
// latch, the published DMA read wait and the frame return served at a boundary.
#include <gtest/gtest.h>

#include <vector>

#include "gpu/source_gpu.h"
#include "gpu/source_model/source_gpu_model.h"
#include "runtime/clock/clock.h"
#include "runtime/clock/step_boundary.h"
#include "runtime/coherence/precise_slice.h"
#include "runtime/dma/dma_read_wait.h"
#include "runtime/dma/dma_source.h"
#include "runtime/interpreter/interp.h"
#include "runtime/pst_writer.h"
#include "tests/runtime/exceptions/exception_fixture.h"

namespace source_gpu_boundary_test {

using namespace exctest;

namespace {

constexpr uint32_t kPc = 0x80010010;  // the boundary; the branch sits at kPc - 4

struct BranchCase {
    const char* name;
    uint32_t word;
    uint32_t r8, r9;  // rs = r8 and rt = r9 in every word below
    int kind;
    uint32_t target;
    int taken;
};

// Relative branches target kPc + 0x20 (offset 8 words).
const BranchCase kBranches[] = {
    {"addiu is no branch", 0x25090001u, 0, 0, SOURCE_HANDOFF_ORDINARY, 0, 0},
    {"nop is no branch", 0x00000000u, 0, 0, SOURCE_HANDOFF_ORDINARY, 0, 0},
    {"beq equal", 0x11090008u, 5, 5, SOURCE_HANDOFF_SPLIT, kPc + 0x20, 1},
    {"beq different", 0x11090008u, 5, 6, SOURCE_HANDOFF_SPLIT, kPc + 0x20, 0},
    {"bne different", 0x15090008u, 5, 6, SOURCE_HANDOFF_SPLIT, kPc + 0x20, 1},
    {"blez zero", 0x19000008u, 0, 0, SOURCE_HANDOFF_SPLIT, kPc + 0x20, 1},
    {"blez negative is signed", 0x19000008u, 0x80000000u, 0, SOURCE_HANDOFF_SPLIT, kPc + 0x20, 1},
    {"bgtz positive", 0x1D000008u, 1, 0, SOURCE_HANDOFF_SPLIT, kPc + 0x20, 1},
    {"bgtz negative is signed", 0x1D000008u, 0xFFFFFFFFu, 0, SOURCE_HANDOFF_SPLIT, kPc + 0x20, 0},
    {"bgez zero", 0x05010008u, 0, 0, SOURCE_HANDOFF_SPLIT, kPc + 0x20, 1},
    {"bgezal negative", 0x05110008u, 0xFFFFFFFFu, 0, SOURCE_HANDOFF_SPLIT, kPc + 0x20, 0},
    {"bltzal negative", 0x05100008u, 0xFFFFFFFFu, 0, SOURCE_HANDOFF_SPLIT, kPc + 0x20, 1},
    {"bltz without a latch: negative", 0x05000008u, 0xFFFFFFFFu, 0, SOURCE_HANDOFF_SPLIT, kPc + 0x20, 1},
    {"bltz without a latch: zero", 0x05000008u, 0, 0, SOURCE_HANDOFF_SPLIT, kPc + 0x20, 0},
    {"backward offset", 0x1109FFFEu, 1, 1, SOURCE_HANDOFF_SPLIT, kPc - 8, 1},
    {"j keeps the segment", 0x08000100u, 0, 0, SOURCE_HANDOFF_SPLIT, 0x80000400u, 1},
    {"jal", 0x0C000100u, 0, 0, SOURCE_HANDOFF_SPLIT, 0x80000400u, 1},
    {"jr", 0x01000008u, 0x80020000u, 0, SOURCE_HANDOFF_SPLIT, 0x80020000u, 1},
    {"jalr into r31", 0x0100F809u, 0x80020000u, 0, SOURCE_HANDOFF_SPLIT, 0x80020000u, 1},
    {"jalr whose rd is rs", 0x01004009u, 0x80020000u, 0, SOURCE_HANDOFF_SKIP, 0, 0},
    {"cop0 branch", 0x41000008u, 0, 0, SOURCE_HANDOFF_SKIP, 0, 0},
    {"cop2 branch", 0x49010008u, 0, 0, SOURCE_HANDOFF_SKIP, 0, 0},
    {"mtc0 is no branch", 0x40886000u, 0, 0, SOURCE_HANDOFF_ORDINARY, 0, 0},
};

class Branches : public ::testing::TestWithParam<BranchCase> {
protected:
    void SetUp() override { source_gpu_boundary_reset_for_test(); }
    void TearDown() override { source_gpu_boundary_reset_for_test(); }
};

TEST_P(Branches, DecideFromTheRegisters) {
    const BranchCase& c = GetParam();
    CPUState cpu = {};
    cpu.r[8] = c.r8;
    cpu.r[9] = c.r9;
    uint32_t target = 0;
    int taken = -1;
    ASSERT_EQ(source_gpu_handoff_branch(&cpu, kPc, c.word, &target, &taken), c.kind) << c.name;
    if (c.kind != SOURCE_HANDOFF_SPLIT) return;
    EXPECT_EQ(target, c.target) << c.name;
    EXPECT_EQ(taken, c.taken) << c.name;
}

INSTANTIATE_TEST_SUITE_P(All, Branches, ::testing::ValuesIn(kBranches));

TEST_F(Branches, ALatchedBltzDecisionIsUsedOnce) {
    CPUState cpu = {};
    cpu.r[8] = 5;  // not negative: the register alone would not branch
    source_gpu_runtime_latch_bltz(5, 7);
    uint32_t target = 0;
    int taken = 0;
    ASSERT_EQ(source_gpu_handoff_branch(&cpu, kPc, 0x05000008u, &target, &taken), SOURCE_HANDOFF_SPLIT);
    EXPECT_EQ(taken, 1) << "the latched decision";
    ASSERT_EQ(source_gpu_handoff_branch(&cpu, kPc, 0x05000008u, &target, &taken), SOURCE_HANDOFF_SPLIT);
    EXPECT_EQ(taken, 0) << "the latch was consumed";
}

struct MaskCase {
    const char* name;
    uint32_t word;
    uint32_t mask;
};

// rs = r8, rt = r9, rd = r10 in every word.
const MaskCase kMasks[] = {
    {"bltz reads rs", 0x05000008u, 1u << 8},
    {"bltzal also writes r31", 0x05100008u, (1u << 8) | (1u << 31)},
    {"bgezal also writes r31", 0x05110008u, (1u << 8) | (1u << 31)},
    {"j", 0x08000100u, 0},
    {"jal writes r31", 0x0C000100u, 1u << 31},
    {"beq reads rs and rt", 0x11090008u, (1u << 8) | (1u << 9)},
    {"blez reads rs", 0x19090008u, 1u << 8},
    {"addiu", 0x25090001u, (1u << 8) | (1u << 9)},
    {"xori", 0x39090001u, (1u << 8) | (1u << 9)},
    {"lui writes rt", 0x3C090001u, 1u << 9},
    {"lw reads its base", 0x8D090000u, 1u << 8},
    {"lwr reads its base", 0x99090000u, 1u << 8},
    {"sw reads base and value", 0xAD090000u, (1u << 8) | (1u << 9)},
    {"swr reads base and value", 0xB9090000u, (1u << 8) | (1u << 9)},
    {"lwc2", 0xC9090000u, 0},
    {"swc2", 0xE9090000u, 0},
    {"mtc0", 0x40896000u, 0},
    {"sll", 0x00095080u, (1u << 9) | (1u << 10)},
    {"srav", 0x01095007u, (1u << 8) | (1u << 9) | (1u << 10)},
    {"jr names rd 0 as well", 0x01000008u, (1u << 8) | 1u},
    {"jalr", 0x01005009u, (1u << 8) | (1u << 10)},
    {"mfhi", 0x00005010u, 1u << 10},
    {"mtlo", 0x01000013u, 1u << 8},
    {"divu", 0x0109001Bu, (1u << 8) | (1u << 9)},
    {"nor", 0x01095027u, (1u << 8) | (1u << 9) | (1u << 10)},
    {"sltu", 0x0109502Bu, (1u << 8) | (1u << 9) | (1u << 10)},
    {"syscall", 0x0000000Cu, 0},
    {"funct 0x28 is none", 0x01095028u, 0},
};

TEST(DependencyMask, FollowsEachInstructionsRegisterRoles) {
    for (const MaskCase& c : kMasks) EXPECT_EQ(psx_cyc_dep_res_mask(c.word), c.mask) << c.name;
}

int g_handler_runs = 0;
// Acknowledges everything and returns through RFE to the EPC.
void handler_rfe(CPUState* c, uint32_t) {
    ++g_handler_runs;
    interrupt_write_stat_masked(0, 0xFFFFFFFFu);
    guest_rfe_to(c, c->cop0[PSX_COP0_EPC]);
}

uint32_t service_word(uint32_t offset) {
    uint8_t wire[384];
    source_gpu_service_wire_write(wire);
    return pst_load_u32(wire + offset);
}

// The model on a CPU of the exception fixture, with a vertical-blank interrupt due.
class Handoff : public Delivery {
protected:
    void SetUp() override {
        Delivery::SetUp();
        source_gpu_runtime_reset_for_test();
        psx_cycles_reset_for_boot();
        psx_precise_slice_reset_for_test();
        dma_source_configure();
        source_gpu_runtime_init();
        g_handler_runs = 0;
        guest_code()[kHandler] = handler_rfe;
        g_psx_slice_irq_handoff = 1;
    }
    void TearDown() override {
        source_gpu_runtime_reset_for_test();
        psx_precise_slice_reset_for_test();
        dma_source_configure();
        psx_cycle_count = 0;
        Delivery::TearDown();
    }
    void due_interrupt() {
        i_mask = 1;
        psx_irq_raise(PSX_IRQ_VBLANK, 0);
        cpu.cop0[PSX_COP0_SR] = 0x401;
    }
    int boundary(uint32_t pc) { return g_psx_cpu_step_boundary_callback(&cpu, pc, psx_get_cycle_count()); }
};

TEST_F(Handoff, AnOrdinaryBoundaryTakesADueInterruptWithItsPcAsResumePc) {
    psx_write_word(kPc - 4, 0x25090001u);  // addiu
    due_interrupt();
    boundary(kPc);
    EXPECT_EQ(g_handler_runs, 1);
    EXPECT_EQ(g_sd_handoff_taken, 1u);
    EXPECT_EQ(g_sd_handoff_first_pc, kPc);
    EXPECT_EQ(cpu.cop0[PSX_COP0_EPC], kPc);
}

TEST_F(Handoff, NothingIsTakenWithTheHandOffOffOrAtAnInterpretedBoundary) {
    due_interrupt();
    g_psx_slice_irq_handoff = 0;
    boundary(kPc);
    g_psx_slice_irq_handoff = 1;
    g_interp_boundary_in_progress = 1;  // the interpreter delivers at its own boundaries
    boundary(kPc);
    g_interp_boundary_in_progress = 0;
    EXPECT_EQ(g_handler_runs, 0);
    EXPECT_EQ(g_sd_handoff_taken, 0u);
}

TEST_F(Handoff, ADelaySlotIsOnlyCountedWithSlotTakeOff) {
    psx_write_word(kPc - 4, 0x11090008u);  // beq
    due_interrupt();
    boundary(kPc);
    EXPECT_EQ(g_handler_runs, 0);
    EXPECT_EQ(g_sd_handoff_slot_skipped, 2u) << "before and after the boundary work";
    EXPECT_EQ(g_sd_handoff_slot_taken, 0u);
}

TEST_F(Handoff, ADelaySlotTakesTheInterruptWithSlotTakeOn) {
    g_psx_slice_slot_take = 1;
    psx_write_word(kPc - 4, 0x11090008u);  // beq r8, r9: taken with both zero
    due_interrupt();
    boundary(kPc);
    EXPECT_EQ(g_handler_runs, 1);
    EXPECT_EQ(g_sd_handoff_slot_taken, 1u);
    EXPECT_EQ(g_sd_handoff_slot_skipped, 0u);
    EXPECT_EQ(cpu.cop0[PSX_COP0_EPC], kPc - 4) << "resumed at the branch";
    EXPECT_NE(cpu.cop0[PSX_COP0_CAUSE] & 0x80000000u, 0u) << "BD set";
}

TEST_F(Handoff, TheLatchIsClearedAfterAQuietBoundary) {
    source_gpu_runtime_latch_bltz(-1, 1);
    boundary(kPc);
    CPUState probe = {};
    probe.r[8] = 5;
    uint32_t target = 0;
    int taken = 1;
    source_gpu_handoff_branch(&probe, kPc, 0x05000008u, &target, &taken);
    EXPECT_EQ(taken, 0) << "no latched decision is left";
}

TEST_F(Handoff, EveryBoundaryPublishesTheReadWait) {
    ASSERT_EQ(dma_src_perturb("wait.live"), 1);
    EXPECT_EQ(g_dma_cpu_read_wait, 0u) << "held back under the reference GPU model";
    boundary(kPc);
    EXPECT_EQ(g_dma_cpu_read_wait, 1u);
}

TEST_F(Handoff, APendingFrameBoundaryIsServedAtTheNextStepBoundary) {
    const uint32_t gen = g_psx_device_gen;
    psx_cycle_count = 1117200;  // past line 0 of the second frame and back to line 256
    source_gpu_runtime_advance();
    ASSERT_EQ(service_word(36), 1u) << "pending";
    boundary(kPc);
    EXPECT_EQ(service_word(36), 0u);
    EXPECT_EQ(service_word(40), 1u) << "one frame return";
    EXPECT_GT(g_psx_device_gen, gen) << "the scheduler recomputes its deadlines";
    boundary(kPc);
    EXPECT_EQ(service_word(40), 1u) << "served once";
}

TEST_F(Handoff, AHeldCpuStallsOneCycleAtABoundaryAbsorbedByALoadCountdown) {
    psx_write_word(kPc, 0x25090001u);
    source_boundary_dma_stall(&cpu, kPc);  // the line is in the cache from here on
    uint64_t before = psx_cycle_count;
    EXPECT_EQ(source_boundary_dma_stall(&cpu, kPc), 0) << "no DMA holds the CPU";
    EXPECT_EQ(psx_cycle_count, before);
    ASSERT_EQ(dma_src_perturb("upload.halts_cpu"), 1);
    ASSERT_EQ(dma_cpu_source_halted(), 1);
    EXPECT_EQ(source_boundary_dma_stall(&cpu, kPc), 1);
    EXPECT_EQ(psx_cycle_count, before + 1);
    cpu.read_absorb[cpu.read_absorb_which] = 2;
    before = psx_cycle_count;
    EXPECT_EQ(source_boundary_dma_stall(&cpu, kPc), 1);
    EXPECT_EQ(psx_cycle_count, before) << "the countdown took the cycle";
    EXPECT_EQ(cpu.read_absorb[cpu.read_absorb_which], 1u);
    cpu.read_absorb[cpu.read_absorb_which] = 0;
    g_psx_cyc_batch = 5;
    g_psx_cyc_batch_limit = 64;
    EXPECT_EQ(source_boundary_dma_stall(&cpu, kPc), 1);
    EXPECT_EQ(psx_cycle_count, before + 6) << "the batch goes in with the stalled cycle";
    EXPECT_EQ(g_psx_cyc_batch, 0u);
    psx_write_word(kPc, 0x4A180001u);  // a GTE command is never stalled here
    before = psx_cycle_count;
    EXPECT_EQ(source_boundary_dma_stall(&cpu, kPc), 0);
    EXPECT_EQ(psx_cycle_count, before);
    ASSERT_EQ(dma_src_perturb("upload.halts_cpu"), 1);
}

std::vector<uint32_t> g_returns;
int g_boundaries = 0;
uint32_t g_terminal = 0;

void note_return(CPUState*, uint32_t, uint64_t, uint32_t number) { g_returns.push_back(number); }
void note_boundary(CPUState*, uint32_t, uint64_t) { ++g_boundaries; }
uint32_t declared_terminal(void) { return g_terminal; }

class Probes : public Handoff {
protected:
    void SetUp() override {
        Handoff::SetUp();
        g_returns.clear();
        g_boundaries = 0;
        g_terminal = 0;
        const SourceBoundaryProbes probes = {note_return, declared_terminal, note_boundary};
        source_gpu_set_boundary_probes(&probes);
    }
    void pending_frame_boundary() {
        psx_cycle_count = 1117200;
        source_gpu_runtime_advance();
        ASSERT_EQ(service_word(36), 1u);
    }
};

TEST_F(Probes, AFrameReturnRunsTheReturnProbesAndEveryBoundaryTheBoundaryProbes) {
    boundary(kPc);
    EXPECT_TRUE(g_returns.empty());
    pending_frame_boundary();
    boundary(kPc);
    boundary(kPc);
    EXPECT_EQ(g_returns, (std::vector<uint32_t>{1}));
    EXPECT_EQ(g_boundaries, 3);
}

TEST_F(Probes, ReachingTheDeclaredTerminalReturnEndsTheRun) {
    pending_frame_boundary();
    g_terminal = 1;
    EXPECT_EXIT(boundary(kPc), ::testing::ExitedWithCode(0), "");
    g_terminal = 0;
    boundary(kPc);
    g_terminal = 1;  // declared after its return was served
    EXPECT_EXIT(boundary(kPc), ::testing::ExitedWithCode(0), "");
}

TEST_F(Probes, ATerminalReturnThatIsNotThisReturnEndsTheRunWithStatus2) {
    pending_frame_boundary();
    g_terminal = 2;
    EXPECT_EXIT(boundary(kPc), ::testing::ExitedWithCode(2),
                "\\[source-gpu-service\\] terminal observer return does not match declared input endpoint at");
    g_terminal = 0;
    boundary(kPc);
    g_terminal = 3;  // declared between returns, for another one
    EXPECT_EXIT(boundary(kPc), ::testing::ExitedWithCode(2), "terminal observer missed its source CPU boundary");
}

}  // namespace
}  // namespace source_gpu_boundary_test
