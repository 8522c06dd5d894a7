// SPU sample generation: the catch-up clock, ADPCM voices with their pitch, loop flags and
// envelopes, pitch modulation, noise, CD input, capture buffers and the quiet path.
#include "spu_fixture.h"

#include "devices/spu/spu_gauss.h"
#include "devices/spu/spu_internal.h"
#include "devices/spu/spu_cd_audio.h"
#include "devices/spu/spu_voice.h"

#include <fstream>
#include <memory>

namespace spu_render_test {

namespace {

using namespace sputest;

constexpr uint32_t kSample = 0x1000;

uint32_t event_count(uint8_t kind, uint8_t voice) {
    std::vector<SpuEvent> ev(4096);
    ev.resize(spu_event_get(ev.data(), uint32_t(ev.size())));
    uint32_t n = 0;
    for (const SpuEvent& e : ev) n += e.kind == kind && e.v == voice;
    return n;
}

// A looping sine of `period` samples (a multiple of 28 samples long) at kSample.
void load_looping_sine(int period, double amplitude) {
    ram_put(kSample, adpcm_encode(sine(period * 28, period, amplitude), 0x04, 0x03));
}

TEST(SpuGauss, TableMatchesTheRecordedConsoleTable) {
    std::ifstream in(std::string(PSXZORV_TEST_DATA) + "/spu/interpolation-table.txt");
    ASSERT_TRUE(in.good());
    for (int i = 0; i < 512; ++i) {
        int v = 0;
        ASSERT_TRUE(in >> v) << i;
        EXPECT_EQ(spu_gauss_table[i], v) << i;
    }
    for (int f : {0, 255}) {
        const int sum = spu_gauss_table[255 - f] + spu_gauss_table[511 - f] + spu_gauss_table[256 + f] + spu_gauss_table[f];
        EXPECT_EQ(sum, 32640) << f;
    }
}

// The console's interpolation: each weighted sample is shifted down before the four are added.
int32_t gauss_reference(const int16_t s[4], int f) {
    const int16_t* g = spu_gauss_table;
    return ((g[255 - f] * s[0]) >> 15) + ((g[511 - f] * s[1]) >> 15) + ((g[256 + f] * s[2]) >> 15) + ((g[f] * s[3]) >> 15);
}

TEST_F(Spu, GaussianInterpolationShiftsEachProductBeforeTheSum) {
    struct Case {
        int16_t s[4];
        int f;
    };
    const Case cases[] = {
        {{32767, 32767, 32767, 32767}, 0},
        {{-32768, 12345, -20000, 30000}, 0x80},
        {{-7, 5, 3, -1}, 0x33},
        {{1000, -1000, 1000, -1000}, 255},
    };
    bool order_matters = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.f);
        SpuVoice& v = g_spu.voices[0];
        v.active = 1;
        v.sample_idx = 3;
        std::copy(c.s, c.s + 4, v.decoded);
        v.pitch_counter = uint32_t(c.f) << 4;
        v.env = 0x7FFF;
        v.env_phase = 2;
        const int32_t want = gauss_reference(c.s, c.f);
        const int16_t* g = spu_gauss_table;
        const int32_t summed_first =
            (g[255 - c.f] * c.s[0] + g[511 - c.f] * c.s[1] + g[256 + c.f] * c.s[2] + g[c.f] * c.s[3]) >> 15;
        order_matters = order_matters || summed_first != want;
        EXPECT_EQ(spu_voice_step(0, 0, nullptr), int16_t((0x7FFF * want) >> 15));
    }
    EXPECT_TRUE(order_matters) << "the table holds a case where the order changes the result";
}

