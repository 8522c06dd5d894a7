// Runtime performance accounting and the post-load probe of the frame loop, on headless vblanks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "frame_clock_fixture.h"
#include "frontend/frame_loop/frame_loop.h"
#include "frontend/frame_loop/frame_services.h"
#include "frontend/frame_loop/telemetry/post_load_probe.h"
#include "frontend/frame_loop/telemetry/runtime_perf.h"
#include "gpu/gpu_registers.h"
#include "gpu/backend.h"
#include "gpu/opengl/gl_internal.h"
#include "gpu/opengl/gl_services.h"
#include "tests/gpu/opengl/gl_session.h"
#include "runtime/clock/host_frame.h"

namespace frame_perf_test {

namespace {

int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

class FramePerf : public testing::Test {
protected:
    void SetUp() override { clear(); }
    void TearDown() override {
        clear();
        psx_host_frame_counter_register(nullptr);
    }
    static void clear() {
        for (const char* v : {"PSX_RUNTIME_PERF_DIAG", "PSX_RUNTIME_PERF_DIAG_MS", "PSX_BENCH_WINDOW",
                              "PSX_POST_LOAD_PROBE"}) {
            unsetenv(v);
        }
        frame_loop_reset();
    }
    static void start_headless(const FrameLoopServices& services = {}) {
        const FrameLoopConfig config{.headless = 1};
        frame_loop_init(&config);
        frame_loop_set_services(&services);
    }
};

TEST_F(FramePerf, SettingsAreReadOnTheFirstVblankWithTheirMessages) {
    struct Case {
        const char* interval;
        const char* window;
        const char* out;
        const char* err;
    };
    const Case cases[] = {
        {nullptr, nullptr, "psxzorv: runtime perf diagnostics enabled: interval=5000 ms\n", ""},
        {"100", "10:20", "psxzorv: runtime perf diagnostics enabled: interval=250 ms, bench=10:20\n", ""},
        {"700000", nullptr, "psxzorv: runtime perf diagnostics enabled: interval=600000 ms\n", ""},
        {"abc", nullptr, "psxzorv: runtime perf diagnostics enabled: interval=5000 ms\n",
         "psxzorv: ignoring invalid PSX_RUNTIME_PERF_DIAG_MS='abc'\n"},
        {"300ms", nullptr, "psxzorv: runtime perf diagnostics enabled: interval=5000 ms\n",
         "psxzorv: ignoring invalid PSX_RUNTIME_PERF_DIAG_MS='300ms'\n"},
    };
    for (const Case& c : cases) {
        clear();
        setenv("PSX_RUNTIME_PERF_DIAG", "1", 1);
        if (c.interval) setenv("PSX_RUNTIME_PERF_DIAG_MS", c.interval, 1);
        if (c.window) setenv("PSX_BENCH_WINDOW", c.window, 1);
        start_headless();
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        sdl_vblank_present();
        sdl_vblank_present();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.out) << (c.interval ? c.interval : "-");
        EXPECT_EQ(err, c.err);
    }
}

TEST_F(FramePerf, RefusedBenchWindowsAreReportedAndIgnored) {
    for (const char* window : {"10:10", "0:5", "5:", "", "5:9x", "9:5"}) {
        clear();
        setenv("PSX_RUNTIME_PERF_DIAG", "1", 1);
        setenv("PSX_BENCH_WINDOW", window, 1);
        start_headless();
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        for (int i = 0; i < 12; ++i) sdl_vblank_present();
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  std::string("psxzorv: ignoring invalid PSX_BENCH_WINDOW='") + window +
                      "' (expected start:end, start >= 1, end > start)\n");
        EXPECT_EQ(out.find("[BENCH]"), std::string::npos) << window;
        EXPECT_EQ(out.find("bench="), std::string::npos) << window;
    }
}

TEST_F(FramePerf, OffByDefault) {
    start_headless();
    testing::internal::CaptureStdout();
    for (int i = 0; i < 3; ++i) sdl_vblank_present();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(runtime_perf_section_begin(), 0u) << "accounting stays off";
}

