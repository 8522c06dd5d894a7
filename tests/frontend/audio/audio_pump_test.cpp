// Host audio pump: legacy switch, excess and sink, fade-in, volume, flush, underrun reporting,
// the output gate and the mid-frame hook, the stream wrapper, and a tone pulled through the ring
// at the device's pace that keeps its pitch.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "devices/audio/audio_trace.h"
#include "devices/spu/spu_output_ring.h"
#include "frontend/audio/audio_pump.h"
#include "frontend/audio/audio_sync.h"
#include "frontend/audio/host_audio_setup.h"
#include "frontend/audio/host_audio_stream.h"
#include "frontend/frame_loop/host_menus/host_osd.h"
#include "tests/frontend/audio/audio_path_reset.h"
#include "support/scratch_dir.h"

namespace audio_pump_test {

namespace {

using Frames = std::vector<int16_t>;
using testsupport::ScopedEnv;

Frames constant(uint32_t frames, int16_t value) { return Frames(2 * size_t(frames), value); }

void queue_spu(const Frames& f) { spu_output_queue(f.data(), uint32_t(f.size() / 2)); }

std::vector<AudioTraceEvent> events() {
    std::vector<AudioTraceEvent> all(64);
    all.resize(audio_trace_events_get(all.data(), uint32_t(all.size())));
    return all;
}

void reset_all() {
    audiotest::reset_audio_path();
}

class AudioPump : public ::testing::Test {
protected:
    void SetUp() override { reset_all(); }
    void TearDown() override { reset_all(); }

    // Ring mode on SDL's dummy device, paused so that the test alone moves the ring.
    void open_ring(double target_ms = 20.0) {
        host_audio_start(target_ms);
        ASSERT_NE(audio_stream_device, 0u) << "the dummy audio driver opens";
        ASSERT_EQ(audio_ring_ready(), 1);
        psx_sdl_audio_set_paused(audio_stream_device, 1);
    }
    // The newest `n` frames written into the resampling ring, as 16-bit samples.
    Frames ring_tail(uint32_t n) {
        Frames out;
        for (uint64_t w = audio_ring.write_pos - n; w < audio_ring.write_pos; ++w) {
            const float* s = audio_ring.ring + 2 * (w % audio_ring.capacity);
            out.insert(out.end(), {int16_t(std::lround(s[0] * 32768.0f)), int16_t(std::lround(s[1] * 32768.0f))});
        }
        return out;
    }
    ScopedEnv driver{"SDL_AUDIODRIVER", "dummy"};
    ScopedEnv legacy{"PSXZORV_AUDIO_LEGACY", nullptr};
};

TEST_F(AudioPump, LegacyModeLooksAtTheFirstCharacterOnly) {
    struct Case {
        const char* value;
        int legacy;
    };
    for (const Case c : {Case{nullptr, 0}, Case{"", 0}, Case{"0", 0}, Case{"00", 0}, Case{"0x", 0}, Case{"1", 1},
                         Case{"yes", 1}, Case{"x0", 1}}) {
        host_audio_reset_for_test();
        legacy.set(c.value);
        EXPECT_EQ(audio_legacy_mode(), c.legacy) << (c.value ? c.value : "(unset)");
        legacy.set(c.legacy ? nullptr : "1");
        EXPECT_EQ(audio_legacy_mode(), c.legacy) << "cached for the process";
    }
}

TEST_F(AudioPump, SinkingDropsTheExcessAndDiscardsTheRest) {
    queue_spu(constant(5000, 700));
    sdl_audio_pump(1);
    EXPECT_EQ(spu_output_available(), 0u);
    EXPECT_EQ(g_turbo_audio_sink_frames, 5000u);
    const std::vector<AudioTraceEvent> e = events();
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].kind, AUDIO_EVENT_RENDER);
    EXPECT_EQ(e[0].a, 2048u);
    EXPECT_EQ(e[1].kind, AUDIO_EVENT_SINK_DROP);
    EXPECT_EQ(e[1].a, 2048u);
    EXPECT_EQ(audio_trace_tap_total(AUDIO_TAP_HOST), 0u);
}

TEST_F(AudioPump, WithoutAStreamThePumpStillEmptiesTheSpuOutput) {
    queue_spu(constant(5000, 700));
    sdl_audio_pump(0);
    EXPECT_EQ(spu_output_available(), 0u) << "2,952 dropped, 2,048 popped and discarded";
    EXPECT_EQ(g_turbo_audio_sink_frames, 0u);
    sdl_audio_pump(0);
    EXPECT_EQ(events().size(), 1u) << "an empty SPU output records nothing";
}