TEST_F(Spu, ControlBit14ClearMutesTheVoicesButNotCdAudio) {
    load_looping_sine(56, 14336);
    main_volume(0x3FFF, 0x3FFF);
    reg_write(0x1B0, 0x7FFF);
    reg_write(0x1B2, 0x7FFF);
    voice_setup(0, kSample, 0x1000);
    reg_write(0x198, 1);  // the voice also feeds the reverb input
    reg_write(0x1AA, 0x8000);
    reg_write(0x188, 1);
    Frames out = play(560);
    EXPECT_EQ(peak_of(out, 0), 0) << "muted";
    EXPECT_EQ(peak_of(out, 1), 0);
    EXPECT_EQ(g_spu.voices[0].active, 1) << "the voice keeps running while muted";

    std::vector<int16_t> cd(2 * 100, 8000);
    spu_cd_audio_push(cd.data(), 100);
    reg_write(0x1AA, 0x8001);
    out = play(100);
    EXPECT_NEAR(peak_of(out, 0), 8000, 3) << "CD audio plays through the mute";

    reg_write(0x1AA, kCtrlOn);
    out = play(560);
    EXPECT_GT(peak_of(out, 0), 10000) << "unmuted";
}

struct CatchUpCase {
    uint64_t cycles;
    uint64_t frames;
};

class SpuCatchUp : public Spu, public ::testing::WithParamInterface<CatchUpCase> {};

TEST_P(SpuCatchUp, RendersWholeFramesAndCarriesTheRemainder) {
    reg_write(0x1AA, kCtrlOn);
    const uint64_t start = g_spu.last_cycle;
    psx_cycle_count += GetParam().cycles;
    spu_catch_up();
    EXPECT_EQ(spu_output_available(), GetParam().frames);
    EXPECT_EQ(g_spu.last_cycle - start, GetParam().frames * 768);
}

INSTANTIATE_TEST_SUITE_P(Table, SpuCatchUp,
                         ::testing::Values(CatchUpCase{767, 0}, CatchUpCase{768, 1}, CatchUpCase{1535, 1},
                                           CatchUpCase{1000000, 1302}, CatchUpCase{768 * 5000, 5000}));

TEST_F(Spu, ClockGoingBackRebasesWithoutRendering) {
    psx_cycle_count = 100000;
    spu_catch_up();
    const uint32_t queued = spu_output_available();
    psx_cycle_count = 5000;
    spu_catch_up();
    EXPECT_EQ(g_spu.last_cycle, 5000u);
    EXPECT_EQ(spu_output_available(), queued);
    psx_cycle_count = 5000 + 768;
    spu_catch_up();
    EXPECT_EQ(spu_output_available(), queued + 1);
}

TEST_F(Spu, GatedOutputStillRendersButQueuesNothing) {
    reg_write(0x1AA, kCtrlOn);
    spu_set_output_gate([] { return 1; });
    play(100);
    EXPECT_EQ(spu_output_available(), 0u);
    EXPECT_EQ(g_spu.render_frames, 100u);
    EXPECT_EQ(g_spu.capture_pos, 200u);
}

TEST_F(Spu, AdpcmSinePlaysAtItsPitchAndLevel) {
    // 1,000 Hz at 44,100 Hz is close to a 44-sample period; pitch 0x1000 plays it as stored,
    // 0x2000 an octave up.
    load_looping_sine(56, 14336);  // peaks of 7 x 2,048: exact in ADPCM
    reg_write(0x1AA, kCtrlOn);
    main_volume(0x3FFF, 0x3FFF);
    for (uint16_t pitch : {uint16_t(0x1000), uint16_t(0x2000), uint16_t(0x0800)}) {
        SCOPED_TRACE(pitch);
        voice_setup(0, kSample, pitch);
        reg_write(0x188, 1);
        const Frames out = play(56 * 100);
        const int expected = 100 * pitch / 0x1000;
        EXPECT_NEAR(rising_crossings(out, 0), expected, 1);
        EXPECT_NEAR(rising_crossings(out, 1), expected, 1);
        // Full envelope; voice and main volume 0x3FFF (x 2 = 0x7FFE) each.
        EXPECT_NEAR(peak_of(out, 0), 14336 * (32640.0 / 32768) * 0.9997 * 0.9997, 60);
        reg_write(0x18C, 1);
        play(64);
    }
}

