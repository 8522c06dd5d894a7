// Latency ring, GPU timeline ring and video telemetry.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "frame_clock_fixture.h"
#include "frontend/frame_loop/telemetry/latency_ring.h"
#include "frontend/frame_loop/telemetry/present_ring.h"
#include "frontend/frame_loop/telemetry/video_telemetry.h"
#include "gpu/diagnostics/gpu_timeline.h"
#include "gpu/widescreen/ws_config.h"
#include "gpu/widescreen/ws_scene.h"
#include "runtime/clock/host_frame.h"

namespace frame_rings_test {

namespace {

class FrameLatencyRing : public testing::Test {
protected:
    void SetUp() override {
        frame_test::install_clock(1000000);
        latency_ring_reset();
    }
    void TearDown() override {
        latency_ring_reset();
        frame_test::uninstall_clock();
    }
    static std::string summary(int frames) {
        char buffer[2048];
        latency_ring_summary_json(buffer, sizeof buffer, frames);
        return buffer;
    }
    static std::string dump(int frames) {
        char buffer[16384];
        latency_ring_dump_json(buffer, sizeof buffer, frames);
        return buffer;
    }
};

TEST_F(FrameLatencyRing, EmptyRing) {
    EXPECT_EQ(summary(0),
              "{\"backend\":\"?\",\"present_mode\":1,\"frames\":0,"
              "\"frame_period\":{\"mean_us\":0.0,\"min_us\":0.0,\"max_us\":0.0,\"p50_us\":0.0,\"p95_us\":0.0,\"n\":0},"
              "\"input_to_swap\":{\"mean_us\":0.0,\"min_us\":0.0,\"max_us\":0.0,\"p50_us\":0.0,\"p95_us\":0.0,\"n\":0},"
              "\"swap_block\":{\"mean_us\":0.0,\"min_us\":0.0,\"max_us\":0.0,\"p50_us\":0.0,\"p95_us\":0.0,\"n\":0},"
              "\"input_to_paced\":{\"mean_us\":0.0,\"min_us\":0.0,\"max_us\":0.0,\"p50_us\":0.0,\"p95_us\":0.0,\"n\":0}}");
    EXPECT_EQ(dump(0), "[]");
    latency_ring_mark(1);  // a stamp without a begun frame adds no frame
    EXPECT_EQ(dump(0), "[]");
}

TEST_F(FrameLatencyRing, StampsGiveTheMetricsAndUnpacedFramesShowMinusOne) {
    latency_ring_set_backend("software-renderer-long");
    latency_ring_set_present_mode(0);
    frame_test::clock_now() = 1000000;
    latency_ring_frame_begin();  // input at 1,001,000 (each read moves the clock 1 µs)
    frame_test::clock_now() += 2000000;
    latency_ring_mark(LATENCY_MARK_PACED);
    latency_ring_mark(0);
    latency_ring_mark(4);
    frame_test::clock_now() = 17000000;
    latency_ring_frame_begin();
    const std::string s = summary(240);
    EXPECT_NE(s.find("\"backend\":\"software-render\""), std::string::npos) << s;
    EXPECT_NE(s.find("\"present_mode\":0,\"frames\":2"), std::string::npos) << s;
    EXPECT_NE(s.find("\"frame_period\":{\"mean_us\":16000.0,\"min_us\":16000.0,\"max_us\":16000.0,\"p50_us\":16000.0,"
                     "\"p95_us\":16000.0,\"n\":1}"),
              std::string::npos)
        << s;
    EXPECT_NE(s.find("\"input_to_paced\":{\"mean_us\":2001.0"), std::string::npos) << s;
    EXPECT_EQ(dump(0),
              "[{\"f\":0,\"input\":0.0,\"paced\":2001.0,\"swap_begin\":-1.0,\"swap_end\":-1.0},"
              "{\"f\":1,\"input\":16000.0,\"paced\":-1.0,\"swap_begin\":-1.0,\"swap_end\":-1.0}]");
}

TEST_F(FrameLatencyRing, WindowsAfterTheRingWraps) {
    for (int i = 0; i < 5000; ++i) {
        latency_ring_frame_begin();
        latency_ring_mark(LATENCY_MARK_SWAP_BEGIN);
        latency_ring_mark(LATENCY_MARK_SWAP_END);
    }
    EXPECT_NE(summary(240).find("\"swap_block\":{\"mean_us\":1.0,\"min_us\":1.0,\"max_us\":1.0,\"p50_us\":1.0,"
                                "\"p95_us\":1.0,\"n\":240}"),
              std::string::npos);
    const std::string all = summary(10000);
    EXPECT_NE(all.find("\"frame_period\":{\"mean_us\":3.0,\"min_us\":3.0,\"max_us\":3.0,\"p50_us\":3.0,"
                       "\"p95_us\":3.0,\"n\":4095}"),
              std::string::npos)
        << "the oldest frame's predecessor was overwritten: " << all;
    EXPECT_NE(all.find("\"input_to_swap\":{\"mean_us\":1.0,\"min_us\":1.0,\"max_us\":1.0,\"p50_us\":1.0,"
                       "\"p95_us\":1.0,\"n\":4096}"),
              std::string::npos);
    const std::string d = dump(5000);
    EXPECT_EQ(d.rfind("[{\"f\":904,\"input\":0.0,", 0), 0u) << d.substr(0, 60);
}

TEST_F(FrameLatencyRing, PercentilesOfTwoSamplesAreTheLarger) {
    latency_ring_frame_begin();
    latency_ring_mark(LATENCY_MARK_PACED);  // 1 µs
    latency_ring_frame_begin();
    frame_test::clock_now() += 9000;
    latency_ring_mark(LATENCY_MARK_PACED);  // 10 µs
    EXPECT_NE(summary(0).find("\"input_to_paced\":{\"mean_us\":5.5,\"min_us\":1.0,\"max_us\":10.0,\"p50_us\":10.0,"
                              "\"p95_us\":10.0,\"n\":2}"),
              std::string::npos)
        << summary(0);
}

TEST(FrameGpuTimeline, NotesCarryTheFrameAndReadsStopAtTheRingEdge) {
    uint64_t frame = 0x1'0000'0007ull;
    psx_host_frame_counter_register(&frame);
    gpu_timeline_set_frozen(0);
    const uint64_t start = gpu_timeline_total();
    for (uint32_t i = 0; i < 40000; ++i) gpu_timeline_note(6, i, 0);
    const uint64_t total = gpu_timeline_total();
    ASSERT_EQ(total, start + 40000);
    GpuTimelineEvent e{};
    EXPECT_EQ(gpu_timeline_get(total - 32768 - 1, &e), 0);
    EXPECT_EQ(gpu_timeline_get(total, &e), 0);
    ASSERT_EQ(gpu_timeline_get(total - 32768, &e), 1);
    EXPECT_EQ(e.a, 40000u - 32768u);
    EXPECT_EQ(e.frame, 7u);
    EXPECT_EQ(e.kind, 6);
    gpu_timeline_set_frozen(1);
    gpu_timeline_note(1, 0, 0);
    EXPECT_EQ(gpu_timeline_total(), total);
    gpu_timeline_set_frozen(0);
    EXPECT_STREQ(gpu_timeline_kind_name(0), "?");
    EXPECT_STREQ(gpu_timeline_kind_name(6), "present");
    EXPECT_STREQ(gpu_timeline_kind_name(9), "fill");
    EXPECT_STREQ(gpu_timeline_kind_name(10), "?");
}

TEST(FrameGpuTimeline, ConcurrentNotesNeverShareASlot) {
    const uint64_t start = gpu_timeline_total();
    auto writer = [](uint32_t tag) {
        for (uint32_t i = 0; i < 5000; ++i) gpu_timeline_note(7, tag, i);
    };
    std::thread a(writer, 1), b(writer, 2);
    a.join();
    b.join();
    ASSERT_EQ(gpu_timeline_total(), start + 10000);
    std::vector<int> seen(2 * 5000, 0);
    for (uint64_t n = start; n < start + 10000; ++n) {
        GpuTimelineEvent e{};
        ASSERT_EQ(gpu_timeline_get(n, &e), 1);
        ASSERT_TRUE(e.a == 1 || e.a == 2);
        ++seen[(e.a - 1) * 5000 + e.b];
    }
    for (int count : seen) EXPECT_EQ(count, 1);
}

TEST(FrameVideoTelemetry, IntervalsAndStatistics) {
    PsxVideoCadence c{};
    psx_video_telemetry_cadence(0, 1, &c);  // request a reset at the next present
    uint64_t t = 1000000000ull;
    psx_video_telemetry_present_at(1, t);
    for (int i = 0; i < 120; ++i) psx_video_telemetry_present_at(1, t += (i == 60 ? 50000 : 16667));
    psx_video_telemetry_present_at(0, t + 5);  // empty presents never enter the ring
    psx_video_telemetry_cadence(1000, 0, &c);
    EXPECT_EQ(c.valid, 1u);
    EXPECT_EQ(c.swaps, 59u) << "59 x 16.667 ms fit in 1,000 ms; the 50 ms interval before them does not";
    EXPECT_EQ(c.p50_us, 16667u);
    psx_video_telemetry_cadence(0, 0, &c);
    EXPECT_EQ(c.swaps, 120u);
    EXPECT_EQ(c.max_us, 50000u);
    EXPECT_EQ(c.hitches, 1u);
    EXPECT_EQ(c.p99_us, 16667u);
    char json[512];
    psx_video_telemetry_cadence_json(0, 0, json, sizeof json);
    EXPECT_EQ(std::string(json).rfind("\"valid\":true,\"measurement\":\"host_api_completion\",\"swaps\":120,", 0), 0u)
        << json;
    psx_video_telemetry_compose(1, 2, 3, 4, 5, 6, 0, 0);
    PsxVideoSnapshot s{};
    psx_video_telemetry_snapshot(&s);
    EXPECT_EQ(s.valid, 1u);
    EXPECT_EQ(s.kind, 1u);
    EXPECT_EQ(s.output_h, 6u);
    EXPECT_EQ(s.last_present_ok, 1u);
}

}  // namespace

namespace {

TEST(FramePresentRing, RecordsStayReadableForTheLast4096Presents) {
    const uint64_t start = present_ring_total();
    for (int i = 0; i < 4097; ++i) present_ring_commit(PRESENT_KIND_CANONICAL, uint16_t(i), 240, 320);
    PresentRecord r{};
    EXPECT_EQ(present_ring_get(start, &r), 0);
    ASSERT_EQ(present_ring_get(start + 1, &r), 1);
    EXPECT_EQ(r.width, 1);
    EXPECT_EQ(r.kind, PRESENT_KIND_CANONICAL);
    EXPECT_EQ(present_ring_get(start + 4097, &r), 0);
    EXPECT_STREQ(present_kind_name(0), "blank");
    EXPECT_STREQ(present_kind_name(3), "canonical");
}

// The widescreen values come from the widescreen layer itself: 70,002 vertices projected in the
// frame before overflow the first counter, and a frame 2^31 frames after the start evidence (-1000)
// overflows the frame delta. Widescreen off stores no extra width.
TEST(FramePresentRing, WidescreenValuesAreLimitedToTheirFields) {
    uint64_t frame = 0x8000'0000ull;
    psx_host_frame_counter_register(&frame);
    gpu_ws_reset();
    for (int i = 0; i < 23334; ++i) psx_ws_note_gte_project(3);
    ++frame;
    psx_ws_note_gte_project(1);
    PresentRecord* r = present_ring_commit(PRESENT_KIND_WIDE, 320, 240, 384);
    gpu_ws_reset();
    psx_host_frame_counter_register(nullptr);
    EXPECT_EQ(r->frame, 0x8000'0001u);
    EXPECT_EQ(r->nw_extra, 0);
    EXPECT_EQ(r->frame_delta, 0x7FFFFFFF);
    EXPECT_EQ(r->counter1, 65535);
    EXPECT_EQ(r->counter2, 0);
    EXPECT_EQ(r->projection, 1);
}

TEST(FramePresentRing, LoadTransitionsAreNotedOnlyWhenAFlagChanges) {
    // Earlier tests' vblanks may have left any flags: start from all clear.
    load_transition_note(0, 0, 0, 0, 0, 0);
    const uint64_t start = load_transition_total();
    load_transition_note(1, 10, 3, 1, 1, 0);
    load_transition_note(2, 20, 4, 1, 1, 0);
    load_transition_note(3, 30, 70000, 1, 1, 1);
    ASSERT_GE(load_transition_total(), start + 1);
    LoadTransitionRecord r{};
    ASSERT_EQ(load_transition_get(load_transition_total() - 1, &r), 1);
    EXPECT_EQ(r.frame, 3u);
    EXPECT_EQ(r.reads, 65535);
    EXPECT_EQ(r.accelerated, 1);
    ASSERT_EQ(load_transition_get(load_transition_total() - 2, &r), 1);
    EXPECT_EQ(r.frame, 1u) << "frame 2 changed nothing";
}

TEST(FramePresentRing, StackProfileJson) {
    stack_profile_sample(128);
    char buffer[64 * 1024];
    const int n = stack_profile_json(buffer, sizeof buffer);
    ASSERT_GT(n, 0);
    const std::string json(buffer, size_t(n));
    EXPECT_EQ(json.rfind("{\"now\":{\"f\":", 0), 0u);
    EXPECT_NE(json.find("\"stride\":128"), std::string::npos);
    EXPECT_NE(json.find("{\"f\":128,\"kb\":0}]}"), std::string::npos) << json.substr(json.size() - 40);
}

// Past 512 samples the oldest drop out; a short buffer holds fewer samples but still a whole object,
// and a buffer too small for the object reports so instead of a length beyond it.
TEST(FramePresentRing, StackProfileJsonKeepsTheLast512AndFitsItsBuffer) {
    for (uint32_t i = 0; i < 700; ++i) stack_profile_sample(1000000 + i);
    char big[64 * 1024];
    const int n = stack_profile_json(big, sizeof big);
    ASSERT_GT(n, 0);
    const std::string json(big, size_t(n));
    EXPECT_NE(json.find("\"count\":512,\"samples\":[{\"f\":1000188,\"kb\":0},"), std::string::npos) << json.substr(0, 120);
    EXPECT_NE(json.find(",{\"f\":1000699,\"kb\":0}]}"), std::string::npos);

    for (const size_t size : {size_t(300), size_t(200), size_t(130)}) {
        char buffer[300];
        const int written = stack_profile_json(buffer, size);
        ASSERT_GT(written, 0) << size;
        EXPECT_LT(size_t(written), size);
        EXPECT_EQ(std::strlen(buffer), size_t(written));
        EXPECT_EQ(std::string(buffer).substr(size_t(written) - 2), "]}") << buffer;
    }
    char tiny[40];
    std::memset(tiny, 'x', sizeof tiny);
    EXPECT_LT(stack_profile_json(tiny, sizeof tiny), 0);
    EXPECT_EQ(tiny[0], '\0');
}

}  // namespace

}  // namespace frame_rings_test
