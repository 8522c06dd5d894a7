// Per-vblank frame loop: golden call traces with recording services.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include <string>
#include <vector>

#include "tests/frontend/frame_clock_fixture.h"
#include "frontend/frame_loop/input/event_pump.h"
#include "frontend/frame_loop/frame_loop.h"
#include "frontend/frame_loop/frame_services.h"
#include "frontend/frame_loop/host_menus/host_osd.h"
#include "frontend/frame_loop/presenting/netplay_present.h"
#include "frontend/frame_loop/presenting/present_cadence.h"
#include "gpu/gpu_registers.h"
#include "gpu/opengl/framegen/fg_pacing.h"
#include "runtime/clock/host_frame.h"
#include "state/netplay.h"
#include "state/selfcheck.h"
#include "support/scratch_dir.h"

namespace frame_loop_trace_test {

namespace {

std::vector<std::string> g_trace;
int g_drain_result = 1;
int g_engaged = 0;

void note(const std::string& step) { g_trace.push_back(step); }

FrameLoopServices recording_services() {
    FrameLoopServices s{};
    s.debug_server_poll = [] { note("debug_poll"); };
    s.input_route_boundary = [] { return note("route_boundary"), -1; };
    s.input_route_release_override = [] { return -1; };
    s.debug_input_override = [] { return 0xFFF7; };
    s.debug_input_override_port2 = [] { return -1; };
    s.overlay_autocapture_tick = [] { note("autocapture"); };
    s.code_provider_poll = [] { note("provider_poll"); };
    s.disc_auto_poll = [] { return note("disc_poll"), 0; };
    s.sample_pad = [](int word) { note("sample_pad " + std::to_string(word)); };
    s.sample_headless_pad = [](int word) { note("sample_headless_pad " + std::to_string(word)); };
    s.env_pad_hold_apply = [] { note("pad_hold"); };
    s.selfcheck_finish_frame = [](int) { note("selfcheck_finish"); };
    s.selfcheck_flush_load = [] { note("selfcheck_flush"); };
    s.load_acceleration_step = [] { return g_engaged; };
    s.audio_pump = [](int sink) { note("audio_pump " + std::to_string(sink)); };
    s.mod_frame_hooks = [] { note("mod_hooks"); };
    s.drain_events = [] { return note("drain"), g_drain_result; };
    s.pace = [](double period) { return note("pace " + std::to_string(int(period * 100))), uint64_t(0); };
    s.present = [](int word) { note("present " + std::to_string(word)); };
    return s;
}

class FrameLoopTrace : public testing::Test {
protected:
    void SetUp() override {
        g_trace.clear();
        g_drain_result = 1;
        g_engaged = 0;
        frame_loop_reset();
        present_cadence_reset();
        event_pump_reset();
        host_osd_reset();
    }
    void TearDown() override {
        psx_netplay_set_session_for_test(nullptr);
        gpu_reset_state(1);
        frame_loop_reset();
        present_cadence_reset();
        event_pump_reset();
        host_osd_reset();
        psx_host_frame_counter_register(nullptr);
    }
    static void start(int headless, int turbo_loads = 0, int multiplier = 1) {
        FrameLoopConfig config;
        config.headless = headless;
        config.turbo_loads = turbo_loads;
        config.load_multiplier = multiplier;
        config.turbo_audio_sink = 1;
        frame_loop_init(&config);
        const FrameLoopServices services = recording_services();
        frame_loop_set_services(&services);
    }
    // Starts a windowed loop with the FPS readout on and presents 32 frames over just over a
    // second by the performance counter; what the readout wrote meanwhile.
    static std::string fps_readout_second() {
        frame_test::install_clock(1000000000ull);
        start(0);
        fps_telemetry_toggle();  // on
        testing::internal::CaptureStderr();
        sdl_vblank_present();  // stamps
        for (int i = 0; i < 30; ++i) sdl_vblank_present();
        frame_test::clock_now() += 1000000000ull;  // 31 frames in just over a second
        sdl_vblank_present();
        const std::string lines = testing::internal::GetCapturedStderr();
        frame_test::uninstall_clock();
        return lines;
    }
};

const std::vector<std::string> kNormalVblank = {
    "debug_poll",   "route_boundary", "autocapture",      "provider_poll", "disc_poll",   "drain",
    "sample_pad 65527", "pad_hold",   "selfcheck_finish", "audio_pump 0",  "mod_hooks",   "pace 1668",
    "present 65527",    "selfcheck_flush"};

TEST_F(FrameLoopTrace, NormalVblankRunsEveryStepInOrderAndPacesOnce) {
    start(0);
    sdl_vblank_present();
    EXPECT_EQ(g_trace, kNormalVblank);
    EXPECT_EQ(frame_loop_frame_count(), 1u);
    EXPECT_EQ(psx_host_frame_count(), 1u) << "the one frame counter is registered with every area";
}

TEST_F(FrameLoopTrace, TheSelfChecksReplayedInputReplacesPadSampling) {
    const struct {
        int state;
        bool sampled;
    } cases[] = {{1, true}, {3, true}, {4, false}, {5, false}};
    for (const auto& c : cases) {
        g_trace.clear();
        start(0);
        psx_selfcheck_set_state_for_test(c.state);
        sdl_vblank_present();
        psx_selfcheck_reset_for_test();
        const bool sampled = std::count(g_trace.begin(), g_trace.end(), "sample_pad 65527") == 1;
        const bool held = std::count(g_trace.begin(), g_trace.end(), "pad_hold") == 1;
        EXPECT_EQ(sampled, c.sampled) << c.state;
        EXPECT_EQ(held, c.sampled) << c.state;
        EXPECT_EQ(std::count(g_trace.begin(), g_trace.end(), "selfcheck_finish"), 1) << c.state;
    }
}

TEST_F(FrameLoopTrace, HeadlessNeverDrainsPacesNorPresents) {
    start(1);
    for (int i = 0; i < 3; ++i) sdl_vblank_present();
    const std::vector<std::string> vblank = {"debug_poll",   "route_boundary", "autocapture", "provider_poll",
                                             "disc_poll",    "sample_headless_pad 65527", "pad_hold",
                                             "selfcheck_finish", "audio_pump 0", "mod_hooks", "selfcheck_flush"};
    std::vector<std::string> expected;
    for (int i = 0; i < 3; ++i) expected.insert(expected.end(), vblank.begin(), vblank.end());
    EXPECT_EQ(g_trace, expected);
    EXPECT_EQ(frame_loop_frame_count(), 3u);
}

TEST_F(FrameLoopTrace, HeadlessWithTheRealPacerNeverSleeps) {
    frame_test::install_clock(1000000000ull);
    const FrameLoopConfig config{.headless = 1};
    frame_loop_init(&config);
    for (int i = 0; i < 5; ++i) sdl_vblank_present();
    EXPECT_TRUE(frame_test::sleeps().empty());
    EXPECT_EQ(*frame_loop_pacer(), 0u) << "the pacer was never asked";
    frame_test::uninstall_clock();
}

TEST_F(FrameLoopTrace, DrainReturningZeroEndsTheVblankBeforeInput) {
    start(0);
    g_drain_result = 0;
    sdl_vblank_present();
    EXPECT_EQ(g_trace, (std::vector<std::string>{"debug_poll", "route_boundary", "autocapture", "provider_poll",
                                                 "disc_poll", "drain", "selfcheck_flush"}));
}

TEST_F(FrameLoopTrace, LockedFastForwardPacesEveryVblankAndPresentsOneInN) {
    start(0);
    setenv("PSX_FAST_FORWARD_SPEED", "2.5", 1);
    fast_forward_set_locked(1);
    std::vector<std::string> paces_and_presents;
    for (int i = 0; i < 6; ++i) sdl_vblank_present();
    for (const std::string& step : g_trace) {
        if (step.rfind("pace", 0) == 0 || step.rfind("present", 0) == 0) paces_and_presents.push_back(step);
    }
    unsetenv("PSX_FAST_FORWARD_SPEED");
    // period / 2.5 = 6.673 ms on every vblank; one vblank in ceil(2.5) = 3 is presented.
    EXPECT_EQ(paces_and_presents, (std::vector<std::string>{"pace 667", "pace 667", "pace 667", "present 65527",
                                                            "pace 667", "pace 667", "pace 667", "present 65527"}));
}

TEST_F(FrameLoopTrace, UnlimitedFastForwardNeverWaitsAndPresentsOneInFour) {
    start(0);
    setenv("PSX_FAST_FORWARD_SPEED", "max", 1);
    fast_forward_set_locked(1);
    for (int i = 0; i < 8; ++i) sdl_vblank_present();
    unsetenv("PSX_FAST_FORWARD_SPEED");
    int paces = 0, presents = 0;
    for (const std::string& step : g_trace) {
        paces += step.rfind("pace", 0) == 0;
        presents += step.rfind("present", 0) == 0;
    }
    EXPECT_EQ(paces, 0);
    EXPECT_EQ(presents, 2);
}

TEST_F(FrameLoopTrace, LoadAccelerationPresentsOneVblankInThirtyAndSinksAudio) {
    start(0, 1, 4);
    g_engaged = 1;
    int presents = 0, paces = 0, sinks = 0;
    for (int i = 0; i < 60; ++i) sdl_vblank_present();
    for (const std::string& step : g_trace) {
        presents += step.rfind("present", 0) == 0;
        paces += step == "pace 417";  // 16.683 ms / 4
        sinks += step == "audio_pump 1";
    }
    EXPECT_EQ(presents, 2);
    EXPECT_EQ(paces, 60);
    EXPECT_EQ(sinks, 60);
    EXPECT_EQ(frame_loop_turbo_frames(), 60u);
    g_engaged = 0;
    g_trace.clear();
    sdl_vblank_present();
    EXPECT_EQ(g_trace, kNormalVblank) << "the first vblank after it is presented";
}

TEST_F(FrameLoopTrace, UnavailableDiscRequestShowsItsMessage) {
    start(1);
    FrameLoopServices services = recording_services();
    services.disc_auto_poll = [] { return 2; };
    frame_loop_set_services(&services);
    sdl_vblank_present();
    EXPECT_STREQ(host_osd_message_text(), "Disc unavailable. Open game menu to choose another.");
}

TEST_F(FrameLoopTrace, FrameReportIntervalIsReadOnTheFirstVblank) {
    struct Case {
        const char* value;
        const char* first_line;
    };
    for (const Case c : {Case{"250", "psxzorv: frame report every 250 ms\n"}, Case{"-5", ""}, Case{"0", ""}}) {
        frame_loop_reset();
        start(1);
        setenv("PSX_FRAME_REPORT_MS", c.value, 1);
        testing::internal::CaptureStdout();
        sdl_vblank_present();
        sdl_vblank_present();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.first_line) << c.value;
    }
    unsetenv("PSX_FRAME_REPORT_MS");
}

TEST_F(FrameLoopTrace, FrameReportRatesTheFramesThatFrameGenerationShowed) {
    fg_pacing_reset();
    fg_counters().generated = 500;
    fg_counters().real = 200;
    frame_test::install_clock(1000000000ull);
    start(1);
    setenv("PSX_FRAME_REPORT_MS", "1", 1);
    testing::internal::CaptureStdout();
    sdl_vblank_present();  // the baselines
    fg_counters().generated += 90;
    fg_counters().real += 30;
    frame_test::clock_now() += 2000000000ull;  // two seconds by the performance counter
    std::this_thread::sleep_for(std::chrono::milliseconds(3));  // past the interval by the wall clock
    sdl_vblank_present();
    const std::string lines = testing::internal::GetCapturedStdout();
    frame_test::uninstall_clock();
    unsetenv("PSX_FRAME_REPORT_MS");
    fg_pacing_reset();
    EXPECT_NE(lines.find(" gen_fps=45.0 real_fps=15.0\n"), std::string::npos) << lines;
}

TEST_F(FrameLoopTrace, FpsReadoutReportsOncePerSecond) {
    const std::string lines = fps_readout_second();
    EXPECT_NE(lines.find("[FPS] game: 31.0 fps (0.52x) | frames: 32\n"), std::string::npos) << lines;
    const uint32_t* status = nullptr;
    int w = 0, h = 0;
    EXPECT_EQ(host_osd_image(&status, &w, &h), 1);
    EXPECT_EQ(std::string(host_osd_message_text()), "FPS readout on");
    fps_telemetry_toggle();
    EXPECT_STREQ(host_osd_message_text(), "FPS readout off");
}

uint64_t g_decodes = 0;
int g_xa = 0;

TEST_F(FrameLoopTrace, TheFpsReadoutOfATimedSessionCarriesItsFrameTimesAndPresentGaps) {
    testsupport::ScopedEnv timing_switch("PSX_NETPLAY_TIMING", "1");
    PsxNetplayTestSession session{};
    session.local_port = -1;
    session.active = 1;
    psx_netplay_set_session_for_test(&session);
    for (const uint64_t t : {1000, 1020, 1060}) netplay_note_present_at(t);  // gaps of 20 and 40 ms
    // The session's figures, counted without its answers changing the vblank.
    session.active = 0;
    session.timing = PsxNetplayTimingStats{60, 300.0, 60.0, 15};
    psx_netplay_set_session_for_test(&session);
    const std::string lines = fps_readout_second();
    fps_telemetry_toggle();
    EXPECT_NE(lines.find("[FPS] game: 31.0 fps (0.52x) | frames: 32 | guest=5.00 ms/f admit=1.00 ms/f replay=25% "
                         "present_gap_p95=20 ms max=40 ms (n=2)\n"),
              std::string::npos)
        << lines;
    PsxNetplayTimingStats after{};
    EXPECT_EQ(psx_netplay_timing_stats(&after), 0) << "the totals are cleared with the gaps";
    uint32_t p95 = 0, longest = 0;
    EXPECT_EQ(netplay_present_gaps_take(&p95, &longest), 0);
}

TEST_F(FrameLoopTrace, ASessionsMoviePresentsAndPacesOneVblankInTheDivider) {
    testsupport::ScopedEnv divider("PSX_NET_FMV_PRESENT_DIV", "3");
    PsxNetplayTestSession session{};
    session.local_port = -1;
    session.active = 1;
    psx_netplay_set_session_for_test(&session);
    gpu_reset_state(1);
    gpu_write_gp1(0x08000011);  // 320 wide, 24-bit
    gpu_write_gp1(0x03000000);
    start(0);
    FrameLoopServices services = recording_services();
    services.mdec_recently_active = [](uint32_t units) { return units == 8 ? 1 : 0; };
    frame_loop_set_services(&services);
    for (int i = 0; i < 6; ++i) sdl_vblank_present();
    EXPECT_EQ(std::count(g_trace.begin(), g_trace.end(), "present 65527"), 2);
    const auto paced = [](const std::string& t) { return t.rfind("pace", 0) == 0; };
    EXPECT_EQ(std::count_if(g_trace.begin(), g_trace.end(), paced), 2)
        << "a vblank the divider passes over is neither presented nor paced";
    g_trace.clear();
    services.mdec_recently_active = [](uint32_t) { return 0; };
    frame_loop_set_services(&services);
    for (int i = 0; i < 3; ++i) sdl_vblank_present();
    EXPECT_EQ(std::count(g_trace.begin(), g_trace.end(), "present 65527"), 3) << "no movie output, no divider";
}

TEST_F(FrameLoopTrace, ASessionHoldingItsTipShowsTheLastPictureInsteadOfPresenting) {
    PsxNetplayTestSession session{};
    session.local_port = -1;
    session.active = 1;
    session.holding_tip = 1;
    psx_netplay_set_session_for_test(&session);
    start(0);
    for (int i = 0; i < 3; ++i) sdl_vblank_present();
    EXPECT_EQ(std::count(g_trace.begin(), g_trace.end(), "present 65527"), 0);
    session.holding_tip = 0;
    psx_netplay_set_session_for_test(&session);
    sdl_vblank_present();
    EXPECT_EQ(std::count(g_trace.begin(), g_trace.end(), "present 65527"), 1);
}

TEST_F(FrameLoopTrace, MovieSkipHoldsStartForFourVblanksAndMutesEightMore) {
    FrameLoopConfig config;
    config.headless = 1;
    config.movie_skip.auto_skip_fmv = 1;
    frame_loop_init(&config);
    FrameLoopServices services = recording_services();
    services.mdec_decode_count = [] { return g_decodes; };
    services.xa_stream_playing = [] { return g_xa; };
    services.set_pad1_buttons = [](int buttons) { note("pad1 " + std::to_string(buttons)); };
    frame_loop_set_services(&services);
    g_decodes = 0;
    g_xa = 1;
    std::vector<std::string> per_vblank;
    for (int i = 0; i < 14; ++i) {
        if (i == 1) g_decodes = 1;  // a movie frame decoded on vblank 1 only
        g_trace.clear();
        sdl_vblank_present();
        std::string steps;
        for (const std::string& step : g_trace) {
            if (step == "pad1 65527") steps += "S";
            if (step.rfind("audio_pump", 0) == 0) steps += "A";
        }
        per_vblank.push_back(steps);
    }
    EXPECT_EQ(per_vblank, (std::vector<std::string>{"A", "S", "S", "S", "S", "", "", "", "", "", "", "", "", "A"}));
}

TEST_F(FrameLoopTrace, MovieSkipWithATotalTableWritesTheEndTotal) {
    FrameLoopConfig config;
    config.headless = 1;
    config.movie_skip.auto_skip_fmv = 1;
    config.movie_skip.total_table = 0x80100000;
    config.movie_skip.movie_id = 0x80100100;
    config.movie_skip.no_xa = 1;
    frame_loop_init(&config);
    FrameLoopServices services = recording_services();
    services.mdec_decode_count = [] { return g_decodes; };
    services.xa_stream_playing = [] { return 0; };
    services.read_byte = [](uint32_t address) { return uint8_t(address == 0x80100100 ? 5 : 0); };
    services.write_half = [](uint32_t address, uint16_t value) {
        char text[64];
        std::snprintf(text, sizeof text, "write %08X %u", address, value);
        note(text);
    };
    frame_loop_set_services(&services);
    g_decodes = 7;
    g_trace.clear();
    sdl_vblank_present();
    EXPECT_NE(std::find(g_trace.begin(), g_trace.end(), "write 8010000A 3"), g_trace.end());
}

int g_menu_open = 0;
int g_rewind_open = 0;
int g_pause_depth = 0;

FrameLoopServices menu_services() {
    FrameLoopServices s = recording_services();
    s.host_pause_service = [] { note("pause_service"); };
    s.rewind_note_frame = [] { note("rewind_note"); };
    s.rewind_present_tick = [](uint64_t) { note("rewind_tick"); };
    s.runtime_menu_is_open = [] { return g_menu_open; };
    s.rewind_is_open = [] { return g_rewind_open; };
    s.host_pause_depth = [] { return g_pause_depth; };
    s.runtime_menu_host_loop = [] { note("menu_loop"); };
    s.rewind_host_pause_loop = [] { note("rewind_loop"); };
    s.host_pause_loop = [] { note("pause_loop"); };
    return s;
}

TEST_F(FrameLoopTrace, ModalLoopsRunAfterTheDrainOnlyWhileTheirOverlayIsOpen) {
    struct Case {
        int menu, rewind, pause;
        std::vector<std::string> loops;
    };
    const Case cases[] = {
        {0, 0, 0, {}},
        {1, 0, 0, {"menu_loop"}},
        {0, 1, 2, {"rewind_loop", "pause_loop"}},
        {1, 1, 1, {"menu_loop", "rewind_loop", "pause_loop"}},
    };
    for (const Case& c : cases) {
        frame_loop_reset();
        start(0);
        const FrameLoopServices services = menu_services();
        frame_loop_set_services(&services);
        g_menu_open = c.menu;
        g_rewind_open = c.rewind;
        g_pause_depth = c.pause;
        g_trace.clear();
        sdl_vblank_present();
        std::vector<std::string> expected = {"debug_poll", "route_boundary", "autocapture", "provider_poll",
                                             "disc_poll", "drain", "pause_service", "rewind_note", "rewind_tick"};
        expected.insert(expected.end(), c.loops.begin(), c.loops.end());
        expected.insert(expected.end(), {"sample_pad 65527", "pad_hold"});
        const std::vector<std::string> head(g_trace.begin(), g_trace.begin() + std::min(g_trace.size(), expected.size()));
        EXPECT_EQ(head, expected) << c.menu << c.rewind << c.pause;
    }
    g_menu_open = g_rewind_open = g_pause_depth = 0;
}

TEST_F(FrameLoopTrace, HeadlessRunsOnlyTheMenuAndPauseLoops) {
    start(1);
    const FrameLoopServices services = menu_services();
    frame_loop_set_services(&services);
    g_menu_open = g_rewind_open = g_pause_depth = 1;
    sdl_vblank_present();
    g_menu_open = g_rewind_open = g_pause_depth = 0;
    EXPECT_EQ(g_trace, (std::vector<std::string>{"debug_poll", "route_boundary", "autocapture", "provider_poll",
                                                 "disc_poll", "menu_loop", "pause_loop",
                                                 "sample_headless_pad 65527", "pad_hold", "selfcheck_finish",
                                                 "audio_pump 0", "mod_hooks", "selfcheck_flush"}));
}

TEST_F(FrameLoopTrace, RenderThreadRequestIsReportedOnceAsNotStarted) {
    FrameLoopConfig config;
    config.headless = 1;
    config.render_thread = 1;
    config.frame_generation = 1;
    frame_loop_init(&config);
    testing::internal::CaptureStdout();
    sdl_vblank_present();
    sdl_vblank_present();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "psxzorv: render thread requested but not started (needs the OpenGL backend without netplay, frame "
              "interpolation or a 24-bit display)\n"
              "psxzorv: Smooth motion (frame generation) needs the render thread; off\n");
}

TEST_F(FrameLoopTrace, CompletedInputRouteEndsTheProcessWithItsStatus) {
    start(1);
    FrameLoopServices services = recording_services();
    services.input_route_boundary = [] { return 7; };
    frame_loop_set_services(&services);
    EXPECT_EXIT(sdl_vblank_present(), testing::ExitedWithCode(7), "");
}

}  // namespace

}  // namespace frame_loop_trace_test