TEST_F(Spu, PitchStepsSaturateAtFourSamplesAFrame) {
    struct Case {
        uint16_t pitch;
        int32_t samples;  // after 7 frames (one frame fetches the first block)
    } cases[] = {{0x1000, 7}, {0x3FFF, 27}, {0x4000, 28}, {0xFFFF, 28}, {0x0800, 3}};
    reg_write(0x1AA, kCtrlOn);
    for (const Case& c : cases) {
        voice_setup(0, kSample, c.pitch);
        reg_write(0x188, 1);
        play(7);
        const SpuVoice& v = g_spu.voices[0];
        EXPECT_EQ((v.cur_addr - kSample - 16) / 16 * 28 + uint32_t(v.sample_idx), uint32_t(c.samples)) << std::hex << c.pitch;
    }
}

// Samples played since key-on by a voice reading a long sample at kSample.
int position(int v) {
    const SpuVoice& voice = g_spu.voices[v];
    return int((voice.cur_addr - kSample) / 16 - 1) * 28 + voice.sample_idx;
}

TEST_F(Spu, PitchModulationFollowsThePreviousVoiceAndSaturates) {
    // Voice 0 plays a loud constant, so voice 1's step ((out0 + 0x8000) x 0x3000) >> 15 passes
    // 0x3FFF from the second frame on and is taken as 0x4000.
    ram_put(kSample, adpcm_encode(std::vector<int16_t>(28 * 40, 28672), 0, 0x01));
    reg_write(0x1AA, kCtrlOn);
    voice_setup(0, kSample, 0x1000);
    voice_setup(1, kSample, 0x3000);
    voice_setup(2, kSample, 0x3000);
    reg_write(0x190, 0x0003);  // voice 0's bit does nothing, voice 1 follows voice 0
    reg_write(0x188, 0x0007);
    play(200);
    EXPECT_EQ(position(0), 200) << "voice 0 never takes pitch modulation";
    EXPECT_EQ(position(2), 600);
    // Frame 0: voice 0 silent (step 0x3000). Frame 1: envelope 0x3800 on the first interpolated
    // sample (28,672 x 4,870 >> 15 = 4,261) gives 1,864, a step of 0x32BB. Then 0x4000: with
    // 0x3FFF the voice would be one sample behind.
    EXPECT_EQ(position(1), (0x3000 + 0x32BB + 198 * 0x4000) >> 12);
}

TEST_F(Spu, HeaderFFDecodesWithShift12AndFilter0) {
    uint8_t block[16] = {0xFF, 0x00, 0x21, 0x8F};
    int16_t out[28];
    int16_t p1 = 1000, p2 = -1000;
    spu_adpcm_decode(block, out, &p1, &p2);
    EXPECT_EQ(out[0], 1) << "nibble 1 shifted by 12";
    EXPECT_EQ(out[1], 2);
    EXPECT_EQ(out[2], -1);
    EXPECT_EQ(out[3], -8);
    EXPECT_EQ(out[4], 0) << "filter 0 ignores the history";
}

TEST_F(Spu, AdpcmFiltersUseTheirCoefficients) {
    // Filter 1 (60/64) on a held value: each step adds (60 x prev1 + 32) >> 6.
    uint8_t block[16] = {0x1C, 0x00};  // shift 12 (13 taken as 12), filter 1
    int16_t out[28];
    int16_t p1 = 6400, p2 = 0;
    spu_adpcm_decode(block, out, &p1, &p2);
    EXPECT_EQ(out[0], 6000);
    EXPECT_EQ(out[1], (60 * 6000 + 32) >> 6);
    // Filter 4 clamps at the 16-bit limits.
    uint8_t loud[16] = {0x40, 0x00, 0x77};
    p1 = 32767;
    p2 = -32768;
    spu_adpcm_decode(loud, out, &p1, &p2);
    EXPECT_EQ(out[0], 32767);
}

