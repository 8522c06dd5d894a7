// Multiply/divide and GTE latency: latency tables, ready cycles and the stalls on results.
#include <gtest/gtest.h>

#include "runtime/clock/clock_scale.h"
#include "runtime/clock/latency.h"
#include "runtime/trace/lockstep.h"
#include "tests/runtime/timing_fixture.h"

namespace latency_test {

namespace {

TEST(MultLatency, ByOperandMagnitude) {
    struct Signed {
        int32_t operand;
        uint32_t latency;
    };
    for (const Signed& c : {Signed{0, 7}, Signed{-1, 7}, Signed{2047, 7}, Signed{-2048, 7}, Signed{2048, 10},
                            Signed{-2049, 10}, Signed{0xFFFFF, 10}, Signed{0x100000, 14}, Signed{-0x100001, 14},
                            Signed{INT32_MIN, 14}, Signed{INT32_MAX, 14}}) {
        EXPECT_EQ(psx_mult_latency_s(c.operand), c.latency) << c.operand;
    }
    struct Unsigned {
        uint32_t operand;
        uint32_t latency;
    };
    for (const Unsigned& c : {Unsigned{0, 7}, Unsigned{0x7FF, 7}, Unsigned{0x800, 10}, Unsigned{0x000FFFFF, 10},
                              Unsigned{0x00100000, 14}, Unsigned{0xFFFFFFFF, 14}}) {
        EXPECT_EQ(psx_mult_latency_u(c.operand), c.latency) << std::hex << c.operand;
    }
}

TEST(GteLatency, CommandTable) {
    struct Case {
        uint32_t command;
        uint32_t latency;
    };
    for (const Case& c : {Case{0x01, 14}, Case{0x06, 7}, Case{0x12, 7}, Case{0x16, 43}, Case{0x30, 22},
                          Case{0x3F, 38}, Case{0x02, 0}, Case{0x2F, 0}}) {
        // Only bits 5..0 of the instruction word select the command.
        EXPECT_EQ(psx_gte_cmd_latency(0x4A180000u | c.command), c.latency) << std::hex << c.command;
    }
}

class Latency : public timingtest::Machine {};

TEST_F(Latency, MuldivStall) {
    struct Case {
        const char* what;
        uint32_t latency;
        uint32_t elapsed;  // cycles charged between the start and the stall
        uint32_t stall;
    };
    const Case cases[] = {
        {"DIV read at once", 36, 0, 36},
        {"MULT partly hidden", 14, 4, 10},
        {"result already ready", 7, 9, 0},
        {"exactly ready", 7, 7, 0},
        {"one cycle missing is forgiven", 10, 9, 0},
    };
    for (const Case& c : cases) {
        psx_muldiv_set(&cpu, c.latency);
        psx_advance_cycles(c.elapsed);
        EXPECT_EQ(charged([&] { psx_muldiv_stall(&cpu); }), c.stall) << c.what;
        EXPECT_LE(cpu.muldiv_ready_cycle, psx_get_cycle_count()) << c.what;
    }
}

TEST_F(Latency, MultStallDependsOnTheOperand) {
    struct Case {
        int32_t operand;
        uint32_t stall;  // HI/LO read right after the MULT's issue cycle
    };
    for (const Case& c : {Case{100, 6}, Case{-3000, 9}, Case{0x12345678, 13}}) {
        psx_muldiv_set(&cpu, psx_mult_latency_s(c.operand));
        psx_advance_cycles(1);
        EXPECT_EQ(charged([&] { psx_muldiv_stall(&cpu); }), c.stall) << c.operand;
    }
}

TEST_F(Latency, MuldivStallFlushesTheBatchFirst) {
    psx_muldiv_set(&cpu, 14);
    g_psx_cyc_batch = 4;  // charged, not yet folded in
    g_psx_cyc_batch_limit = 64;
    EXPECT_EQ(charged([&] { psx_muldiv_stall(&cpu); }), 10u);
    EXPECT_EQ(g_psx_cyc_batch, 0u);
}

TEST_F(Latency, MuldivStallCompletesTheLoadInFlight) {
    struct Case {
        uint8_t countdown;
        uint32_t stall;
        uint8_t left;
    };
    for (const Case& c : {Case{3, 5, 0}, Case{9, 5, 4}, Case{5, 5, 0}}) {
        cpu.read_absorb_which = 6;
        cpu.read_absorb[6] = c.countdown;
        psx_muldiv_set(&cpu, c.stall);
        psx_muldiv_stall(&cpu);
        EXPECT_EQ(cpu.read_absorb[6], c.left) << int(c.countdown);
    }
}

TEST_F(Latency, ScaledLatencyOnAScaledClock) {
    psx_guest_cycle_scale_set(2);
    const uint64_t start = psx_get_cycle_count();
    psx_muldiv_set(&cpu, 14);
    EXPECT_EQ(cpu.muldiv_ready_cycle, start + 7);
    // The stall is measured on the guest clock and is not scaled again.
    EXPECT_EQ(charged([&] { psx_muldiv_stall(&cpu); }), 7u);
    psx_gte_set(&cpu, 22);
    EXPECT_EQ(cpu.gte_ready_cycle, psx_get_cycle_count() + 11);
}

TEST_F(Latency, GteCommandsWaitForTheOneRunning) {
    struct Step {
        const char* what;
        int kind;  // 0 command, 1 stall, 2 register read
        uint32_t latency;
        uint32_t elapsed_before;
        uint32_t charged;
    };
    const Step steps[] = {
        {"RTPS on an idle GTE", 0, 14, 0, 0},
        {"next command 4 cycles later waits 10", 0, 22, 4, 10},
        {"MFC2 at once waits for RTPT", 2, 0, 0, 22},
        {"MTC2 on an idle GTE", 1, 0, 0, 0},
        {"NCLIP on an idle GTE", 0, 7, 0, 0},
        {"CFC2 after 3 cycles", 2, 0, 3, 4},
        {"MFC2 on an idle GTE", 2, 0, 0, 0},
    };
    for (const Step& s : steps) {
        psx_advance_cycles(s.elapsed_before);
        const uint64_t c = charged([&] {
            if (s.kind == 0)
                psx_gte_set(&cpu, s.latency);
            else if (s.kind == 1)
                psx_gte_stall(&cpu);
            else
                psx_gte_read(&cpu, 9);
        });
        EXPECT_EQ(c, s.charged) << s.what;
        if (s.kind == 2) {
            EXPECT_EQ(cpu.ld_which, 9u) << s.what;
            EXPECT_EQ(cpu.ld_absorb, s.charged) << s.what;
        }
    }
}

TEST_F(Latency, StallsInLockstepReplayDoNotMoveTime) {
    psx_muldiv_set(&cpu, 20);
    psx_gte_set(&cpu, 20);
    g_ls_replay_active = 1;
    EXPECT_EQ(charged([&] {
                  psx_muldiv_stall(&cpu);
                  psx_gte_stall(&cpu);
              }),
              0u);
    g_ls_replay_active = 0;
}

}  // namespace

}  // namespace latency_test