TEST_F(FramePerf, BenchWindowPrintsOneLineAtItsEndFrame) {
    setenv("PSX_RUNTIME_PERF_DIAG", "1", 1);
    setenv("PSX_BENCH_WINDOW", "10:20", 1);
    start_headless();
    testing::internal::CaptureStdout();
    for (int i = 0; i < 19; ++i) sdl_vblank_present();
    const std::string before = testing::internal::GetCapturedStdout();
    testing::internal::CaptureStdout();
    for (int i = 0; i < 10; ++i) sdl_vblank_present();
    const std::string after = testing::internal::GetCapturedStdout();
    EXPECT_EQ(count(before, "[BENCH]"), 0);
    EXPECT_EQ(count(after, "[BENCH] window=10:20 frames=10 wall_ms="), 1) << after;
    EXPECT_NE(after.find(" dirty_insns=+0 dirty_dispatches=+0 overlay_native=+0"), std::string::npos);
}

TEST_F(FramePerf, PacerWaitsGuestWorkAndCadenceLines) {
    frame_test::install_clock(1000000000ull);
    setenv("PSX_RUNTIME_PERF_DIAG", "1", 1);
    setenv("PSX_RUNTIME_PERF_DIAG_MS", "250", 1);
    setenv("PSX_BENCH_WINDOW", "1:7", 1);
    FrameLoopConfig config;  // windowed, with recorded steps
    frame_loop_init(&config);
    FrameLoopServices s{};
    s.drain_events = [] { return 1; };
    s.pace = [](double) { return uint64_t(5000); };
    s.present = [](int) {};
    frame_loop_set_services(&s);
    testing::internal::CaptureStdout();
    for (int i = 0; i < 8; ++i) {
        sdl_vblank_present();
        frame_test::clock_now() += 100000000ull;  // 100 ms of guest work
    }
    const std::string out = testing::internal::GetCapturedStdout();
    frame_test::uninstall_clock();
    // The window is frames 1 to 7: seven pacing waits of 5 µs, one per presented vblank, and the
    // guest's 100 ms between each two of them.
    EXPECT_NE(out.find("[BENCH] window=1:7 frames=6 "), std::string::npos) << out;
    EXPECT_NE(out.find(" guest_work_ms=600.0"), std::string::npos) << out;
    EXPECT_NE(out.find(" pacer_ms=0.035 "), std::string::npos) << out;
    EXPECT_EQ(count(out, "psxzorv: runtime cadence: guest="), 2) << out;  // after 300 ms and 600 ms
    EXPECT_EQ(count(out, "psxzorv: GL readback=0.0/s cpu_mirrored_prims=0.0/s\n"), 2);
    EXPECT_NE(out.find("work guest=99"), std::string::npos) << "about 1,000 ms of guest work a second";
}

TEST_F(FramePerf, TheCadenceLineCarriesTheRenderersReadBacksPerSecond) {
    const uint64_t readbacks = g_gl_coh.readbacks, cpu_rects = g_gl_coh.cpu_rects;
    frame_test::install_clock(1000000000ull);
    setenv("PSX_RUNTIME_PERF_DIAG", "1", 1);
    setenv("PSX_RUNTIME_PERF_DIAG_MS", "250", 1);
    start_headless();
    testing::internal::CaptureStdout();
    for (int i = 0; i < 8; ++i) {
        sdl_vblank_present();
        g_gl_coh.readbacks += 3;  // 30 a second at 100 ms a vblank
        g_gl_coh.cpu_rects += 12;
        frame_test::clock_now() += 100000000ull;
    }
    const std::string out = testing::internal::GetCapturedStdout();
    frame_test::uninstall_clock();
    g_gl_coh.readbacks = readbacks;
    g_gl_coh.cpu_rects = cpu_rects;
    EXPECT_EQ(count(out, "psxzorv: GL readback=30.0/s cpu_mirrored_prims=120.0/s\n"), 2) << out;
    EXPECT_NE(out.find("GL upload=0.0 calls/s 0.0 rect/s 0.00 Mpix/s, cpu=0.0 tex=0.0 draw=0.0 ms/s"),
              std::string::npos)
        << "no uploads in a run without the renderer";
}

// With the OpenGL renderer uploading a 256 x 256 block twice a vblank, the cadence line carries its
// flush, rectangle and pixel rates.
class FramePerfUploads : public GlSessionTest {
protected:
    void TearDown() override {
        for (const char* v : {"PSX_RUNTIME_PERF_DIAG", "PSX_RUNTIME_PERF_DIAG_MS"}) unsetenv(v);
        frame_loop_reset();
        gl_uploads_perf_configure(nullptr);
        stop_renderer();
    }
};

