// Per-instruction charges: base-cycle absorption, batches, the local accumulator and the scale.
#include <gtest/gtest.h>

#include "runtime/clock/clock.h"
#include "runtime/clock/clock_scale.h"
#include "runtime/clock/cycle_charge.h"
#include "runtime/clock/vblank_clock.h"
#include "runtime/trace/lockstep.h"
#include "tests/runtime/timing_fixture.h"

namespace cycle_charge_test {

namespace {

class CycleCharge : public ::testing::Test {
protected:
    void SetUp() override {
        psx_cycles_reset_for_boot();
        interrupts_init();
        psx_devices_service_to_now();
    }
    // Places the next service cycle `ahead` cycles after the count.
    void service_in(uint64_t ahead) { psx_next_service_cycle = psx_cycle_count + ahead; }
};

TEST_F(CycleCharge, BatchLimitFollowsTheNextService) {
    struct Case {
        const char* what;
        uint64_t service_ahead;  // 0: already due
        uint32_t charges;        // one-cycle charges made
        uint32_t batch_after;
        uint32_t limit_after;
    };
    const Case cases[] = {
        {"far service: limit 64", 20000, 63, 63, 64},
        {"far service: folded at 64", 20000, 64, 0, 0},
        {"service in 10: folded at 10", 10, 10, 0, 0},
        {"service in 10: open below it", 10, 9, 9, 10},
        {"service due: limit 1", 0, 1, 0, 0},
    };
    for (const Case& c : cases) {
        psx_cyc_batch_flush();
        service_in(c.service_ahead);
        if (c.service_ahead == 0) psx_next_service_cycle = psx_cycle_count;
        const uint64_t start = psx_get_cycle_count();
        for (uint32_t i = 0; i < c.charges; ++i) psx_cyc_charge(1);
        EXPECT_EQ(psx_get_cycle_count() - start, c.charges) << c.what;
        EXPECT_EQ(g_psx_cyc_batch, c.batch_after) << c.what;
        EXPECT_EQ(g_psx_cyc_batch_limit, c.limit_after) << c.what;
    }
}

TEST_F(CycleCharge, LocalAccumulatorTakesChargesUntilItsCeiling) {
    uint32_t acc = 0;
    g_psx_cyc_local_acc = &acc;
    const uint64_t folded = psx_cycle_count;
    psx_cyc_charge(5);
    EXPECT_EQ(acc, 5u);
    EXPECT_EQ(psx_cycle_count, folded);
    acc = 0x0FFFFFFE;
    psx_cyc_charge(1);
    EXPECT_EQ(acc, 0x0FFFFFFFu);
    // Past the ceiling the old content is folded in and the accumulator restarts.
    psx_cyc_charge(3);
    EXPECT_EQ(acc, 3u);
    EXPECT_EQ(psx_cycle_count, folded + 0x0FFFFFFF);
    EXPECT_EQ(psx_get_cycle_count(), folded + 0x0FFFFFFF + 3);
    g_psx_cyc_local_acc = nullptr;
}

TEST_F(CycleCharge, DeferralGrowsTheBatchPastItsLimit) {
    service_in(20000);
    g_psx_cyc_bb_defer = 1;
    for (int i = 0; i < 100; ++i) psx_cyc_charge(1);
    EXPECT_EQ(g_psx_cyc_batch, 100u);
    g_psx_cyc_bb_defer = 0;
}

TEST_F(CycleCharge, SpecialModes) {
    service_in(20000);
    psx_in_device_service = 1;
    const uint64_t folded = psx_cycle_count;
    psx_cyc_charge(4);
    EXPECT_EQ(psx_cycle_count, folded + 4);
    EXPECT_EQ(g_psx_cyc_batch, 0u);
    psx_in_device_service = 0;
    g_ls_replay_active = 1;
    psx_cyc_charge(4);
    psx_cpu_charge(4);
    EXPECT_EQ(psx_get_cycle_count(), folded + 4);  // no cycle replay: time stands still
    g_ls_replay_active = 0;
}

TEST_F(CycleCharge, ImmediateChargeFoldsTheBatch) {
    service_in(20000);
    psx_cyc_charge(3);
    const uint64_t folded = psx_cycle_count;
    psx_cpu_charge(2);
    EXPECT_EQ(psx_cycle_count, folded + 5);
    EXPECT_EQ(g_psx_cyc_batch, 0u);
    EXPECT_EQ(g_psx_cyc_batch_limit, 0u);
}

TEST_F(CycleCharge, ScaledCharges) {
    struct Case {
        const char* what;
        uint32_t divisor;
        int batch;
        uint32_t charges[4];
        uint64_t totals[4];  // guest time after each
        uint32_t batched_at_end;
    };
    const Case cases[] = {
        {"divisor 2 at once", 2, 0, {1, 1, 1, 1}, {0, 1, 1, 2}, 0},
        {"divisor 3 at once", 3, 0, {1, 1, 1, 1}, {0, 0, 0, 1}, 0},
        {"divisor 2 batched", 2, 1, {3, 3, 1, 1}, {1, 3, 3, 4}, 4},
    };
    for (const Case& c : cases) {
        psx_cyc_batch_flush();
        psx_guest_cycle_scale_set(c.divisor);
        g_psx_gcs_batch = c.batch;
        service_in(20000);
        const uint64_t start = psx_get_cycle_count();
        for (int i = 0; i < 4; ++i) {
            psx_cyc_charge(c.charges[i]);
            EXPECT_EQ(psx_get_cycle_count() - start, c.totals[i]) << c.what << " charge " << i;
        }
        EXPECT_EQ(g_psx_cyc_batch, c.batched_at_end) << c.what;
        psx_guest_cycle_scale_set(1);
    }
}

TEST_F(CycleCharge, ScaledBatchingSkipsTheLocalAccumulator) {
    psx_guest_cycle_scale_set(2);
    g_psx_gcs_batch = 1;
    service_in(20000);
    uint32_t acc = 0;
    g_psx_cyc_local_acc = &acc;
    psx_cyc_charge(4);
    EXPECT_EQ(acc, 0u);
    EXPECT_EQ(g_psx_cyc_batch, 2u);
    g_psx_cyc_local_acc = nullptr;
}

TEST_F(CycleCharge, BaseCycleIsAbsorbedByTheWindow) {
    service_in(20000);
    CPUState cpu = timingtest::idle_cpu();
    cpu.read_absorb_which = 7;
    cpu.read_absorb[7] = 2;
    const uint64_t start = psx_get_cycle_count();
    for (int i = 0; i < 4; ++i) psx_cyc_base(&cpu);
    EXPECT_EQ(psx_get_cycle_count() - start, 2u);
    EXPECT_EQ(cpu.read_absorb[7], 0u);
}

}  // namespace

}  // namespace cycle_charge_test
