// Parity trace and device trace: recording, thread filter, trigger freeze, watched writes and
// reads, resets and the ring tails.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "runtime/clock/clock.h"
#include "runtime/clock/host_frame.h"
#include "runtime/exceptions/interrupts.h"
#include "runtime/trace/parity_trace.h"

namespace parity_trace_test {

namespace {

std::map<uint32_t, uint32_t> g_words;

uint32_t read_words(void*, uint32_t address) {
    const auto it = g_words.find(address);
    return it == g_words.end() ? 0 : it->second;
}

constexpr uint32_t kTcbA = 0x80020000;
constexpr uint32_t kTcbB = 0x80020100;
constexpr uint32_t kWatch = 0x80030000;

class ParityTraceRing : public ::testing::Test {
protected:
    void SetUp() override {
        clear();
        psx_host_frame_counter_register(&frame_);
        g_words = {{0x108, 0x80010000}, {0x80010000, kTcbA}, {kTcbA + 136, 0xBFC00180}, {kTcbA + 4, 0x4000},
                   {kWatch, 0x11223344}};
    }
    void TearDown() override {
        clear();
        psx_host_frame_counter_register(nullptr);
    }
    static void clear() {
        parity_trace_arm(0);
        device_trace_arm(0);
        parity_trace_reset();
        device_trace_reset();
        parity_trace_config(0, 0, 136, 0, nullptr, 0);
        g_words.clear();
    }
    static std::vector<ParityTraceEvent> events() {
        std::vector<ParityTraceEvent> out(16);
        out.resize(parity_trace_get(out.data(), uint32_t(out.size())));
        return out;
    }
    uint64_t frame_ = 7;
};

TEST_F(ParityTraceRing, RecordsOnlyWhileArmedWithThreadWatchAndFilterState) {
    const uint32_t watch[2] = {kWatch, 0};
    parity_trace_config(kTcbA, 0, 136, 4, watch, 2);
    parity_trace_record(PARITY_KIND_DISPATCH, 1, 2, 3, 4, read_words, nullptr);
    EXPECT_EQ(parity_trace_total(), 0u);
    parity_trace_arm(1);
    parity_trace_record(PARITY_KIND_DISPATCH, 0x80040000, 0x80040100, 0x801FFF00, 0x80040000, nullptr, nullptr);
    EXPECT_EQ(parity_trace_total(), 0u) << "no reader, no record";
    parity_trace_note_write(kWatch + 3, 1, 0x80050010);
    parity_trace_record(PARITY_KIND_DISPATCH, 0x80040000, 0x80040100, 0x801FFF00, 0x80040000, read_words, nullptr);
    const std::vector<ParityTraceEvent> got = events();
    ASSERT_EQ(got.size(), 1u);
    const ParityTraceEvent& e = got[0];
    EXPECT_EQ(e.seq, 0u);
    EXPECT_EQ(e.frame, 7u);
    EXPECT_EQ(e.cur_tcb, kTcbA);
    EXPECT_EQ(e.epc, 0xBFC00180u);
    EXPECT_EQ(e.state, 0x4000u);
    EXPECT_EQ(e.w[0], 0x11223344u);
    EXPECT_EQ(e.w[1], 0u) << "an empty slot reads nothing";
    EXPECT_EQ(e.wwpc[0], 0x80050010u);
    EXPECT_EQ(e.wwt[0], 0u) << "no thread was current at the write";

    // Another thread runs: nothing recorded, but later writes carry that thread.
    g_words[0x80010000] = kTcbB;
    parity_trace_record(PARITY_KIND_DISPATCH, 5, 6, 7, 8, read_words, nullptr);
    EXPECT_EQ(parity_trace_total(), 1u);
    parity_trace_note_write(kWatch, 4, 0x80050020);
    g_words[0x80010000] = kTcbA;
    parity_trace_record(PARITY_KIND_YIELD, 5, 6, 7, kTcbB, read_words, nullptr);
    ASSERT_EQ(events().size(), 2u);
    EXPECT_EQ(events()[1].wwt[0], kTcbB);
    EXPECT_EQ(events()[1].wwpc[0], 0x80050020u);
    EXPECT_STREQ(parity_kind_str(events()[1].kind), "yield");
}

TEST_F(ParityTraceRing, WatchedWindowOverlap) {
    struct Case {
        uint32_t address;
        uint32_t length;
        bool updates;
    };
    const Case cases[] = {
        {kWatch - 2, 2, false}, {kWatch - 1, 2, true}, {kWatch + 3, 1, true}, {kWatch + 3, 0, true},
        {kWatch + 4, 4, false}, {kWatch & 0x1FFFFFFF, 4, true},  // physical and cached addresses agree
    };
    const uint32_t watch[1] = {kWatch};
    for (const Case& c : cases) {
        parity_trace_reset();
        parity_trace_config(0, 0, 136, 0, watch, 1);
        parity_trace_arm(1);
        parity_trace_note_write(c.address, c.length, 0x1234);
        parity_trace_record(PARITY_KIND_DISPATCH, 0, 0, 0, 0, read_words, nullptr);
        ASSERT_EQ(events().size(), 1u);
        EXPECT_EQ(events()[0].wwpc[0], c.updates ? 0x1234u : 0u) << std::hex << c.address << " len " << c.length;
    }
}

TEST_F(ParityTraceRing, TriggerFreezesUntilReset) {
    parity_trace_config(0, 0x80060000, 136, 0, nullptr, 0);
    parity_trace_arm(1);
    parity_trace_record(PARITY_KIND_DISPATCH, 0x80060000, 0, 0, 0x80060000, read_words, nullptr);
    parity_trace_record(PARITY_KIND_DISPATCH, 0x80070000, 0, 0, 0x80070000, read_words, nullptr);
    ASSERT_EQ(events().size(), 1u);
    EXPECT_STREQ(parity_kind_str(events()[0].kind), "trigger");
    EXPECT_EQ(parity_trace_is_frozen(), 1);
    parity_trace_reset();
    EXPECT_EQ(parity_trace_is_frozen(), 0);
    EXPECT_EQ(parity_trace_total(), 0u);
    parity_trace_record(PARITY_KIND_DISPATCH, 0x80060000, 0, 0, 0x80060000, read_words, nullptr);
    EXPECT_EQ(parity_trace_is_frozen(), 1) << "the configuration stays";
}

TEST_F(ParityTraceRing, TailIsTheNewestOldestFirstAfterWrap) {
    parity_trace_arm(1);
    for (uint32_t i = 0; i < PARITY_TRACE_RING + 3; ++i) parity_trace_record(0, i, 0, 0, i, read_words, nullptr);
    std::vector<ParityTraceEvent> tail(4);
    ASSERT_EQ(parity_trace_get(tail.data(), 4), 4u);
    EXPECT_EQ(tail[0].seq, PARITY_TRACE_RING - 1u);
    EXPECT_EQ(tail[3].pc, PARITY_TRACE_RING + 2u);
    EXPECT_EQ(parity_trace_get(nullptr, 4), 0u);
    EXPECT_EQ(parity_trace_get(tail.data(), 0), 0u);
}

TEST_F(ParityTraceRing, DeviceTraceRecordsInterruptRaisesWhileArmed) {
    psx_irq_raise(3, 9);
    EXPECT_EQ(device_trace_total(), 0u);
    device_trace_arm(1);
    psx_irq_raise(3, 9);
    psx_irq_raise(0, 0);
    std::vector<DeviceTraceEntry> got(8);
    got.resize(device_trace_get(got.data(), 8));
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].source, 3u);
    EXPECT_EQ(got[0].detail, 9u);
    EXPECT_EQ(got[0].frame, 7u);
    EXPECT_EQ(got[1].seq, 1u);
    device_trace_reset();
    EXPECT_EQ(device_trace_get(got.data(), 8), 0u);
    i_stat = 0;
}

