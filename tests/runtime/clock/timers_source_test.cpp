// Reference root-counter models: counter 1 clocked by the raster clock's horizontal blanks or by
// CPU time and gated by its vertical blank; counter 2 counting CPU time in flushed batches.
#include <gtest/gtest.h>

#include <vector>

#include "runtime/clock/raster_clock.h"
#include "runtime/clock/timers.h"
#include "runtime/clock/timers_source.h"
#include "runtime/exceptions/interrupts.h"

extern "C" uint64_t g_timer_irq_fired[3];

namespace timers_source_test {

namespace {

constexpr uint32_t kCounter1 = 0x1F801110u;
constexpr uint32_t kCounter2 = 0x1F801120u;

class TimerModels : public ::testing::Test {
protected:
    void SetUp() override {
        timers_init();
        interrupts_controller_reset();
        interrupts_raster_reset();
        timers_source_select_for_test(1, 1);
    }
    void TearDown() override {
        timers_source_select_for_test(0, 0);
        timers_init();
        interrupts_raster_reset();
    }
};

// In mode 0x0100 counter 1 counts the raster clock's horizontal blanks, one a line.
TEST_F(TimerModels, Counter1CountsHorizontalBlanks) {
    timers_write(kCounter1 + 4, 0x0100);
    RasterState shadow{};
    interrupts_raster_state_get(&shadow);
    uint32_t hblanks = 0;
    for (uint32_t c = 0; c < 40000; ++c) {
        const uint32_t phase = shadow.phase;
        input_route_raster_advance(&shadow, 1);  // a copy: the counter model does not hear it
        hblanks += phase == 0 && shadow.phase == 1 ? 1 : 0;
    }
    ASSERT_GT(hblanks, 15u);
    interrupts_raster_advance(40000);
    EXPECT_EQ(timers_read(kCounter1), hblanks);
}

// CPU time counted between raster events, gated by the vertical blank as the sync mode says.
TEST_F(TimerModels, Counter1SyncModes) {
    struct Step {
        uint64_t cycle;
        int level;  // -1: the end of an advance; else the vertical-blank level changes to it
    };
    const struct {
        const char* label;
        uint32_t mode;
        std::vector<Step> steps;
        uint32_t count;
    } cases[] = {
        {"free run", 0x0000, {{1000, -1}}, 1000},
        {"sync 1 resets as the blank ends", 0x0003, {{1000, -1}, {1500, 0}, {1600, -1}}, 100},
        {"sync 0 pauses in the blank", 0x0001, {{1000, -1}, {1500, 0}, {1600, 1}, {2000, -1}}, 100},
        {"sync 3 waits for a whole blank", 0x0007, {{500, -1}, {600, 0}, {700, 1}, {800, -1}, {900, 0}, {1000, -1}}, 100},
    };
    for (const auto& c : cases) {
        timers_source_reset();
        timers_write(kCounter1 + 4, c.mode);
        for (const Step& s : c.steps) {
            if (s.level < 0) timers_source_raster_finish(s.cycle);
            else timers_source_raster_event(s.cycle, 2, uint32_t(s.level));
        }
        EXPECT_EQ(timers_read(kCounter1), c.count) << c.label;
    }
}

TEST_F(TimerModels, Counter1ResetAtTargetAndItsFlags) {
    timers_write(kCounter1 + 8, 100);
    timers_write(kCounter1 + 4, 0x0008);
    timers_source_raster_finish(250);
    EXPECT_EQ(timers_read(kCounter1), 50u);
    EXPECT_NE(timers_read(kCounter1 + 4) & 0x800u, 0u);
    EXPECT_EQ(timers_read(kCounter1 + 4) & 0x800u, 0u) << "cleared by the read";
}

TEST_F(TimerModels, RefusedAccessesEndTheProcess) {
    EXPECT_EXIT(timers_write(kCounter1 + 4, 0x0010), ::testing::ExitedWithCode(4),
                "^\\[timer1-source-clock\\] IRQ-enabled mode 0x0010 unsupported\n$");
    EXPECT_EXIT(timers_write(kCounter1 + 0xC, 5), ::testing::ExitedWithCode(4),
                "^\\[timer1-source-clock\\] IRQ-enabled mode 0x0005 unsupported\n$");
    EXPECT_EXIT(timers_write(0x1F801104u, 0x0010), ::testing::ExitedWithCode(4),
                "^\\[timer2-source-clock\\] timer0 IRQ modes unsupported in combined source profile\n$");
    EXPECT_EXIT(timers_source_raster_finish(~0ull), ::testing::ExitedWithCode(4),
                "^\\[timer1-source-clock\\] invalid ordered clock interval\n$");
    EXPECT_EXIT(timers_advance(1025), ::testing::ExitedWithCode(4),
                "^\\[timer2-source-clock\\] scheduler crossed timer deadline\n$");
}

TEST_F(TimerModels, Counter2NeverCountsBeforeItsFirstModeWrite) {
    timers_advance(1000);
    EXPECT_EQ(timers_read(kCounter2), 0u);
}

// Mode 0x0058 with target 100: the flush deadline is 100 cycles after the mode write and the
// interrupt comes at that flush.
TEST_F(TimerModels, Counter2InterruptAtItsFlushDeadline) {
    const uint64_t fired = g_timer_irq_fired[2];
    timers_write(kCounter2 + 8, 100);
    timers_write(kCounter2 + 4, 0x0058);
    EXPECT_EQ(timers_cycles_to_irq(0xFFFFFFFFu), 100u);
    timers_advance(99);
    EXPECT_EQ(g_timer_irq_fired[2], fired);
    EXPECT_EQ(i_stat & (1u << 6), 0u);
    timers_advance(1);
    EXPECT_EQ(g_timer_irq_fired[2], fired + 1);
    EXPECT_NE(i_stat & (1u << 6), 0u);
    EXPECT_EQ(timers_read(kCounter2), 0u) << "reset at the target";
    timers_advance(30);
    EXPECT_EQ(timers_read(kCounter2), 30u) << "a read flushes the pending cycles";
}

// The savestate arrays carry the models' counts, modes and targets.
TEST_F(TimerModels, SnapshotArraysCarryTheModels) {
    timers_write(kCounter1 + 8, 500);
    timers_write(kCounter1 + 4, 0x0000);
    timers_source_raster_finish(40);
    timers_write(kCounter2 + 8, 900);
    timers_write(kCounter2 + 4, 0x0008);
    timers_advance(25);
    timers_read(kCounter2);  // flushed
    uint16_t counts[3], targets[3];
    uint32_t modes[3], toggles[3], remainders[3];
    timers_get_snapshot(counts, modes, targets, toggles, remainders);
    EXPECT_EQ(counts[1], 40u);
    EXPECT_EQ(targets[1], 500u);
    EXPECT_EQ(counts[2], 25u);
    EXPECT_EQ(targets[2], 900u);
    EXPECT_EQ(modes[2] & 0x3FFu, 0x0008u);
}

TEST_F(TimerModels, Perturbation) {
    timers_write(kCounter2 + 4, 0);
    timers_advance(10);
    EXPECT_EQ(timers_source_perturb("timer2_counter"), 1);
    EXPECT_EQ(timers_read(kCounter2), 11u);
    EXPECT_EQ(timers_source_perturb("timer1_counter"), 0);
    EXPECT_EQ(timers_source_perturb(nullptr), 0);
}

}  // namespace

}  // namespace timers_source_test
