// Guest traps: fatal BREAK, overflow and misaligned loads, a game BREAK delivered to the game's
// handler, unknown dispatch targets resolved from trampoline shapes or reported, the bail ledger
// and the return-address tripwire.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "exception_fixture.h"
#include "runtime/exceptions/exception_hooks.h"
#include "runtime/exceptions/traps.h"
#include "runtime/interpreter/dispatcher.h"
#include "support/files.h"
#include "support/scratch_dir.h"

namespace traps_test {

using namespace exctest;

namespace {

class Traps : public Delivery {
protected:
    void SetUp() override {
        Delivery::SetUp();
        cpu.pc = 0x80010000;
    }
    // A game handler stub at the RAM vector: LUI k0 / ORI k0 / JR k0.
    void game_stub(uint32_t handler) {
        psx_write_word(0x80000080, 0x3C1A0000u | (handler >> 16));
        psx_write_word(0x80000084, 0x375A0000u | (handler & 0xFFFFu));
        psx_write_word(0x80000088, 0x03400008u);
    }
};

TEST_F(Traps, FatalReports) {
    EXPECT_EXIT(psx_break(&cpu, 0x1, 0x80010000), ::testing::ExitedWithCode(1), "BREAK @ PC=0x80010000, code=0x00001");
    EXPECT_EXIT(psx_arith_overflow(&cpu), ::testing::ExitedWithCode(1), "OVERFLOW @ PC=0x80010000");
    cpu.r[31] = 0x80012345;
    EXPECT_EXIT(psx_unaligned_access(&cpu, 0x80020001, 0x80010000), ::testing::ExitedWithCode(1),
                "ADEL: addr=0x80020001 PC=0x80010000 ra=0x80012345 .* \\(hit #1\\)");
}

TEST_F(Traps, GameBreakGoesToTheGamesHandler) {
    game_stub(0x80012000);
    psx_write_word(0x80010000, (0x123u << 6) | 0x0Du);
    cpu.cop0[PSX_COP0_SR] = 0x401;
    cpu.cop0[PSX_COP0_CAUSE] = 0x80000400u | (8u << 2);
    EXPECT_EQ(psx_game_break(&cpu, 0x123, 0x80010000, 0), 1);
    EXPECT_EQ(cpu.pc, 0x80000080u);
    EXPECT_EQ(cpu.cop0[PSX_COP0_EPC], 0x80010000u);
    EXPECT_EQ(cpu.cop0[PSX_COP0_CAUSE], 0x424u);  // code 9, pending bits kept, BD cleared
    EXPECT_EQ(cpu.cop0[PSX_COP0_SR] & 0x3Fu, 0x04u);
    PsxBreakGuestVectorStats stats;
    psx_break_guest_vector_stats(&stats);
    EXPECT_EQ(stats.delivered, 1u);
    EXPECT_EQ(stats.first_pc, 0x80010000u);
    EXPECT_EQ(stats.first_code, 0x123u);
}

struct RefusedBreak {
    uint32_t handler;
    uint32_t sr;
};

class GameBreakRefused : public Traps, public ::testing::WithParamInterface<RefusedBreak> {};

TEST_P(GameBreakRefused, EndsInTheBreakReport) {
    game_stub(GetParam().handler);
    cpu.cop0[PSX_COP0_SR] = GetParam().sr;
    EXPECT_EQ(psx_break_enter_guest_vector(&cpu, 0x80010000), 0);
    EXPECT_EXIT(psx_game_break(&cpu, 0x7, 0x80010000, 0), ::testing::ExitedWithCode(1),
                "BREAK @ PC=0x80010000, code=0x00007");
}

INSTANTIATE_TEST_SUITE_P(Stubs, GameBreakRefused,
                         ::testing::Values(RefusedBreak{0x80012000u, 0x401u | (1u << 22)},  // BEV
                                           RefusedBreak{0x8000C000u, 0x401u},               // kernel area
                                           RefusedBreak{0x80200000u, 0x401u}));             // above 2 MiB

TEST_F(Traps, BreakInsideAHandlerIsNeverDelivered) {
    game_stub(0x80012000);
    i_mask = 1;
    psx_irq_raise(PSX_IRQ_VBLANK, 0);
    cpu.cop0[PSX_COP0_SR] = 0x401;
    guest_code()[0x80012000] = [](CPUState* c, uint32_t) { psx_game_break(c, 0x2, 0x80001004, 0); };
    EXPECT_EXIT(psx_check_interrupts_at(&cpu, 0x80010000), ::testing::ExitedWithCode(1),
                "BREAK @ PC=0x80001004, code=0x00002");
}

struct ShapeCase {
    const char* name;
    uint32_t words[6];
    uint32_t expected_pc;
};

class TrampolineShape : public Traps, public ::testing::WithParamInterface<ShapeCase> {};

TEST_P(TrampolineShape, ResolvesTheTarget) {
    for (int i = 0; i < 6; ++i) psx_write_word(0x80020000 + 4 * i, GetParam().words[i]);
    cpu.r[4] = 3;              // jump-table index in a0
    cpu.r[8] = 0x80044440;     // JR t0 target
    psx_write_word(0x8003000C, 0x80066660);  // the entry a table load without its offset would read
    psx_write_word(0x80030014, 0x80055550);  // H + 8 + 4 * 3
    psx_unknown_dispatch(&cpu, 0x80020000, 0x00020000);
    EXPECT_EQ(cpu.pc, GetParam().expected_pc) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, TrampolineShape,
    ::testing::Values(
        ShapeCase{"j", {0x08004000u, 0, 0, 0, 0, 0}, 0x80010000u},
        ShapeCase{"jr", {0x01000008u, 0, 0, 0, 0, 0}, 0x80044440u},
        ShapeCase{"lui/ori/jr", {0x3C088004u, 0x35081234u, 0x01000008u, 0, 0, 0}, 0x80041234u},
        ShapeCase{"lui/addiu/jr", {0x3C088004u, 0x2508F000u, 0x01000008u, 0, 0, 0}, 0x8003F000u},
        // lui v0; addiu v0,v0,0; sll t0,a0,2; addu v0,v0,t0; lw v0,8(v0); jr v0
        ShapeCase{"jump table", {0x3C028003u, 0x24420000u, 0x00044080u, 0x00481021u, 0x8C420008u, 0x00400008u},
                  0x80055550u}));

TEST_F(Traps, BiosCallStubLoadsTheFunctionNumber) {
    psx_write_word(0x80020000, 0x240A00A0u);  // addiu t2, r0, 0xA0
    psx_write_word(0x80020004, 0x01400008u);  // jr t2
    psx_write_word(0x80020008, 0x2409003Fu);  // addiu t1, r0, 0x3F
    psx_unknown_dispatch(&cpu, 0x80020000, 0x00020000);
    EXPECT_EQ(cpu.pc, 0xA0u);
    EXPECT_EQ(cpu.r[9], 0x3Fu);
}

TEST_F(Traps, JumpTableWithTheLoadOffsetInAWordAfterAGap) {
    const uint32_t words[7] = {0x3C028003u, 0x24420000u, 0x00044080u, 0x00481021u, 0x8C420008u, 0, 0x00400008u};
    for (int i = 0; i < 7; ++i) psx_write_word(0x80020000 + 4 * i, words[i]);
    cpu.r[4] = 3;
    psx_write_word(0x80030014, 0x80055550);
    psx_unknown_dispatch(&cpu, 0x80020000, 0x00020000);
    EXPECT_EQ(cpu.pc, 0x80055550u);
}

TEST_F(Traps, ZeroTargetAndTheIgnoredAddress) {
    cpu.pc = 0x1234;
    psx_unknown_dispatch(&cpu, 0, 0);
    EXPECT_EQ(cpu.pc, 0u);
    EXPECT_EQ(g_pc0_reason, 4u);
    g_pc0_reason = 0;
    cpu.pc = 0x1234;
    psx_unknown_dispatch(&cpu, 0x80000E10, 0x00000E10);
    EXPECT_EQ(cpu.pc, 0u);
    EXPECT_EQ(g_pc0_reason, 0u);
}

TEST_F(Traps, SentinelOutsideADeliveryFollowsTheAsynchronousRfe) {
    g_async_rfe_resume_pc = 0x80012340;
    const uint64_t fires = g_async_rfe_fire_count;
    psx_unknown_dispatch(&cpu, PSX_EXCEPTION_SENTINEL, 0x48);
    EXPECT_EQ(cpu.pc, 0x80012340u);
    EXPECT_EQ(g_sentinel_reach_async, 0x80012340u);
    EXPECT_EQ(g_async_rfe_fire_count, fires + 1);
    EXPECT_EQ(g_sentinel_reach_traps, 1u);
}

uint32_t g_recorded_target = 0;

TEST_F(Traps, UnknownTargetIsReportedOrSurvivedWithFailFastOff) {
    PsxExceptionHooks h = {};
    h.unknown_dispatch_record = [](uint32_t target, uint32_t, uint32_t, uint32_t, uint32_t) {
        g_recorded_target = target;
    };
    psx_exception_set_hooks(&h);
    cpu.r[31] = 0x80011110;
    EXPECT_EXIT(psx_unknown_dispatch(&cpu, 0x80020000, 0x00020000), ::testing::ExitedWithCode(1),
                "FAIL-FAST unknown dispatch: addr=0x80020000 phys=0x00020000 ra=0x80011110");
    setenv("PSX_FAIL_FAST_UNKNOWN_DISPATCH", "0", 1);
    cpu.pc = 0x1234;
    psx_unknown_dispatch(&cpu, 0x80020000, 0x00020000);
    EXPECT_EQ(cpu.pc, 0u);
    EXPECT_EQ(g_pc0_reason, 4u);
    EXPECT_EQ(g_recorded_target, 0x80020000u);
    psx_exception_set_hooks(nullptr);
}

TEST_F(Traps, MisalignedTargetReportListsAtMost16RamMatches) {
    testsupport::ScratchDir dir("traps");
    testsupport::ScopedChdir inside(dir.path());
    for (uint32_t i = 0; i < 20; ++i) psx_write_word(0x80040000 + 4 * i, 0x80020002);
    EXPECT_EXIT(psx_unknown_dispatch(&cpu, 0x80020002, 0x00020002), ::testing::ExitedWithCode(1),
                "DISPATCH FATAL: misaligned target 0x80020002");
    const std::string report = testsupport::read_text("psx_crash.txt");
    EXPECT_NE(report.find("  aligned form: 0x80020000"), std::string::npos);
    EXPECT_NE(report.find("    RAM[0x80040000] = 0x80020002"), std::string::npos);
    size_t matches = 0;
    for (size_t at = report.find("= 0x80020002"); at != std::string::npos; at = report.find("= 0x80020002", at + 1)) {
        ++matches;
    }
    EXPECT_EQ(matches, 16u);
    EXPECT_NE(report.find("RAM scan for 0x80020000:\n    (not found in live PSX RAM)"), std::string::npos);
}

TEST(BailLedger, SeventeenthCollidingPairRaisesTheFirst) {
    uint64_t hits = 0;
    uint32_t distinct = 1, ra = 1;
    psx_bail_ledger_top(&ra, nullptr, nullptr, nullptr, &hits, &distinct);
    EXPECT_EQ(ra, 0u);
    EXPECT_EQ(hits, 0u);
    EXPECT_EQ(distinct, 0u);
    for (uint32_t k = 1; k <= 17; ++k) psx_bail_record(1024 * k, 0x7000, 0, 0x801FFF00);  // same home slot
    psx_bail_ledger_top(&ra, nullptr, nullptr, nullptr, &hits, &distinct);
    EXPECT_EQ(ra, 1024u);
    EXPECT_EQ(hits, 2u);
    EXPECT_EQ(distinct, 16u);
    EXPECT_EQ(g_bail_first_site_ra, 1024u);
    EXPECT_EQ(g_bail_first_guest_sp, 0x801FFF00u);
}

TEST(RaTripwire, LatchesTheFirstChangeToOne) {
    CPUState cpu = {};
    cpu.r[31] = 1;
    cpu.r[29] = 0x801FFF00;
    psx_ra_tripwire(&cpu, 1, 0x80010000, 7);  // ra was already 1
    EXPECT_EQ(g_ra_tw_latched, 0u);
    psx_ra_tripwire(&cpu, 0x80010100, 0x80010004, 8);
    psx_ra_tripwire(&cpu, 0x80010200, 0x80010008, 9);
    EXPECT_EQ(g_ra_tw_latched, 1u);
    EXPECT_EQ(g_ra_tw_site, 8u);
    EXPECT_EQ(g_ra_tw_prev_ra, 0x80010100u);
    EXPECT_EQ(g_ra_tw_sp, 0x801FFF00u);
}

}  // namespace

}  // namespace traps_test