// A reset empties the rings and the freeze; what armed the traces keeps them armed.
TEST_F(ParityTraceRing, ResetsKeepBothTracesArmed) {
    const uint32_t watch[1] = {kWatch};
    parity_trace_config(0, 0x80060000, 136, 0, watch, 1);
    parity_trace_arm(1);
    device_trace_arm(1);
    parity_trace_record(PARITY_KIND_DISPATCH, 0x80060000, 0, 0, 0x80060000, read_words, nullptr);
    parity_trace_note_read(kWatch, 5, 0x8C820000);  // frozen: not noted
    psx_irq_raise(2, 0);
    ASSERT_EQ(parity_trace_is_frozen(), 1);
    parity_trace_reset();
    EXPECT_EQ(parity_trace_is_armed(), 1);
    EXPECT_EQ(device_trace_is_armed(), 1);
    EXPECT_EQ(device_trace_total(), 1u) << "the device ring has its own reset";
    parity_trace_note_read(kWatch, 5, 0x8C820000);
    parity_trace_record(PARITY_KIND_DISPATCH, 1, 0, 0, 1, read_words, nullptr);
    EXPECT_EQ(parity_trace_total(), 1u);
    EXPECT_EQ(parity_trace_reads_total(), 1u);
    device_trace_reset();
    EXPECT_EQ(device_trace_is_armed(), 1);
    EXPECT_EQ(device_trace_total(), 0u);
    psx_irq_raise(2, 0);
    EXPECT_EQ(device_trace_total(), 1u);
    i_stat = 0;
}

