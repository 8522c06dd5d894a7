// The frame loop's audio hand-off: which vblanks sink the sound, the sink's entry and exit, the
// movie-skip fade-out, mute and unmute, with the real pump on SDL's dummy audio device.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices/audio/audio_trace.h"
#include "devices/spu/spu_output_ring.h"
#include "frame_clock_fixture.h"
#include "frontend/audio/audio_pump.h"
#include "frontend/audio/audio_sync.h"
#include "frontend/audio/host_audio_setup.h"
#include "frontend/audio/host_audio_stream.h"
#include "frontend/frame_loop/input/event_pump.h"
#include "frontend/frame_loop/frame_loop.h"
#include "frontend/frame_loop/frame_services.h"
#include "frontend/frame_loop/host_menus/host_osd.h"
#include "frontend/frame_loop/presenting/present_cadence.h"
#include "runtime/clock/host_frame.h"
#include "tests/frontend/audio/audio_path_reset.h"
#include "support/scratch_dir.h"

namespace frame_audio_test {

namespace {

using testsupport::ScopedEnv;

std::vector<int> g_pumps;  // the sink argument of each pump call
int g_engaged = 0;
int g_boot_turbo = 0;
uint64_t g_decodes = 0;

std::vector<AudioTraceEvent> mute_events() {
    std::vector<AudioTraceEvent> all(256);
    all.resize(audio_trace_events_get(all.data(), uint32_t(all.size())));
    std::vector<AudioTraceEvent> out;
    for (const AudioTraceEvent& e : all) {
        if (e.kind == AUDIO_EVENT_MUTE || e.kind == AUDIO_EVENT_UNMUTE) out.push_back(e);
    }
    return out;
}

void reset_all() {
    frame_loop_reset();
    present_cadence_reset();
    event_pump_reset();
    host_osd_reset();
    audiotest::reset_audio_path();
    psx_host_frame_counter_register(nullptr);
    frame_test::uninstall_clock();
    g_pumps.clear();
    g_engaged = g_boot_turbo = 0;
    g_decodes = 0;
}

class FrameAudio : public ::testing::Test {
protected:
    void SetUp() override { reset_all(); }
    void TearDown() override { reset_all(); }

    // A headless loop (it still pumps audio) with recording services.
    static void start(int turbo_audio_sink = 1, int auto_skip_fmv = 0) {
        FrameLoopConfig config;
        config.headless = 1;
        config.turbo_loads = 1;
        config.turbo_audio_sink = turbo_audio_sink;
        config.movie_skip.auto_skip_fmv = auto_skip_fmv;
        frame_loop_init(&config);
        FrameLoopServices s{};
        s.load_acceleration_step = [] { return g_engaged; };
        s.bios_boot_turbo_active = [] { return g_boot_turbo; };
        s.audio_pump = [](int sink) {
            g_pumps.push_back(sink);
            sdl_audio_pump(sink);
        };
        s.mdec_decode_count = [] { return g_decodes; };
        s.xa_stream_playing = [] { return 1; };
        frame_loop_set_services(&s);
    }
    void open_ring() {
        host_audio_start(20.0);
        ASSERT_NE(audio_stream_device, 0u) << "the dummy audio driver opens";
        psx_sdl_audio_set_paused(audio_stream_device, 1);
        // The device may have pulled silence between its start and the pause, which counts as
        // consumed frames; the tests script the ring's counts from zero.
        audio_ring.stats = RabStats{};
    }
    ScopedEnv driver{"SDL_AUDIODRIVER", "dummy"};
    ScopedEnv legacy{"PSXZORV_AUDIO_LEGACY", nullptr};
    ScopedEnv speed{"PSX_FAST_FORWARD_SPEED", nullptr};
};

TEST_F(FrameAudio, WhichVblanksSinkTheSound) {
    struct Case {
        const char* name;
        int audio_sync, boot_turbo, locked, engaged, sink_setting;
        double speed;
        int sink;
    };
    const Case cases[] = {
        {"normal", 0, 0, 0, 0, 1, 2.0, 0},
        {"load acceleration with the sink setting", 0, 0, 0, 1, 1, 2.0, 1},
        {"load acceleration without the sink setting", 0, 0, 0, 1, 0, 2.0, 0},
        {"fast-forward without audio sync", 0, 0, 1, 0, 1, 2.0, 0},
        {"fast-forward 2x with audio sync", 1, 0, 1, 0, 0, 2.0, 1},
        {"fast-forward 1x with audio sync", 1, 0, 1, 0, 0, 1.0, 0},
        {"boot skip with audio sync", 1, 1, 0, 0, 0, 2.0, 1},
        {"boot skip without audio sync or sink setting", 0, 1, 0, 0, 0, 2.0, 0},
        {"boot skip without audio sync, sink setting on", 0, 1, 0, 0, 1, 2.0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_all();
        start(c.sink_setting);
        psx_audio_sync_set_enabled(c.audio_sync);
        g_boot_turbo = c.boot_turbo;
        g_engaged = c.engaged;
        frame_set_fast_forward_setting(c.speed);
        fast_forward_set_locked(c.locked);
        sdl_vblank_present();
        ASSERT_EQ(g_pumps.size(), 1u);
        EXPECT_EQ(g_pumps[0], c.sink);
        EXPECT_EQ(frame_loop_turbo_sink_active(), c.sink);
        EXPECT_EQ(host_audio_mode, c.sink ? 2 : 0);
    }
}

TEST_F(FrameAudio, SinkIsAnnouncedOnceAndLeftWithAFadeIn) {
    start();
    g_engaged = 1;
    for (int i = 0; i < 3; ++i) sdl_vblank_present();
    std::vector<AudioTraceEvent> events = mute_events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, AUDIO_EVENT_MUTE);
    EXPECT_EQ(events[0].a, 0u);
    EXPECT_EQ(events[0].b, 2u);
    g_engaged = 0;
    sdl_vblank_present();
    events = mute_events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].kind, AUDIO_EVENT_UNMUTE);
    EXPECT_EQ(events[1].a, 1764u);
    EXPECT_EQ(events[1].b, 2u);
    EXPECT_EQ(host_audio_mode, 0);
    EXPECT_EQ(frame_loop_turbo_sink_active(), 0);
    EXPECT_EQ(g_pumps, (std::vector<int>{1, 1, 1, 0}));
    // Without a stream the pump plays nothing, so the fade-in waits for the next sound.
    EXPECT_EQ(unmute_fade_frames, 1764);
    sdl_vblank_present();
    EXPECT_EQ(mute_events().size(), 2u) << "nothing more once the sink is left";
}

