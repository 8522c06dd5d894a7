// Rate-adaptive resampling ring: configuration checks, fill and overruns, the start at the target
// fill, the controller, underrun fades, the cross-fade after a sink, and clean resampling.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "devices/audio/resample_ring.h"

namespace resample_ring_test {

namespace {

using Frames = std::vector<int16_t>;

// The configuration the host audio path uses, with a given target.
RabConfig runtime_config(double target_ms = 180.0) {
    RabConfig c;
    rab_config_defaults(&c);
    c.in_rate = 44100.0;
    c.out_rate = 44100.0;
    c.target_ms = target_ms;
    return c;
}

Frames constant(uint32_t frames, int16_t value) { return Frames(2 * size_t(frames), value); }

// Frame i of a sine of `hz` at 44,100 Hz, both channels.
Frames sine(uint64_t first, uint32_t frames, double hz, double amplitude) {
    Frames f;
    for (uint64_t i = first; i < first + frames; ++i) {
        const int16_t s = int16_t(std::lround(amplitude * std::sin(2 * M_PI * hz * double(i) / 44100.0)));
        f.insert(f.end(), {s, s});
    }
    return f;
}

class ResampleRing : public ::testing::Test {
protected:
    void TearDown() override { rab_free(&ring); }
    void init(const RabConfig& c) { ASSERT_EQ(rab_init(&ring, &c), 0); }
    void push(const Frames& f) { rab_push(&ring, f.data(), uint32_t(f.size() / ring.config.channels)); }
    Frames pull(uint32_t n) {
        Frames out(size_t(n) * size_t(ring.config.channels));
        rab_pull(&ring, out.data(), n);
        return out;
    }
    RabRing ring{};
};

TEST_F(ResampleRing, InitRefusesBadConfigurations) {
    struct Case {
        const char* what;
        void (*change)(RabConfig&);
        int code;
    };
    const Case cases[] = {
        {"taps 33", [](RabConfig& c) { c.taps = 33; }, RAB_ERR_TAPS},
        {"taps 2", [](RabConfig& c) { c.taps = 2; }, RAB_ERR_TAPS},
        {"phases 15", [](RabConfig& c) { c.phases = 15; }, RAB_ERR_PHASES},
        {"channels 0", [](RabConfig& c) { c.channels = 0; }, RAB_ERR_CHANNELS},
        {"channels 3", [](RabConfig& c) { c.channels = 3; }, RAB_ERR_CHANNELS},
        {"out_rate 0", [](RabConfig& c) { c.out_rate = 0; }, RAB_ERR_RATE},
        {"in_rate negative", [](RabConfig& c) { c.in_rate = -1; }, RAB_ERR_RATE},
        {"in_rate NaN", [](RabConfig& c) { c.in_rate = std::nan(""); }, RAB_ERR_RATE},
        {"channels checked before taps", [](RabConfig& c) { c.channels = 5, c.taps = 3; }, RAB_ERR_CHANNELS},
    };
    for (const Case& k : cases) {
        RabConfig c = runtime_config();
        k.change(c);
        RabRing r{};
        EXPECT_EQ(rab_init(&r, &c), k.code) << k.what;
        EXPECT_EQ(r.filter, nullptr) << k.what;
        EXPECT_EQ(r.ring, nullptr) << k.what;
    }
    const RabConfig c = runtime_config();
    EXPECT_EQ(rab_init(nullptr, &c), RAB_ERR_NULL);
    RabRing r{};
    EXPECT_EQ(rab_init(&r, nullptr), RAB_ERR_NULL);
    rab_free(nullptr);
    // A ring whose init failed takes and gives nothing.
    RabRing failed{};
    const int16_t in[2] = {1, 2};
    int16_t out[2] = {7, 7};
    rab_push(&failed, in, 1);
    rab_pull(&failed, out, 1);
    rab_resume_after_sink(&failed);
    EXPECT_EQ(failed.write_pos, 0u);
    EXPECT_EQ(out[0], 7);
}

TEST_F(ResampleRing, FilterRowsSumToOne) {
    init(runtime_config());
    for (int p = 0; p < ring.config.phases; p += 37) {
        double sum = 0;
        for (int k = 0; k < ring.config.taps; ++k) sum += ring.filter[p * ring.config.taps + k];
        EXPECT_NEAR(sum, 1.0, 1e-6) << "phase " << p;
    }
    // Phase 0 is centred on tap half_taps - 1.
    EXPECT_NEAR(ring.filter[15], 0.92, 0.01);
}

TEST_F(ResampleRing, RuntimeRingHoldsTheNewestFramesAndCountsOverruns) {
    init(runtime_config());
    EXPECT_EQ(ring.capacity, 12382u);
    EXPECT_EQ(ring.read_pos, 15.0);
    Frames numbered;
    for (int i = 0; i < 20000; ++i) numbered.insert(numbered.end(), {int16_t(i), int16_t(-i)});
    push(numbered);
    RabStats stats;
    rab_get_stats(&ring, &stats);
    EXPECT_EQ(stats.overruns, 7604u);
    EXPECT_EQ(stats.frames_pushed, 20000u);
    EXPECT_EQ(double(ring.write_pos) - ring.read_pos, 12381.0);
    const uint64_t oldest = 20000 - 12381;
    EXPECT_EQ(ring.ring[2 * (oldest % ring.capacity)], float(oldest) / 32768.0f);
    EXPECT_EQ(ring.ring[2 * (oldest % ring.capacity) + 1], -float(oldest) / 32768.0f);
}

TEST_F(ResampleRing, PlaybackStartsAtTheTargetFill) {
    init(runtime_config(180.0));
    push(constant(15 + 7937, 8000));  // one frame short of 180 ms
    EXPECT_EQ(pull(256), constant(256, 0));
    EXPECT_EQ(ring.playing, 0);
    EXPECT_EQ(ring.read_pos, 15.0) << "waiting does not advance";
    push(constant(1, 8000));
    const Frames out = pull(400);
    EXPECT_EQ(ring.playing, 1);
    EXPECT_EQ(out[0], 60) << "the gain ramps in from 0 by 1/132.3 a frame";
    EXPECT_GT(out[2 * 100], 0);
    EXPECT_LT(out[2 * 100], 8000);
    EXPECT_EQ(out[2 * 399], 8000) << "full gain after 3 ms";
}

TEST_F(ResampleRing, DeadBandAroundTheTargetGivesNoError) {
    // At 1,000 Hz one frame is one millisecond; a 1-frame pull makes dt 1 ms.
    RabConfig c = runtime_config(180.0);
    c.in_rate = c.out_rate = 1000.0;
    struct Case {
        double fill_ms, err_filtered;
    };
    for (const Case k : {Case{180.9, 0.0}, Case{179.1, 0.0}, Case{181.0, (1.0 / 76.0) * (1.0 / 180.0)},
                         Case{170.0, (1.0 / 76.0) * (-10.0 / 180.0)}}) {
        RabRing r{};
        ASSERT_EQ(rab_init(&r, &c), 0);
        const Frames f = constant(400, 100);
        rab_push(&r, f.data(), 400);
        r.read_pos = 400 - k.fill_ms;
        int16_t out[2];
        rab_pull(&r, out, 1);
        EXPECT_NEAR(r.stats.fill_ms, k.fill_ms, 1e-9);
        EXPECT_NEAR(r.err_filtered, k.err_filtered, 1e-12) << "fill " << k.fill_ms;
        rab_free(&r);
    }
}

// Pulls `block` frames at a time and tops the ring up to `fill_frames` after each pull.
void hold_fill(RabRing& r, double fill_frames, uint32_t block, int pulls, std::vector<double>* adjusts) {
    Frames out(2 * block);
    const Frames pad = constant(1, 1000);
    for (int i = 0; i < pulls; ++i) {
        rab_pull(&r, out.data(), block);
        while (double(r.write_pos) - r.read_pos < fill_frames) rab_push(&r, pad.data(), 1);
        if (adjusts) adjusts->push_back(r.adjust);
    }
}

TEST_F(ResampleRing, AdjustmentSettlesAtTheProportionalTerm) {
    init(runtime_config(100.0));
    push(constant(15 + 4410, 1000));
    hold_fill(ring, 4851, 441, 1500, nullptr);  // 15 s at 110 ms against a 100 ms target
    EXPECT_EQ(ring.integral, 0.0) << "ki 0 never integrates";
    EXPECT_NEAR(ring.adjust, 0.02 * 0.1, 1e-4);
    EXPECT_NEAR(ring.step, 1 + ring.adjust, 1e-12);
    EXPECT_EQ(ring.stats.adjust, ring.adjust);
}

TEST_F(ResampleRing, AdjustmentSlewsToItsLimit) {
    init(runtime_config(20.0));
    push(constant(15 + 8000, 1000));
    std::vector<double> adjusts;
    hold_fill(ring, 8000, 441, 200, &adjusts);  // 2 s far above the target
    double previous = 0;
    for (size_t i = 0; i < adjusts.size(); ++i) {
        EXPECT_LE(adjusts[i] - previous, 0.0075 * 0.01 + 1e-12) << "slew limit, pull " << i;
        EXPECT_LE(adjusts[i], 0.005);
        previous = adjusts[i];
    }
    EXPECT_LT(adjusts[65], 0.005) << "0.66 s of audio is too soon for the limit";
    EXPECT_NEAR(adjusts.back(), 0.005, 1e-12);
}

TEST_F(ResampleRing, UnderrunFadesTheHeldFrameAndWaitsForTheTarget) {
    init(runtime_config(20.0));
    push(constant(15 + 2000, 12000));
    const Frames out = pull(3000);
    EXPECT_EQ(ring.stats.underruns, 1u);
    EXPECT_EQ(ring.playing, 0);
    // The last frame whose window was written is frame 2,015 - 16 - 15 = 1,984 of the output.
    size_t last_full = 0;
    for (size_t i = 0; i < 3000; ++i) {
        if (out[2 * i] == 12000) last_full = i;
    }
    ASSERT_GT(last_full, 1000u);
    size_t silent_from = last_full + 1;
    while (silent_from < 3000 && out[2 * silent_from] != 0) {
        EXPECT_LT(out[2 * silent_from], out[2 * silent_from - 2]) << "fading at " << silent_from;
        ++silent_from;
    }
    EXPECT_LE(silent_from - last_full, 133u) << "faded out within 3 ms";
    EXPECT_GE(silent_from - last_full, 130u) << "the fade is a ramp, not a cut";
    for (size_t i = silent_from; i < 3000; ++i) ASSERT_EQ(out[2 * i], 0) << i;

    push(constant(800, 12000));  // below the 882-frame target
    EXPECT_EQ(pull(200), constant(200, 0));
    push(constant(200, 12000));
    pull(200);
    EXPECT_EQ(ring.playing, 1) << "playing again once the target is back";
    EXPECT_EQ(ring.stats.underruns, 1u);
}

TEST_F(ResampleRing, ResumeAfterSinkCrossFadesFromTheLastWrittenFrame) {
    init(runtime_config(20.0));
    push(constant(15 + 1500, 4000));
    pull(100);
    ASSERT_EQ(ring.playing, 1);
    rab_resume_after_sink(&ring);
    EXPECT_EQ(ring.xfade_len, 132);
    EXPECT_EQ(ring.adjust, 0.0);
    EXPECT_EQ(ring.step, 1.0);
    const uint64_t first = ring.write_pos;
    push(constant(300, -8000));
    auto slot = [&](uint64_t frame) { return ring.ring[2 * (frame % ring.capacity)]; };
    EXPECT_EQ(slot(first), 4000.0f / 32768.0f) << "the join starts at the held frame";
    for (uint64_t j = 1; j < 132; ++j) {
        EXPECT_LT(slot(first + j), slot(first + j - 1));
        EXPECT_GT(slot(first + j), -8000.0f / 32768.0f);
    }
    for (uint64_t j = 132; j < 300; ++j) ASSERT_EQ(slot(first + j), -8000.0f / 32768.0f) << j;
}

TEST_F(ResampleRing, ResumeAfterSinkWithTooLittleBufferedWaitsForTheTarget) {
    init(runtime_config(20.0));
    push(constant(15 + 900, 4000));
    pull(884);  // the next window reaches past the last written frame
    ASSERT_EQ(ring.playing, 1);
    rab_resume_after_sink(&ring);
    EXPECT_EQ(ring.playing, 0);
    EXPECT_EQ(ring.xfade_left, 0);
    push(constant(10, -8000));
    EXPECT_EQ(ring.ring[2 * ((ring.write_pos - 1) % ring.capacity)], -8000.0f / 32768.0f);
}

TEST_F(ResampleRing, OutputSaturatesInsteadOfWrapping) {
    init(runtime_config(20.0));
    // A full-scale square wave: the filter overshoots at every edge.
    Frames square;
    for (int i = 0; i < 4000; ++i) {
        const int16_t s = (i / 50) % 2 ? int16_t(-32768) : int16_t(32767);
        square.insert(square.end(), {s, s});
    }
    push(square);
    const Frames out = pull(3500);
    int clipped_high = 0, clipped_low = 0;
    for (size_t i = 200; i < 3500; ++i) {
        const int16_t in = square[2 * (i + 15)];
        if ((i + 15) % 50 < 5 || (i + 15) % 50 >= 45) continue;  // the ratio drifts a little: skip the edges
        clipped_high += out[2 * i] == 32767;
        clipped_low += out[2 * i] == -32768;
        ASSERT_EQ(out[2 * i] > 0, in > 0) << "sign flipped at " << i;
    }
    EXPECT_GT(clipped_high, 0);
    EXPECT_GT(clipped_low, 0);
}

TEST_F(ResampleRing, SineAtRatioOnePassesUnchanged) {
    init(runtime_config(180.0));
    uint64_t produced = 0;
    auto produce = [&](uint32_t n) {
        push(sine(produced, n, 1000.0, 16000.0));
        produced += n;
    };
    produce(15 + 7938);  // exactly the target
    const Frames reference = sine(15, 44100, 1000.0, 16000.0);
    int worst = 0;
    for (int block = 0; block < 100; ++block) {
        const Frames out = pull(441);
        produce(441);  // the fill stays at the target: no adjustment, a step of exactly 1
        for (size_t i = 0; i < 441; ++i) {
            const size_t frame = size_t(block) * 441 + i;
            if (frame < 133) continue;  // the gain ramp
            worst = std::max(worst, std::abs(out[2 * i] - reference[2 * frame]));
            ASSERT_EQ(out[2 * i], out[2 * i + 1]);
        }
    }
    EXPECT_EQ(ring.adjust, 0.0);
    EXPECT_EQ(ring.stats.underruns, 0u);
    EXPECT_LE(worst, 2) << "a 1 kHz sine passes within 2 LSB";
}

TEST_F(ResampleRing, FastProducerConvergesWithoutUnderrun) {
    // The producer runs 0.3 % fast in vblank bursts; the device pulls 1,024 frames at a time.
    init(runtime_config(180.0));
    const double produce_rate = 44100.0 * 1.003;
    double produced_due = 0;
    uint64_t produced = 0;
    double t = 0;
    double next_vblank = 0, next_pull = 0;
    std::vector<double> fills, adjusts;
    Frames out(2048);
    const double seconds = 120;
    while (t < seconds) {
        if (next_vblank <= next_pull) {
            t = next_vblank;
            produced_due = produce_rate * t;
            const uint32_t n = uint32_t(uint64_t(produced_due) - produced);
            push(sine(produced, n, 440.0, 12000.0));
            produced += n;
            next_vblank += 1.0 / 60;
        } else {
            t = next_pull;
            rab_pull(&ring, out.data(), 1024);
            if (t > seconds - 20) {
                fills.push_back(ring.stats.fill_ms);
                adjusts.push_back(ring.adjust);
            }
            next_pull += 1024 / 44100.0;
        }
    }
    EXPECT_EQ(ring.stats.underruns, 0u);
    EXPECT_EQ(ring.stats.overruns, 0u);
    for (double a : adjusts) ASSERT_NEAR(a, 0.003, 0.0003);
    const auto [lo, hi] = std::minmax_element(fills.begin(), fills.end());
    EXPECT_GT(*lo, 180.0);
    EXPECT_LT(*hi, 240.0) << "well inside the 280 ms ring";
    EXPECT_LT(*hi - *lo, 40.0) << "the fill holds steady";
}

}  // namespace

}  // namespace resample_ring_test