// A 4-byte read that overlaps a watched word is noted once, for the first slot it touches.
TEST_F(ParityTraceRing, WatchedReadsFillTheReadRing) {
    const uint32_t watch[3] = {0, kWatch, kWatch + 4};
    struct Case {
        uint32_t address;
        int slot;  // -1: not noted
    };
    const Case cases[] = {
        {kWatch - 4, -1}, {kWatch - 3, 1}, {kWatch, 1}, {kWatch + 3, 1}, {kWatch + 4, 2},
        {kWatch + 7, 2},  {kWatch + 8, -1}, {(kWatch + 5) & 0x1FFFFFFFu, 2},  // the physical address counts
    };
    for (const Case& c : cases) {
        parity_trace_config(0, 0, 136, 0, watch, 3);
        parity_trace_arm(1);
        parity_trace_note_write(watch[c.slot < 0 ? 1 : c.slot], 4, 0x80050010);
        parity_trace_note_read(c.address, 0xCAFE0001, 0x8C820004);
        if (c.slot < 0) {
            EXPECT_EQ(parity_trace_reads_total(), 0u) << std::hex << c.address;
            continue;
        }
        ASSERT_EQ(parity_trace_reads_total(), 1u) << std::hex << c.address;
        ParityTraceEvent e{};
        ASSERT_EQ(parity_trace_reads_get(&e, 1), 1u);
        EXPECT_EQ(e.seq, 0u);
        EXPECT_EQ(e.frame, 7u);
        EXPECT_EQ(e.kind, uint32_t(PARITY_KIND_DISPATCH));
        EXPECT_EQ(e.pc, 0x8C820004u);
        EXPECT_EQ(e.epc, c.address);
        EXPECT_EQ(e.target, 0xCAFE0001u);
        for (int i = 0; i < PARITY_TRACE_WATCH_MAX; ++i) {
            EXPECT_EQ(e.w[i], i == c.slot ? 0xCAFE0001u : 0u) << i;
            EXPECT_EQ(e.wwpc[i], i == c.slot ? 0x80050010u : 0u) << i;
        }
        EXPECT_EQ(e.wwf[c.slot], 7u);
        EXPECT_EQ(e.cur_tcb, 0u);
        EXPECT_EQ(parity_trace_total(), 0u) << "the event ring is apart";
    }
    parity_trace_arm(0);
    parity_trace_note_read(kWatch, 1, 2);
    EXPECT_EQ(parity_trace_reads_total(), 1u) << "disarmed: not noted";
    parity_trace_config(0, 0, 136, 0, watch, 3);
    EXPECT_EQ(parity_trace_reads_total(), 0u) << "a configuration empties the read count";
    std::vector<ParityTraceEvent> tail(2);
    EXPECT_EQ(parity_trace_reads_get(tail.data(), 2), 0u);
    EXPECT_EQ(parity_trace_reads_get(nullptr, 2), 0u);
}

TEST_F(ParityTraceRing, HostFrameAndCycleAreTheRecordsClock) {
    EXPECT_EQ(parity_host_frame(), 7u);
    frame_ = 0x100000009ull;
    EXPECT_EQ(parity_host_frame(), 9u) << "cut to 32 bits";
    EXPECT_EQ(parity_host_cycle(), psx_get_cycle_count());
}

TEST(ParityTraceNames, KindsAndSources) {
    EXPECT_STREQ(parity_kind_str(0), "dispatch");
    EXPECT_STREQ(parity_kind_str(6), "trigger");
    EXPECT_STREQ(parity_kind_str(7), "?");
    EXPECT_STREQ(device_source_str(0), "vblank");
    EXPECT_STREQ(device_source_str(3), "dma");
    EXPECT_STREQ(device_source_str(10), "pio");
    EXPECT_STREQ(device_source_str(11), "?");
}

}  // namespace

}  // namespace parity_trace_test