TEST_F(FramePerfUploads, TheCadenceLineCarriesTheRenderersUploadRates) {
    ASSERT_TRUE(start_on_black_vram(1)) << session_->error();
    gl_uploads_perf_configure("1");
    frame_test::install_clock(1000000000ull);
    setenv("PSX_RUNTIME_PERF_DIAG", "1", 1);
    setenv("PSX_RUNTIME_PERF_DIAG_MS", "250", 1);
    frame_loop_reset();
    const FrameLoopConfig config{.headless = 1};
    frame_loop_init(&config);
    const FrameLoopServices services{};
    frame_loop_set_services(&services);
    const std::vector<uint16_t> block(256 * 256, 0x7FFF);
    testing::internal::CaptureStdout();
    for (int i = 0; i < 8; ++i) {
        sdl_vblank_present();
        gl_backend_get()->vram_transfer_in(0, 0, 256, 256, block.data());
        gl_backend_get()->vram_transfer_in(512, 256, 256, 256, block.data());
        gl_renderer_flush_cpu_uploads();  // one flush of two rectangles, 131,072 pixels
        frame_test::clock_now() += 100000000ull;
    }
    const std::string out = testing::internal::GetCapturedStdout();
    frame_test::uninstall_clock();
    EXPECT_EQ(count(out, "GL upload=10.0 calls/s 20.0 rect/s 1.31 Mpix/s, cpu="), 2) << out;
}

int g_vblank = 0;

TEST_F(FramePerf, PostLoadProbeTracesThreeHundredVblanks) {
    setenv("PSX_POST_LOAD_PROBE", "1", 1);
    FrameLoopServices s{};
    s.disc_auto_poll = [] { return gpu_write_gp0(0), 0; };  // the GPU receives a command every vblank
    start_headless(s);
    testing::internal::CaptureStderr();
    frame_loop_note_savestate_loaded();
    for (int i = 0; i < 310; ++i) sdl_vblank_present();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind("savestate: post_load_probe armed (300 vblanks; PSX_POST_LOAD_PROBE=1; live_pc/ci/adv diag on)\n",
                        0),
              0u);
    std::vector<int> printed;
    for (size_t at = err.find("post_load_probe #"); at != std::string::npos; at = err.find("post_load_probe #", at + 1)) {
        printed.push_back(std::atoi(err.c_str() + at + 17));
    }
    std::vector<int> expected;
    for (int n = 1; n <= 300; ++n) {
        if (n <= 32 || n % 15 == 0 || n == 300) expected.push_back(n);
    }
    EXPECT_EQ(printed, expected) << "no stalled vblank: the first 32, every 15th and the last";
    EXPECT_NE(err.find("post_load_probe DONE: n=300 "), std::string::npos);
    EXPECT_EQ(err.find("post_load_probe #301"), std::string::npos);
}

TEST_F(FramePerf, PostLoadProbeReportsAStallWhenCommandsResume) {
    setenv("PSX_POST_LOAD_PROBE", "1", 1);
    g_vblank = 0;
    FrameLoopServices s{};
    s.disc_auto_poll = [] {
        ++g_vblank;
        if (g_vblank < 40 || g_vblank > 42) gpu_write_gp0(0);
        return 0;
    };
    start_headless(s);
    testing::internal::CaptureStderr();
    frame_loop_note_savestate_loaded();
    for (int i = 0; i < 45; ++i) sdl_vblank_present();
    const std::string err = testing::internal::GetCapturedStderr();
    frame_loop_reset();
    for (int n : {40, 41, 42}) {
        EXPECT_NE(err.find("post_load_probe #" + std::to_string(n) + ": "), std::string::npos) << "stalled " << n;
    }
    EXPECT_EQ(err.find("post_load_probe #44: "), std::string::npos);
    EXPECT_NE(err.find("post_load_probe STALL_END at #43 after 3 vblanks ("), std::string::npos) << err;
    EXPECT_NE(err.find("post_load_probe live_pcs (end): 0x00000000\u00d73\n"), std::string::npos);
}

TEST_F(FramePerf, PostLoadProbeNeedsTheSwitch) {
    for (const char* value : {"0", "yes", ""}) {
        setenv("PSX_POST_LOAD_PROBE", value, 1);
        testing::internal::CaptureStderr();
        frame_loop_note_savestate_loaded();
        post_load_probe_tick(0, 1);
        EXPECT_EQ(testing::internal::GetCapturedStderr().find("post_load_probe"), std::string::npos) << value;
    }
}

}  // namespace

}  // namespace frame_perf_test
