// GTE commands at their edges, the projection hook, the busy time and the replay bracket.
#include <gtest/gtest.h>

#include <cstring>

#include "gpu/widescreen/ws_gte.h"
#include "gte_test_support.h"
#include "runtime/clock/clock.h"

namespace gte_commands_test {

namespace {

constexpr uint32_t kDivideOverflow = 1u << 17, kError = 1u << 31;

TEST(GteRtps, ProjectsThroughTheDivider) {
    GteRig g;
    g.identity_view(0x100);
    g.ctrl(24, 0x10000);  // OFX = 1.0
    g.vertex(0, 0x100, -0x80, 0x200);
    g.run(gte_command(kRTPS));
    // H / SZ3 = 0x100 / 0x200 = 0.5: SX = 0x80 + 1, SY = -0x40.
    EXPECT_EQ(g.rd(14), 0xFFC00081u);
    EXPECT_EQ(g.rd(19), 0x200u);
    EXPECT_EQ(g.rd(25), 0x100u);
    EXPECT_EQ(g.rd(26), 0xFFFFFF80u);
    EXPECT_EQ(g.rc(31), 0u);
}

TEST(GteRtps, DepthZeroOverflowsTheDivider) {
    GteRig g;
    g.identity_view(0x100);
    g.run(gte_command(kRTPS));
    EXPECT_EQ(g.rc(31), kDivideOverflow | kError);
}

TEST(GteRtps, DividerComparisonIsStrict) {
    GteRig g;
    g.identity_view(0x8000);  // CFC2 reads 0xFFFF8000, the divider uses 0x8000
    EXPECT_EQ(g.rc(26), 0xFFFF8000u);
    g.vertex(0, 0, 0, 0x4000);
    g.run(gte_command(kRTPS));
    EXPECT_EQ(g.rc(31) & kDivideOverflow, kDivideOverflow);
    g.vertex(0, 0, 0, 0x4001);
    g.run(gte_command(kRTPS));
    EXPECT_EQ(g.rc(31) & kDivideOverflow, 0u);
}

TEST(GteRtps, Ir3FlagAndSz3LookAtTheDepthWhateverSf) {
    GteRig g;
    g.identity_view(0x100);
    g.vertex(0, 0, 0, 0x200);
    g.run(gte_command(kRTPS, /*sf=*/0));
    EXPECT_EQ(g.rd(27), 0x200000u);  // MAC3 unshifted
    EXPECT_EQ(g.rd(11), 0x7FFFu);    // IR3 clamped ...
    EXPECT_EQ(g.rc(31) & (1u << 22), 0u);  // ... without its flag: depth 0x200 fits
    EXPECT_EQ(g.rd(19), 0x200u);

    g.ctrl(7, 0x10000);  // TRZ pushes the depth past 16 bits
    g.run(gte_command(kRTPS, /*sf=*/1));
    EXPECT_EQ(g.rd(19), 0xFFFFu);
    EXPECT_EQ(g.rc(31) & ((1u << 22) | (1u << 18)), (1u << 22) | (1u << 18));
}

TEST(GteRtpt, DepthCueComesFromTheThirdVertexOnly) {
    GteRig three;
    three.identity_view(0x100);
    three.ctrl(27, 0x100);      // DQA
    three.ctrl(28, 0x100000);   // DQB
    three.vertex(0, 10, 20, 0x400);
    three.vertex(1, 30, 40, 0x300);
    three.vertex(2, 50, 60, 0x200);
    GteRig one = three;
    three.run(gte_command(kRTPT));
    one.vertex(0, 50, 60, 0x200);
    one.run(gte_command(kRTPS));
    EXPECT_EQ(three.rd(24), one.rd(24));  // MAC0
    EXPECT_EQ(three.rd(8), one.rd(8));    // IR0
    EXPECT_EQ(three.rd(14), one.rd(14));
    EXPECT_EQ(three.rd(17), 0x400u);      // SZ FIFO holds all three depths
    EXPECT_EQ(three.rd(18), 0x300u);
    EXPECT_EQ(three.rd(19), 0x200u);
}

TEST(GteNclip, SignFollowsTheWinding) {
    GteRig g;
    g.data(12, 0);
    g.data(13, 10);
    g.data(14, 10u << 16);
    g.run(kNCLIP);
    EXPECT_EQ(g.rd(24), 100u);
    g.data(13, 10u << 16);
    g.data(14, 10);
    g.run(kNCLIP);
    EXPECT_EQ(static_cast<int32_t>(g.rd(24)), -100);
    g.data(12, 0);
    g.data(13, 0x00050005);
    g.data(14, 0x000A000A);
    g.run(kNCLIP);
    EXPECT_EQ(g.rd(24), 0u);
}

TEST(GteAvsz, NegativeScaleClampsOtzToZero) {
    GteRig g;
    for (uint32_t n : {17u, 18u, 19u}) g.data(n, 100);
    g.ctrl(29, static_cast<uint32_t>(-0x555));
    g.run(kAVSZ3);
    EXPECT_EQ(static_cast<int32_t>(g.rd(24)), -0x555 * 300);
    EXPECT_EQ(g.rd(7), 0u);
    EXPECT_EQ(g.rc(31), (1u << 18) | kError);
}

struct MvmvaRig : GteRig {
    MvmvaRig() {
        ctrl(0, 0x0200'0100);  // RT11 0x100, RT12 0x200
        ctrl(1, 0x0000'0300);  // RT13 0x300
        ctrl(2, 0x0000'0400);  // RT22 0x400
        vertex(0, 0x1000, 0x2000, 0x3000);
        data(8, 0x800);  // IR0
    }
};

TEST(GteMvmva, FarColourTranslationDropsTheFirstColumn) {
    MvmvaRig g;
    g.run(gte_command(kMVMVA, 1, 0, /*cv=*/3));
    EXPECT_EQ(g.rd(25), 0x100u + 0x400 + 0x900);
    g.run(gte_command(kMVMVA, 1, 0, /*cv=*/2));  // FC is 0
    EXPECT_EQ(g.rd(25), 0x400u + 0x900);
}

TEST(GteMvmva, FourthMatrixIsTheIrregularOne) {
    MvmvaRig g;  // RGBC red is 0: row 1 is (0, 0, IR0)
    g.run(gte_command(kMVMVA, 1, 0, 3, 0, /*mx=*/3));
    EXPECT_EQ(g.rd(25), 0x800u * 0x3000 >> 12);
    EXPECT_EQ(g.rd(26), 0x300u * 0x6000 >> 12);  // RT13 x (VX + VY + VZ)
    EXPECT_EQ(g.rd(27), 0x400u * 0x6000 >> 12);  // RT22 x (VX + VY + VZ)
}

TEST(GteColourPush, SaturatesWithColourFlagsOnly) {
    GteRig g;
    g.data(6, 0xAB000000);  // CODE
    g.data(8, 0x1000);
    g.data(9, 0x1000);
    g.data(10, static_cast<uint32_t>(-0x10));
    g.data(11, 0x100);
    g.run(gte_command(kGPF));
    EXPECT_EQ(g.rd(22), 0xAB1000FFu);  // R 255, G 0, B 0x10
    EXPECT_EQ(g.rc(31), (1u << 21) | (1u << 20));  // no error summary for colour bits
}

TEST(GteGpl, AddsToTheShiftedAccumulator) {
    GteRig g;
    g.data(25, 5);
    g.data(8, 0x1000);
    g.data(9, 0x10);
    g.run(gte_command(kGPL));
    EXPECT_EQ(g.rd(25), 0x15u);
}

TEST(GteSqr, SaturatedIrSetsTheErrorSummary) {
    GteRig g;
    g.data(9, 0x7FFF);
    g.run(gte_command(kSQR, /*sf=*/0));
    EXPECT_EQ(g.rd(25), 0x3FFF0001u);
    EXPECT_EQ(g.rd(9), 0x7FFFu);
    EXPECT_EQ(g.rc(31), (1u << 24) | kError);
}

int g_hook_calls = 0;
uint32_t g_hook_command = 0;
int g_hook_result = 0;
int shift_view(CPUState* cpu, uint32_t command) {
    ++g_hook_calls;
    g_hook_command = command;
    cpu->gte_ctrl[5] += 0x40;  // TRX
    return g_hook_result;
}

TEST(GteProjectionHook, RewrittenViewIsUsedAndPutBackOnRequest) {
    g_hook_calls = 0;
    g_psx_projection_command = shift_view;
    g_hook_result = 1;
    GteRig g;
    g.identity_view(0x100);
    g.vertex(0, 0x10, 0, 0x200);
    g.ctrl(5, 0x1000);
    gte_execute(&g.cpu, gte_command(kRTPS));
    EXPECT_EQ(g_hook_calls, 1);
    EXPECT_EQ(g_hook_command, gte_command(kRTPS));
    EXPECT_EQ(g.rd(25), 0x1050u);
    EXPECT_EQ(g.rc(5), 0x1000u);

    g_hook_result = 0;
    gte_execute(&g.cpu, gte_command(kRTPT));
    EXPECT_EQ(g_hook_calls, 2);
    EXPECT_EQ(g.rc(5), 0x1040u);  // kept when the hook does not ask

    gte_execute(&g.cpu, kNCLIP);
    EXPECT_EQ(g_hook_calls, 2);  // only projections reach the hook
    g_psx_projection_command = nullptr;
}

TEST(GteBusyTime, ExecuteRecordsTheCommandLatency) {
    GteRig g;
    psx_cycle_count = 1000;
    gte_execute(&g.cpu, gte_command(kRTPS));
    EXPECT_EQ(g.cpu.gte_ready_cycle, 1014u);
    // The next command first waits for RTPS to finish.
    gte_execute(&g.cpu, gte_command(kRTPT));
    EXPECT_EQ(psx_get_cycle_count(), 1014u);
    EXPECT_EQ(g.cpu.gte_ready_cycle, 1036u);
    g.cpu.gte_ready_cycle = 0;
    psx_hle_gte_execute(&g.cpu, gte_command(kRTPT));
    EXPECT_EQ(g.cpu.gte_ready_cycle, 0u);
}

TEST(GteReplay, BracketDoesNotNestAndGivesTheSameRegisters) {
    GteRig plain, replayed;
    plain.identity_view(0x100);
    plain.vertex(0, 7, 9, 0x123);
    replayed = plain;
    plain.run(gte_command(kRTPS));
    EXPECT_EQ(gte_replay_side_effects_begin(), 1);
    EXPECT_EQ(gte_replay_side_effects_begin(), 0);
    replayed.run(gte_command(kRTPS));
    gte_replay_side_effects_end();
    EXPECT_EQ(std::memcmp(plain.cpu.gte_data, replayed.cpu.gte_data, sizeof plain.cpu.gte_data), 0);
    EXPECT_EQ(gte_replay_side_effects_begin(), 1);
    gte_replay_side_effects_end();
}

TEST(GteDiagnostics, CountersAreZeroAndDumpsEmpty) {
    char buffer[8] = "xxxxxxx";
    EXPECT_EQ(gte_get_exec_count(), 0u);
    EXPECT_EQ(gte_rtp_ring_total() + gte_latch_total() + gte_intpl_ring_total(), 0u);
    EXPECT_EQ(gte_fstat_dump_json(buffer, 0, 0), 0);
    EXPECT_EQ(buffer[0], 'x');
    EXPECT_EQ(gte_rtp_ring_dump_json(buffer, sizeof buffer), 0);
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_EQ(gte_latch_dump_json(nullptr, 8), 0);
}

}  // namespace

}  // namespace gte_commands_test