TEST_F(Spu, EndFlagWithoutRepeatStopsTheVoiceTheFrameAfterItsLastSample) {
    ram_put(kSample, adpcm_encode(std::vector<int16_t>(28, 1000), 0, 0x01));
    reg_write(0x1AA, kCtrlOn);
    voice_setup(4, kSample, 0x1000);
    voice_write(4, 0xE, 0x0100);
    reg_write(0x188, 1 << 4);
    play(28);
    EXPECT_EQ(g_spu.voices[4].active, 1) << "still on its last sample";
    EXPECT_EQ(g_spu.endx, 1u << 4);
    play(1);
    EXPECT_EQ(g_spu.voices[4].active, 0);
    EXPECT_EQ(g_spu.voices[4].env, 0);
    EXPECT_EQ(event_count(3, 4), 1u);
    SpuEvent e;
    ASSERT_EQ(spu_event_get(&e, 1), 1u);
    EXPECT_EQ(e.addr, 0x800u) << "the repeat address it moved to";
}

TEST_F(Spu, RepeatFlagLoopsAndLoopStartSetsTheRepeatAddress) {
    // Block 0 plain, block 1 loop start (0x04), block 2 end + repeat (0x03).
    std::vector<uint8_t> data = adpcm_encode(std::vector<int16_t>(28 * 3, 500), 0, 0x03);
    data[16 + 1] = 0x04;
    ram_put(kSample, data);
    reg_write(0x1AA, kCtrlOn);
    voice_setup(0, kSample, 0x4000);
    reg_write(0x188, 1);
    play(20);  // 80 samples: into block 2
    EXPECT_EQ(g_spu.voices[0].repeat_addr, kSample + 16);
    EXPECT_EQ(reg_read(0x00E), (kSample + 16) / 8) << "the register image follows";
    play(10);
    EXPECT_EQ(g_spu.voices[0].active, 1);
    EXPECT_EQ(event_count(4, 0), 1u);
    EXPECT_GE(g_spu.voices[0].cur_addr, kSample + 32) << "back in the loop";
    EXPECT_EQ(reg_read(0x19C), 1);
}

TEST_F(Spu, VoiceAtTheLastBlockOfRamFetchesFromAddressZero) {
    std::vector<uint8_t> marker = adpcm_encode(std::vector<int16_t>(28, 7), 0, 0);
    ram_put(0, marker);
    reg_write(0x1AA, kCtrlOn);
    voice_setup(0, 0x1000, 0x1000);
    reg_write(0x188, 1);
    g_spu.voices[0].cur_addr = 0x7FFF8;  // key-on cannot reach it: start addresses are even units
    play(1);
    EXPECT_EQ(g_spu.voices[0].cur_addr, 16u);
    EXPECT_EQ(g_spu.voices[0].decoded[0], 7);
}

TEST_F(Spu, InactiveVoiceWithPitchKeepsFetchingSilently) {
    ram_put(kSample, adpcm_encode(std::vector<int16_t>(28, 900), 0, 0x01));
    reg_write(0x1AA, kCtrlOn);
    main_volume(0x3FFF, 0x3FFF);
    voice_setup(2, kSample, 0x1000);
    g_spu.voices[2].cur_addr = kSample;
    g_spu.voices[2].sample_idx = 28;
    const Frames out = play(40);
    EXPECT_EQ(peak_of(out, 0), 0);
    EXPECT_EQ(g_spu.endx, 1u << 2) << "end flags still set";
    EXPECT_EQ(event_count(3, 2), 0u) << "no events for an inactive voice";
}

struct AdsrCase {
    const char* name;
    uint16_t lo, hi;
    uint8_t phase_after;
    uint32_t frames;
    int16_t env;
};

class SpuAdsr : public Spu, public ::testing::WithParamInterface<AdsrCase> {};

