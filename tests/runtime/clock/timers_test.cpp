// Root counters: counting modes, targets, one-shot/repeat/toggle interrupts and the next-IRQ poll.
#include <gtest/gtest.h>

#include <string>

#include "tests/runtime/trace/event_ring_probe.h"
#include "runtime/clock/clock.h"
#include "runtime/clock/timers.h"
#include "runtime/clock/timers_source.h"
#include "runtime/clock/vblank_clock.h"
#include "runtime/exceptions/interrupts.h"
#include "runtime/memory/mmio.h"

namespace timers_test {

namespace {

constexpr uint32_t kBase = 0x1F801100u;
uint32_t count_reg(int i) { return kBase + 16u * i; }
uint32_t mode_reg(int i) { return kBase + 16u * i + 4; }
uint32_t target_reg(int i) { return kBase + 16u * i + 8; }

// The three timers' saved state, as the savestate takes it.
struct Snapshot {
    uint16_t counts[3];
    uint32_t modes[3];
    uint16_t targets[3];
    uint32_t toggles[3];
    uint32_t rem[3];
};

Snapshot snapshot() {
    Snapshot s;
    timers_get_snapshot(s.counts, s.modes, s.targets, s.toggles, s.rem);
    return s;
}

class Timers : public ::testing::Test {
protected:
    void SetUp() override {
        timers_init();
        interrupts_controller_reset();
    }
    // Advances one cycle at a time and returns the cycles (1-based) at which the line rose.
    std::vector<uint32_t> irq_cycles(int counter, uint32_t cycles) {
        std::vector<uint32_t> at;
        uint32_t bit = 1u << (4 + counter);
        for (uint32_t c = 1; c <= cycles; ++c) {
            timers_advance(1);
            if ((i_stat & bit) != 0) {
                at.push_back(c);
                i_stat &= ~bit;
            }
        }
        return at;
    }
};

TEST_F(Timers, OneShotPulseAtTarget) {
    timers_write(target_reg(0), 100);
    timers_write(mode_reg(0), 0x0018);
    EXPECT_EQ(irq_cycles(0, 300), std::vector<uint32_t>({100}));
    EXPECT_NE(timers_read(mode_reg(0)) & 0x800u, 0u);
    EXPECT_EQ(g_timer_irq_fired[0], 1u);
    timers_write(mode_reg(0), 0x0018);  // writing the mode re-arms the one-shot
    EXPECT_EQ(irq_cycles(0, 100), std::vector<uint32_t>({100}));
}

TEST_F(Timers, RepeatedPulseEveryTarget) {
    timers_write(target_reg(0), 100);
    timers_write(mode_reg(0), 0x0058);
    EXPECT_EQ(irq_cycles(0, 350), std::vector<uint32_t>({100, 200, 300}));
    EXPECT_NE(timers_read(mode_reg(0)) & 0x400u, 0u);  // pulse: no request between pulses
}

TEST_F(Timers, ToggleModeRaisesEveryOtherHit) {
    timers_write(target_reg(1), 100);
    timers_write(mode_reg(1), 0x00D8);
    EXPECT_EQ(irq_cycles(1, 100), std::vector<uint32_t>({100}));
    EXPECT_EQ(timers_read(mode_reg(1)) & 0x400u, 0u);
    EXPECT_TRUE(irq_cycles(1, 100).empty());
    EXPECT_NE(timers_read(mode_reg(1)) & 0x400u, 0u);
    EXPECT_EQ(irq_cycles(1, 100), std::vector<uint32_t>({100}));
    EXPECT_EQ(g_timer_irq_fired[1], 3u);
}

TEST_F(Timers, Counter2HoldsZeroForTwoTicksAfterResetAtTarget) {
    timers_write(target_reg(2), 10);
    timers_write(mode_reg(2), 0x0008);
    std::vector<uint32_t> seen;
    for (int i = 0; i < 14; ++i) {
        timers_advance(1);
        seen.push_back(timers_read(count_reg(2)));
    }
    EXPECT_EQ(seen, std::vector<uint32_t>({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0, 0, 1, 2}));
}

TEST_F(Timers, Counter2SyncModes) {
    struct Case {
        uint32_t mode;
        uint32_t expect;
    };
    for (const Case& c : {Case{0x0001, 0}, Case{0x0007, 0}, Case{0x0003, 50}, Case{0x0005, 50}, Case{0x0000, 50}}) {
        timers_write(mode_reg(2), c.mode);
        timers_advance(50);
        EXPECT_EQ(timers_read(count_reg(2)), c.expect) << std::hex << c.mode;
    }
}

TEST_F(Timers, ClockSourcesKeepTheirRemainders) {
    timers_write(mode_reg(0), 0x0100);  // dot clock: one tick per 5 cycles
    timers_write(mode_reg(1), 0x0100);  // scanlines
    timers_write(mode_reg(2), 0x0200);  // one tick per 8 cycles
    timers_advance(2145);
    EXPECT_EQ(timers_read(count_reg(1)), 0u);
    timers_advance(1);
    EXPECT_EQ(timers_read(count_reg(1)), 1u);
    EXPECT_EQ(timers_read(count_reg(0)), 2146u / 5);
    EXPECT_EQ(timers_read(count_reg(2)), 2146u / 8);
    timers_advance(2146 * 2);
    EXPECT_EQ(timers_read(count_reg(1)), 3u);
    const Snapshot snap = snapshot();
    EXPECT_EQ(snap.rem[0], (2146u * 3) % 5);
    EXPECT_EQ(snap.rem[1], 0u);
    EXPECT_EQ(snap.rem[2], (2146u * 3) % 8);
}

// One advance over many cycles ends where single cycles do: steps that stop one tick short of the
// target or the wrap, land on it, pass it, and cross counter 2's hold after a reset at target.
TEST_F(Timers, LongAdvancesEndWhereSingleCyclesDo) {
    struct Case {
        int counter;
        uint32_t mode;
        uint16_t target;
        uint16_t start;
        std::vector<uint32_t> steps;
        uint32_t count, reached, remainder;
    };
    const Case cases[] = {
        {0, 0x0000, 100, 0, {99, 1, 1}, 101, 0x0800, 0},
        {0, 0x0008, 100, 0, {99, 1, 150, 100}, 50, 0x0800, 0},
        {1, 0x0000, 0, 0xFFF0, {0x0F, 1, 5}, 5, 0x1800, 0},
        {0, 0x0000, 100, 0xFFF0, {0x0F, 1, 1, 200}, 201, 0x1800, 0},
        {1, 0x0008, 0xFFFF, 0xFFF0, {0x0E, 1, 1, 3}, 4, 0x0800, 0},
        {2, 0x0008, 10, 0, {9, 1, 1, 1, 7, 30}, 1, 0x0800, 0},
        {2, 0x0208, 10, 0, {79, 1, 8, 200}, 6, 0x0800, 0},
        {0, 0x0108, 100, 0, {499, 1, 3, 1000}, 0, 0x0800, 3},
    };
    // Count, reached bits, hold and remainder of one counter.
    auto state = [](int counter) {
        const Snapshot s = snapshot();
        return std::vector<uint32_t>{s.counts[counter], s.modes[counter] & 0x1800u, (s.modes[counter] >> 17) & 3u,
                                     s.rem[counter]};
    };
    for (const Case& c : cases) {
        auto setup = [&] {
            timers_init();
            timers_write(target_reg(c.counter), c.target);
            timers_write(mode_reg(c.counter), c.mode);
            timers_write(count_reg(c.counter), c.start);
        };
        setup();
        uint32_t total = 0;
        for (uint32_t step : c.steps) {
            timers_advance(step);
            total += step;
        }
        const std::vector<uint32_t> long_steps = state(c.counter);
        EXPECT_EQ(long_steps, (std::vector<uint32_t>{c.count, c.reached, 0, c.remainder}))
            << "counter " << c.counter << " mode " << std::hex << c.mode;
        setup();
        for (uint32_t i = 0; i < total; ++i) timers_advance(1);
        EXPECT_EQ(long_steps, state(c.counter)) << "counter " << c.counter << " mode " << std::hex << c.mode;
    }
}

TEST_F(Timers, ModeReadAndWriteBits) {
    timers_write(target_reg(0), 5);
    timers_write(mode_reg(0), 0xFFFF & ~0x0001);
    EXPECT_EQ(timers_read(mode_reg(0)), 0x3FEu | 0x400u);
    timers_write(mode_reg(0), 0x0000);
    timers_advance(0x10000);
    EXPECT_EQ(timers_read(mode_reg(0)) & 0x1800u, 0x1800u);
    EXPECT_EQ(timers_read(mode_reg(0)) & 0x1800u, 0u);  // reading cleared bits 11 and 12
}

TEST_F(Timers, WrapInterruptWithoutTarget) {
    timers_write(mode_reg(0), 0x0020);
    timers_write(count_reg(0), 0xFFF0);
    EXPECT_EQ(timers_cycles_to_irq(0xFFFFFFFFu), 0x10u);
    EXPECT_EQ(irq_cycles(0, 0x10), std::vector<uint32_t>({0x10}));
}

TEST_F(Timers, CyclesToIrq) {
    timers_write(target_reg(0), 100);
    timers_write(mode_reg(0), 0x0158);  // dot clock, target 100 = 500 cycles
    timers_advance(3);
    EXPECT_EQ(timers_cycles_to_irq(0xFFFFFFFFu), 497u);
    EXPECT_EQ(timers_cycles_to_irq(0x20u), 0xFFFFFFFFu);  // counter 0's line not in the mask
    EXPECT_EQ(timers_cycles_to_irq(0), 0xFFFFFFFFu);
    timers_write(target_reg(2), 10);
    timers_write(mode_reg(2), 0x0058);
    timers_advance(10);  // counter 2 now holds at its target
    EXPECT_EQ(timers_cycles_to_irq(0x40u), 12u);
    timers_write(mode_reg(1), 0x0018);
    timers_write(target_reg(1), 7);
    timers_advance(7);  // one-shot used up
    EXPECT_EQ(timers_cycles_to_irq(0x20u), 0xFFFFFFFFu);
}

// The motion a count register promises is the count running one cycle at a time gives, up to the
// cycle at which the count reaches its target or wraps (there a reached flag rises), on every
// source: the system clock, the dot clock and the eighths with a remainder, the horizontal blanks,
// counter 2 let run by sync mode 1.
TEST_F(Timers, CountMotionIsTheCountUntilItsTargetOrWrap) {
    struct Case {
        int counter;
        uint32_t mode, target, start, before;
        uint32_t divisor;
        uint64_t until;  // cycles from the motion's start
    };
    const uint32_t line = g_psx_hblank_cycles;
    const Case cases[] = {
        {0, 0x0008, 100, 0, 0, 1, 100},
        {0, 0x0100, 0x40, 0, 3, 5, 0x40 * 5 - 3},
        {2, 0x0200, 0, 0xFFF0, 5, 8, 16 * 8 - 5},
        {1, 0x0100, 3, 0, 7, line, 3 * uint64_t(line) - 7},
        {2, 0x0003, 50, 0, 0, 1, 50},
        {0, 0x0000, 0x10, 0x20, 0, 1, 0x10000 - 0x20},
    };
    for (const Case& c : cases) {
        timers_init();
        timers_write(target_reg(c.counter), c.target);
        timers_write(mode_reg(c.counter), c.mode);
        timers_write(count_reg(c.counter), c.start);
        timers_advance(c.before);
        TimersCountMotion m;
        ASSERT_EQ(timers_count_motion(count_reg(c.counter), &m), 1) << "counter " << c.counter;
        EXPECT_EQ(m.divisor, c.divisor);
        ASSERT_EQ(m.until - m.from, c.until) << "counter " << c.counter << " mode " << std::hex << c.mode;
        for (uint64_t d = 0;; ++d) {
            const uint32_t mode = snapshot().modes[c.counter];
            if (d == c.until) {
                EXPECT_NE(mode & 0x1800u, 0u) << "no flag at the motion's end";
                break;
            }
            ASSERT_EQ(mode & 0x1800u, 0u) << "a flag " << d << " cycles in";
            ASSERT_EQ(timers_read(count_reg(c.counter)), timers_count_at(&m, m.from + d)) << d << " cycles in";
            timers_advance(1);
        }
    }
}

// No motion is promised for a register other than a count, for counter 2 holding 0 after a reset
// at target, or while a reference model counts; a stopped counter 2 stands still.
TEST_F(Timers, CountMotionRefusedOrStill) {
    TimersCountMotion m;
    EXPECT_EQ(timers_count_motion(mode_reg(0), &m), 0);
    EXPECT_EQ(timers_count_motion(count_reg(0) + 2, &m), 0);
    timers_write(target_reg(2), 10);
    timers_write(mode_reg(2), 0x0008);
    timers_advance(11);
    EXPECT_EQ(timers_count_motion(count_reg(2), &m), 0) << "holding 0";
    timers_write(mode_reg(2), 0x0001);  // sync mode 0: stopped
    timers_write(count_reg(2), 0x1234);
    ASSERT_EQ(timers_count_motion(count_reg(2), &m), 1);
    EXPECT_EQ(m.divisor, 0u);
    EXPECT_EQ(m.until, UINT64_MAX);
    EXPECT_EQ(timers_count_at(&m, m.from + 100000), 0x1234u);
    timers_source_select_for_test(1, 0);
    EXPECT_EQ(timers_count_motion(count_reg(0), &m), 0);
    timers_source_select_for_test(0, 0);
}

TEST_F(Timers, SnapshotRoundTripKeepsLatchAndHold) {
    timers_write(target_reg(2), 10);
    timers_write(mode_reg(2), 0x0018);
    timers_advance(10);
    const Snapshot snap = snapshot();
    EXPECT_EQ(snap.modes[2] >> 16, 1u | (2u << 1));  // fired latch and a hold of 2
    timers_init();
    timers_set_snapshot(snap.counts, snap.modes, snap.targets, snap.toggles, snap.rem);
    timers_advance(3);
    EXPECT_EQ(timers_read(count_reg(2)), 1u);
    i_stat = 0;  // the raise before the snapshot
    EXPECT_TRUE(irq_cycles(2, 20).empty());  // the one-shot stays used
}

TEST(TimersClock, InterruptRisesAtTheRightGuestCycle) {
    psx_cycles_reset_for_boot();
    timers_init();
    interrupts_init();
    psx_advance_cycles(1000);
    mmio_write32(target_reg(0), 100);
    mmio_write32(mode_reg(0), 0x0058);
    uint64_t start = psx_get_cycle_count();
    std::vector<uint64_t> rises;
    for (int i = 0; i < 350; ++i) {
        psx_advance_cycles(1);
        if ((i_stat & 0x10u) != 0) {
            rises.push_back(psx_get_cycle_count() - start);
            i_stat &= ~0x10u;
        }
    }
    EXPECT_EQ(rises, std::vector<uint64_t>({100, 200, 300}));
}

TEST(TimersClock, ScanlineCounterFollowsTheVideoStandard) {
    timers_init();
    psx_video_timing_set_pal(1);
    timers_write(mode_reg(1), 0x0100);
    timers_advance(2157 * 4);
    EXPECT_EQ(timers_read(count_reg(1)), 4u);
}

TEST_F(Timers, ModeWritesAndFiresAreWrittenToTheEventRing) {
    timers_write(target_reg(2), 100);
    uint64_t mark = ringtest::mark();
    timers_write(mode_reg(2), 0x0058);  // reset at target, IRQ at target, repeat
    EXPECT_EQ(ringtest::since(mark), (std::vector<ringtest::Record>{{9, 0x1A, 100}}));
    mark = ringtest::mark();
    timers_advance(100);
    // The record carries the count at the fire, before the reset at target.
    EXPECT_EQ(ringtest::since(mark), (std::vector<ringtest::Record>{{10, 26, 100}}));

    // A one-shot counter whose interrupt is used up fires (and records) nothing more.
    timers_write(target_reg(0), 10);
    timers_write(mode_reg(0), 0x0018);
    timers_advance(10);
    mark = ringtest::mark();
    timers_advance(10);
    EXPECT_TRUE(ringtest::since(mark).empty());
}

// The reference counter models need their named value, and counter 1's the raster clock and a route
// file; counter 2's needs counter 1's. A refusal ends the process with status 4.
TEST(TimersEnv, ReferenceModelSelection) {
    struct Case {
        const char* timer1;
        const char* timer2;
        const char* field_model;
        const char* route;
        const char* message;  // refusal, or nullptr when accepted
        int timer2_on;
    };
    const char* const timer1_refused = "^\\[timer1-source-clock\\] requires named model, file route and NTSC raster clock\n$";
    const char* const timer2_refused = "\\[timer2-source-clock\\] requires named model and source timer1 profile\n$";
    const Case cases[] = {
        {"octoshock-2.2.2", "", "octoshock-2.2.2-ntsc-raster", "route.bin", nullptr, 0},
        {"octoshock-2.2.2", "octoshock-2.2.2", "octoshock-2.2.2-ntsc-raster", "route.bin", nullptr, 1},
        {"other", "", "octoshock-2.2.2-ntsc-raster", "route.bin", timer1_refused, 0},
        {"octoshock-2.2.2", "", "octoshock-2.2.2-ntsc-fields", "route.bin", timer1_refused, 0},
        {"octoshock-2.2.2", "", "octoshock-2.2.2-ntsc-raster", "", timer1_refused, 0},
        {"", "octoshock-2.2.2", "octoshock-2.2.2-ntsc-raster", "route.bin", timer2_refused, 0},
        {"octoshock-2.2.2", "other", "octoshock-2.2.2-ntsc-raster", "route.bin", timer2_refused, 0},
    };
    for (const Case& c : cases) {
        setenv("PSX_TIMER1_MODEL", c.timer1, 1);
        setenv("PSX_TIMER2_MODEL", c.timer2, 1);
        setenv("PSX_INPUT_ROUTE_FIELD_MODEL", c.field_model, 1);
        setenv("PSX_INPUT_ROUTE_FILE", c.route, 1);
        if (c.message != nullptr) {
            EXPECT_EXIT(timers_init(), ::testing::ExitedWithCode(4), c.message) << c.timer1 << " / " << c.timer2;
            continue;
        }
        testing::internal::CaptureStderr();
        timers_init();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(timers_source_raster_enabled(), 1);
        EXPECT_EQ(timers_source_timer2_enabled(), c.timer2_on);
        EXPECT_NE(err.find("[timer1-source-clock] experimental source-profile timer1"), std::string::npos) << err;
        EXPECT_EQ(err.find("[timer2-source-clock] experimental") != std::string::npos, c.timer2_on == 1) << err;
    }
    for (const char* name : {"PSX_TIMER1_MODEL", "PSX_TIMER2_MODEL", "PSX_INPUT_ROUTE_FIELD_MODEL", "PSX_INPUT_ROUTE_FILE"})
        unsetenv(name);
    timers_init();
    EXPECT_EQ(timers_source_active(), 0);
}

TEST(TimersEnv, EmptySwitchesLeaveTheNativeCounters) {
    setenv("PSX_TIMER1_MODEL", "", 1);
    setenv("PSX_TIMER2_MODEL", "", 1);
    timers_init();
    timers_write(0x1F801110u, 7);
    EXPECT_EQ(timers_read(0x1F801110u), 7u);
    unsetenv("PSX_TIMER1_MODEL");
    unsetenv("PSX_TIMER2_MODEL");
}

}  // namespace

}  // namespace timers_test
