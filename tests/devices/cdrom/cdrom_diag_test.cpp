// Drive diagnostics: ring totals and wrap-around, the timing ring's window, the last-sector copy,
// silent reads and the command history.
#include "cdrom_fixture.h"

#include <cstring>

#include "devices/cdrom/cdrom_drive.h"
#include "runtime/clock/host_frame.h"

namespace cdrom_diag_test {

namespace {

using namespace cdtest;
using B = std::vector<uint8_t>;

class CdromDiag : public Drive {
protected:
    void SetUp() override { boot_standard(); }
};

TEST_F(CdromDiag, TraceRingKeepsTheNewestRecordsInTheirSlots) {
    const CdromTraceRecord* ring = nullptr;
    cdrom_debug_clear_trace();
    for (int i = 0; i < 70000; ++i) cdrom_read(kPort0);
    EXPECT_EQ(cdrom_debug_get_trace(&ring), 70000u);
    EXPECT_EQ(ring[4463].sequence, 69999u);
    EXPECT_EQ(ring[4463].kind, 'R');
    EXPECT_EQ(ring[4463].a, int32_t(kPort0));
    EXPECT_EQ(ring[4464].sequence, 69999u - 65535u);
    cdrom_debug_clear_trace();
    EXPECT_EQ(cdrom_debug_get_trace(nullptr), 0u);
}

// A register read's record: the present cycle with charges not yet folded in, the registered host
// frame (0 with none), and the cycles left until the scheduled second response.
TEST_F(CdromDiag, AReadsTraceRecordCarriesThePresentCycleTheHostFrameAndThePendingWait) {
    const CdromTraceRecord* ring = nullptr;
    uint64_t frame = 0x1234567800000042ull;
    struct Registered {
        explicit Registered(uint64_t* counter) { psx_host_frame_counter_register(counter); }
        ~Registered() { psx_host_frame_counter_register(nullptr); }
    } registered(&frame);
    command(0x1A);  // GetID: the second response is scheduled when the first is raised
    ASSERT_EQ(wait_raise().kind, 3);
    g_psx_cyc_batch = 37;
    const uint64_t cycle = now();
    CdromDebugSnapshot snap{};
    cdrom_debug_snapshot(&snap);
    cdrom_read(kPort0);
    const uint64_t total = cdrom_debug_get_trace(&ring);
    const CdromTraceRecord& r = ring[(total - 1) % CDROM_TRACE_CAPACITY];
    psx_cyc_batch_flush();
    EXPECT_EQ(r.kind, 'R');
    EXPECT_EQ(r.cycle, cycle);
    EXPECT_EQ(r.frame, 0x42u);
    ASSERT_EQ(r.pending_active, 1);
    EXPECT_GT(r.pending_in, 0);
    EXPECT_EQ(r.pending_in, snap.pending_due_in);
    psx_host_frame_counter_register(nullptr);
    cdrom_read(kPort0);
    EXPECT_EQ(ring[total % CDROM_TRACE_CAPACITY].frame, 0u);
}

// The register bytes, the command and read flags, the data FIFO's counts and the guest's return
// address, each with a value of its own, land in their own fields; the FIFO flag follows the FIFO.
TEST_F(CdromDiag, AReadsTraceRecordCopiesTheRegisterBytesAndTheFifoCounts) {
    CdromHostHooks hooks{};
    hooks.guest_ra = [] { return 0x80012345u; };
    cdrom_set_host_hooks(&hooks);
    g_cdrom.index = 1;
    g_cdrom.status = 0x42;
    g_cdrom.irq_enable = 0x1F;
    g_cdrom.irq_flags = 0x03;
    g_cdrom.param_count = 5;
    g_cdrom.resp_pos = 2;
    g_cdrom.resp_len = 9;
    g_cdrom.request = 0x80;
    g_cdrom.mode = 0xA0;
    g_cdrom.pending_cmd = 0x1A;
    g_cdrom.reading = 1;
    g_cdrom.read_cmd = 0x06;
    g_cdrom.read_delay = 123456;
    g_cdrom.fifo.position = 7;
    g_cdrom.fifo.length = 2048;
    const CdromTraceRecord* ring = nullptr;
    cdrom_read(kPort0 + 3);
    const uint64_t total = cdrom_debug_get_trace(&ring);
    const CdromTraceRecord& r = ring[(total - 1) % CDROM_TRACE_CAPACITY];
    EXPECT_EQ(r.value, 0xE3);
    EXPECT_EQ(r.index, 1);
    EXPECT_EQ(r.status, 0x42);
    EXPECT_EQ(r.irq_enable, 0x1F);
    EXPECT_EQ(r.irq_flags, 0x03);
    EXPECT_EQ(r.param_count, 5);
    EXPECT_EQ(r.resp_pos, 2);
    EXPECT_EQ(r.resp_len, 9);
    EXPECT_EQ(r.request, 0x80);
    EXPECT_EQ(r.mode, 0xA0);
    EXPECT_EQ(r.pending_cmd, 0x1A);
    EXPECT_EQ(r.pending_active, 0);
    EXPECT_EQ(r.reading, 1);
    EXPECT_EQ(r.read_cmd, 0x06);
    EXPECT_EQ(r.read_delay, 123456);
    EXPECT_EQ(r.fifo_position, 7);
    EXPECT_EQ(r.fifo_length, 2048);
    EXPECT_EQ(r.fifo_not_empty, 1);
    EXPECT_EQ(r.guest_ra, 0x80012345u);
    g_cdrom.fifo.position = 2048;
    cdrom_set_host_hooks(nullptr);
    cdrom_read(kPort0 + 3);
    const CdromTraceRecord& drained = ring[total % CDROM_TRACE_CAPACITY];
    EXPECT_EQ(drained.fifo_not_empty, 0) << "the flag, not the request byte beside it";
    EXPECT_EQ(drained.request, 0x80);
    EXPECT_EQ(drained.fifo_position, 2048);
    EXPECT_EQ(drained.guest_ra, 0u) << "no debug server CPU";
    g_cdrom.reading = 0;
    g_cdrom.fifo.position = 0;
    g_cdrom.fifo.length = 0;
}

TEST_F(CdromDiag, TimingRecordsAreOnlyReadableWhileInTheRing) {
    ask(0x02, {0x00, 0x02, 0x16});
    ask(0x0E, {0x80});
    const uint64_t before = cdrom_timing_total();
    ask(0x06);
    run(uint64_t(4100) * 225792 + 2000000);  // unacknowledged: every sector is held or lost
    const uint64_t total = cdrom_timing_total();
    ASSERT_GE(total - before, 4100u);
    CdromTimingRecord r;
    EXPECT_EQ(cdrom_timing_record(total - 4097, &r), 0);
    EXPECT_EQ(cdrom_timing_record(total, &r), 0);
    EXPECT_EQ(cdrom_timing_record(~0ull, &r), 0);
    ASSERT_EQ(cdrom_timing_record(total - 4096, &r), 1);
    EXPECT_EQ(r.sequence, total - 4096);
    ASSERT_EQ(cdrom_timing_record(total - 1, &r), 1);
    EXPECT_EQ(r.flags & 0x04, 0x04) << "held";
    EXPECT_EQ(r.actual, r.due) << "sectors arrive on schedule";
}

TEST_F(CdromDiag, TimingStatisticsCountTheWindowsSectors) {
    cdrom_timing_reset();
    ask(0x02, {0x00, 0x02, 0x16});
    ask(0x0E, {0x80});
    ask(0x06);
    for (int i = 0; i < 3; ++i) {
        wait_raise();
        ack();
    }
    char buf[2048];
    const int n = cdrom_timing_stats_json(buf, sizeof buf);
    ASSERT_GT(n, 0);
    const std::string json(buf, size_t(n));
    EXPECT_NE(json.find("\"stream_starts\":1,\"records\":3,\"dropped\":0,\"data_sectors\":3,\"schedule_exact\":3"),
              std::string::npos)
        << json;
    EXPECT_NE(json.find("\"irq_armed\":3,\"arm_delay_avg\":0,\"arm_delay_max\":0,\"intc_exposed\":3"), std::string::npos)
        << json;
    EXPECT_NE(json.find("\"read_start_count\":1,\"read_start_cycles\":1709536"), std::string::npos) << json;
    EXPECT_EQ(cdrom_timing_stats_json(nullptr, 10), 0);
}

TEST_F(CdromDiag, LastSectorCopyStopsAtItsLength) {
    ask(0x02, {0x00, 0x02, 0x16});
    ask(0x0E, {0x80});
    ask(0x06);
    wait_raise();
    uint8_t buf[8];
    CdromLastSectorInfo info;
    EXPECT_EQ(cdrom_debug_copy_last_sector(2048, 8, buf, &info), 0);
    EXPECT_EQ(info.last_len, 2048);
    EXPECT_EQ(info.delivered_lba, 16);
    EXPECT_EQ(cdrom_debug_copy_last_sector(2044, 8, buf, nullptr), 4);
    EXPECT_EQ(std::memcmp(buf, iso_sector(16).data() + 2044, 4), 0);
}

TEST_F(CdromDiag, StreamsStoppedBeforeTheirFirstSectorCountAsSilentReads) {
    ask(0x02, {0x00, 0x02, 0x16});
    ask(0x06);
    wait_raise();  // this stream reads: the run of silent reads restarts
    ack();
    uint64_t starts = 0, silent = 0, longest = 0;
    cdrom_silent_read_stats(&starts, &silent, &longest);
    for (int i = 0; i < 2; ++i) {
        ask(0x02, {0x00, 0x02, 0x20});
        ask(0x06);
        ask(0x09);
        wait_raise();
        ack();
    }
    uint64_t starts2 = 0, silent2 = 0, longest2 = 0;
    cdrom_silent_read_stats(&starts2, &silent2, &longest2);
    EXPECT_EQ(starts2 - starts, 2u);
    EXPECT_EQ(silent2 - silent, 2u);
    EXPECT_GE(longest2, 2u);
    cdrom_silent_read_stats(nullptr, nullptr, nullptr);
}

TEST_F(CdromDiag, CommandHistoryRecordsQueuedAndIssuedCommandsWithTheirAnswers) {
    cdrom_debug_clear_command_history();
    command(0x01);
    command(0x02, {0x00, 0x02, 0x16});  // queued behind the unacknowledged Getstat
    wait_raise();
    ack();
    const CdromCommandRecord* ring = nullptr;
    ASSERT_EQ(cdrom_debug_get_command_history(&ring), 3u);
    EXPECT_EQ(ring[0].kind, 'C');
    EXPECT_EQ(ring[0].cmd, 0x01);
    EXPECT_EQ(ring[0].resp_len, 1);
    EXPECT_EQ(ring[0].resp[0], 0x02);
    EXPECT_EQ(ring[1].kind, 'Q');
    EXPECT_EQ(ring[1].param_count, 3);
    EXPECT_EQ(ring[2].kind, 'C');
    EXPECT_EQ(ring[2].cmd, 0x02);
    EXPECT_EQ(B(ring[2].params, ring[2].params + 3), B({0x00, 0x02, 0x16}));
    EXPECT_EQ(ring[2].setloc[2], 16);
}

}  // namespace

}  // namespace cdrom_diag_test
