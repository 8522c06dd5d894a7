// R3000A interpreter: instruction classes, load delays, delay slots and exception entries.
#include <gtest/gtest.h>

#include "gpu/gte/gte_interp_ops.h"
#include "tests/runtime/interpreter/interp_fixture.h"
#include "runtime/bios/bios_registry.h"
#include "runtime/exceptions/exception.h"
#include "runtime/exceptions/interrupts.h"
#include "runtime/interpreter/dispatcher.h"

namespace interpreter_test {

using namespace interp_test;

namespace {

constexpr uint32_t kHandler = 0x80012000u;

// lui k0, hi; addiu k0, k0, lo; jr k0; nop at the RAM exception vector.
void install_vector(uint32_t handler) {
    load_program(0x80000080u, {0x3C1A0000u | (((handler >> 16) + ((handler >> 15) & 1u)) & 0xFFFFu),
                               0x275A0000u | (handler & 0xFFFFu), 0x03400008u, NOP});
}

// What the code module's dispatch saw when exception delivery ran the guest's handler.
struct HandlerSeen {
    int calls;
    uint32_t pc, epc, cause, sr;
    int in_exception;
};
HandlerSeen g_handler = {};

// Records the entry and returns the way the handler's JR to EPC + 4 would.
void record_handler(CPUState* c, uint32_t pc) {
    g_handler = {g_handler.calls + 1, pc, c->cop0[PSX_COP0_EPC], c->cop0[PSX_COP0_CAUSE], c->cop0[PSX_COP0_SR],
                 psx_get_in_exception()};
    if (pc == 0x80000080u) c->pc = c->cop0[PSX_COP0_EPC] + 4;
}

const PsxBiosImage kImage = {};
const PsxBiosBackend kRecorder = {&kImage, record_handler, nullptr, nullptr, 0, nullptr, 0, nullptr};

class Interp : public ::testing::Test {
protected:
    void SetUp() override {
        init_cpu(cpu);
        g_handler = {};
        load_program(0x80000080u, {0, 0, 0, 0});
    }
    // One instruction at kCode with r1/r2 preset; returns after a trailing NOP has run too.
    void exec_with(uint32_t word, uint32_t a, uint32_t b) {
        cpu.r[1] = a;
        cpu.r[2] = b;
        load_program(kCode, {word, NOP, NOP});
        run(cpu, kCode, 2);
    }
    CPUState cpu;
};

struct AluCase {
    const char* name;
    uint32_t word;  // writes r3 from r1 and r2
    uint32_t a, b, expected;
};

TEST_F(Interp, AluShiftAndImmediateResults) {
    const AluCase cases[] = {
        {"addu wraps", R(0x21, 1, 2, 3), 0xFFFFFFFF, 2, 1},
        {"subu wraps", R(0x23, 1, 2, 3), 0, 1, 0xFFFFFFFF},
        {"add in range", R(0x20, 1, 2, 3), 0x7FFFFFFE, 1, 0x7FFFFFFF},
        {"sub in range", R(0x22, 1, 2, 3), 0x80000001, 1, 0x80000000},
        {"and", R(0x24, 1, 2, 3), 0xF0F0F0F0, 0xFF00FF00, 0xF000F000},
        {"or", R(0x25, 1, 2, 3), 0xF0F0F0F0, 0x0F000000, 0xFFF0F0F0},
        {"xor", R(0x26, 1, 2, 3), 0xFFFF0000, 0xFF00FF00, 0x00FFFF00},
        {"nor", R(0x27, 1, 2, 3), 0xF0F0F0F0, 0x0F0F0F00, 0x0000000F},
        {"slt signed", R(0x2A, 1, 2, 3), 0xFFFFFFFF, 1, 1},
        {"sltu unsigned", R(0x2B, 1, 2, 3), 0xFFFFFFFF, 1, 0},
        {"sll by 0", R(0x00, 0, 2, 3, 0), 0, 0x12345678, 0x12345678},
        {"sll by 31", R(0x00, 0, 2, 3, 31), 0, 3, 0x80000000},
        {"srl by 31", R(0x02, 0, 2, 3, 31), 0, 0x80000000, 1},
        {"sra by 31", R(0x03, 0, 2, 3, 31), 0, 0x80000000, 0xFFFFFFFF},
        {"sllv uses rs & 31", R(0x04, 1, 2, 3), 33, 1, 2},
        {"srlv by 0", R(0x06, 1, 2, 3), 32, 0x80000000, 0x80000000},
        {"srav negative", R(0x07, 1, 2, 3), 4, 0x80000000, 0xF8000000},
        {"addiu sign-extends", I(0x09, 1, 3, 0xFFFF), 5, 0, 4},
        {"addi in range", I(0x08, 1, 3, 0x8000), 0, 0, 0xFFFF8000},
        {"slti signed", I(0x0A, 1, 3, 0xFFFF), 0xFFFFFFFE, 0, 1},
        {"sltiu sign-extended imm", I(0x0B, 1, 3, 0xFFFF), 0xFFFFFFFE, 0, 1},
        {"andi zero-extends", I(0x0C, 1, 3, 0x8001), 0xFFFFFFFF, 0, 0x8001},
        {"ori zero-extends", I(0x0D, 1, 3, 0x8000), 0x10000, 0, 0x18000},
        {"xori", I(0x0E, 1, 3, 0xFFFF), 0xFFFF00FF, 0, 0xFFFFFF00},
        {"lui", I(0x0F, 0, 3, 0x8001), 0, 0, 0x80010000},
    };
    for (const AluCase& c : cases) {
        init_cpu(cpu);
        exec_with(c.word, c.a, c.b);
        EXPECT_EQ(cpu.r[3], c.expected) << c.name;
    }
}

TEST_F(Interp, RegisterZeroStaysZero) {
    exec_with(I(0x09, 0, 0, 5), 0, 0);
    EXPECT_EQ(cpu.r[0], 0u);
}

struct MulDivCase {
    const char* name;
    uint32_t fn, a, b, hi, lo;
};

TEST_F(Interp, MultiplyAndDivideCorners) {
    const MulDivCase cases[] = {
        {"div by zero, negative", 0x1A, uint32_t(-7), 0, uint32_t(-7), 1},
        {"div by zero, positive", 0x1A, 5, 0, 5, 0xFFFFFFFF},
        {"div overflow", 0x1A, 0x80000000, 0xFFFFFFFF, 0, 0x80000000},
        {"div truncates", 0x1A, uint32_t(-7), 2, uint32_t(-1), uint32_t(-3)},
        {"divu by zero", 0x1B, 0x80000000, 0, 0x80000000, 0xFFFFFFFF},
        {"divu", 0x1B, 0xFFFFFFFF, 16, 15, 0x0FFFFFFF},
        {"mult signed", 0x18, 0xFFFFFFFF, 0xFFFFFFFF, 0, 1},
        {"mult mixed sign", 0x18, 0x80000000, 2, 0xFFFFFFFF, 0},
        {"multu", 0x19, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFE, 1},
    };
    for (const MulDivCase& c : cases) {
        init_cpu(cpu);
        cpu.r[1] = c.a;
        cpu.r[2] = c.b;
        load_program(kCode, {R(c.fn, 1, 2, 0), R(0x10, 0, 0, 3), R(0x12, 0, 0, 4), NOP});
        run(cpu, kCode, 3);
        EXPECT_EQ(cpu.r[3], c.hi) << c.name;
        EXPECT_EQ(cpu.r[4], c.lo) << c.name;
    }
}

struct LoadCase {
    const char* name;
    uint32_t op, offset, expected;
};

TEST_F(Interp, LoadsExtendAsTheirWidthSays) {
    const LoadCase cases[] = {
        {"lb sign-extends", 0x20, 0, 0xFFFFFF80}, {"lbu zero-extends", 0x24, 0, 0x80},
        {"lh sign-extends", 0x21, 2, 0xFFFF8180}, {"lhu zero-extends", 0x25, 2, 0x8180},
        {"lw", 0x23, 0, 0x81807F80},
    };
    for (const LoadCase& c : cases) {
        init_cpu(cpu);
        poke32(kData, 0x81807F80);
        cpu.r[1] = kData;
        load_program(kCode, {I(c.op, 1, 3, c.offset), NOP, NOP});
        run(cpu, kCode, 3);
        EXPECT_EQ(cpu.r[3], c.expected) << c.name;
    }
}

TEST_F(Interp, UnalignedWordLoadsMergeAtEveryAlignment) {
    const struct {
        uint32_t op, offset, expected;
    } cases[] = {
        {0x22, 0, 0x11BBCCDD}, {0x22, 1, 0x2211CCDD}, {0x22, 2, 0x332211DD}, {0x22, 3, 0x44332211},
        {0x26, 0, 0x44332211}, {0x26, 1, 0xAA443322}, {0x26, 2, 0xAABB4433}, {0x26, 3, 0xAABBCC44},
    };
    for (const auto& c : cases) {
        init_cpu(cpu);
        poke32(kData, 0x44332211);
        cpu.r[1] = kData;
        cpu.r[3] = 0xAABBCCDD;
        load_program(kCode, {I(c.op, 1, 3, c.offset), NOP, NOP});
        run(cpu, kCode, 3);
        EXPECT_EQ(cpu.r[3], c.expected) << (c.op == 0x22 ? "lwl " : "lwr ") << c.offset;
    }
}

TEST_F(Interp, UnalignedWordStoresMergeAtEveryAlignment) {
    const struct {
        uint32_t op, offset, expected;
    } cases[] = {
        {0x2A, 0, 0x443322AA}, {0x2A, 1, 0x4433AABB}, {0x2A, 2, 0x44AABBCC}, {0x2A, 3, 0xAABBCCDD},
        {0x2E, 0, 0xAABBCCDD}, {0x2E, 1, 0xBBCCDD11}, {0x2E, 2, 0xCCDD2211}, {0x2E, 3, 0xDD332211},
    };
    for (const auto& c : cases) {
        init_cpu(cpu);
        poke32(kData, 0x44332211);
        cpu.r[1] = kData;
        cpu.r[3] = 0xAABBCCDD;
        load_program(kCode, {I(c.op, 1, 3, c.offset), NOP});
        run(cpu, kCode, 1);
        EXPECT_EQ(peek32(kData), c.expected) << (c.op == 0x2A ? "swl " : "swr ") << c.offset;
    }
}

TEST_F(Interp, StoresWriteTheirWidth) {
    poke32(kData, 0x11111111);
    poke32(kData + 4, 0x22222222);
    cpu.r[1] = kData;
    cpu.r[3] = 0xAABBCCDD;
    load_program(kCode, {I(0x28, 1, 3, 1), I(0x29, 1, 3, 6), I(0x2B, 1, 3, 8)});
    run(cpu, kCode, 3);
    EXPECT_EQ(peek32(kData), 0x1111DD11u);
    EXPECT_EQ(peek32(kData + 4), 0xCCDD2222u);
    EXPECT_EQ(peek32(kData + 8), 0xAABBCCDDu);
}

TEST_F(Interp, LoadedValueIsSeenOnlyBySecondInstructionAfter) {
    poke32(kData, 0x1234);
    cpu.r[1] = 7;
    cpu.r[5] = kData;
    load_program(kCode, {I(0x23, 5, 1, 0), R(0x21, 1, 0, 2), R(0x21, 1, 0, 3)});
    run(cpu, kCode, 3);
    EXPECT_EQ(cpu.r[2], 7u);
    EXPECT_EQ(cpu.r[3], 0x1234u);
}

TEST_F(Interp, WriteInLoadDelaySlotCancelsTheLoad) {
    poke32(kData, 0x1234);
    cpu.r[5] = kData;
    load_program(kCode, {I(0x23, 5, 1, 0), I(0x09, 0, 1, 5), NOP, NOP});
    run(cpu, kCode, 3);
    EXPECT_EQ(cpu.r[1], 5u);
}

TEST_F(Interp, UnalignedLoadInDelaySlotMergesWithThePendingValue) {
    poke32(kData, 0x11223344);
    poke32(kData + 4, 0xAABBCCDD);
    cpu.r[1] = 0x55555555;
    cpu.r[5] = kData;
    // LW r1 then LWL r1, 5(r5): the merge keeps the low bytes of the loaded 0x11223344.
    load_program(kCode, {I(0x23, 5, 1, 0), I(0x22, 5, 1, 5), NOP, NOP});
    run(cpu, kCode, 4);
    EXPECT_EQ(cpu.r[1], 0xCCDD3344u);
}

TEST_F(Interp, ConsecutiveLoadsToOneRegisterLeaveTheSecond) {
    poke32(kData, 1);
    poke32(kData + 4, 2);
    cpu.r[5] = kData;
    load_program(kCode, {I(0x23, 5, 1, 0), I(0x23, 5, 1, 4), NOP, NOP});
    run(cpu, kCode, 4);
    EXPECT_EQ(cpu.r[1], 2u);
}

// A signed overflow ends the run with the crash report translated code gives, naming the PC.
// Overflow traps: the trapping instruction writes nothing and a pending load still lands.
TEST_F(Interp, OverflowTrapsAndPendingLoadLands) {
    const struct {
        const char* name;
        uint32_t word;
        uint32_t a, b;
    } cases[] = {
        {"add", R(0x20, 2, 3, 1), 0x7FFFFFFF, 1},
        {"addi", I(0x08, 2, 1, 1), 0x7FFFFFFF, 0},
        {"sub", R(0x22, 2, 3, 1), 0x80000000, 1},
    };
    for (const auto& c : cases) {
        init_cpu(cpu);
        poke32(kData, 0xABCD);
        cpu.r[5] = kData;
        cpu.r[2] = c.a;
        cpu.r[3] = c.b;
        cpu.cop0[PSX_COP0_SR] = 0x1;
        load_program(kCode, {I(0x23, 5, 1, 0), c.word});
        const uint32_t pc = run(cpu, kCode, 2);
        EXPECT_EQ(pc, 0x80000080u) << c.name;
        EXPECT_EQ(cpu.r[1], 0xABCDu) << c.name;
        EXPECT_EQ((cpu.cop0[PSX_COP0_CAUSE] >> 2) & 31, 12u) << c.name;
        EXPECT_EQ(cpu.cop0[PSX_COP0_EPC], kCode + 4) << c.name;
        EXPECT_EQ(cpu.cop0[PSX_COP0_SR] & 0x3F, 0x4u) << c.name;
        EXPECT_EQ(cpu.interp_delayed_reg, 0u) << c.name;
    }
}

TEST_F(Interp, OverflowLeavesTheDestinationUnwritten) {
    cpu.r[2] = 0x7FFFFFFF;
    cpu.r[3] = 1;
    cpu.r[4] = 0x1234;
    load_program(kCode, {R(0x20, 2, 3, 4)});
    uint32_t next = 0;
    EXPECT_EQ(exec_one(&cpu, kCode, &next), 1);
    EXPECT_EQ(cpu.r[4], 0x1234u);
    EXPECT_EQ(cpu.pc, 0x80000080u);
}

TEST_F(Interp, BranchRunsDelaySlotAndReportsTransfers) {
    cpu.r[1] = 1;
    load_program(kCode, {I(0x04, 1, 1, 3), I(0x09, 0, 4, 9), I(0x09, 0, 5, 1), NOP, NOP});
    uint32_t next = 0;
    EXPECT_EQ(exec_one(&cpu, kCode, &next), 1);
    EXPECT_EQ(cpu.pc, kCode + 16);
    EXPECT_EQ(cpu.r[4], 9u);
    EXPECT_EQ(cpu.r[5], 0u);
    // Not taken is reported as a transfer too, to PC + 8.
    EXPECT_EQ(exec_one(&cpu, kCode + 16, &next), 0);
    load_program(kCode, {I(0x05, 1, 1, 3), NOP});
    EXPECT_EQ(exec_one(&cpu, kCode, &next), 1);
    EXPECT_EQ(cpu.pc, kCode + 8);
}

TEST_F(Interp, LinkingBranchLinksWhenNotTaken) {
    cpu.r[1] = 5;
    load_program(kCode, {I(0x01, 1, 16, 8), NOP});  // BLTZAL on a positive value
    uint32_t next = 0;
    EXPECT_EQ(exec_one(&cpu, kCode, &next), 1);
    EXPECT_EQ(cpu.pc, kCode + 8);
    EXPECT_EQ(cpu.r[31], kCode + 8);
}

TEST_F(Interp, LinkingBranchTakenIsABranchNotACall) {
    cpu.r[1] = 5;
    load_program(kCode, {I(0x01, 1, 17, 8), NOP});  // BGEZAL on a positive value
    uint32_t next = 0;
    EXPECT_EQ(exec_one(&cpu, kCode, &next), 1);
    EXPECT_EQ(cpu.pc, kCode + 4 + 32);
    EXPECT_EQ(cpu.r[31], kCode + 8);
}

TEST_F(Interp, JumpAndLinkInsideTheSpanIsInterpretedInPlace) {
    dirty_ram_span_set(kCode & 0x1FFFFFFF, (kCode & 0x1FFFFFFF) + 0x100);
    load_program(kCode, {J(0x03, kCode + 0x40), NOP});
    uint32_t next = 0;
    EXPECT_EQ(exec_one(&cpu, kCode, &next), 1);
    EXPECT_EQ(cpu.pc, kCode + 0x40);
    EXPECT_EQ(cpu.r[31], kCode + 8);
}

TEST_F(Interp, BranchInDelaySlotStopsAsUnsupported) {
    const uint64_t aborts = g_dirty_ram_aborts;
    load_program(kCode, {J(0x02, kCode + 0x40), I(0x05, 1, 2, 4)});
    uint32_t next = 0;
    exec_one(&cpu, kCode, &next);
    ASSERT_TRUE(interp_unsupported());
    EXPECT_STREQ(interp_unsupported_reason(), "control-transfer in delay slot");
    EXPECT_EQ(interp_unsupported_pc(), kCode + 4);
    EXPECT_EQ(g_dirty_ram_aborts, aborts + 1);
}

TEST_F(Interp, UnsupportedWordsNameTheirClass) {
    const struct {
        uint32_t word;
        const char* reason;
    } cases[] = {
        {0x44000000u, "primary opcode"},          // COP1
        {R(0x05, 0, 0, 0), "primary opcode"},      // SPECIAL function 5
        {I(0x01, 0, 2, 0), "REGIMM rt"},
        {0x42000001u, "COP0 op"},
        {0x48200000u, "COP2 op"},                  // COP2 rs 1
    };
    for (const auto& c : cases) {
        init_cpu(cpu);
        interp_clear_unsupported();
        load_program(kCode, {c.word, NOP, NOP});
        uint32_t next = 0;
        EXPECT_EQ(exec_one(&cpu, kCode, &next), 1);
        EXPECT_TRUE(interp_unsupported());
        EXPECT_STREQ(interp_unsupported_reason(), c.reason) << std::hex << c.word;
    }
}

TEST_F(Interp, MisalignedJumpRegisterRaisesAddressError) {
    const struct {
        uint32_t sr, vector;
    } cases[] = {{0x0, 0x80000080u}, {1u << 22, 0xBFC00180u}};
    for (const auto& c : cases) {
        init_cpu(cpu);
        cpu.r[1] = kCode + 0x42;
        cpu.cop0[PSX_COP0_SR] = c.sr | 0x3;
        cpu.cop0[PSX_COP0_CAUSE] = 0x80000300u | (31u << 2);
        load_program(kCode, {R(0x08, 1, 0, 0), I(0x09, 0, 4, 1)});
        uint32_t next = 0;
        EXPECT_EQ(exec_one(&cpu, kCode, &next), 1);
        EXPECT_EQ(cpu.pc, c.vector);
        EXPECT_EQ(cpu.cop0[PSX_COP0_BADVADDR], kCode + 0x42);
        EXPECT_EQ(cpu.cop0[PSX_COP0_EPC], kCode);
        EXPECT_EQ(cpu.cop0[PSX_COP0_CAUSE], 0x00000300u | (4u << 2));
        EXPECT_EQ(cpu.cop0[PSX_COP0_SR] & 0x3F, 0xCu);
        EXPECT_EQ(cpu.r[4], 0u) << "the delay slot must not run";
    }
}

TEST_F(Interp, MisalignedDataAccessesRaiseLoadOrStoreErrors) {
    const struct {
        uint32_t word, code;
    } cases[] = {
        {I(0x23, 1, 2, 2), 4}, {I(0x21, 1, 2, 1), 4}, {I(0x25, 1, 2, 3), 4},
        {I(0x2B, 1, 2, 1), 5}, {I(0x29, 1, 2, 1), 5},
    };
    for (const auto& c : cases) {
        init_cpu(cpu);
        cpu.r[1] = kData;
        cpu.r[2] = 0x77;
        poke32(kData, 0x12345678);
        load_program(kCode, {c.word});
        uint32_t next = 0;
        EXPECT_EQ(exec_one(&cpu, kCode, &next), 1);
        EXPECT_EQ((cpu.cop0[PSX_COP0_CAUSE] >> 2) & 31, c.code);
        EXPECT_EQ(cpu.cop0[PSX_COP0_BADVADDR], kData + (c.word & 0xFFFF));
        EXPECT_EQ(cpu.r[2], 0x77u);
        EXPECT_EQ(peek32(kData), 0x12345678u);
    }
}

TEST_F(Interp, ExceptionInDelaySlotIsNotOverwrittenByTheBranch) {
    cpu.r[1] = kData + 1;
    load_program(kCode, {J(0x02, kCode + 0x40), I(0x23, 1, 2, 0)});
    uint32_t next = 0;
    EXPECT_EQ(exec_one(&cpu, kCode, &next), 1);
    EXPECT_EQ(cpu.pc, 0x80000080u);
    EXPECT_EQ(cpu.cop0[PSX_COP0_EPC], kCode + 4);
}

TEST_F(Interp, SoftwareInterruptIsTakenAtOnceAfterMtc0) {
    install_vector(kHandler);
    psx_bios_activate(&kRecorder);
    cpu.cop0[PSX_COP0_SR] = 0x101;
    cpu.r[1] = 0xFFFFFFFF;
    load_program(kCode, {COP0(4, 1, PSX_COP0_CAUSE), NOP});
    uint32_t next = 0;
    // The handler runs nested inside the instruction and returns: execution goes on at PC + 4.
    EXPECT_EQ(exec_one(&cpu, kCode, &next), 0);
    EXPECT_EQ(next, kCode + 4);
    ASSERT_EQ(g_handler.calls, 1);
    EXPECT_EQ(g_handler.pc, kHandler);
    EXPECT_EQ(g_handler.epc, kCode + 4);
    EXPECT_EQ(g_handler.cause & 0x7Cu, 0u) << "interrupt code";
    EXPECT_EQ(g_handler.sr & 0x3Fu, 0x4u) << "mode stack pushed";
    EXPECT_EQ(g_handler.in_exception, 1);
    EXPECT_EQ(psx_get_in_exception(), 0);
    EXPECT_EQ(g_dirty_safe_resume_pc, 0u) << "published for the check only";
    EXPECT_EQ(cpu.r[1], 0xFFFFFFFFu);
    // Only bits 8 and 9 of CAUSE are writable.
    EXPECT_EQ(cpu.cop0[PSX_COP0_CAUSE], 0x300u);
}

TEST_F(Interp, Mtc0WithoutEnabledSoftwareInterruptContinues) {
    cpu.r[1] = 0x100;
    load_program(kCode, {COP0(4, 1, PSX_COP0_CAUSE), COP0(4, 1, PSX_COP0_SR), NOP});
    EXPECT_EQ(run(cpu, kCode, 2), kCode + 8);
    EXPECT_EQ(cpu.cop0[PSX_COP0_SR], 0x100u);
}

TEST_F(Interp, Mfc0ResultArrivesAfterTheDelay) {
    cpu.cop0[PSX_COP0_EPC] = 0x80012340;
    cpu.r[2] = 1;
    load_program(kCode, {COP0(0, 2, PSX_COP0_EPC), R(0x21, 2, 0, 3), R(0x21, 2, 0, 4)});
    run(cpu, kCode, 3);
    EXPECT_EQ(cpu.r[3], 1u);
    EXPECT_EQ(cpu.r[4], 0x80012340u);
}

TEST_F(Interp, RfePopsTheModeStack) {
    cpu.cop0[PSX_COP0_SR] = 0x3C | 0x100;
    load_program(kCode, {RFE});
    run(cpu, kCode, 1);
    EXPECT_EQ(cpu.cop0[PSX_COP0_SR], 0x13Fu);
}

TEST_F(Interp, SyscallRunsTheHandlerAndContinuesWhereItLeft) {
    install_vector(kHandler);
    psx_bios_activate(&kRecorder);
    cpu.cop0[PSX_COP0_SR] = 1;
    cpu.r[4] = 7;
    load_program(kCode, {0x0000000Cu});
    uint32_t next = 0;
    EXPECT_EQ(exec_one(&cpu, kCode, &next), 1);
    ASSERT_EQ(g_handler.calls, 1);
    EXPECT_EQ(g_handler.pc, 0x80000080u);
    EXPECT_EQ((g_handler.cause >> 2) & 31, 8u);
    EXPECT_EQ(g_handler.epc, kCode);
    EXPECT_EQ(cpu.pc, kCode + 4) << "where the handler returned to";
}

TEST_F(Interp, CriticalSectionSyscallIsHandledInPlace) {
    cpu.cop0[PSX_COP0_SR] = 0x401;
    cpu.r[4] = 1;
    load_program(kCode, {0x0000000Cu});
    uint32_t next = 0;
    EXPECT_EQ(exec_one(&cpu, kCode, &next), 0);
    EXPECT_EQ(next, kCode + 4);
    EXPECT_EQ(cpu.r[2], 1u) << "interrupts were enabled";
    EXPECT_EQ(cpu.cop0[PSX_COP0_SR], 0x400u);
}

TEST_F(Interp, BreakEntersTheGamesOwnVector) {
    install_vector(kHandler);
    cpu.cop0[PSX_COP0_SR] = 1;
    load_program(kCode, {0x0000000Du | (5u << 6)});
    uint32_t next = 0;
    EXPECT_EQ(exec_one(&cpu, kCode, &next), 1);
    EXPECT_EQ(cpu.pc, 0x80000080u);
    EXPECT_EQ((cpu.cop0[PSX_COP0_CAUSE] >> 2) & 31, 9u);
    EXPECT_EQ(cpu.cop0[PSX_COP0_EPC], kCode);
    EXPECT_EQ(cpu.cop0[PSX_COP0_SR] & 0x3Fu, 0x4u);
}

TEST_F(Interp, BreakWithoutAGameVectorIsFatal) {
    cpu.cop0[PSX_COP0_SR] = 1;
    load_program(kCode, {0x0000000Du | (0x12u << 6)});
    uint32_t next = 0;
    EXPECT_EXIT(exec_one(&cpu, kCode, &next), ::testing::ExitedWithCode(1), "BREAK @ PC=0x80010000, code=0x00012");
}

TEST_F(Interp, BreakWithBootVectorsIsFatal) {
    cpu.cop0[PSX_COP0_SR] = 1u << 22;
    load_program(kCode, {0x0000000Du | (0x12u << 6)});
    uint32_t next = 0;
    EXPECT_EXIT(exec_one(&cpu, kCode, &next), ::testing::ExitedWithCode(1), "BREAK @ PC=0x80010000, code=0x00012");
}

TEST_F(Interp, Cop2MovesGoThroughTheRegisteredGte) {
    gte_register_interpreter_ops();
    cpu.cop0[PSX_COP0_SR] = 1u << 30;
    cpu.r[1] = 0x00018000;
    // MTC2 r1 -> IR1 (data 9), MFC2 r2 <- IR1: the GTE keeps IR1 as a signed 16-bit value.
    load_program(kCode, {0x48810000u | (9u << 11), 0x48020000u | (9u << 11), NOP, NOP});
    run(cpu, kCode, 4);
    EXPECT_EQ(cpu.r[2], 0xFFFF8000u);
}

TEST_F(Interp, Cop2WithoutAGteReadsZero) {
    cpu.r[2] = 7;
    load_program(kCode, {0x48020000u | (9u << 11), NOP, NOP});
    run(cpu, kCode, 3);
    EXPECT_EQ(cpu.r[2], 0u);
}

TEST_F(Interp, ExecutionBitmapsMarkWordAndPage) {
    load_program(kCode + 0x1004, {NOP});
    run(cpu, kCode + 0x1004, 1);
    const uint32_t p = 0x11004;
    EXPECT_TRUE(g_dirty_ram_exec_pc_bitmap[p >> 7] & (1u << ((p >> 2) & 31)));
    EXPECT_TRUE(g_dirty_ram_exec_page_bitmap[p >> 17] & (1u << ((p >> 12) & 31)));
}

TEST_F(Interp, CarriedLoadIsCommittedAtFlush) {
    const uint32_t record[4] = {7, 0x55, 0, 1};
    dirty_ram_ld_delay_restore(record);
    uint32_t saved[4] = {};
    dirty_ram_ld_delay_save(saved);
    EXPECT_EQ(saved[1], 0x55u);
    dirty_ram_ld_delay_flush(&cpu);
    EXPECT_EQ(cpu.r[7], 0x55u);
    dirty_ram_ld_delay_save(saved);
    EXPECT_EQ(saved[3], 0u);
}

}  // namespace

}  // namespace interpreter_test