TEST_P(SpuAdsr, EnvelopeMovesAtItsRate) {
    const AdsrCase& c = GetParam();
    std::vector<int16_t> flat(28, 100);
    ram_put(kSample, adpcm_encode(flat, 0x04, 0x03));
    reg_write(0x1AA, kCtrlOn);
    voice_setup(0, kSample, 0x1000);
    voice_write(0, 0x8, c.lo);
    voice_write(0, 0xA, c.hi);
    reg_write(0x188, 1);
    play(c.frames);
    EXPECT_EQ(g_spu.voices[0].env_phase, c.phase_after) << c.name;
    EXPECT_EQ(g_spu.voices[0].env, c.env) << c.name;
    EXPECT_EQ(reg_read(0x00C), uint16_t(c.env)) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, SpuAdsr,
    ::testing::Values(
        // Attack rate 0: +0x3800 a frame, full after 3 frames, decay on the 4th.
        AdsrCase{"linear attack, rate 0", 0x000F, 0x0000, 0, 2, 0x7000},
        AdsrCase{"attack reaches full", 0x000F, 0x0000, 0, 3, 0x7FFF},
        // Rate 40: step 14 every frame.
        AdsrCase{"linear attack, rate 40", 0x280F, 0x0000, 0, 100, 1400},
        // Rate 52: step 7 every 4th frame.
        AdsrCase{"slow linear attack, rate 52", 0x340F, 0x0000, 0, 100, 175},
        // Exponential attack above 0x6000 slows to a quarter step (rate 0: 0x3800 >> 2).
        AdsrCase{"exponential attack", 0x800F, 0x0000, 0, 3, 0x7000 + (0x3800 >> 2)},
        // From full on frame 4, decay shift 0 (step -0x4000 x level >> 15) halves the level each
        // frame; below sustain level 1 (0x800) on frame 7; sustain rate 127 never steps.
        AdsrCase{"decay halves", 0x0000, 0x1FC0, 1, 5, 8191},
        AdsrCase{"decay to sustain", 0x0000, 0x1FC0, 2, 8, 2047},
        // Slow decay leaves full level, below sustain level 15 (0x8000) at once; sustain then
        // decreases linearly at rate 0 (-0x4000 a frame) and stops at 0.
        AdsrCase{"sustain decrease", 0x00FF, 0x4000, 2, 5, 0x7FFF - 0x4000},
        AdsrCase{"sustain decrease floors at 0", 0x00FF, 0x4000, 2, 7, 0}));

TEST_F(Spu, KeyOffReleasesLinearlyAndEndsTheVoice) {
    std::vector<int16_t> flat(28, 100);
    ram_put(kSample, adpcm_encode(flat, 0x04, 0x03));
    reg_write(0x1AA, kCtrlOn);
    voice_setup(0, kSample, 0x1000);
    voice_write(0, 0xA, 0x0008);  // release shift 8: -8 << 3 = -64 a frame
    reg_write(0x188, 1);
    play(10);
    ASSERT_EQ(g_spu.voices[0].env, 0x7FFF);
    reg_write(0x18C, 1);
    play(100);
    EXPECT_EQ(g_spu.voices[0].env, 0x7FFF - 6400);
    EXPECT_EQ(g_spu.voices[0].active, 1);
    play(0x7FFF / 64 - 100 + 1);
    EXPECT_EQ(g_spu.voices[0].env, 0);
    EXPECT_EQ(g_spu.voices[0].active, 0);
}

TEST_F(Spu, VolumeSweepMovesTheLevelAndReadsBack) {
    reg_write(0x1AA, kCtrlOn);
    voice_write(3, 0x0, 0x8000);  // linear increase, rate 0: +0x3800 a frame (7 << 11)
    play(2);
    EXPECT_EQ(int16_t(reg_read(0x030)), 0x7000);
    play(1);
    EXPECT_EQ(int16_t(reg_read(0x030)), 0x7FFF) << "clamped";
    voice_write(3, 0x0, 0xA000);  // decrease
    play(1);
    EXPECT_EQ(int16_t(reg_read(0x030)), 0x7FFF - 0x4000);
    voice_write(3, 0x0, 0x9000);  // negative phase: the level is the negated curve
    play(1);
    EXPECT_EQ(int16_t(reg_read(0x030)), -0x3800);
}

TEST_F(Spu, NoiseAdvancesAtItsPeriod) {
    SpuGlobalState g;
    reg_write(0x1AA, kCtrlOn | (15 << 10));
    play(3);
    spu_get_global_state(&g);
    EXPECT_EQ(g.noise_lfsr, 0x7) << "shift 15: one step a frame, feeding 1s";

    spu_init();
    reg_write(0x1AA, kCtrlOn);  // shift 0, step 4
    play(32767);
    spu_get_global_state(&g);
    EXPECT_EQ(g.noise_lfsr, 0);
    play(1);
    spu_get_global_state(&g);
    EXPECT_EQ(g.noise_lfsr, 1) << "first step after 32,768 frames";
}

