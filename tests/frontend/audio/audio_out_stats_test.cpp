// The host audio output record: no stream, the resampling ring's figures, and the legacy stream's
// queued audio with its underrun count.
#include <gtest/gtest.h>

#include <vector>

#include "devices/spu/spu_output_ring.h"
#include "frontend/audio/audio_out_stats.h"
#include "frontend/audio/audio_pump.h"
#include "frontend/audio/host_audio_setup.h"
#include "frontend/audio/host_audio_stream.h"
#include "support/scratch_dir.h"

namespace audio_out_stats_test {

namespace {

using testsupport::ScopedEnv;

struct Stats {
    double fill = -1, target = -1, correction = -1;
    uint64_t underruns = 99, drops = 99;
    int legacy = -1;
    int32_t rate = -1;
    int result = -1;
};

Stats read_stats() {
    Stats s;
    s.result = psx_audio_out_stats(&s.fill, &s.target, &s.underruns, &s.drops, &s.correction, &s.legacy, &s.rate);
    return s;
}

void reset_all() {
    host_audio_shutdown();
    host_audio_reset_for_test();
    spu_output_reset_for_test();
}

class AudioOutStats : public ::testing::Test {
protected:
    void SetUp() override { reset_all(); }
    void TearDown() override { reset_all(); }
    ScopedEnv driver{"SDL_AUDIODRIVER", "dummy"};
    ScopedEnv legacy{"PSXZORV_AUDIO_LEGACY", nullptr};
};

TEST_F(AudioOutStats, WithoutAStreamNothingIsActive) {
    const Stats s = read_stats();
    EXPECT_EQ(s.result, 0);
    EXPECT_EQ(s.fill, 0.0);
    EXPECT_EQ(s.target, 0.0);
    EXPECT_EQ(s.drops, 0u);
    EXPECT_EQ(s.underruns, 0u);
    EXPECT_EQ(s.legacy, 0);
    EXPECT_EQ(psx_audio_out_stats(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
}

TEST_F(AudioOutStats, RingModeReportsTheRingsFillAndTarget) {
    host_audio_start(40.0);
    ASSERT_NE(audio_stream_device, 0u) << "the dummy audio driver opens";
    ASSERT_EQ(audio_ring_ready(), 1);
    psx_sdl_audio_set_paused(audio_stream_device, 1);
    const std::vector<int16_t> frames(2 * 2205, 100);  // 50 ms at 44,100 Hz
    spu_output_queue(frames.data(), 2205);
    sdl_audio_pump(0);
    const Stats s = read_stats();
    EXPECT_EQ(s.result, 1);
    EXPECT_EQ(s.legacy, 0);
    EXPECT_EQ(s.target, 40.0);
    EXPECT_GT(s.fill, 0.0);
    EXPECT_EQ(s.rate, g_audio_host_rate);
    EXPECT_GT(s.rate, 0);
}

TEST_F(AudioOutStats, LegacyModeMeasuresTheQueuedBytes) {
    legacy.set("1");
    host_audio_start(180.0);
    ASSERT_NE(audio_stream_device, 0u);
    psx_sdl_audio_set_paused(audio_stream_device, 1);
    psx_sdl_audio_clear(audio_stream_device);
    const std::vector<int16_t> tenth(17640 / 2, 0);  // 100 ms of 44,100 Hz stereo 16-bit
    ASSERT_EQ(psx_sdl_audio_queue(audio_stream_device, tenth.data(), 17640), 0);
    legacy_underruns = 3;
    const Stats s = read_stats();
    EXPECT_EQ(s.result, 1);
    EXPECT_EQ(s.legacy, 1);
    EXPECT_DOUBLE_EQ(s.fill, 100.0);
    EXPECT_EQ(s.target, 0.0);
    EXPECT_EQ(s.correction, 0.0);
    EXPECT_EQ(s.drops, 0u);
    EXPECT_EQ(s.underruns, 3u);
}

}  // namespace

}  // namespace audio_out_stats_test