TEST_F(AudioPump, UnmuteFadeRisesAcrossPumps) {
    open_ring();
    unmute_fade_frames = 1764;
    queue_spu(constant(735, 10000));
    sdl_audio_pump(0);
    EXPECT_EQ(unmute_fade_frames, 1029);
    Frames got = ring_tail(735);
    EXPECT_EQ(got[0], 0) << "the first frame gets gain 0";
    for (uint32_t i = 0; i < 735; i += 49) {
        EXPECT_NEAR(got[2 * i], 10000.0 * i / 1764, 1.0) << "frame " << i;
        EXPECT_EQ(got[2 * i], got[2 * i + 1]);
    }
    EXPECT_NEAR(got[2 * 734], 10000.0 * 734 / 1764, 1.0);
    queue_spu(constant(735, 10000));
    sdl_audio_pump(0);
    got = ring_tail(735);
    EXPECT_NEAR(got[0], 10000.0 * 735 / 1764, 1.0) << "the next pump goes on where the last stopped";
    EXPECT_EQ(unmute_fade_frames, 294);
}

TEST_F(AudioPump, HostVolumeScalesByTruncation) {
    open_ring();
    struct Case {
        int volume;
        int16_t in, out;
    };
    for (const Case c : {Case{100, -32768, -32768}, Case{100, 12345, 12345}, Case{0, 12345, 0}, Case{50, -3, -1},
                         Case{50, 3, 1}, Case{99, 10000, 9900}, Case{37, -32768, -12124}}) {
        host_volume_set(c.volume);
        queue_spu(constant(4, c.in));
        sdl_audio_pump(0);
        EXPECT_EQ(ring_tail(4), constant(4, c.out)) << "volume " << c.volume << ", sample " << c.in;
    }
}

TEST_F(AudioPump, FlushEmptiesOnlyTheSpuOutputAndRebaselinesUnderruns) {
    open_ring();
    queue_spu(constant(1000, 500));  // above the 882-frame target
    sdl_audio_pump(0);
    const uint64_t written = audio_ring.write_pos;
    queue_spu(constant(300, 500));
    audio_flush_pending = 1;
    sdl_audio_pump(0);
    EXPECT_EQ(spu_output_available(), 0u);
    EXPECT_EQ(audio_ring.write_pos, written) << "the resampling ring keeps its audio";
    EXPECT_EQ(audio_flush_pending, 0);
    EXPECT_EQ(g_audio_unmute_resync, 1);
    EXPECT_EQ(stream_clears, 0u);

    // An underrun seen by the device thread while the resync is armed becomes the new baseline.
    std::vector<uint8_t> device(4 * 4096);
    psx_sdl_audio_lock(audio_stream_device);
    sdl_drc_callback(nullptr, device.data(), int(device.size()));  // plays, then runs dry
    psx_sdl_audio_unlock(audio_stream_device);
    ASSERT_EQ(audio_ring.stats.underruns, 1u);
    const size_t before = events().size();
    sdl_audio_pump(0);
    EXPECT_EQ(g_audio_unmute_resync, 0);
    EXPECT_EQ(ring_underruns_seen, 1u);
    EXPECT_EQ(events().size(), before) << "no underrun reported, nothing to pump";
}

TEST_F(AudioPump, RingUnderrunsAreReportedOnceEach) {
    open_ring();
    // The device may have played silence between its start and the pause.
    const uint64_t host_before = audio_trace_tap_total(AUDIO_TAP_HOST);
    queue_spu(constant(1000, 500));
    sdl_audio_pump(0);
    std::vector<uint8_t> device(4 * 4096);
    psx_sdl_audio_lock(audio_stream_device);
    sdl_drc_callback(nullptr, device.data(), int(device.size()));
    psx_sdl_audio_unlock(audio_stream_device);
    EXPECT_EQ(audio_trace_tap_total(AUDIO_TAP_HOST) - host_before, 4096u);
    queue_spu(constant(10, 500));
    sdl_audio_pump(0);
    std::vector<AudioTraceEvent> e = events();
    ASSERT_GE(e.size(), 2u);
    EXPECT_EQ(e[e.size() - 2].kind, AUDIO_EVENT_UNDERRUN);
    EXPECT_EQ(e[e.size() - 2].a, 1u);
    EXPECT_EQ(e[e.size() - 2].b, 1u);
    queue_spu(constant(10, 500));
    sdl_audio_pump(0);
    EXPECT_EQ(events().back().kind, AUDIO_EVENT_RENDER) << "the same underrun is not reported again";
}