TEST_F(Spu, NoiseVoicePlaysTheNoiseLevel) {
    ram_put(kSample, adpcm_encode(std::vector<int16_t>(28, 0), 0x04, 0x03));
    reg_write(0x1AA, kCtrlOn | (15 << 10));
    main_volume(0x3FFF, 0x3FFF);
    voice_setup(0, kSample, 0x1000);
    reg_write(0x194, 1);
    reg_write(0x188, 1);
    const Frames out = play(300);
    EXPECT_GT(peak_of(out, 0), 1000);
}

TEST_F(Spu, CdAudioIsConsumedWhileEnabledAndHeardOnlyWithBit0) {
    std::vector<int16_t> cd(2 * 100, 8000);
    spu_cd_audio_push(cd.data(), 100);
    reg_write(0x1B0, 0x7FFF);
    reg_write(0x1B2, 0x7FFF);
    main_volume(0x3FFF, 0x3FFF);
    reg_write(0x1AA, 0x4000);  // SPU disabled: not consumed
    play(10);
    EXPECT_EQ(spu_cd_audio_available(), 100u);
    reg_write(0x1AA, kCtrlOn);  // enabled, CD audio off: consumed, silent
    Frames out = play(10);
    EXPECT_EQ(spu_cd_audio_available(), 90u);
    EXPECT_EQ(peak_of(out, 0), 0);
    reg_write(0x1AA, kCtrlOn | 1);
    out = play(10);
    EXPECT_EQ(spu_cd_audio_available(), 80u);
    EXPECT_NEAR(peak_of(out, 0), 8000, 3);
    // Captured raw: left at capture_pos, right at +0x400.
    const uint8_t* ram = spu_get_ram();
    EXPECT_EQ(int16_t(ram[0x28] | ram[0x29] << 8), 8000);
    EXPECT_EQ(int16_t(ram[0x428] | ram[0x429] << 8), 8000);
}

TEST_F(Spu, EmptyCdRingCountsUnderflowsOnlyWhileCdAudioIsEnabledAfterAPush) {
    SpuDebugInfo d;
    reg_write(0x1AA, kCtrlOn | 1);
    play(10);
    spu_debug_info(&d);
    EXPECT_EQ(d.cd_underflow_frames, 0u) << "nothing pushed yet";
    std::vector<int16_t> cd(2 * 4, 1);
    spu_cd_audio_push(cd.data(), 4);
    play(10);
    spu_debug_info(&d);
    EXPECT_EQ(d.cd_underflow_frames, 6u);
    EXPECT_EQ(d.cd_push_frames, 4u);
    reg_write(0x1AA, kCtrlOn);
    play(10);
    spu_debug_info(&d);
    EXPECT_EQ(d.cd_underflow_frames, 6u) << "CD audio disabled";
}

TEST_F(Spu, DisabledSpuIsSilentAndOverwritesTheCaptureBuffersWithZeros) {
    std::memset(spu_get_ram(), 0x55, 0x1000);
    reg_write(0x1AA, 0x0000);
    const Frames out = play(512);
    EXPECT_EQ(peak_of(out, 0), 0);
    for (uint32_t a = 0; a < 0x1000; ++a) ASSERT_EQ(spu_get_ram()[a], 0) << a;
    EXPECT_EQ(g_spu.capture_pos, 0u) << "512 frames wrap the 0x400-byte buffers";
}

