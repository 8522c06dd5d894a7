// Load acceleration: the speed divisor and instant mode on sector delays, warm routes, the
// post-load boost, resident reads, the load queries and the turbo-loads gate.
#include "cdrom_fixture.h"

#include <cstring>

#include "runtime/clock/host_frame.h"

namespace cdrom_accel_test {

namespace {

using namespace cdtest;
using B = std::vector<uint8_t>;

class CdromAccel : public Drive {
protected:
    void SetUp() override { boot_standard(); }
    void TearDown() override {
        psx_host_frame_counter_register(nullptr);
        Drive::TearDown();
    }

    // Starts ReadN at 00:02:16 with `mode`; returns the cycles from the first data-ready
    // acknowledgement to the second sector (the stream waits for a slow consumer otherwise).
    uint64_t second_sector_after_ack(uint8_t mode) {
        ask(0x02, {0x00, 0x02, 0x16});
        ask(0x0E, {mode});
        ask(0x06);
        if (wait_raise().kind != 1) return 0;
        const uint64_t acked = now();
        ack();
        const Raise second = wait_raise();
        ack();
        return second.cycle - acked;
    }
};

struct SpeedCase {
    int speed;
    int rate;
    uint8_t mode;
    uint64_t period;
};

TEST_F(CdromAccel, DivisorAndInstantModeScaleTheSectorDelay) {
    for (const SpeedCase& c : {SpeedCase{2, 32, 0x80, 112896}, SpeedCase{0, 32, 0x80, 17640},
                               SpeedCase{0, 4096, 0x80, 500}, SpeedCase{-1, 32, 0x80, 500},
                               SpeedCase{3, 32, 0x00, 150528}, SpeedCase{4, 32, 0xC0, 225792}}) {
        SCOPED_TRACE(std::to_string(c.speed) + " mode " + std::to_string(c.mode));
        boot_standard();
        cdrom_set_speed(c.speed);
        cdrom_set_instant_rate(c.rate);
        const uint64_t gap = second_sector_after_ack(c.mode);
        if (c.mode & 0x40) {
            EXPECT_LE(gap, c.period) << "real-time streams are never scaled";
            EXPECT_GT(gap, c.period - 4000);
        } else {
            EXPECT_EQ(gap, c.period);
        }
    }
}

TEST_F(CdromAccel, InstantRateIsClamped) {
    cdrom_set_instant_rate(5000);
    EXPECT_EQ(cdrom_get_instant_rate(), 4096);
    cdrom_set_instant_rate(0);
    EXPECT_EQ(cdrom_get_instant_rate(), 1);
}

std::string stats() {
    char buf[1024];
    const int n = cdrom_warm_route_stats_json(buf, sizeof buf);
    return std::string(buf, size_t(n > 0 ? n : 0));
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_F(CdromAccel, WarmRoutesArmActivateAndEndOnAMismatch) {
    const uint32_t entries[3] = {20, 24, 30};
    EXPECT_EQ(cdrom_register_warm_route(-1, entries, 3, 64), 0);
    EXPECT_EQ(cdrom_register_warm_route(16, nullptr, 3, 64), 0);
    EXPECT_EQ(cdrom_register_warm_route(16, entries, 0, 64), 0);
    EXPECT_EQ(cdrom_register_warm_route(16, entries, 65, 64), 0);
    EXPECT_TRUE(has(stats(), "\"configured\":0,\"enabled\":0,\"armed\":0,\"active\":0,\"routes\":0,\"active_route\":-1,"
                             "\"arm_lba\":-1,\"route_entries\":0,\"next_entry\":0,\"rate\":0"));
    ASSERT_EQ(cdrom_register_warm_route(16, entries, 3, 64), 1);

    ask(0x02, {0x00, 0x02, 0x16});  // arm LBA 16
    EXPECT_TRUE(has(stats(), "\"armed\":1,\"active\":0"));
    ask(0x02, {0x00, 0x02, 0x20});  // LBA 20: the first entry
    EXPECT_TRUE(has(stats(), "\"armed\":0,\"active\":1,\"routes\":1,\"active_route\":0,\"arm_lba\":16,"
                             "\"route_entries\":3,\"next_entry\":1,\"rate\":64,\"matches\":1,\"mismatches\":0"));
    ask(0x02, {0x00, 0x02, 0x20});  // the same LBA again changes nothing
    EXPECT_TRUE(has(stats(), "\"next_entry\":1"));
    // While active, sectors come at the route's rate: 564,480 / 64.
    ask(0x0E, {0x80});
    ask(0x06);
    ASSERT_EQ(wait_raise().kind, 1);
    const uint64_t acked = now();
    ack();
    EXPECT_EQ(wait_raise().cycle - acked, 8820u);
    ack();
    ask(0x02, {0x00, 0x02, 0x24});  // LBA 24: the next entry
    EXPECT_TRUE(has(stats(), "\"next_entry\":2"));
    ask(0x02, {0x00, 0x02, 0x50});  // off the route
    EXPECT_TRUE(has(stats(), "\"active\":0,\"routes\":1,\"active_route\":-1,\"arm_lba\":16"));
    EXPECT_TRUE(has(stats(), "\"matches\":1,\"mismatches\":1"));

    for (int i = 1; i < 16; ++i) EXPECT_EQ(cdrom_register_warm_route(100 + i, entries, 1, 1), 1);
    EXPECT_EQ(cdrom_register_warm_route(200, entries, 1, 1), 0) << "a seventeenth route";
    cdrom_warm_route_set_enabled(0);
    ask(0x02, {0x00, 0x02, 0x16});
    EXPECT_TRUE(has(stats(), "\"enabled\":0,\"armed\":0"));
}

TEST_F(CdromAccel, SavestateBoostCapsPendingDelaysForOneHundredEightyVblanks) {
    cdrom_set_speed(2);  // the boost belongs to faster loads
    ask(0x1A);           // GetID: second response 33,868 cycles ahead
    cdrom_accelerate_after_savestate();
    CdromDebugSnapshot s;
    cdrom_debug_snapshot(&s);
    EXPECT_EQ(s.pending_due_in, 4096);
    EXPECT_EQ(cdrom_savestate_boost_vblanks_remaining(), 180);
    EXPECT_EQ(cdrom_savestate_cd_wait_active(), 1);
    for (int i = 0; i < 179; ++i) cdrom_savestate_boost_vblank();
    EXPECT_EQ(cdrom_savestate_boost_vblanks_remaining(), 1);
    wait_raise();
    ack();
    EXPECT_EQ(cdrom_savestate_cd_wait_active(), 0);

    ask(0x02, {0x00, 0x02, 0x16});
    ask(0x0E, {0x80});
    ask(0x06);
    cdrom_savestate_boost_vblank();  // the last boosted vblank caps the read delay
    cdrom_debug_snapshot(&s);
    EXPECT_EQ(s.read_delay, 4096);
    EXPECT_EQ(cdrom_savestate_boost_vblanks_remaining(), 0);
}

// At real speed a load leaves the restored drive's waits as they were, and ends a boost that a load
// at a faster speed armed before.
TEST_F(CdromAccel, AtRealSpeedALoadArmsNoBoost) {
    cdrom_set_speed(2);
    cdrom_accelerate_after_savestate();
    ASSERT_EQ(cdrom_savestate_boost_vblanks_remaining(), 180);
    cdrom_set_speed(1);
    ask(0x1A);
    CdromDebugSnapshot before;
    cdrom_debug_snapshot(&before);
    ASSERT_GT(before.pending_due_in, 4096);
    cdrom_accelerate_after_savestate();
    cdrom_savestate_boost_vblank();
    CdromDebugSnapshot after;
    cdrom_debug_snapshot(&after);
    EXPECT_EQ(after.pending_due_in, before.pending_due_in);
    EXPECT_EQ(cdrom_savestate_boost_vblanks_remaining(), 0);
    EXPECT_EQ(cdrom_savestate_cd_wait_active(), 0);
}

TEST_F(CdromAccel, VerboseBoostReportsEachClamp) {
    cdrom_set_speed(2);
    ask(0x1A);
    setenv("PSX_POST_LOAD_PROBE", "1", 1);
    ::testing::internal::CaptureStderr();
    cdrom_accelerate_after_savestate();
    const std::string err = ::testing::internal::GetCapturedStderr();
    unsetenv("PSX_POST_LOAD_PROBE");
    EXPECT_TRUE(has(err, "cdrom: savestate clamped pending cmd=0x1A delay ")) << err;
    EXPECT_TRUE(has(err, "cdrom: savestate boost armed for 180 vblanks (delay cap 4096)\n")) << err;
}

int g_callback_answer = 0;
int g_callback_calls = 0;
int resident_callback(void*) {
    ++g_callback_calls;
    return g_callback_answer;
}

TEST_F(CdromAccel, ResidentReadCompletesOnlyWhenTheDriveIsIdleAndTheCallbackAgrees) {
    ask(0x02, {0x00, 0x02, 0x16});
    ask(0x0E, {0x80});
    ask(0x06);
    const Bytes last = iso_sector(17);
    Bytes wrong = last;
    wrong[5] ^= 1;
    g_callback_calls = 0;
    EXPECT_EQ(cdrom_resident_complete_read(16, 2, wrong.data(), resident_callback, nullptr), 0);
    EXPECT_EQ(g_callback_calls, 0) << "the sector differs: the callback is not asked";
    g_callback_answer = 0;
    EXPECT_EQ(cdrom_resident_complete_read(16, 2, last.data(), resident_callback, nullptr), 0);
    EXPECT_EQ(g_callback_calls, 1);
    CdromDebugSnapshot s;
    cdrom_debug_snapshot(&s);
    EXPECT_EQ(s.reading, 1) << "a refusing callback leaves the drive untouched";
    EXPECT_EQ(cdrom_data_load_read_now(), 1);
    g_callback_answer = 1;
    EXPECT_EQ(cdrom_resident_complete_read(16, 2, last.data(), resident_callback, nullptr), 1);
    cdrom_debug_snapshot(&s);
    EXPECT_EQ(s.reading, 0);
    EXPECT_EQ(s.delivered_lba, 17);
    EXPECT_EQ(s.head_second * 75 + s.head_frame - 150 + s.head_minute * 4500, 18);
    EXPECT_EQ(s.fifo_not_empty, 0);
    EXPECT_EQ(cdrom_data_load_read_now(), 0);
    Bytes copy(2048);
    EXPECT_EQ(cdrom_debug_copy_last_sector(0, 2048, copy.data(), nullptr), 2048);
    EXPECT_EQ(copy, last);
}

TEST_F(CdromAccel, ResidentFeedDeliversAMatchingSectorAtOnce) {
    ask(0x02, {0x00, 0x02, 0x16});
    ask(0x0E, {0x80});
    const Answer read = ask(0x06);
    Bytes wrong = iso_sector(16);
    wrong[0] ^= 0xFF;
    EXPECT_EQ(cdrom_resident_feed_sector(16, wrong.data()), 0);
    EXPECT_EQ(cdrom_resident_feed_sector(17, iso_sector(17).data()), 0) << "the head is at 16";
    ASSERT_LT(now(), read.issued + 451584) << "long before the stream's own first sector";
    ASSERT_EQ(cdrom_resident_feed_sector(16, iso_sector(16).data()), 1);
    EXPECT_EQ(flags(), 1);
    EXPECT_NE(i_stat & 4u, 0u) << "raised at once";
    EXPECT_EQ(response(), B({0x42})) << "the status of the stream still seeking";
    index(0);
    cdrom_write(kPort3, 0x80);
    Bytes fifo;
    for (int i = 0; i < 2048; ++i) fifo.push_back(uint8_t(cdrom_read(kPort2)));
    EXPECT_EQ(fifo, iso_sector(16));
    EXPECT_EQ(cdrom_get_delivered_lba(), 16);
    EXPECT_EQ(cdrom_resident_feed_sector(17, iso_sector(17).data()), 0) << "an interrupt is pending";
    ack();
}

TEST_F(CdromAccel, LoadInProgressFollowsReadsAndRecentBursts) {
    static uint64_t frame;
    frame = 1000;
    psx_host_frame_counter_register(&frame);  // as the frame loop registers its counter
    ask(0x02, {0x00, 0x02, 0x16});
    ask(0x0E, {0x80});
    ask(0x06);
    EXPECT_EQ(cdrom_load_in_progress(), 1);
    EXPECT_EQ(cdrom_data_read_active(), 1);
    wait_raise();
    ack();
    ask(0x09);
    wait_raise();
    ack();
    EXPECT_EQ(cdrom_data_read_active(), 0);
    frame += 30;
    EXPECT_EQ(cdrom_load_in_progress(), 1) << "the burst ended 30 frames ago";
    frame += 1;
    EXPECT_EQ(cdrom_load_in_progress(), 0);
    CdromBurstRecord newest;
    ASSERT_EQ(cdrom_get_bursts(&newest, 1), 1);
    EXPECT_EQ(newest.last_frame, 1000);
    EXPECT_EQ(newest.rate, 32);
    EXPECT_EQ(newest.speed, 1);
}

TEST_F(CdromAccel, TurboGateEngagesOnTheFortiethReadFrameAndHoldsAfterTheLast) {
    TurboLoadsGate gate;
    turbo_loads_gate_reset(&gate);
    for (int i = 0; i < 39; ++i) EXPECT_EQ(turbo_loads_gate_step(&gate, 1, 0, 6), 0) << i;
    EXPECT_EQ(turbo_loads_gate_window_reads(&gate), 39);
    EXPECT_EQ(turbo_loads_gate_step(&gate, 1, 0, 6), 1);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(turbo_loads_gate_step(&gate, 0, 0, 6), 1) << i;
    EXPECT_EQ(turbo_loads_gate_step(&gate, 0, 0, 6), 0);
    EXPECT_EQ(turbo_loads_gate_window_reads(&gate), 0);
    for (int i = 0; i < 70; ++i) turbo_loads_gate_step(&gate, i % 2, 0, 6);
    EXPECT_EQ(turbo_loads_gate_window_reads(&gate), 30) << "only the last 60 frames count";
    EXPECT_EQ(turbo_loads_gate_allowed(1, 0, 0, 0), 1);
    EXPECT_EQ(turbo_loads_gate_allowed(1, 1, 0, 0), 0);
    EXPECT_EQ(turbo_loads_gate_allowed(1, 0, 0, 1), 0);
}

}  // namespace

}  // namespace cdrom_accel_test
