// Host spans, the frame pacer, the interpolation schedule, the flip tracker and 60 FPS smoothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <vector>

#include "frame_clock_fixture.h"
#include "frontend/frame_loop/pacing/frame_pacer.h"
#include "frontend/frame_loop/presenting/gl_present_link.h"
#include "gpu/opengl/interpolation/gl_interp_history.h"
#include "gpu/opengl/presenting/gl_present_hooks.h"
#include "gpu/opengl/presenting/gl_window_swap.h"
#include "frontend/frame_loop/telemetry/host_spans.h"

namespace frame_timing_test {

namespace {

constexpr uint64_t kMs = 1000000;  // ticks per millisecond of the frame clock

TEST(FrameHostSpans, ShortSpansAreDroppedAndLongOnesRecorded) {
    const uint64_t before = host_span_total();
    host_span_record(HOST_SPAN_DISC_READ, 10, 49, 7);
    EXPECT_EQ(host_span_total(), before);
    host_span_record(HOST_SPAN_DISC_READ, 10, 50, 7);
    ASSERT_EQ(host_span_total(), before + 1);
    HostSpan span{};
    ASSERT_EQ(host_span_get(before, &span), 1);
    EXPECT_EQ(span.start, 10u);
    EXPECT_EQ(span.duration, 50u);
    EXPECT_EQ(span.detail, 7u);
    EXPECT_EQ(span.kind, HOST_SPAN_DISC_READ);
    EXPECT_EQ(host_span_get(before + 1, &span), 0) << "not yet written";
    EXPECT_EQ(host_span_get(before, nullptr), 0);
}

TEST(FrameHostSpans, DurationSaturatesAndFrameThreadIsMarked) {
    host_frame_stamp(77, 1, 2);
    const uint64_t n = host_span_total();
    host_span_record(HOST_SPAN_FRAME_PRESENT, 0, 0x1'0000'0005ull, 0);
    std::thread([] { host_span_record(HOST_SPAN_FRAME_PRESENT, 0, 60, 0); }).join();
    HostSpan mine{}, other{};
    ASSERT_EQ(host_span_get(n, &mine), 1);
    ASSERT_EQ(host_span_get(n + 1, &other), 1);
    EXPECT_EQ(mine.duration, 0xFFFFFFFFu);
    EXPECT_EQ(mine.frame, 77u);
    EXPECT_EQ(mine.frame_thread, 1);
    EXPECT_EQ(other.frame_thread, 0);
}

TEST(FrameHostSpans, OldRecordsAreNoLongerReadableAfterTheRingWraps) {
    const uint64_t first = host_span_total();
    for (int i = 0; i < 70000; ++i) host_span_record(14, 0, 100, uint32_t(i));
    HostSpan span{};
    EXPECT_EQ(host_span_get(first, &span), 0);
    ASSERT_EQ(host_span_get(first + 69999, &span), 1);
    EXPECT_EQ(span.detail, 69999u);
}

TEST(FrameHostSpans, KindNames) {
    EXPECT_STREQ(host_span_kind_name(0), "none");
    EXPECT_STREQ(host_span_kind_name(15), "frame_present");
    EXPECT_STREQ(host_span_kind_name(16), "disc_read");
    EXPECT_STREQ(host_span_kind_name(17), "?");
}

TEST(FrameHostSpans, FrameStampsCarryTheirValuesAndProcessCounters) {
    const uint64_t n = host_frame_stamp_total();
    host_frame_stamp(12, 34, 56);
    uint32_t frame = 0, a = 0, b = 0, faults = 0, disk = 0;
    uint64_t time = 0;
    ASSERT_EQ(host_frame_stamp_get(n, &frame, &time, &a, &b, &faults, &disk), 1);
    EXPECT_EQ(frame, 12u);
    EXPECT_EQ(a, 34u);
    EXPECT_EQ(b, 56u);
    EXPECT_GT(faults, 0u) << "a running process has taken page faults";
    EXPECT_EQ(host_frame_stamp_get(n, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(host_frame_stamp_get(n + 1, &frame, &time, &a, &b, &faults, &disk), 0);
}

TEST(FrameHostSpans, SamplerIsEmpty) {
    HostSample sample{};
    EXPECT_EQ(host_sampler_supported(), 0);
    EXPECT_EQ(host_sampler_get(0, &sample), 0);
}

TEST(FrameHostSpans, TraceRanges) {
    struct Case {
        const char* text;
        int capacity;
        int result;
        std::vector<uint32_t> ranges;
    };
    const Case cases[] = {
        {"0x80010000,0x80020000; 100,200", 4, 2, {0x00010000, 0x00020000, 100, 200}},
        {"  ", 4, 0, {}},
        {"5,5", 4, -1, {}},
        {"1,2;", 4, -1, {}},
        {"1,2;3,4;5,6", 2, -2, {}},
        {"1 , 010", 4, 1, {1, 8}},
        {"-1,2", 4, -1, {}},
        {"1,0x100000000", 4, -1, {}},
        {"1,2 x", 4, -1, {}},
    };
    for (const Case& c : cases) {
        uint32_t ranges[8] = {};
        EXPECT_EQ(psx_debug_parse_trace_ranges(c.text, ranges, c.capacity), c.result) << c.text;
        for (size_t i = 0; i < c.ranges.size(); ++i) EXPECT_EQ(ranges[i], c.ranges[i]) << c.text << " #" << i;
    }
    EXPECT_EQ(psx_debug_parse_trace_ranges(nullptr, nullptr, 1), -1);
}

class FramePacer : public testing::Test {
protected:
    void SetUp() override { frame_test::install_clock(5000 * kMs); }
    void TearDown() override { frame_test::uninstall_clock(); }
};

TEST_F(FramePacer, FirstCallDoesNotWaitAndSetsTheDeadline) {
    uint64_t pacer = 0;
    EXPECT_EQ(frame_pacer_wait(&pacer, 20.0), 0u);
    EXPECT_TRUE(frame_test::sleeps().empty());
    EXPECT_NEAR(double(pacer), double(5000 * kMs + 20 * kMs), 10000.0);
}

TEST_F(FramePacer, EarlyCallWaitsUntilTheDeadline) {
    uint64_t pacer = frame_test::clock_now() + 10 * kMs;
    const uint64_t deadline = pacer;
    const uint64_t waited = frame_pacer_wait(&pacer, 20.0);
    EXPECT_GE(frame_test::clock_now(), deadline);
    EXPECT_GE(waited, 9 * kMs);
    EXPECT_FALSE(frame_test::sleeps().empty());
    EXPECT_EQ(pacer, deadline + 20 * kMs) << "the schedule advances from the deadline, not from now";
}

TEST_F(FramePacer, LateByElevenPeriodsKeepsTheScheduleTwelveResynchronises) {
    struct Case {
        uint64_t periods_late;
        bool resynchronised;
    };
    for (const Case c : {Case{1, false}, Case{11, false}, Case{12, true}, Case{40, true}}) {
        frame_test::install_clock(5000 * kMs);
        const uint64_t deadline = frame_test::clock_now() - c.periods_late * 20 * kMs;
        uint64_t pacer = deadline;
        EXPECT_EQ(frame_pacer_wait(&pacer, 20.0), 0u) << c.periods_late;
        if (c.resynchronised) {
            EXPECT_GE(pacer, 5020 * kMs) << c.periods_late;
        } else {
            EXPECT_EQ(pacer, deadline + 20 * kMs) << c.periods_late;
        }
    }
}

TEST(FramePacingSleep, WholeMillisecondsBeforeADeadline) {
    const uint64_t f = 1000000;  // 1 MHz counter
    EXPECT_EQ(frame_pacing_sleep_ms(0, 1500, f, 1000000), 0u) << "1.5 ms to go";
    EXPECT_EQ(frame_pacing_sleep_ms(0, 10000, f, 1000000), 9u) << "10 ms to go";
    EXPECT_EQ(frame_pacing_sleep_ms(0, 10000, f, 5000), 4u) << "cap of 5 ms";
    EXPECT_EQ(frame_pacing_sleep_ms(10, 10, f, 5000), 0u);
    EXPECT_EQ(frame_pacing_sleep_ms(0, 10000, 0, 5000), 0u);
}

TEST(FrameInterpolationSchedule, RefusedRatesZeroTheRecord) {
    struct Case {
        double source, output;
        int ok;
    };
    for (const Case c : {Case{60, 59, 0}, Case{30, 1001, 0}, Case{0.5, 60, 0}, Case{30, 120, 1}, Case{60, 60, 1}}) {
        FrameInterpolationSchedule r{1, 2, 3, 4, 5, 6, 7};
        r.next_source = 0;
        EXPECT_EQ(frame_interpolation_schedule_begin(&r, 1000, 1200, c.source, c.output), c.ok)
            << c.source << " -> " << c.output;
        if (!c.ok) {
            EXPECT_EQ(r.output_period, 0.0);
        }
    }
    EXPECT_EQ(frame_interpolation_schedule_begin(nullptr, 1000, 1200, 30, 120), 0);
    FrameInterpolationSchedule r{};
    EXPECT_EQ(frame_interpolation_schedule_begin(&r, 1000, 0, 30, 120), 0);
}

TEST(FrameInterpolationSchedule, ThirtyToOneTwentyGivesFourOutputsPerSourcePeriod) {
    FrameInterpolationSchedule r{};
    const uint64_t f = 1200;  // source period 40 ticks, output period 10 ticks
    ASSERT_EQ(frame_interpolation_schedule_begin(&r, 1000, f, 30, 120), 1);
    // Start on a boundary: continue the chain at the stored boundary.
    r.next_output = 1040;
    ASSERT_EQ(frame_interpolation_schedule_begin(&r, 1040, f, 30, 120), 1);
    EXPECT_EQ(frame_interpolation_schedule_end(&r), 1080u);
    std::vector<float> blends;
    std::vector<uint64_t> times;
    uint64_t t = 0;
    float blend = 0;
    while (frame_interpolation_schedule_next(&r, 1040, &t, &blend)) {
        times.push_back(t);
        blends.push_back(blend);
        if (times.size() == 4) break;
    }
    EXPECT_EQ(times, (std::vector<uint64_t>{1040, 1050, 1060, 1070}));
    EXPECT_EQ(blends, (std::vector<float>{0.0f, 0.25f, 0.5f, 0.75f}));
}

TEST(FrameInterpolationSchedule, DueAndConsume) {
    FrameInterpolationSchedule r{};
    ASSERT_EQ(frame_interpolation_schedule_begin(&r, 1000, 1200, 30, 120), 1);  // next output 1010
    uint64_t t = 0;
    EXPECT_EQ(frame_interpolation_schedule_due(&r, 1005, &t, 2000.0), 0);
    ASSERT_EQ(frame_interpolation_schedule_due(&r, 1035, &t, 2000.0), 1);
    EXPECT_EQ(t, 1030u) << "skips to the latest due output";
    frame_interpolation_schedule_consume(&r);
    EXPECT_EQ(frame_interpolation_schedule_due(&r, 1035, &t, 2000.0), 0);
    frame_interpolation_schedule_reset(&r);
    EXPECT_EQ(frame_interpolation_schedule_end(&r), 0u);
}

TEST(FrameFlipTracker, GameFlippingEverySecondVblank) {
    FrameFlipTracker k;
    frame_flip_tracker_reset(&k);
    float phase = -1, next = -1;
    frame_flip_tracker_vblank(&k, 1, &phase, &next);  // first flip only counts
    frame_flip_tracker_vblank(&k, 0, &phase, &next);
    EXPECT_EQ(frame_flip_tracker_vblank(&k, 1, &phase, &next), 0u);
    EXPECT_EQ(k.interval, 2u);
    EXPECT_EQ(phase, 0.0f);
    EXPECT_EQ(next, 0.5f);
    EXPECT_EQ(frame_flip_tracker_vblank(&k, 0, &phase, &next), 1u);
    EXPECT_EQ(phase, 0.5f);
    EXPECT_EQ(next, 1.0f);
    EXPECT_EQ(frame_flip_tracker_vblank(nullptr, 1, &phase, &next), 0u);
    EXPECT_EQ(next, 1.0f);
    EXPECT_EQ(frame_flip_is_new_frame(0, 0, 0, 1, 2, 1, 2), 0);
    EXPECT_EQ(frame_flip_is_new_frame(0, 0, 0, 1, 2, 1, 3), 1);
    EXPECT_EQ(frame_flip_is_new_frame(0, 1, 0, 1, 2, 1, 2), 1);
}

TEST(FrameFlipTracker, IntervalIsClampedToFourAndVblanksSaturate) {
    FrameFlipTracker k;
    frame_flip_tracker_reset(&k);
    frame_flip_tracker_vblank(&k, 1, nullptr, nullptr);
    for (int i = 0; i < 70000; ++i) frame_flip_tracker_vblank(&k, 0, nullptr, nullptr);
    EXPECT_EQ(k.vblanks_since_flip, 65535u);
    frame_flip_tracker_vblank(&k, 1, nullptr, nullptr);
    EXPECT_EQ(k.interval, 4u);
}

// The OpenGL presenter's flip-aware source follows the frame loop's flip tracker, which each new
// interpolation history starts again.
TEST(FrameFlipTracker, ThePresenterFollowsItAndItsHistoryResetStartsItAgain) {
    gl_present_link_install();
    interp_history_reset();
    double start = -1, end = -1;
    for (int fresh : {1, 0, 0, 1}) interp_flip_vblank(fresh, &start, &end);
    EXPECT_EQ(interp_history_diag().flip_interval, 3);
    EXPECT_EQ(start, 0.0);
    EXPECT_FLOAT_EQ(float(end), 1.0f / 3);
    interp_history_reset();
    EXPECT_EQ(interp_history_diag().flip_interval, 1);
    for (int fresh : {0, 0, 1}) interp_flip_vblank(fresh, &start, &end);
    EXPECT_EQ(end, 1.0) << "the first flip after the reset only counts";
    gl_window_swap_set_reports(nullptr, nullptr);
    gl_present_set_hooks(nullptr);
    interp_history_reset();
}

class Smooth60 : public testing::Test {
protected:
    void SetUp() override {
        psx_smooth_60fps_set(1);
        smooth_60_reset();
    }
    void TearDown() override {
        psx_smooth_60fps_set(0);
        smooth_60_reset();
    }
    static std::vector<uint32_t> picture(uint32_t colour, size_t n = 64) { return std::vector<uint32_t>(n, colour); }
};

TEST_F(Smooth60, ThirtyFpsGameGetsTheMixOnlyOnTheFirstVblankOfEachPicture) {
    const uint32_t a = 0xFF102030, b = 0xFF203040;
    std::vector<uint32_t> shown;
    for (uint32_t colour : {a, a, b, b}) {
        auto p = picture(colour);
        smooth_60_present(p.data(), 8, 8, 1);
        shown.push_back(p[0]);
    }
    const uint32_t mix = (((b >> 1) & 0x7F7F7F) + ((a >> 1) & 0x7F7F7F)) | 0xFF000000;
    EXPECT_EQ(shown, (std::vector<uint32_t>{a, a, mix, b}));
}

TEST_F(Smooth60, StaticScenesCutsAndSizeChangesAreShownUnblended) {
    const uint32_t dark = 0xFF000000, bright = 0xFFFFFFFF;
    for (int i = 0; i < 3; ++i) {
        auto p = picture(dark);
        smooth_60_present(p.data(), 8, 8, 1);
        EXPECT_EQ(p[0], dark);
    }
    auto cut = picture(bright);
    smooth_60_present(cut.data(), 8, 8, 1);
    EXPECT_EQ(cut[0], bright) << "most samples changed strongly: a cut";
    auto same = picture(bright);
    smooth_60_present(same.data(), 8, 8, 1);
    auto resized = picture(0xFF808080, 32);
    smooth_60_present(resized.data(), 4, 8, 1);
    EXPECT_EQ(resized[0], 0xFF808080u) << "a new size restarts the history";
}

TEST_F(Smooth60, SwitchedOffOrNotAllowedDropsTheHistory) {
    auto p = picture(0xFF101010);
    smooth_60_present(p.data(), 8, 8, 1);
    EXPECT_EQ(smooth_60_history_valid(), 1);
    smooth_60_present(p.data(), 8, 8, 0);
    EXPECT_EQ(smooth_60_history_valid(), 0);
    smooth_60_present(p.data(), 8, 8, 1);
    psx_smooth_60fps_set(0);
    smooth_60_present(p.data(), 8, 8, 1);
    EXPECT_EQ(smooth_60_history_valid(), 0);
}

}  // namespace

}  // namespace frame_timing_test