TEST_F(Spu, CaptureOfVoices1And3RaisesTheIrq) {
    std::vector<int16_t> flat(28, 3000);
    ram_put(kSample, adpcm_encode(flat, 0x04, 0x03));
    reg_write(0x1A4, (0x800 + 0x20) / 8);
    reg_write(0x1AA, kCtrlOn | 0x40);
    voice_setup(1, kSample, 0x1000);
    reg_write(0x188, 2);
    play(16);
    EXPECT_EQ(i_stat & (1u << PSX_IRQ_SPU), 0u);
    play(1);
    EXPECT_NE(i_stat & (1u << PSX_IRQ_SPU), 0u) << "voice 1 captured at 0x820";
    EXPECT_NE(spu_get_ram()[0x800 + 0x10], 0);
}

struct Snapshot {
    Frames block;
    std::vector<uint8_t> ram;
    std::vector<int32_t> fields;
};

Snapshot snapshot(int n) {
    Snapshot s;
    s.block.assign(g_spu_block, g_spu_block + 2 * n);
    s.ram.assign(g_spu.spu_ram, g_spu.spu_ram + SPU_RAM_BYTES);
    s.fields = {g_spu.noise_lfsr, int32_t(g_spu.noise_timer), int32_t(g_spu.reverb_cur), g_spu.reverb_phase,
                g_spu.reverb_in[0], g_spu.reverb_in[1], g_spu.reverb_out[0], g_spu.reverb_out[1],
                int32_t(g_spu.capture_pos), g_spu.main_sweep[0].level, int32_t(g_spu.main_sweep[0].counter),
                g_spu.main_sweep[1].level, int32_t(g_spu.main_sweep[1].counter), int32_t(g_spu.render_frames),
                int32_t(g_spu.nonzero_frames), g_spu.peak, g_spu.last_peak, g_spu.irq_flag, g_spu.regs[SPU_R_STAT]};
    for (int v = 0; v < SPU_VOICES; ++v) {
        for (int side = 0; side < 2; ++side) {
            s.fields.push_back(g_spu.voice_sweep[v][side].level);
            s.fields.push_back(int32_t(g_spu.voice_sweep[v][side].counter));
        }
    }
    return s;
}

// Renders the same block twice from one state: once as the SPU picks it (the quiet path), once
// with the voice loop forced by the float shadow, which leaves the output alone until proven.
TEST_F(Spu, QuietPathAndFullPathGiveIdenticalOutputAndState) {
    reg_write(0x1AA, 0xC000 | 0x80 | 0x04 | 0x01 | (3 << 10) | (1 << 8));
    reg_write(0x180, 0xC010);  // main volume left sweeps
    reg_write(0x182, 0x3000);
    voice_write(7, 0x0, 0x8020);  // a voice sweep runs without the voice
    reg_write(0x1A2, 0xE000);
    reg_write(0x1C2, 0x0010);  // dAPF2
    reg_write(0x1C4, 0x5000);
    reg_write(0x1C6, 0x4000);  // vCOMB1
    reg_write(0x1CE, 0x2000);
    reg_write(0x1FC, 0x4000);
    reg_write(0x1FE, 0x4000);
    reg_write(0x184, 0x3000);
    reg_write(0x186, 0x3000);
    reg_write(0x1DA, 0x0040);
    reg_write(0x1D8, 0x0040);
    for (uint32_t a = 0x70000; a < 0x80000; ++a) spu_get_ram()[a] = uint8_t(a * 7);

    auto saved = std::make_unique<SpuState>();
    std::memcpy(saved.get(), &g_spu, sizeof(SpuState));
    spu_render_block(2000);
    ASSERT_EQ(g_spu.shadow_block, 0);
    const Snapshot quiet = snapshot(2000);

    std::memcpy(&g_spu, saved.get(), sizeof(SpuState));
    spu_shadow_set_enabled(1);
    spu_render_block(2000);
    ASSERT_EQ(g_spu.shadow_block, 1);
    ASSERT_EQ(g_spu.shadow_tap_frames, 2000) << "the full path ran";
    const Snapshot full = snapshot(2000);

    EXPECT_GT(peak_of(quiet.block, 1), 0) << "the reverb is heard";
    EXPECT_EQ(quiet.block, full.block);
    EXPECT_EQ(quiet.fields, full.fields);
    EXPECT_TRUE(quiet.ram == full.ram);
}

}  // namespace

}  // namespace spu_render_test