TEST_F(FrameAudio, LeavingTheSinkWithAudioSyncResumesTheRingWithoutFade) {
    open_ring();
    start();
    psx_audio_sync_set_enabled(1);
    g_engaged = 1;
    sdl_vblank_present();
    g_engaged = 0;
    sdl_vblank_present();
    const std::vector<AudioTraceEvent> events = mute_events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].kind, AUDIO_EVENT_UNMUTE);
    EXPECT_EQ(events[1].a, 0u);
    EXPECT_EQ(unmute_fade_frames, 0);
}

TEST_F(FrameAudio, MovieSkipFadesOutMutesAndUnmutesEightVblanksLater) {
    open_ring();
    start(1, 1);
    std::vector<int16_t> loud(2 * 2000, 16000);
    spu_output_queue(loud.data(), 2000);
    unmute_fade_frames = 882;  // half of a fade-in still pending
    const uint64_t before = audio_ring.write_pos;
    g_decodes = 1;
    sdl_vblank_present();
    EXPECT_TRUE(g_pumps.empty()) << "no pump while a movie is skipped";
    EXPECT_EQ(host_audio_mode, 1);
    EXPECT_EQ(unmute_fade_frames, 0);
    EXPECT_EQ(spu_output_available(), 2000u - 1764u);
    ASSERT_EQ(audio_ring.write_pos - before, 1764u);
    const float* first = audio_ring.ring + 2 * (before % audio_ring.capacity);
    const float* last = audio_ring.ring + 2 * ((before + 1763) % audio_ring.capacity);
    EXPECT_NEAR(first[0] * 32768.0f, 8000.0f, 2.0f) << "starts at the volume times the pending fade";
    EXPECT_NEAR(last[0] * 32768.0f, 0.0f, 1.0f) << "ends silent";
    std::vector<AudioTraceEvent> events = mute_events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, AUDIO_EVENT_MUTE);
    EXPECT_EQ(events[0].a, 1764u);
    EXPECT_EQ(events[0].b, 0u);

    // Three more skip vblanks, then eight silent ones, then the unmute.
    for (int i = 0; i < 11; ++i) sdl_vblank_present();
    EXPECT_TRUE(g_pumps.empty());
    EXPECT_EQ(mute_events().size(), 1u) << "the fade-out happens once";
    sdl_vblank_present();
    EXPECT_EQ(g_pumps, (std::vector<int>{0}));
    EXPECT_EQ(host_audio_mode, 0);
    events = mute_events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].kind, AUDIO_EVENT_UNMUTE);
    EXPECT_EQ(events[1].a, 1764u);
    EXPECT_EQ(events[1].b, 0u);
}

TEST_F(FrameAudio, LateRecoveryDropsSoundWhileBehindAndStarving) {
    open_ring();
    start(0);
    psx_audio_sync_set_enabled(1);
    frame_test::install_clock(5000000000ull);
    const uint64_t target = uint64_t(audio_ring.config.out_rate * audio_ring.config.target_ms / 1000.0);
    audio_ring.stats.frames_pushed = target + 10;
    struct Step {
        const char* name;
        uint64_t deadline;
        uint64_t underruns;
        int sink;
    };
    const Step steps[] = {
        {"behind but no new underrun", 1000000000ull, 0, 0},
        {"behind and a new underrun sets the latch", 1000000000ull, 3, 1},
        {"the latch holds without new underruns", 1000000000ull, 3, 1},
        {"a deadline ahead clears it", 9000000000ull, 3, 0},
        {"not a full period behind: no new latch", 4999000000ull, 5, 0},
        {"behind with a new underrun sets it again", 1000000000ull, 7, 1},
        {"an underrun count that went down clears it", 1000000000ull, 2, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        *frame_loop_pacer() = step.deadline;
        audio_ring.stats.underruns = step.underruns;
        g_pumps.clear();
        sdl_vblank_present();
        ASSERT_EQ(g_pumps.size(), 1u);
        EXPECT_EQ(g_pumps[0], step.sink);
    }
}

TEST_F(FrameAudio, NoLateRecoveryWithoutAudioSync) {
    open_ring();
    start(0);
    frame_test::install_clock(5000000000ull);
    audio_ring.stats.frames_pushed = 1000000;
    *frame_loop_pacer() = 1000000000ull;
    sdl_vblank_present();
    audio_ring.stats.underruns = 9;
    sdl_vblank_present();
    EXPECT_EQ(g_pumps, (std::vector<int>{0, 0}));
}

}  // namespace

}  // namespace frame_audio_test