TEST_F(AudioPump, WithoutAReadyRingTheCallbackPlaysSilence) {
    std::vector<uint8_t> device(64, 0xAB);
    sdl_drc_callback(nullptr, device.data(), int(device.size()));
    EXPECT_EQ(device, std::vector<uint8_t>(64, 0));
    EXPECT_EQ(audio_trace_tap_total(AUDIO_TAP_HOST), 0u);
}

TEST_F(AudioPump, OutputGateAndMidframeHookFollowTheHostMode) {
    struct Case {
        int mode;
        int suppressed;
        uint32_t left;       // SPU frames left after a mid-frame pump of 100
        uint64_t sunk;
    };
    for (const Case c : {Case{0, 0, 0, 0}, Case{1, 1, 100, 0}, Case{2, 0, 0, 100}}) {
        spu_output_flush();
        g_turbo_audio_sink_frames = 0;
        host_audio_mode = c.mode;
        EXPECT_EQ(spu_output_suppressed(), c.suppressed) << "mode " << c.mode;
        queue_spu(constant(100, 1));
        sdl_audio_pump_midframe();
        EXPECT_EQ(spu_output_available(), c.left) << "mode " << c.mode;
        EXPECT_EQ(g_turbo_audio_sink_frames, c.sunk) << "mode " << c.mode;
    }
}

TEST_F(AudioPump, LegacyModeQueuesIntoTheStreamUpToItsLimit) {
    legacy.set("1");
    host_audio_start(180.0);
    ASSERT_NE(audio_stream_device, 0u);
    EXPECT_EQ(audio_ring_ready(), 0) << "no resampling ring in legacy mode";
    psx_sdl_audio_set_paused(audio_stream_device, 1);
    psx_sdl_audio_clear(audio_stream_device);
    for (int i = 0; i < 6; ++i) {
        queue_spu(constant(2048, 300));
        sdl_audio_pump(0);
    }
    EXPECT_EQ(psx_sdl_audio_queued_size(audio_stream_device), 5 * 2048 * 4) << "the sixth pump found 40,960 bytes";
    const std::vector<AudioTraceEvent> e = events();
    ASSERT_GE(e.size(), 2u);
    EXPECT_EQ(e[e.size() - 2].kind, AUDIO_EVENT_SKIP);
    EXPECT_EQ(e[e.size() - 2].a, uint32_t(5 * 2048 * 4));
    EXPECT_EQ(e.back().kind, AUDIO_EVENT_RENDER) << "the frames are still taken from the SPU";
    EXPECT_EQ(spu_output_available(), 0u);
    EXPECT_EQ(audio_trace_tap_total(AUDIO_TAP_HOST), 5u * 2048);

    psx_sdl_audio_clear(audio_stream_device);
    queue_spu(constant(10, 300));
    sdl_audio_pump(0);
    EXPECT_EQ(legacy_underruns, 1u) << "an empty queue after the start is an underrun";
    audio_flush_pending = 1;
    sdl_audio_pump(0);
    EXPECT_EQ(stream_clears, 1u);
    EXPECT_EQ(psx_sdl_audio_queued_size(audio_stream_device), 0);
}

TEST_F(AudioPump, StreamWrapperOpensOnceAndRefusesWithoutAStream) {
    EXPECT_EQ(psx_sdl_audio_queued_size(1), 0);
    EXPECT_EQ(psx_sdl_audio_queue(1, nullptr, 0), -1);
    EXPECT_EQ(psx_sdl_audio_resume(1), -1);
    EXPECT_EQ(psx_sdl_audio_open(nullptr, nullptr), 0u);
    open_ring();
    EXPECT_EQ(g_audio_host_rate, 44100);
    EXPECT_EQ(audio_trace_tap_rate(AUDIO_TAP_HOST), 44100u);
    EXPECT_EQ(bridge_initializations, 1u);
    EXPECT_EQ(audio_ring.capacity, 12382u);
    PsxSdlAudioSpec request{44100, 0x8010, 2, 1024, 0, nullptr, nullptr};
    EXPECT_EQ(psx_sdl_audio_open(&request, nullptr), 0u) << "one stream at a time";
    const int16_t frame[2] = {1, 2};
    EXPECT_EQ(psx_sdl_audio_queue(audio_stream_device, frame, 4), 0) << "the open stream is untouched";
    host_audio_shutdown();
    EXPECT_EQ(audio_stream_device, 0u);
    EXPECT_EQ(device_closes, 1u);
    EXPECT_EQ(audio_ring_ready(), 0);
    EXPECT_EQ(audio_ring.ring, nullptr);
}

