// Frame-generation status and holds: the hold rules, the shown-frame counts and the status report's
// members in their fixed order, read while the render thread's records change.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>

#include "fg_machinery_double.h"
#include "gpu/opengl/framegen/fg_capture.h"
#include "gpu/opengl/framegen/fg_gen_timing.h"
#include "gpu/opengl/framegen/fg_pacing.h"
#include "gpu/opengl/framegen/gl_frame_gen.h"
#include "gpu/opengl/framegen/reprojection/fg_reprojection.h"
#include "gpu/opengl/presenting/gl_window_swap.h"
#include "gpu/opengl/render_thread/gl_render_thread.h"
#include "gpu/opengl/render_thread/render_ring.h"

namespace fg_status_test {

namespace {

class FgStatus : public ::testing::Test {
protected:
    void SetUp() override {
        reset();
        gl_renderer_set_frame_generation(1);
    }
    void TearDown() override {
        gl_renderer_set_frame_generation(0);
        gl_renderer_set_frame_generation_method(0);
        reset();
    }
    static void reset() {
        fg_double_reset();
        fg_pacing_reset();
        fg_hold_reset();
        swap_state_reset();
        rth_measure_reset();
        fg_capture_reset();
        rp_report_reset();
        gl_renderer_frame_gen_configure(0.0, 0.0);
    }
    static std::string json() {
        char buffer[4096];
        const int n = gl_renderer_frame_gen_json(buffer, sizeof buffer);
        EXPECT_EQ(size_t(n), std::string(buffer).size());
        return buffer;
    }
};

// A camera fit of two views whose first turned by 0.1 rad (the scalar part of the rotation with the
// given sign) and moved by (3, 4); 30 placed by the camera and 6 unchanged.
FgCamFit turned_fit(double scalar_sign) {
    FgCamFit fit{};
    fit.ok = 1;
    fit.prims = 12;
    fit.view_count = 2;
    fit.views[0].pairs = 10;
    fit.views[0].inliers = 8;
    fit.views[1].pairs = 5;
    fit.views[1].inliers = 5;
    fit.views[0].q[0] = scalar_sign * std::cos(0.05);
    fit.views[0].q[1] = std::sin(0.05);
    fit.views[0].t[0] = 3.0;
    fit.views[0].t[1] = 4.0;
    fit.place_camera = 30;
    fit.place_unchanged = 6;
    return fit;
}

constexpr char kFresh[] =
    "\"enabled\":1,\"active\":0,\"forced\":0,\"generated\":0,\"real\":0,\"flips\":0,\"dups\":0,\"flushed\":0,"
    "\"not_planned\":0,\"last_n\":0,\"slots\":0,\"flip_vblanks\":1,\"refresh_hz\":0.0,\"real_ms\":0.000,"
    "\"gen_ms\":0.000,\"gen_cpu_ms\":0.000,\"gen_gpu_ms\":0.000,\"swap_ms\":0.000,\"match_ms\":0.000,\"prims\":0,"
    "\"views\":0,\"pairs\":0,\"inliers\":0,\"src_triangles\":0,\"breaker_s\":0.00,\"trips\":0,\"last_trip\":\"\","
    "\"held_s\":0.00,\"last_hold\":\"\",\"swaps\":0,\"gen_samples\":0,\"gen_cold\":0,\"gen_probes\":0,"
    "\"ignored_late\":0,\"ignored_bp\":0,\"real_cpu_ms\":0.000,\"real_gpu_ms\":0.000,\"ceiling\":15,"
    "\"trips_late\":0,\"trips_backed_up\":0,\"trips_behind\":0,\"place_camera\":0,\"place_object\":0,"
    "\"place_neighbour\":0,\"place_unchanged\":0,\"skip_unplaced\":0,\"rp_older\":0,\"pz_scale\":0.0000,"
    "\"cam_angle_deg\":0.000,\"cam_shift\":0.0,\"clamped\":0,\"guessed\":0,\"verdict_ok\":0,\"rejected\":0,"
    "\"reject_why\":\"\",\"noplan_why\":\"\",\"rp_ms\":[0.000,0.000,0.000],\"rp_zn\":0,\"reprojected\":0,"
    "\"reproject_fallback\":0,\"reproject\":0,\"np\":[0,0,0,0],\"end_ahead\":0,\"end_bp\":0,\"end_phase\":0";

TEST_F(FgStatus, ReportBeforeAnyUseHasEveryMemberInOrder) {
    EXPECT_EQ(json(), kFresh);
    // The length is what formatted printing reports, also when the text does not fit.
    char small[16];
    EXPECT_EQ(gl_renderer_frame_gen_json(small, sizeof small), int(sizeof kFresh) - 1);
    EXPECT_EQ(std::string(small), std::string(kFresh, sizeof small - 1));
    EXPECT_EQ(gl_renderer_frame_gen_json(nullptr, 0), int(sizeof kFresh) - 1);
}

// Every member that the records can fill, each with a value of its own, in order and with its
// conversion: the report of the reprojection method in forced generation.
TEST_F(FgStatus, ReportOfFilledRecordsHasEveryMemberWithItsConversion) {
    ::setenv("PSX_FRAME_GEN_FORCE", "1", 1);
    gl_renderer_set_frame_generation(1);
    ::unsetenv("PSX_FRAME_GEN_FORCE");
    gl_renderer_set_frame_generation_method(1);
    FgCounters& c = fg_counters();
    const std::pair<std::atomic<uint64_t>*, uint64_t> counts[] = {
        {&c.generated, 6},     {&c.real, 2},          {&c.flips, 3},       {&c.dups, 9},          {&c.flushed, 1},
        {&c.not_planned, 14},  {&c.np[0], 1},         {&c.np[1], 2},       {&c.np[2], 4},         {&c.np[3], 7},
        {&c.ignored_late, 21}, {&c.ignored_bp, 22},   {&c.end_ahead, 23},  {&c.end_bp, 24},       {&c.end_phase, 25},
        {&c.skip_unplaced, 26}, {&c.rejected, 5}};
    for (const auto& [counter, value] : counts) counter->store(value);
    c.trips_late = 31;
    c.trips_backed_up = 32;
    c.trips_behind = 33;
    FgSchedule* s = fg_schedule();
    s->last_n = 3;
    s->slots = 4;
    FgBreaker* b = fg_breaker();  // open: it reopened long ago
    b->trips = 2;
    b->reason = "queue backed up";
    FgCeiling* ceiling = fg_ceiling();
    ceiling->ceiling = 9;
    ceiling->last = 1e30;  // no recovery step before the report
    FgCost* cost = fg_cost();
    cost->estimate = 0.0031;
    cost->samples = 41;
    cost->cold_skipped = 2;
    cost->probes = 1;
    fg_fit_time_note(0.00125);
    fg_planner_publish(1.0);
    FgCamFit fit = turned_fit(-1.0);  // either sign of the scalar part
    fit.place_object = 4;
    fit.place_neighbour = 5;
    fit.clamped = 7;
    fit.guessed = 8;
    fg_fit_publish(&fit);
    FgPlanTexts texts{};
    std::snprintf(texts.noplan_why, sizeof texts.noplan_why, "display size changed 320x240@0,0 -> 368x240@0,0");
    texts.reject_why = "camera passes through geometry";
    fg_plan_texts_publish(&texts);
    RpReport& rp = rp_report();
    rp.pz_scale = 1.25;
    rp.zn = 4321;
    rp.depth_ms = 0.75;
    rp.warp_ms = 1.5;
    rp.reprojected = 17;
    rp.fallbacks = 2;
    rp.older = 15;
    gl_renderer_frame_gen_configure(143.96, 30.0);
    fg_flip_vblanks_set(4);
    swap_average_note(0.0007);
    // A hold that has run out: nothing is held, its reason stays the last one.
    gl_renderer_frame_gen_hold(0, 0.001);
    fg_hold_take();
    while (rt_now_ns() <= fg_hold_until()) std::this_thread::yield();

    EXPECT_EQ(json(),
              "\"enabled\":1,\"active\":0,\"forced\":1,\"generated\":6,\"real\":2,\"flips\":3,\"dups\":9,"
              "\"flushed\":1,\"not_planned\":14,\"last_n\":3,\"slots\":4,\"flip_vblanks\":4,\"refresh_hz\":144.0,"
              "\"real_ms\":0.000,\"gen_ms\":3.100,\"gen_cpu_ms\":0.000,\"gen_gpu_ms\":0.000,\"swap_ms\":0.700,"
              "\"match_ms\":1.250,\"prims\":12,\"views\":2,\"pairs\":15,\"inliers\":13,\"src_triangles\":0,"
              "\"breaker_s\":0.00,\"trips\":2,\"last_trip\":\"queue backed up\",\"held_s\":0.00,"
              "\"last_hold\":\"dynres stepped down\",\"swaps\":0,\"gen_samples\":41,\"gen_cold\":2,"
              "\"gen_probes\":1,\"ignored_late\":21,\"ignored_bp\":22,\"real_cpu_ms\":0.000,\"real_gpu_ms\":0.000,"
              "\"ceiling\":9,\"trips_late\":31,\"trips_backed_up\":32,\"trips_behind\":33,\"place_camera\":30,"
              "\"place_object\":4,\"place_neighbour\":5,\"place_unchanged\":6,\"skip_unplaced\":26,\"rp_older\":15,"
              "\"pz_scale\":1.2500,\"cam_angle_deg\":5.730,\"cam_shift\":5.0,\"clamped\":7,\"guessed\":8,"
              "\"verdict_ok\":1,\"rejected\":5,\"reject_why\":\"camera passes through geometry\","
              "\"noplan_why\":\"display size changed 320x240@0,0 -> 368x240@0,0\",\"rp_ms\":[0.000,0.750,1.500],"
              "\"rp_zn\":4321,\"reprojected\":17,\"reproject_fallback\":2,\"reproject\":1,\"np\":[1,2,4,7],"
              "\"end_ahead\":23,\"end_bp\":24,\"end_phase\":25");
}

TEST_F(FgStatus, ReportCarriesTheRecordsOfThePlannerFitAndCounters) {
    FgCounters& c = fg_counters();
    c.generated = 6;
    c.real = 2;
    c.flips = 3;
    c.dups = 9;
    c.np[2] = 4;
    c.end_phase = 1;
    c.rejected = 5;
    FgSchedule* s = fg_schedule();
    s->last_n = 3;
    s->slots = 4;
    fg_fit_time_note(0.00125);
    fg_planner_publish(1.0);
    const FgCamFit fit = turned_fit(1.0);
    fg_fit_publish(&fit);
    FgPlanTexts texts{};
    std::snprintf(texts.noplan_why, sizeof texts.noplan_why, "older list invalid");
    texts.reject_why = "camera passes through geometry";
    fg_plan_texts_publish(&texts);
    gl_renderer_frame_gen_configure(120.0, 30.0);
    gl_renderer_set_frame_generation_method(1);
    fg_flip_vblanks_set(4);

    const std::string t = json();
    for (const char* member :
         {"\"generated\":6,\"real\":2,\"flips\":3,\"dups\":9,", "\"last_n\":3,\"slots\":4,\"flip_vblanks\":4,\"refresh_hz\":120.0,",
          "\"match_ms\":1.250,", "\"prims\":12,\"views\":2,\"pairs\":15,\"inliers\":13,",
          "\"place_camera\":30,\"place_object\":0,\"place_neighbour\":0,\"place_unchanged\":6,",
          "\"cam_angle_deg\":5.730,\"cam_shift\":5.0,", "\"verdict_ok\":1,\"rejected\":5,",
          "\"reject_why\":\"camera passes through geometry\",\"noplan_why\":\"older list invalid\",",
          "\"reproject\":1,\"np\":[0,0,4,0],\"end_ahead\":0,\"end_bp\":0,\"end_phase\":1"})
        EXPECT_NE(t.find(member), std::string::npos) << member << "\n" << t;

    uint64_t generated = 0, real = 0;
    gl_renderer_frame_gen_counts(&generated, &real);
    EXPECT_EQ(generated, 6u);
    EXPECT_EQ(real, 2u);
    gl_renderer_frame_gen_counts(nullptr, &real);
    gl_renderer_frame_gen_counts(&generated, nullptr);
}

TEST_F(FgStatus, TripShowsTheBreakerClosedUntilItReopens) {
    fg_trip("guest late");
    const std::string t = json();
    // Half a second from the trip, less what passed before the report.
    const size_t at = t.find("\"breaker_s\":");
    ASSERT_NE(at, std::string::npos) << t;
    const double left = std::strtod(t.c_str() + at + 12, nullptr);
    EXPECT_GT(left, 0.0) << t;
    EXPECT_LE(left, 0.50) << t;
    EXPECT_NE(t.find(",\"trips\":1,\"last_trip\":\"guest late\""), std::string::npos) << t;
    EXPECT_NE(t.find("\"trips_late\":1,\"trips_backed_up\":0"), std::string::npos) << t;
}

// A breaker that reopens within the next few milliseconds still reads closed: the seconds left
// round up, so the status never says 0.00 while it is not active.
TEST_F(FgStatus, BreakerAboutToReopenStillReadsClosed) {
    FgBreaker* b = fg_breaker();
    b->trips = 1;
    b->reason = "queue backed up";
    bool seen = false;
    // Each attempt leaves 4 ms; one whose report was made before the reopening decides.
    for (int attempt = 0; attempt < 1000 && !seen; ++attempt) {
        const double now = double(rt_now_ns()) * 1e-9;
        b->reopen = now + 0.004;
        fg_planner_publish(now);
        const std::string t = json();
        if (double(rt_now_ns()) * 1e-9 >= b->reopen) continue;  // it may have reopened before the report
        seen = true;
        EXPECT_NE(t.find("\"breaker_s\":0.01,\"trips\":1,\"last_trip\":\"queue backed up\""), std::string::npos) << t;
        EXPECT_EQ(t.rfind("\"enabled\":1,\"active\":0,", 0), 0u) << t;
    }
    EXPECT_TRUE(seen) << "no report came within 4 ms of the planner's record";
}

TEST_F(FgStatus, HoldRules) {
    const struct {
        int method, reason;
        double seconds;
        double held;         // 0: the hold has no effect
        const char* why;
    } cases[] = {
        {0, 0, 0.25, 0.25, "dynres stepped down"},
        {0, 7, 0.2, 0.2, "dynres stepped down"},
        {0, 1, 0.1, 0.1, "dynres over budget"},
        {0, 0, 0.0, 0.1, "dynres stepped down"},   // not positive: a tenth of a second
        {0, 1, -3.0, 0.1, "dynres over budget"},
        {1, 0, 0.25, 0.05, "dynres stepped down"},  // reprojection holds at most 0.05 s
        {1, 0, 0.0, 0.05, "dynres stepped down"},
        {1, 0, 0.02, 0.02, "dynres stepped down"},
        {1, 1, 0.1, 0.0, ""},  // over budget does not hold reprojection
        {0, 0, HUGE_VAL, 3600.0, "dynres stepped down"},  // an hour at most
        {0, 0, std::nan(""), 0.1, "dynres stepped down"},
    };
    for (const auto& c : cases) {
        fg_hold_reset();
        gl_renderer_set_frame_generation_method(c.method);
        const uint64_t before = rt_now_ns();
        gl_renderer_frame_gen_hold(c.reason, c.seconds);
        const uint64_t after = rt_now_ns();
        const uint64_t until = fg_hold_until();
        if (c.held == 0.0) {
            EXPECT_EQ(until, 0u) << c.method << " " << c.reason;
        } else {
            const auto ns = uint64_t(c.held * 1e9);
            EXPECT_GE(until, before + ns) << c.method << " " << c.reason << " " << c.seconds;
            EXPECT_LE(until, after + ns) << c.method << " " << c.reason << " " << c.seconds;
        }
        // The render thread takes the reason at its next present record.
        EXPECT_NE(json().find("\"last_hold\":\"\""), std::string::npos);
        fg_hold_take();
        EXPECT_NE(json().find(std::string("\"last_hold\":\"") + c.why + "\""), std::string::npos) << c.why;
    }
}

TEST_F(FgStatus, ShorterHoldKeepsTheDeadlineButPostsItsReason) {
    gl_renderer_frame_gen_hold(0, 0.25);
    const uint64_t long_until = fg_hold_until();
    gl_renderer_frame_gen_hold(1, 0.1);
    EXPECT_EQ(fg_hold_until(), long_until);
    fg_hold_take();
    const std::string t = json();
    EXPECT_NE(t.find("\"last_hold\":\"dynres over budget\""), std::string::npos) << t;
    EXPECT_EQ(t.find("\"held_s\":0.00,"), std::string::npos) << "a quarter second is still held";
    // A longer one extends it.
    gl_renderer_frame_gen_hold(0, 0.4);
    EXPECT_GT(fg_hold_until(), long_until);
    // Taking twice keeps the last reason.
    fg_hold_take();
    fg_hold_take();
    EXPECT_NE(json().find("\"last_hold\":\"dynres stepped down\""), std::string::npos);
}

// A hold that ends within the next few milliseconds still reads held, as the breaker does.
TEST_F(FgStatus, HoldAboutToEndStillReadsHeld) {
    bool seen = false;
    for (int attempt = 0; attempt < 1000 && !seen; ++attempt) {
        fg_hold_reset();
        gl_renderer_frame_gen_hold(0, 0.004);
        const uint64_t until = fg_hold_until();
        const std::string t = json();
        if (rt_now_ns() >= until) continue;  // it may have ended before the report
        seen = true;
        EXPECT_NE(t.find("\"held_s\":0.01,"), std::string::npos) << t;
    }
    EXPECT_TRUE(seen) << "no report came within 4 ms of the hold";
}

TEST_F(FgStatus, SwitchedOffIgnoresHoldsAndIsNotActive) {
    gl_renderer_set_frame_generation(0);
    gl_renderer_frame_gen_hold(0, 0.25);
    EXPECT_EQ(fg_hold_until(), 0u);
    fg_hold_take();
    const std::string t = json();
    EXPECT_EQ(t.rfind("\"enabled\":0,\"active\":0,", 0), 0u) << t;
    EXPECT_NE(t.find("\"held_s\":0.00,\"last_hold\":\"\""), std::string::npos) << t;
}

// The report and the holds run on the emulation thread while the render thread publishes, counts and
// takes reasons.
TEST_F(FgStatus, ReadsWhileTheRenderThreadWrites) {
    std::atomic<int> stop{0};
    std::thread render([&stop] {
        for (uint32_t i = 0; !stop.load(); ++i) {
            FgCamFit fit{};
            fit.prims = fit.view_count = i & 3;
            fg_fit_publish(&fit);
            fg_counters().generated.fetch_add(1, std::memory_order_relaxed);
            fg_planner_publish(1.0);
            fg_hold_take();
        }
    });
    for (int i = 0; i < 200; ++i) {
        gl_renderer_frame_gen_hold(i & 1, 0.1);
        EXPECT_EQ(json().rfind("\"enabled\":1,", 0), 0u);
    }
    stop = 1;
    render.join();
}

// The render thread adds measured costs while the frame loop reads the totals: the count and the sum
// are always one pair, and the generated count comes with them.
TEST_F(FgStatus, CostTotalsAreReadAsOnePair) {
    constexpr uint64_t kCost = 1000003;
    uint64_t measured0 = 0, total0 = 0;
    gl_renderer_frame_gen_costs(nullptr, &measured0, &total0);
    std::atomic<int> stop{0};
    std::thread render([&stop] {
        for (int i = 0; i < 20000 && !stop.load(); ++i) {
            fg_counters().generated.fetch_add(1, std::memory_order_relaxed);
            fg_gen_costs_add(kCost);
        }
    });
    uint64_t last = 0;
    for (int i = 0; i < 2000; ++i) {
        uint64_t generated = 0, measured = 0, total = 0;
        gl_renderer_frame_gen_costs(&generated, &measured, &total);
        ASSERT_EQ(total - total0, (measured - measured0) * kCost) << "a torn pair";
        EXPECT_GE(measured, last);
        last = measured;
    }
    stop = 1;
    render.join();
    uint64_t generated = 0, measured = 0, total = 0;
    gl_renderer_frame_gen_costs(&generated, &measured, &total);
    EXPECT_EQ(generated, measured - measured0) << "the generated count is the shown-frame counter";
    // Any pointer may be absent.
    gl_renderer_frame_gen_costs(nullptr, nullptr, nullptr);
    gl_renderer_frame_gen_costs(nullptr, nullptr, &total);
    EXPECT_EQ(total - total0, generated * kCost);
}

}  // namespace

}  // namespace fg_status_test
