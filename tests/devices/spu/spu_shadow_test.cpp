// SPU float shadow: the environment switch, the verifier's windows, calibration and revocation,
// and the canonical mix under CD audio.
#include "spu_fixture.h"

#include <cstdlib>
#include <memory>

#include "devices/spu/spu_cd_audio.h"
#include "devices/spu/spu_internal.h"

namespace spu_shadow_test {

namespace {

using namespace sputest;

struct EnvCase {
    const char* value;  // null: unset
    int setting;
    int on;
};

class SpuShadowSwitch : public ::testing::TestWithParam<EnvCase> {
protected:
    void TearDown() override {
        unsetenv("PSX_AUDIO_SHADOW");
        spu_shadow_set_enabled(0);
    }
};

TEST_P(SpuShadowSwitch, EnvironmentOverridesTheSetting) {
    const EnvCase& c = GetParam();
    if (c.value != nullptr) setenv("PSX_AUDIO_SHADOW", c.value, 1);
    spu_shadow_set_enabled(c.setting);
    EXPECT_EQ(spu_shadow_enabled(), c.on) << (c.value ? c.value : "(unset)");
    // The decision is cached until the setting is given again.
    setenv("PSX_AUDIO_SHADOW", c.on ? "0" : "1", 1);
    EXPECT_EQ(spu_shadow_enabled(), c.on);
}

INSTANTIATE_TEST_SUITE_P(Table, SpuShadowSwitch,
                         ::testing::Values(EnvCase{nullptr, 0, 0}, EnvCase{nullptr, 1, 1}, EnvCase{"yes", 0, 1},
                                           EnvCase{"2", 1, 0}, EnvCase{"1", 0, 1}, EnvCase{"true", 0, 1},
                                           EnvCase{"on", 0, 1}, EnvCase{"On", 0, 1}, EnvCase{"off", 1, 0},
                                           EnvCase{"OFF", 1, 0}, EnvCase{"Off", 1, 0}, EnvCase{"", 1, 0},
                                           EnvCase{"no", 1, 0}));

// Feeds one window's worth of frames (65,536) of a 441 Hz square wave at `level` into the
// verifier, with the shadow at `shadow_scale` times the canonical level; returns the last
// non-zero result.
int feed_window(ShadowVerifier* v, float level, float shadow_scale) {
    int result = 0;
    for (int i = 0; i < 65536; ++i) {
        // A slow swell so that the envelope window has variance to correlate.
        const float swell = level * (0.5f + 0.5f * float(std::sin(2 * M_PI * i / 16384.0)));
        const float x = (i / 50) % 2 == 0 ? swell : -swell;
        const int r = shadow_verifier_judge(x, x, x * shadow_scale, x * shadow_scale, v);
        if (r != 0) result = r;
    }
    return result;
}

TEST(SpuShadowVerifier, SilenceNeverProves) {
    auto v = std::make_unique<ShadowVerifier>();
    shadow_verifier_init(v.get());
    for (int w = 0; w < 3; ++w) EXPECT_EQ(feed_window(v.get(), 0.0f, 1.0f), 0);
    EXPECT_EQ(v->proven, 0);
}

TEST(SpuShadowVerifier, IdenticalInputProvesOnTheFirstWindow) {
    auto v = std::make_unique<ShadowVerifier>();
    shadow_verifier_init(v.get());
    EXPECT_EQ(feed_window(v.get(), 0.3f, 1.0f), 1);
    EXPECT_EQ(v->proven, 1);
    EXPECT_NEAR(v->last_correlation, 1.0f, 1e-4);
    EXPECT_NEAR(v->last_level_ratio, 1.0f, 1e-4);
}

TEST(SpuShadowVerifier, ConstantLevelOffsetIsCalibratedAfterThreeWindows) {
    auto v = std::make_unique<ShadowVerifier>();
    shadow_verifier_init(v.get());
    EXPECT_EQ(feed_window(v.get(), 0.2f, 2.0f), 0);
    EXPECT_EQ(feed_window(v.get(), 0.2f, 2.0f), 0);
    EXPECT_EQ(v->calibrated, 0);
    EXPECT_EQ(feed_window(v.get(), 0.2f, 2.0f), 0);
    EXPECT_EQ(v->calibrated, 1);
    EXPECT_NEAR(v->gain, 0.5f, 1e-3);
    // Judged normally from then on: the raw input is still twice as loud, out of 0.55..1.6.
    EXPECT_EQ(feed_window(v.get(), 0.2f, 2.0f), 2);
    EXPECT_EQ(feed_window(v.get(), 0.2f, 1.0f), 1);
    EXPECT_EQ(v->proven, 1);
}

TEST(SpuShadowVerifier, ThreeBadWindowsRevokeAndDoubleTheRequiredRun) {
    auto v = std::make_unique<ShadowVerifier>();
    shadow_verifier_init(v.get());
    ASSERT_EQ(feed_window(v.get(), 0.3f, 1.0f), 1);
    // A tenth of the level: too far off to be taken for calibration, judged bad.
    EXPECT_EQ(feed_window(v.get(), 0.3f, 0.1f), 2);
    EXPECT_EQ(feed_window(v.get(), 0.3f, 0.1f), 2);
    EXPECT_EQ(v->proven, 1);
    EXPECT_EQ(feed_window(v.get(), 0.3f, 0.1f), 2);
    EXPECT_EQ(v->proven, 0);
    EXPECT_EQ(v->reverts, 1u);
    EXPECT_EQ(v->required_good, 2u);
    EXPECT_NE(std::string(v->pending_reason).find("level ratio 0.10"), std::string::npos) << v->pending_reason;
    EXPECT_EQ(feed_window(v.get(), 0.3f, 1.0f), 1);
    EXPECT_EQ(v->proven, 0) << "two good windows needed now";
    EXPECT_EQ(feed_window(v.get(), 0.3f, 1.0f), 1);
    EXPECT_EQ(v->proven, 1);
}

// A steady sine voice: the float shadow tracks it, proves itself and then replaces the block.
TEST_F(Spu, ShadowProvesOnASineVoiceAndCdAudioReturnsTheCanonicalMix) {
    spu_shadow_set_enabled(1);
    spu_init();
    ram_put(0x1000, adpcm_encode(sine(28 * 4, 112, 14000), 0x04, 0x03));
    reg_write(0x1AA, kCtrlOn);
    main_volume(0x3FFF, 0x3FFF);
    voice_setup(0, 0x1000, 0x1000);
    reg_write(0x188, 1);
    play(70000);
    SpuShadowInfo info;
    spu_shadow_get_info(&info);
    EXPECT_EQ(info.enabled, 1u);
    EXPECT_EQ(info.proven, 1u);
    EXPECT_GT(info.correlation, 0.5f);

    // CD audio arrives while proven: canonical mix at once, the message once.
    std::vector<int16_t> cd(2 * 4000, 100);
    reg_write(0x1AA, kCtrlOn | 1);
    testing::internal::CaptureStderr();
    spu_cd_audio_push(cd.data(), 4000);
    play(1000);
    play(1000);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "[spu_shadow] CD/XA input: canonical mix immediately\n");
    spu_shadow_get_info(&info);
    EXPECT_EQ(info.proven, 0u);
    EXPECT_STREQ(info.reason, "CD/XA input uses the complete canonical mix");
}

TEST_F(Spu, ProvenShadowReplacesTheBlock) {
    spu_shadow_set_enabled(1);
    spu_init();
    ram_put(0x1000, adpcm_encode(sine(28 * 4, 112, 14000), 0x04, 0x03));
    reg_write(0x1AA, kCtrlOn);
    main_volume(0x3FFF, 0x3FFF);
    voice_setup(0, 0x1000, 0x0C00);  // between samples: the interpolations differ
    reg_write(0x188, 1);
    play(70000);
    SpuShadowInfo info;
    spu_shadow_get_info(&info);
    ASSERT_EQ(info.proven, 1u);
    // Render the next block and compare against the canonical renderer on the same state.
    auto saved = std::make_unique<SpuState>();
    std::memcpy(saved.get(), &g_spu, sizeof(SpuState));
    spu_render_block(500);
    const Frames shadow(g_spu_block, g_spu_block + 1000);
    std::memcpy(&g_spu, saved.get(), sizeof(SpuState));
    spu_shadow_set_enabled(0);
    spu_render_block(500);
    const Frames canon(g_spu_block, g_spu_block + 1000);
    EXPECT_NE(shadow, canon);
    // The same tone, interpolated differently and about two samples earlier.
    double best = 0;
    for (int lag = 0; lag <= 4; ++lag) {
        double xy = 0, xx = 0, yy = 0;
        for (size_t i = 0; i + 2 * size_t(lag) < canon.size(); i += 2) {
            const double x = canon[i + 2 * size_t(lag)], y = shadow[i];
            xy += x * y;
            xx += x * x;
            yy += y * y;
        }
        best = std::max(best, xy / std::sqrt(xx * yy));
    }
    EXPECT_GT(best, 0.99);
    EXPECT_NEAR(peak_of(shadow, 0), peak_of(canon, 0), peak_of(canon, 0) / 20);
}

}  // namespace

}  // namespace spu_shadow_test
