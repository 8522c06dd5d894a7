// Audio trace: tap counting, the event ring and its per-kind counters, tap rates, and the host
// tap fed from two threads at once.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "devices/audio/audio_trace.h"

namespace audio_trace_test {

namespace {

class AudioTrace : public ::testing::Test {
protected:
    void SetUp() override { audio_trace_reset_for_test(); }
    void TearDown() override { audio_trace_reset_for_test(); }
};

AudioTraceStats stats() {
    AudioTraceStats s;
    audio_trace_get_stats(&s);
    return s;
}

TEST_F(AudioTrace, TapCountsNonzeroAudibleAndPeak) {
    struct Case {
        int16_t left, right;
        uint64_t nonzero, audible;
        int32_t peak;
    };
    const Case cases[] = {
        {-32768, 0, 1, 1, 32768}, {256, -256, 1, 0, 256}, {257, 0, 1, 1, 257},
        {0, -257, 1, 1, 257},     {0, 0, 0, 0, 0},         {-1, 1, 1, 0, 1},
    };
    for (const Case& c : cases) {
        audio_trace_reset_for_test();
        const int16_t frame[2] = {c.left, c.right};
        audio_trace_pcm(AUDIO_TAP_SPU_OUT, frame, 1);
        const AudioTraceStats s = stats();
        EXPECT_EQ(s.frames[0], 1u) << c.left << "," << c.right;
        EXPECT_EQ(s.nonzero[0], c.nonzero) << c.left << "," << c.right;
        EXPECT_EQ(s.audible[0], c.audible) << c.left << "," << c.right;
        EXPECT_EQ(s.peak[0], c.peak) << c.left << "," << c.right;
        EXPECT_EQ(s.frames[1] + s.frames[2] + s.frames[3], 0u) << "other taps untouched";
    }
}

TEST_F(AudioTrace, PeakIsTheLargestSeenAndBadCallsAreIgnored) {
    const int16_t block[6] = {100, -300, 5000, 0, 20, 20};
    audio_trace_pcm(AUDIO_TAP_CD_IN, block, 3);
    const int16_t quiet[2] = {10, 10};
    audio_trace_pcm(AUDIO_TAP_CD_IN, quiet, 1);
    audio_trace_pcm(4, block, 3);
    audio_trace_pcm(AUDIO_TAP_CD_IN, nullptr, 3);
    audio_trace_pcm(AUDIO_TAP_CD_IN, block, 0);
    audio_trace_pcm(AUDIO_TAP_CD_IN, block, -2);
    const AudioTraceStats s = stats();
    EXPECT_EQ(s.frames[1], 4u);
    EXPECT_EQ(s.nonzero[1], 4u);
    EXPECT_EQ(s.audible[1], 2u);
    EXPECT_EQ(s.peak[1], 5000);
    EXPECT_EQ(audio_trace_tap_total(AUDIO_TAP_CD_IN), 4u);
    EXPECT_EQ(audio_trace_tap_total(7), 0u);
}

TEST_F(AudioTrace, RingKeepsTheNewestEventsOldestFirst) {
    audio_trace_note_frame(42);
    for (uint32_t i = 0; i < 600000; ++i) audio_trace_event(AUDIO_EVENT_REG, i, ~i);
    EXPECT_EQ(audio_trace_events_total(), 600000u);
    std::vector<AudioTraceEvent> events(1000000);
    ASSERT_EQ(audio_trace_events_get(events.data(), 1000000), 524288u);
    EXPECT_EQ(events[0].seq, 75712u);
    EXPECT_EQ(events[0].a, 75712u);
    EXPECT_EQ(events[524287].seq, 599999u);
    EXPECT_EQ(events[524287].b, ~599999u);
    EXPECT_EQ(events[524287].frame, 42u);
    EXPECT_EQ(events[524287].kind, AUDIO_EVENT_REG);
    EXPECT_EQ(events[524287].zero, 0);
    ASSERT_EQ(audio_trace_events_get(events.data(), 3), 3u);
    EXPECT_EQ(events[0].seq, 599997u);
    EXPECT_EQ(audio_trace_events_get(nullptr, 3), 0u);
    EXPECT_EQ(audio_trace_events_get(events.data(), 0), 0u);
}

TEST_F(AudioTrace, EventsCarryTheSpuOutputPosition) {
    std::vector<int16_t> block(2 * 735, 1);
    audio_trace_pcm(AUDIO_TAP_SPU_OUT, block.data(), 735);
    audio_trace_event(AUDIO_EVENT_CD_PUSH, 7, 8);
    AudioTraceEvent e;
    ASSERT_EQ(audio_trace_events_get(&e, 1), 1u);
    EXPECT_EQ(e.smp, 735u);
    EXPECT_EQ(e.seq, 0u);
}

TEST_F(AudioTrace, KindCountersAndQueueWaterMarks) {
    EXPECT_EQ(stats().queue_lowater, 0u) << "none seen yet reads as 0";
    audio_trace_event(AUDIO_EVENT_RENDER, 735, 120);
    audio_trace_event(AUDIO_EVENT_RENDER, 735, 40);
    audio_trace_event(AUDIO_EVENT_RENDER, 735, 90);
    audio_trace_event(AUDIO_EVENT_SKIP, 0, 0);
    audio_trace_event(AUDIO_EVENT_UNDERRUN, 2, 1);
    audio_trace_event(AUDIO_EVENT_UNDERRUN, 1, 1);
    audio_trace_event(AUDIO_EVENT_MUTE, 1764, 0);
    audio_trace_event(AUDIO_EVENT_UNMUTE, 1764, 2);
    audio_trace_event(AUDIO_EVENT_SINK_DROP, 10, 0);
    AudioTraceStats s = stats();
    EXPECT_EQ(s.pump_calls, 3u);
    EXPECT_EQ(s.queue_hiwater, 120u);
    EXPECT_EQ(s.queue_lowater, 40u);
    EXPECT_EQ(s.pump_skips, 1u);
    EXPECT_EQ(s.underruns, 2u);
    EXPECT_EQ(s.mutes, 1u);
    EXPECT_EQ(s.unmutes, 1u);
    EXPECT_EQ(s.events_total, 9u);

    audio_trace_set_tap_rate(AUDIO_TAP_HOST, 48000);
    audio_trace_init();
    s = stats();
    EXPECT_EQ(s.events_total, 0u);
    EXPECT_EQ(s.pump_calls, 0u);
    EXPECT_EQ(s.queue_hiwater, 0u);
    EXPECT_EQ(s.queue_lowater, 0u);
    EXPECT_EQ(audio_trace_tap_rate(AUDIO_TAP_HOST), 48000u) << "init keeps the rates";
    audio_trace_get_stats(nullptr);
}

TEST_F(AudioTrace, TapRates) {
    for (uint32_t tap = 0; tap < 6; ++tap) EXPECT_EQ(audio_trace_tap_rate(tap), 44100u);
    audio_trace_set_tap_rate(AUDIO_TAP_HOST, 48000);
    audio_trace_set_tap_rate(AUDIO_TAP_HOST, 0);
    audio_trace_set_tap_rate(4, 22050);
    EXPECT_EQ(audio_trace_tap_rate(AUDIO_TAP_HOST), 48000u);
    EXPECT_EQ(audio_trace_tap_rate(4), 44100u);
    EXPECT_EQ(audio_trace_dump_wav(0, "unused.wav"), -1);
}

TEST_F(AudioTrace, HostTapFedFromTwoThreadsLosesNothing) {
    // The audio thread and the emulation thread's mute fade may both feed the host tap.
    const int16_t loud[4] = {1000, 0, -20000, 5};
    auto feed = [&] {
        for (int i = 0; i < 100000; ++i) audio_trace_pcm(AUDIO_TAP_HOST, loud, 2);
    };
    std::thread other(feed);
    feed();
    other.join();
    const AudioTraceStats s = stats();
    EXPECT_EQ(s.frames[2], 400000u);
    EXPECT_EQ(s.nonzero[2], 400000u);
    EXPECT_EQ(s.audible[2], 400000u);
    EXPECT_EQ(s.peak[2], 20000);
}

}  // namespace

}  // namespace audio_trace_test
