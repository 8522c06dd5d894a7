// GTE register access: stored forms, read and write rules, derived registers and FLAG.
#include <gtest/gtest.h>

#include "gte_test_support.h"

namespace gte_registers_test {

namespace {

TEST(GteRegisters, VzKeepsOnlyTheLowHalfSignExtended) {
    GteRig g;
    g.data(1, 0xABCD2345);
    EXPECT_EQ(g.rd(1), 0x2345u);
    EXPECT_EQ(g.cpu.gte_data[1], 0x2345u);
    g.data(1, 0x1234F000);
    EXPECT_EQ(g.rd(1), 0xFFFFF000u);
    EXPECT_EQ(g.cpu.gte_data[1], 0xFFFFF000u);
}

TEST(GteRegisters, SixteenBitDataRegistersFollowTheirSign) {
    struct Case {
        uint32_t n, written, read;
    } cases[] = {
        {3, 0x00018000, 0xFFFF8000}, {5, 0xFFFF7FFF, 0x00007FFF},  // VZ1, VZ2: signed
        {8, 0x0000FFFF, 0xFFFFFFFF}, {11, 0x12348000, 0xFFFF8000},  // IR0, IR3: signed
        {7, 0xFFFF8000, 0x00008000}, {19, 0xFFFFFFFF, 0x0000FFFF},  // OTZ, SZ3: unsigned
        {0, 0x80017FFF, 0x80017FFF}, {24, 0xDEADBEEF, 0xDEADBEEF},  // VXY0, MAC0: whole words
    };
    for (const Case& c : cases) {
        GteRig g;
        g.data(c.n, c.written);
        EXPECT_EQ(g.rd(c.n), c.read) << "register " << c.n;
    }
}

TEST(GteRegisters, SxypWritePushesTheScreenFifo) {
    GteRig g;
    g.data(12, 0x11111111);
    g.data(13, 0x22222222);
    g.data(14, 0x33333333);
    EXPECT_EQ(g.rd(15), 0x33333333u);  // SXYP reads SXY2
    g.data(15, 0x44444444);
    EXPECT_EQ(g.rd(12), 0x22222222u);
    EXPECT_EQ(g.rd(13), 0x33333333u);
    EXPECT_EQ(g.rd(14), 0x44444444u);
    EXPECT_EQ(g.rd(15), 0x44444444u);
}

TEST(GteRegisters, IrgbWriteSetsIrAndBothColourViews) {
    GteRig g;
    g.data(28, 0xFFFF7FFF);
    EXPECT_EQ(g.rd(9), 0xF80u);
    EXPECT_EQ(g.rd(10), 0xF80u);
    EXPECT_EQ(g.rd(11), 0xF80u);
    EXPECT_EQ(g.rd(28), 0x7FFFu);
    EXPECT_EQ(g.rd(29), 0x7FFFu);

    g.data(28, 0x0421);  // 1, 1, 1
    EXPECT_EQ(g.rd(9), 0x80u);
    EXPECT_EQ(g.rd(11), 0x80u);
}

TEST(GteRegisters, OrgbPacksIrAndIgnoresWrites) {
    GteRig g;
    g.data(9, static_cast<uint32_t>(-5));
    g.data(10, 0x80);
    g.data(11, 0x7FFF);
    EXPECT_EQ(g.rd(29), 0x7C20u);  // 0 | 1 << 5 | 31 << 10
    EXPECT_EQ(g.rd(28), 0x7C20u);
    g.data(29, 0x1234);
    EXPECT_EQ(g.rd(29), 0x7C20u);
    EXPECT_EQ(g.rd(9), 0xFFFFFFFBu);
}

TEST(GteRegisters, LzcrCountsLeadingBitsEqualToTheSign) {
    struct Case {
        uint32_t lzcs, lzcr;
    } cases[] = {{0, 32}, {0xFFFFFFFF, 32}, {1, 31}, {0x40000000, 1}, {0xFFFF0000, 16}, {0x80000000, 1},
                 {0x7FFFFFFF, 1}, {0xFFFFFFFE, 31}};
    for (const Case& c : cases) {
        GteRig g;
        g.data(30, c.lzcs);
        EXPECT_EQ(g.rd(30), c.lzcs);
        EXPECT_EQ(g.rd(31), c.lzcr) << std::hex << c.lzcs;
        g.data(31, 7);  // ignored: derived again from LZCS
        EXPECT_EQ(g.rd(31), c.lzcr);
    }
}

TEST(GteRegisters, SixteenBitControlRegistersAreSignExtended) {
    for (uint32_t n : {4u, 12u, 20u, 26u, 27u, 29u, 30u}) {
        GteRig g;
        g.ctrl(n, 0x00008000);
        EXPECT_EQ(g.rc(n), 0xFFFF8000u) << "control " << n;
        g.ctrl(n, 0xFFFF1234);
        EXPECT_EQ(g.rc(n), 0x1234u) << "control " << n;
    }
    GteRig g;
    g.ctrl(5, 0x00008000);  // TRX is a full word
    EXPECT_EQ(g.rc(5), 0x8000u);
}

TEST(GteRegisters, FlagWriteKeepsBits12To30AndDerivesTheSummary) {
    struct Case {
        uint32_t written, stored;
    } cases[] = {{0x00001000, 0x00001000},  // IR0 saturation is not an error
                 {0x00002000, 0x80002000},  // SY2 saturation is
                 {0x00000FFF, 0},           {0x00380000, 0x00380000},  // colour bits: no summary
                 {0x80000000, 0},           {0xFFFFFFFF, 0xFFFFF000}};
    for (const Case& c : cases) {
        GteRig g;
        g.ctrl(31, c.written);
        EXPECT_EQ(g.rc(31), c.stored) << std::hex << c.written;
    }
}

TEST(GteRegisters, ReadsApplyTheRulesWithoutTouchingTheStoredWords) {
    GteRig g;
    g.cpu.gte_data[7] = 0xFFFF1234;
    g.cpu.gte_data[9] = 0x0000F000;
    g.cpu.gte_data[14] = 0xCAFEBABE;
    EXPECT_EQ(g.rd(7), 0x1234u);
    EXPECT_EQ(g.rd(9), 0xFFFFF000u);
    EXPECT_EQ(g.rd(15), 0xCAFEBABEu);
    EXPECT_EQ(g.cpu.gte_data[7], 0xFFFF1234u);
    EXPECT_EQ(g.cpu.gte_data[15], 0u);
    EXPECT_EQ(g.rd(32), 0u);
    EXPECT_EQ(g.rc(32), 0u);
}

TEST(GteRegisters, AnyWriteNormalisesAllStoredWords) {
    GteRig g;
    g.cpu.gte_data[7] = 0xFFFF1234;
    g.cpu.gte_data[9] = 0x0000F000;
    g.cpu.gte_data[14] = 0xCAFEBABE;
    g.cpu.gte_data[30] = 1;
    g.cpu.gte_ctrl[26] = 0x00008000;
    g.cpu.gte_ctrl[31] = 0x00000FFF;  // FLAG is left as it is
    g.ctrl(0, 0);
    EXPECT_EQ(g.cpu.gte_data[7], 0x1234u);
    EXPECT_EQ(g.cpu.gte_data[9], 0xFFFFF000u);
    EXPECT_EQ(g.cpu.gte_data[15], 0xCAFEBABEu);
    EXPECT_EQ(g.cpu.gte_data[28], 0u);
    EXPECT_EQ(g.cpu.gte_data[31], 31u);
    EXPECT_EQ(g.cpu.gte_ctrl[26], 0xFFFF8000u);
    EXPECT_EQ(g.cpu.gte_ctrl[31], 0xFFFu);
}

TEST(GteRegisters, OutOfRangeWritesDoNothing) {
    GteRig g;
    g.cpu.gte_data[7] = 0xFFFF1234;  // would be normalised by a real write
    g.data(32, 1);
    g.ctrl(40, 1);
    EXPECT_EQ(g.cpu.gte_data[7], 0xFFFF1234u);
}

TEST(GteRegisters, CommandWritesEveryRegisterBackInItsStoredForm) {
    GteRig g;
    g.identity_view(0x8000);
    g.vertex(0, 0x100, -0x100, 0x200);
    g.cpu.gte_data[15] = 0x5555;  // SXYP out of step with SXY2
    g.run(gte_command(kRTPS));
    EXPECT_EQ(g.cpu.gte_data[15], g.cpu.gte_data[14]);
    EXPECT_EQ(g.cpu.gte_data[10], 0xFFFFFF00u);  // IR2 = -0x100, sign-extended
    EXPECT_EQ(g.cpu.gte_data[28], g.cpu.gte_data[29]);
    EXPECT_EQ(g.cpu.gte_data[28], 0x1002u);  // IR1 0x100 -> 2, IR2 negative -> 0, IR3 0x200 -> 4
    EXPECT_EQ(g.cpu.gte_ctrl[26], 0xFFFF8000u);
}

TEST(GteRegisters, TransfersOnAGteStateFollowTheSameRules) {
    using namespace PSXZorv::GTE;
    GTEState s{};
    gte_mtc2(&s, 1, 0x1234F000);
    EXPECT_EQ(gte_mfc2(&s, 1), 0xFFFFF000u);
    gte_mtc2(&s, 14, 0x33333333);
    gte_mtc2(&s, 15, 0x44444444);
    EXPECT_EQ(s.SXY[1], 0x33333333u);
    EXPECT_EQ(gte_mfc2(&s, 15), 0x44444444u);
    gte_mtc2(&s, 28, 0x7FFF);
    EXPECT_EQ(gte_mfc2(&s, 29), 0x7FFFu);
    EXPECT_EQ(s.IR[2], 0xF80);
    gte_mtc2(&s, 30, 0xFFFF0000);
    EXPECT_EQ(gte_mfc2(&s, 31), 16u);
    gte_ctc2(&s, 26, 0x8000);
    EXPECT_EQ(s.H, 0x8000);
    EXPECT_EQ(gte_cfc2(&s, 26), 0xFFFF8000u);
    gte_ctc2(&s, 31, 0x2000);
    EXPECT_EQ(gte_cfc2(&s, 31), 0x80002000u);
    gte_ctc2(&s, 9, 0x8001FFFF);  // L13, L21
    EXPECT_EQ(s.LLM[0][2], -1);
    EXPECT_EQ(s.LLM[1][0], -0x7FFF);
    EXPECT_EQ(gte_cfc2(&s, 9), 0x8001FFFFu);
    EXPECT_EQ(gte_mfc2(&s, 32), 0u);
    EXPECT_EQ(gte_cfc2(&s, 32), 0u);
}

}  // namespace

}  // namespace gte_registers_test
