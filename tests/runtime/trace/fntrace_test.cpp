// Per-dispatch hook: game-start latch, stack-domain ring, function-entry trace and arming.
#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>

#include "tests/runtime/interpreter/interp_fixture.h"
#include "runtime/clock/clock.h"
#include "runtime/memory/dirty_ram.h"
#include "runtime/trace/fntrace.h"
#include "runtime/trace/parity_trace.h"

namespace fntrace_test {

using namespace interp_test;

namespace {

int g_entry_hook_calls = 0;
void entry_hook(CPUState*, uint32_t) { ++g_entry_hook_calls; }

class Fntrace : public ::testing::Test {
protected:
    void SetUp() override {
        init_cpu(cpu);
        g_entry_hook_calls = 0;
        g_fntrace_game_entry_hook = entry_hook;
    }
    CPUState cpu;
};

TEST_F(Fntrace, EntryThroughAnySegmentStartsTheGameOnce) {
    fntrace_set_game_range(0x80010000);
    fntrace_record(&cpu, 0x80020000);
    EXPECT_FALSE(fntrace_is_game_started());
    fntrace_record(&cpu, 0xA0010000);
    EXPECT_TRUE(fntrace_is_game_started());
    fntrace_record(&cpu, 0x80010000);
    fntrace_maybe_mark_game_started(&cpu, 0x00010000);
    EXPECT_EQ(g_entry_hook_calls, 1);
}

// A jump into a registered text image starts the game only where that text runs natively, which
// nothing does in this program: the entry alone starts it.
TEST_F(Fntrace, AJumpIntoTheRegisteredTextDoesNotStartTheGame) {
    static const uint8_t text[0x100] = {};
    dirty_ram_register_text_image(0x10000, text, sizeof text);
    ASSERT_EQ(dirty_ram_text_image_registered(), 1);
    fntrace_set_game_range(0x80010000);
    fntrace_record(&cpu, 0x80010080);
    EXPECT_FALSE(fntrace_is_game_started());
    fntrace_record(&cpu, 0x80010000);
    EXPECT_TRUE(fntrace_is_game_started());
    EXPECT_EQ(g_entry_hook_calls, 1);
    fntrace_set_game_range(0);
}

TEST_F(Fntrace, RestoredLatchSkipsTheStartWork) {
    fntrace_set_game_range(0x80010000);
    fntrace_restore_game_started(1);
    fntrace_record(&cpu, 0x80010000);
    EXPECT_EQ(g_entry_hook_calls, 0);
    fntrace_set_game_range(0x80010000);
    EXPECT_FALSE(fntrace_is_game_started());
}

// The inline watch holds the entry exactly while the game waits to start.
TEST_F(Fntrace, TheGameStartWatchHoldsTheEntryUntilTheGameStarts) {
    fntrace_set_game_range(0x80010000);
    EXPECT_EQ(g_fntrace_game_start_watch, 0x00010000u);
    fntrace_maybe_mark_game_started(&cpu, 0x80010000);
    EXPECT_EQ(g_fntrace_game_start_watch, 0u);
    fntrace_restore_game_started(0);
    EXPECT_EQ(g_fntrace_game_start_watch, 0x00010000u);
    fntrace_restore_game_started(1);
    EXPECT_EQ(g_fntrace_game_start_watch, 0u);
    fntrace_set_game_range(0);
    EXPECT_EQ(g_fntrace_game_start_watch, 0u);
}

TEST_F(Fntrace, StackMovesBetween64KRegionsAreRecorded) {
    const uint64_t seq = g_spdom_seq;
    cpu.r[29] = 0x801FFF00;
    fntrace_record(&cpu, 0x80010000);  // first dispatch: only notes where the stack is
    cpu.r[29] = 0x801F0010;
    fntrace_record(&cpu, 0x80010004);  // low 16 bits only
    EXPECT_EQ(g_spdom_seq, seq);
    poke32(0x108, 0x80000200);  // the kernel's current-thread pointer
    poke32(0x200, 0x80000400);  // the current thread record
    cpu.r[29] = 0x801E0010;
    fntrace_record(&cpu, 0x80010008);
    ASSERT_EQ(g_spdom_seq, seq + 1);
    const FntraceSpDomainRecord& r = g_spdom_ring[seq % FNTRACE_SPDOM_SIZE];
    EXPECT_EQ(r.prev_sp, 0x801F0010u);
    EXPECT_EQ(r.new_sp, 0x801E0010u);
    EXPECT_EQ(r.target, 0x80010008u);
    EXPECT_EQ(r.tcb, 0x80000400u);
}

TEST_F(Fntrace, DispatchTailKeepsTheLatestDispatches) {
    cpu.r[31] = 0x80011111;
    for (uint32_t i = 0; i < 130; ++i) fntrace_record(&cpu, 0x80010000 + 4 * i);
    EXPECT_EQ(g_disp_tail_seq, 130u);
    EXPECT_EQ(g_disp_tail[129 % FNTRACE_TAIL_SIZE].target, 0x80010000u + 4 * 129);
    EXPECT_EQ(g_disp_tail[129 % FNTRACE_TAIL_SIZE].ra, 0x80011111u);
}

TEST_F(Fntrace, DispatchIntoTheFirst64BytesFreezesLaterEntries) {
    fntrace_arm(0xFFFFFFFF);
    cpu.r[4] = 0xA0;
    fntrace_record(&cpu, 0x80010000);
    fntrace_record(&cpu, 0x00000000);
    fntrace_record(&cpu, 0x80010000);
    EXPECT_EQ(g_insn_log_frozen, 1);
    ASSERT_EQ(g_fntrace_seq, 2u);
    EXPECT_EQ(g_fntrace_ring[1].target, 0u);
    EXPECT_EQ(g_fntrace_ring[0].a0, 0xA0u);
}

TEST_F(Fntrace, ArmedListHoldsAtMost32DistinctTargets) {
    for (uint32_t i = 1; i <= 33; ++i) fntrace_arm(0x80010000 + 4 * i);
    fntrace_arm(0x80010004);
    EXPECT_EQ(fntrace_arm_count(), 32u);
    EXPECT_EQ(fntrace_arm_get(0), 0x80010004u);
    EXPECT_EQ(fntrace_arm_get(32), 0u);
    fntrace_record(&cpu, 0x80010008);
    fntrace_record(&cpu, 0x80020000);
    EXPECT_EQ(g_fntrace_seq, 1u);
    fntrace_arm(0);
    EXPECT_EQ(fntrace_arm_count(), 0u);
}

TEST_F(Fntrace, ArmingFromTheEnvironment) {
    const struct {
        const char* text;
        uint32_t count;
        uint32_t first;
        bool all;
    } cases[] = {
        {"ALL", 0, 0, true},
        {"0x80010000,0x80020000", 2, 0x80010000, false},
        {"foo 0x80030000", 1, 0x80030000, false},
        {"0x80010000;0;0x80040000", 1, 0x80040000, false},
        {"-1", 0, 0, true},
    };
    for (const auto& c : cases) {
        fntrace_arm_clear();
        setenv("PSX_TEST_ARM", c.text, 1);
        fntrace_arm_from_env("PSX_TEST_ARM");
        EXPECT_EQ(fntrace_arm_count(), c.count) << c.text;
        EXPECT_EQ(fntrace_arm_get(0), c.first) << c.text;
        const uint64_t seq = g_fntrace_seq;
        fntrace_record(&cpu, 0x80077770);
        EXPECT_EQ(g_fntrace_seq - seq, c.all ? 1u : 0u) << c.text;
    }
    unsetenv("PSX_TEST_ARM");
}

// Every dispatch leaves a tail record with the cycle the open batch included; an armed target
// leaves an entry record with its arguments until a dispatch into the first 64 bytes freezes the
// log (that dispatch itself still recorded).
TEST_F(Fntrace, DispatchTailAndEntryRecordsUntilTheLogFreezes) {
    fntrace_arm_clear();
    fntrace_arm(0x80020000);
    fntrace_arm(0x80000020);
    g_insn_log_frozen = 0;
    g_psx_cyc_batch = 5;
    const struct {
        uint32_t target;
        bool entry;  // an entry record is left
    } cases[] = {{0x80020000, true}, {0x80030000, false}, {0x80000020, true}, {0x80020000, false}};
    for (const auto& c : cases) {
        cpu.r[4] = c.target ^ 0x1234;
        cpu.r[31] = c.target + 8;
        const uint64_t tail = g_disp_tail_seq, entries = g_fntrace_seq;
        fntrace_record(&cpu, c.target);
        ASSERT_EQ(g_disp_tail_seq, tail + 1) << std::hex << c.target;
        const FntraceTailRecord& t = g_disp_tail[tail % FNTRACE_TAIL_SIZE];
        EXPECT_EQ(t.cycle, psx_get_cycle_count());
        EXPECT_EQ(t.target, c.target);
        EXPECT_EQ(t.ra, c.target + 8);
        ASSERT_EQ(g_fntrace_seq, entries + (c.entry ? 1 : 0)) << std::hex << c.target;
        if (c.entry) {
            EXPECT_EQ(g_fntrace_ring[entries % FNTRACE_RING_SIZE].target, c.target);
            EXPECT_EQ(g_fntrace_ring[entries % FNTRACE_RING_SIZE].a0, c.target ^ 0x1234);
        }
    }
    EXPECT_EQ(g_insn_log_frozen, 1);
    g_psx_cyc_batch = 0;
    g_insn_log_frozen = 0;
    fntrace_arm_clear();
}

// Whether a dispatch leaves an entry record follows every change of the arming, the switch
// PSX_FNTRACE_ALL included (read again after the test reset), and the tail record stays the same.
TEST_F(Fntrace, EntryRecordsFollowEveryArmingChange) {
    const struct {
        const char* name;
        const char* env;  // PSX_FNTRACE_ALL, null: unset
        void (*arm)(void);
        bool first, second;  // entry records at 0x80077770 and 0x80066660
    } cases[] = {
        {"nothing armed", nullptr, [] {}, false, false},
        {"one target", nullptr, [] { fntrace_arm(0x80066660); }, false, true},
        {"every entry", nullptr, [] { fntrace_arm(0xFFFFFFFFu); }, true, true},
        {"armed, then cleared", nullptr, [] { fntrace_arm(0x80077770); fntrace_arm(0); }, false, false},
        {"every entry, then cleared", nullptr, [] { fntrace_arm(0xFFFFFFFFu); fntrace_arm_clear(); }, false, false},
        {"all from a list", nullptr, [] {
             setenv("PSX_TEST_ARM", "all", 1);
             fntrace_arm_from_env("PSX_TEST_ARM");
         }, true, true},
        {"the switch on", "1", [] {}, true, true},
        {"the switch on, the list cleared", "1", [] { fntrace_arm(0x80066660); fntrace_arm_clear(); }, true, true},
        {"the switch off", "0", [] { fntrace_arm(0x80077770); }, true, false},
    };
    for (const auto& c : cases) {
        if (c.env != nullptr)
            setenv("PSX_FNTRACE_ALL", c.env, 1);
        else
            unsetenv("PSX_FNTRACE_ALL");
        fntrace_reset_for_test();
        fntrace_arm_clear();
        g_insn_log_frozen = 0;
        c.arm();
        for (const auto& [target, entry] : {std::pair{0x80077770u, c.first}, std::pair{0x80066660u, c.second}}) {
            cpu.r[5] = target ^ 0x55;
            cpu.r[29] = 0x801FFF00;
            const uint64_t tail = g_disp_tail_seq, entries = g_fntrace_seq;
            fntrace_record(&cpu, target);
            ASSERT_EQ(g_disp_tail_seq, tail + 1) << c.name;
            EXPECT_EQ(g_disp_tail[tail % FNTRACE_TAIL_SIZE].target, target) << c.name;
            EXPECT_EQ(g_disp_tail[tail % FNTRACE_TAIL_SIZE].sp, 0x801FFF00u) << c.name;
            ASSERT_EQ(g_fntrace_seq, entries + (entry ? 1 : 0)) << c.name << std::hex << " " << target;
            if (entry) { EXPECT_EQ(g_fntrace_ring[entries % FNTRACE_RING_SIZE].a1, target ^ 0x55) << c.name; }
        }
    }
    unsetenv("PSX_FNTRACE_ALL");
    unsetenv("PSX_TEST_ARM");
    fntrace_reset_for_test();
    fntrace_arm_clear();
}

// An armed parity trace records every dispatch with the target as both pc and target.
TEST_F(Fntrace, ArmedParityTraceRecordsTheDispatch) {
    parity_trace_arm(0);
    parity_trace_reset();
    fntrace_record(&cpu, 0x80020000);
    EXPECT_EQ(parity_trace_total(), 0u);
    parity_trace_arm(1);
    cpu.r[31] = 0x80010008;
    cpu.r[29] = 0x801FFF00;
    fntrace_record(&cpu, 0x80020000);
    ParityTraceEvent e{};
    ASSERT_EQ(parity_trace_get(&e, 1), 1u);
    EXPECT_STREQ(parity_kind_str(e.kind), "dispatch");
    EXPECT_EQ(e.pc, 0x80020000u);
    EXPECT_EQ(e.target, 0x80020000u);
    EXPECT_EQ(e.ra, 0x80010008u);
    EXPECT_EQ(e.sp, 0x801FFF00u);
    parity_trace_arm(0);
    parity_trace_reset();
}

}  // namespace

}  // namespace fntrace_test
