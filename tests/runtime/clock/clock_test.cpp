// Guest cycle clock: charging, service passes, deadlines and the special time modes.
#include <gtest/gtest.h>

#include <cstdlib>

#include "runtime/clock/clock.h"
#include "runtime/clock/clock_scale.h"
#include "runtime/clock/vblank_clock.h"
#include "runtime/exceptions/interrupts.h"
#include "runtime/memory/mmio.h"
#include "runtime/trace/lockstep.h"
#include "tests/runtime/fake_devices.h"

namespace clock_test {

namespace {

class Clock : public ::testing::Test {
protected:
    void SetUp() override {
        psx_cycles_reset_for_boot();
        interrupts_init();
    }
};

TEST_F(Clock, IdleDevicesAreServicedEvery16384Cycles) {
    g_plp_cycle_diag = 1;
    std::vector<uint64_t> pass_counts;
    uint64_t seen = g_plp_svc_calls;
    for (int i = 0; i < 16384 * 4 + 10; ++i) {
        psx_advance_cycles(1);
        if (g_plp_svc_calls != seen) {
            seen = g_plp_svc_calls;
            pass_counts.push_back(psx_cycle_count);
        }
    }
    ASSERT_EQ(pass_counts.size(), 5u);
    for (size_t i = 1; i < pass_counts.size(); ++i) EXPECT_EQ(pass_counts[i] - pass_counts[i - 1], 16384u);
}

TEST_F(Clock, EventIsReachedByAOneCycleStep) {
    fake::install_cdrom();
    fake::cdrom().event_cycle = 100;
    psx_advance_cycles(1000);
    const auto& adv = fake::cdrom().advances;
    ASSERT_EQ(adv.size(), 3u);
    EXPECT_EQ(adv[0].cycles, 99u);
    EXPECT_EQ(adv[1].cycles, 1u);
    EXPECT_EQ(adv[1].count_after, 100u);
    EXPECT_EQ(adv[2].cycles, 900u);
    EXPECT_EQ(fake::cdrom().fired_at, 100u);
    EXPECT_EQ(psx_cycle_count, 1000u);
    EXPECT_EQ(psx_cycles_device_time(), 1000u);
}

TEST_F(Clock, EventDueInOneCycle) {
    fake::install_cdrom();
    psx_advance_cycles(10);
    fake::cdrom().advances.clear();
    fake::cdrom().event_cycle = 11;
    psx_devices_recompute_deadline();
    EXPECT_EQ(psx_next_service_cycle, 11u);
    psx_advance_cycles(1);
    ASSERT_EQ(fake::cdrom().advances.size(), 1u);
    EXPECT_EQ(fake::cdrom().advances[0].cycles, 1u);
    EXPECT_EQ(fake::cdrom().fired_at, 11u);
}

TEST_F(Clock, ChargeFromInsideADeviceAdvanceDoesNotNest) {
    fake::install_cdrom();
    g_plp_cycle_diag = 1;
    fake::cdrom().charge_inside_advance = 5;
    psx_advance_cycles(10);
    EXPECT_EQ(g_plp_svc_calls, 1u);
    EXPECT_EQ(psx_cycle_count, 15u);
    EXPECT_EQ(psx_in_device_service, 0u);
}

TEST_F(Clock, CycleCountIncludesBatchAndLocalAccumulator) {
    psx_advance_cycles(100);
    g_psx_cyc_batch = 10;
    g_psx_cyc_batch_limit = 64;
    uint32_t acc = 7;
    g_psx_cyc_local_acc = &acc;
    EXPECT_EQ(psx_get_cycle_count(), 117u);
    psx_cyc_batch_flush();
    EXPECT_EQ(psx_cycle_count, 117u);
    EXPECT_EQ(acc, 0u);
    EXPECT_EQ(g_psx_cyc_local_acc, &acc);  // registered again after the flush
    EXPECT_EQ(g_psx_cyc_batch, 0u);
    EXPECT_EQ(g_psx_cyc_batch_limit, 0u);
}

TEST_F(Clock, AdvanceFoldsTheOpenBatchIn) {
    g_psx_cyc_batch = 20;
    g_psx_cyc_batch_limit = 64;
    psx_advance_cycles(5);
    EXPECT_EQ(psx_cycle_count, 25u);
    EXPECT_EQ(g_psx_cyc_batch, 0u);
    EXPECT_EQ(g_psx_cyc_batch_limit, 0u);
}

TEST_F(Clock, BatchOverflowIsChargedExactly) {
    g_psx_cyc_batch = 0xFFFFFFF0u;
    g_psx_cyc_batch_limit = 0xFFFFFFFFu;
    psx_advance_cycles(0x20);
    EXPECT_EQ(psx_cycle_count, 0xFFFFFFF0ull + 0x20ull);
}

TEST_F(Clock, DeferredBatchWithoutLimitIsStillFolded) {
    g_psx_cyc_bb_defer = 1;
    g_psx_cyc_batch = 30;  // grown without a limit while the deferral was raised
    g_psx_cyc_bb_defer = 0;
    psx_cyc_batch_flush();
    EXPECT_EQ(psx_cycle_count, 30u);
    EXPECT_EQ(g_psx_cyc_batch, 0u);
}

TEST_F(Clock, LockstepReplayWithoutCycleReplayDoesNotMoveTime) {
    psx_advance_cycles(50);
    g_ls_replay_active = 1;
    psx_advance_cycles(100);
    EXPECT_EQ(psx_cycle_count, 50u);
    ASSERT_EQ(psx_cycle_replay_begin(5000), 1);
    EXPECT_EQ(psx_cycle_replay_begin(6000), 0);  // already on
    psx_advance_cycles(10);
    EXPECT_EQ(psx_cycle_count, 5010u);
    EXPECT_EQ(psx_cycle_replay_end(), 5010u);
    EXPECT_EQ(psx_cycle_count, 50u);
    g_ls_replay_active = 0;
    EXPECT_EQ(psx_cycle_replay_begin(1), 0);  // only in lockstep replay
}

TEST_F(Clock, ConservativeSteppingAdvancesOneCycleAtATime) {
    fake::install_cdrom();
    psx_advance_cycles(10);
    fake::cdrom().advances.clear();
    g_event_step_conservative = 1;
    psx_advance_cycles(5);
    ASSERT_EQ(fake::cdrom().advances.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(fake::cdrom().advances[i].cycles, 1u);
        EXPECT_EQ(fake::cdrom().advances[i].count_after, 11u + i);
    }
    EXPECT_EQ(psx_cycles_device_time(), 15u);
    EXPECT_EQ(psx_next_service_cycle, 0u);
}

TEST(ClockEnv, ConservativeSwitchIsReadFromTheEnvironment) {
    setenv("PSX_EVENT_STEP_CONSERVATIVE", "1yes", 1);
    psx_event_step_conservative_env_init();
    EXPECT_EQ(g_event_step_conservative, 1);
}

TEST(ClockEnv, ConservativeSwitchNeedsALeadingOne) {
    setenv("PSX_EVENT_STEP_CONSERVATIVE", "01", 1);
    psx_event_step_conservative_env_init();
    EXPECT_EQ(g_event_step_conservative, 0);
}

TEST_F(Clock, PollAndAdvanceFollowTheFixedOrder) {
    fake::install_cdrom();
    fake::cdrom().log_calls = true;
    fake::install_order_loggers();
    psx_advance_cycles(1);  // first pass: next service cycle was 0
    fake::calls().clear();
    psx_advance_cycles(16384);
    std::vector<std::string> expected = {
        "poll cdrom",         "poll gpu_source",    "poll gpu_queue", "poll dma",   "poll sio",
        "advance sio",        "advance cdrom",      "advance gpu_source", "advance gpu_queue",
        "advance dma",
        // deadline
        "poll cdrom",         "poll gpu_source",    "poll gpu_queue", "poll dma",   "poll sio",
    };
    EXPECT_EQ(fake::calls(), expected);
}

TEST_F(Clock, MmioSyncServicesOnlyWhenDevicesLag) {
    fake::install_cdrom();
    psx_advance_cycles(1);
    fake::cdrom().advances.clear();
    g_psx_cyc_batch = 30;
    g_psx_cyc_batch_limit = 64;
    psx_devices_mmio_sync();
    ASSERT_EQ(fake::cdrom().advances.size(), 1u);
    EXPECT_EQ(fake::cdrom().advances[0].cycles, 30u);
    EXPECT_EQ(psx_cycles_device_time(), 31u);
    psx_devices_mmio_sync();  // devices at the present: no second advance
    EXPECT_EQ(fake::cdrom().advances.size(), 1u);
}

// The CD-ROM's advances over 1,000 cycles with an event at 100, reading `address` at every cycle
// (0: no reads).
std::vector<std::pair<uint32_t, uint64_t>> advances_with_reads_of(uint32_t address) {
    psx_cycles_reset_for_boot();
    fake::install_cdrom();
    fake::cdrom().event_cycle = 100;
    for (int i = 0; i < 1000; ++i) {
        psx_advance_cycles(1);
        if (address != 0) mmio_read8(address);
    }
    psx_devices_service_to_now();
    EXPECT_EQ(fake::cdrom().fired_at, 100u) << std::hex << address;
    EXPECT_EQ(psx_cycles_device_time(), 1000u);
    std::vector<std::pair<uint32_t, uint64_t>> advances;
    for (const fake::Advance& a : fake::cdrom().advances) advances.emplace_back(a.cycles, a.count_after);
    return advances;
}

// A CD-ROM register changes only at device events: its reads leave the devices where they are until
// the next event, so the devices advance exactly as without the reads; other reads bring every
// device up to the present.
TEST_F(Clock, CdromRegisterReadsSyncOnlyAtDeviceEvents) {
    const auto unread = advances_with_reads_of(0);
    for (const uint32_t status : {0x1F801800u, 0x1F801803u}) {
        EXPECT_EQ(advances_with_reads_of(status), unread) << std::hex << status;
    }
    EXPECT_GT(advances_with_reads_of(0x1F801070u).size(), 900u);  // I_STAT: every read syncs

    // Past the deadline a CD-ROM read brings the devices up to the present.
    psx_cycles_reset_for_boot();
    fake::install_cdrom();
    psx_advance_cycles(1);
    g_psx_cyc_batch = 20;
    g_psx_cyc_batch_limit = 64;
    mmio_read8(0x1F801800);
    EXPECT_EQ(psx_cycles_device_time(), 1u);
    psx_next_service_cycle = psx_cycle_count;
    mmio_read8(0x1F801800);
    EXPECT_EQ(psx_cycles_device_time(), 21u);
}

int g_overruns = 0;
void count_overrun() { ++g_overruns; }

TEST_F(Clock, FreezeWindowCallsTheOverrunOnceAndTakesItsCyclesBack) {
    g_overruns = 0;
    fake::install_cdrom();
    psx_advance_cycles(1000);
    fake::cdrom().advances.clear();
    PsxCycleFreezeRecord record = {};
    ASSERT_EQ(psx_cycle_freeze_begin(&record, 20000, count_overrun), 1);
    EXPECT_EQ(psx_cycle_freeze_begin(&record, 20000, count_overrun), 0);  // already frozen
    EXPECT_EQ(g_psx_render_pass_active, 1);
    uint64_t first_call_at = 0;
    for (int i = 0; i < 600; ++i) {
        psx_advance_cycles(100);
        if (g_overruns == 1 && first_call_at == 0) first_call_at = psx_cycle_count - 1000;
    }
    EXPECT_EQ(g_overruns, 1);
    EXPECT_EQ(first_call_at, 32800u);  // the first crossing of a pushed service cycle past 20,000
    EXPECT_TRUE(fake::cdrom().advances.empty());
    psx_cycle_freeze_end(&record);
    EXPECT_EQ(psx_cycle_count, 1000u);
    EXPECT_EQ(g_psx_render_pass_active, 0);
    EXPECT_EQ(g_psx_guest_time_frozen, 0);
}

TEST_F(Clock, FreezeEndRestoresTheLocalAccumulatorAndScaleFraction) {
    psx_guest_cycle_scale_set(2);
    g_psx_gcs_frac = 0x8000;
    uint32_t acc = 12;
    g_psx_cyc_local_acc = &acc;
    PsxCycleFreezeRecord record = {};
    ASSERT_EQ(psx_cycle_freeze_begin(&record, 0, nullptr), 1);
    EXPECT_EQ(g_psx_cyc_local_acc, nullptr);
    acc = 0;
    g_psx_gcs_frac = 0;
    psx_cycle_freeze_end(&record);
    EXPECT_EQ(g_psx_cyc_local_acc, &acc);
    EXPECT_EQ(acc, 12u);
    EXPECT_EQ(g_psx_gcs_frac, 0x8000u);
}

TEST_F(Clock, UnchargedCallWithinBudgetIsNotCharged) {
    psx_advance_cycles(500);
    PsxCycleFreezeRecord record = {};
    ASSERT_EQ(psx_cycle_uncharged_begin(&record, 20000), 1);
    psx_advance_cycles(300);
    EXPECT_EQ(psx_cycle_uncharged_counted(), 300u);
    EXPECT_EQ(psx_cycle_uncharged_end(&record), 1);
    EXPECT_EQ(psx_cycle_count, 500u);
    EXPECT_EQ(psx_cycle_uncharged_counted(), 0u);
}

TEST_F(Clock, UnchargedCallOverBudgetStaysChargedAndDevicesCatchUp) {
    fake::install_cdrom();
    psx_advance_cycles(500);
    fake::cdrom().advances.clear();
    PsxCycleFreezeRecord record = {};
    ASSERT_EQ(psx_cycle_uncharged_begin(&record, 20000), 1);
    while (g_psx_guest_time_frozen != 0) psx_advance_cycles(100);
    EXPECT_EQ(psx_cycle_count, 500u + 32800u);
    EXPECT_EQ(psx_next_service_cycle, 0u);
    EXPECT_TRUE(fake::cdrom().advances.empty());
    psx_advance_cycles(1);
    ASSERT_FALSE(fake::cdrom().advances.empty());
    EXPECT_EQ(psx_cycles_device_time(), 500u + 32801u);
    EXPECT_EQ(psx_cycle_uncharged_end(&record), 0);
    EXPECT_EQ(psx_cycle_count, 500u + 32801u);
}

std::vector<std::pair<uint64_t, uint32_t>> g_samples;
void record_sample(uint64_t cycle, uint32_t weight) { g_samples.push_back({cycle, weight}); }

TEST_F(Clock, SamplingHookWeighsSkippedPeriods) {
    g_samples.clear();
    psx_cycle_sample_period = 4096;
    psx_cycle_sample_hook = record_sample;
    psx_advance_cycles(1);  // the first pass places the next sample without calling
    EXPECT_TRUE(g_samples.empty());
    EXPECT_EQ(psx_next_service_cycle, 1u + 4096u);
    psx_advance_cycles(10000);
    ASSERT_EQ(g_samples.size(), 1u);
    EXPECT_EQ(g_samples[0].first, 10001u);
    EXPECT_EQ(g_samples[0].second, 2u);
    psx_advance_cycles(12288 - 10000 - 1);
    EXPECT_EQ(g_samples.size(), 1u);
    psx_advance_cycles(1);
    ASSERT_EQ(g_samples.size(), 2u);
    EXPECT_EQ(g_samples[1].first, 1u + 12288u);
}

TEST_F(Clock, ResyncAfterRestoreEmptiesPendingChargesAndAlignsDeviceTime) {
    fake::install_cdrom();
    psx_advance_cycles(10);
    psx_cycle_count = 123456;  // restored by a savestate load
    g_psx_cyc_batch = 9;
    g_psx_cyc_bb_defer = 2;
    psx_cycles_resync_after_restore();
    EXPECT_EQ(psx_get_cycle_count(), 123456u);
    EXPECT_EQ(g_psx_cyc_bb_defer, 0);
    EXPECT_EQ(psx_cycles_device_time(), 123456u);
    fake::cdrom().advances.clear();
    psx_advance_cycles(4);
    ASSERT_EQ(fake::cdrom().advances.size(), 1u);
    EXPECT_EQ(fake::cdrom().advances[0].cycles, 4u);  // the restore gap is never replayed
}

uint32_t g_cd_mask_seen = 0;
uint32_t cd_masked_poll(uint32_t mask) {
    g_cd_mask_seen = mask;
    return (mask & 4u) != 0 ? 50u : 0xFFFFFFFFu;
}

TEST_F(Clock, ObservableEventUsesTheInterruptMask) {
    static const PsxCdromHooks hooks = {nullptr, nullptr, cd_masked_poll, nullptr, nullptr, nullptr, nullptr};
    psx_devices_register_cdrom(&hooks);
    i_mask = 0;
    EXPECT_EQ(psx_idle_cycles_to_next_observable_event(), 564480u);  // the frame clock always counts
    i_mask = 0x4;
    EXPECT_EQ(psx_idle_cycles_to_next_observable_event(), 50u);
    EXPECT_EQ(g_cd_mask_seen, 0x4u);
}

}  // namespace

}  // namespace clock_test