TEST_F(AudioPump, AudioSyncSettings) {
    EXPECT_EQ(psx_audio_sync_target(180), 180u);
    struct Case {
        unsigned ms;
        int accepted;
    };
    for (const Case c : {Case{175, 1}, Case{182, 0}, Case{15, 0}, Case{185, 0}, Case{20, 1}, Case{180, 1}}) {
        ASSERT_EQ(psx_audio_sync_set_target(100), 1);
        EXPECT_EQ(psx_audio_sync_set_target(c.ms), c.accepted) << c.ms;
        psx_audio_sync_set_enabled(1);
        EXPECT_EQ(psx_audio_sync_target(180), c.accepted ? c.ms : 100u) << c.ms;
        psx_audio_sync_set_enabled(0);
        EXPECT_EQ(psx_audio_sync_target(180), 180u) << "off: the caller's value";
    }
    psx_audio_sync_set_enabled(1);
    psx_audio_sync_set_diagnostics(1);
    EXPECT_EQ(psx_audio_sync_diagnostics(), 1);
    psx_audio_sync_set_target(50);
    psx_audio_sync_set_enabled(0);
    EXPECT_EQ(psx_audio_sync_diagnostics(), 0);
    psx_audio_sync_set_enabled(1);
    EXPECT_EQ(psx_audio_sync_target(180), 70u) << "turning it off restored 70 ms";
    EXPECT_EQ(psx_audio_sync_diagnostics(), 0);
}

// Rising zero crossings of the left channel over the longest stretch without silence, as Hz.
double pitch_of(const Frames& pcm, size_t* stretch) {
    size_t best_start = 0, best_len = 0, start = 0;
    int quiet = 0;
    const size_t frames = pcm.size() / 2;
    for (size_t i = 0; i < frames; ++i) {
        quiet = std::abs(pcm[2 * i]) < 64 && std::abs(pcm[2 * i + 1]) < 64 ? quiet + 1 : 0;
        if (quiet > 8) start = i + 1;  // a stretch ends after 8 quiet frames in a row
        if (i + 1 - start > best_len) best_start = start, best_len = i + 1 - start;
    }
    *stretch = best_len;
    const size_t from = best_start + 200, to = best_start + best_len - 200;  // skip the ramps
    size_t first = 0, last = 0, rises = 0;
    for (size_t i = from + 1; i < to; ++i) {
        if (pcm[2 * (i - 1)] < 0 && pcm[2 * i] >= 0) {
            if (rises == 0) first = i;
            last = i;
            ++rises;
        }
    }
    return rises < 2 ? 0 : double(rises - 1) * 44100.0 / double(last - first);
}

// The device's pace is simulated: the test pulls 10 ms from the device callback at a time and
// the guest adds a vblank's block for every 1/60 s of device time, so the result does not depend
// on how fast the machine runs.
TEST_F(AudioPump, RingHoldsTheToneAtItsPitchAtTheDevicesPace) {
    open_ring(40.0);
    uint64_t produced = 0;
    const auto produce_block = [&produced] {
        Frames block;
        for (int i = 0; i < 735; ++i, ++produced) {
            const int16_t s = int16_t(std::lround(12000 * std::sin(2 * M_PI * 1000.0 * double(produced) / 44100)));
            block.insert(block.end(), {s, int16_t(-s)});
        }
        queue_spu(block);
        sdl_audio_pump(0);
    };
    Frames played;
    const auto pull = [&played] {
        Frames chunk(2 * 441);
        sdl_drc_callback(nullptr, reinterpret_cast<uint8_t*>(chunk.data()), int(chunk.size() * 2));
        played.insert(played.end(), chunk.begin(), chunk.end());
    };
    double guest_ms = 0.0;
    for (; guest_ms < 50.0; guest_ms += 1000.0 / 60) produce_block();
    for (double device_ms = 10.0; produced < 44100; device_ms += 10.0) {
        pull();
        for (; guest_ms < device_ms + 50.0 && produced < 44100; guest_ms += 1000.0 / 60) produce_block();
    }
    for (int i = 0; i < 100 && audio_ring.playing != 0; ++i) pull();

    size_t stretch = 0;
    const double hz = pitch_of(played, &stretch);
    EXPECT_GT(stretch, 40000u) << "the whole second played without a gap";
    EXPECT_NEAR(hz, 1000.0, 5.0) << "the ring may steer the pitch by at most 0.5 %";
    int16_t peak = 0;
    for (size_t i = 0; i < played.size(); i += 2) peak = std::max<int16_t>(peak, played[i]);
    EXPECT_NEAR(peak, 12000, 200);
    EXPECT_GE(audio_trace_tap_total(AUDIO_TAP_HOST), played.size() / 2);
}

}  // namespace

}  // namespace audio_pump_test
