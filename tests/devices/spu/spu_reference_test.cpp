// SPU reference model: chosen at reset from the DMA profile switch; key on and key off latched to
// the frame's end with the key-on delay; the decode ring and its shifts; block ends; the disabled
// SPU; the saturated pitch step; the read-back rules; the reverb's 22,050 Hz core; and its
// savestate tail.
#include "spu_fixture.h"

#include "devices/spu/spu_banks.h"
#include "devices/spu/spu_cd_audio.h"
#include "devices/spu/spu_internal.h"
#include "devices/spu/spu_reference.h"
#include "devices/spu/spu_snapshot.h"
#include "support/scratch_dir.h"

namespace spu_reference_test {

namespace {

using namespace sputest;
using B = std::vector<uint8_t>;

constexpr const char* kModel = "PSX_GPU_DMA_MODEL";
constexpr const char* kKeyOffModel = "PSX_SPU_KEYOFF_MODEL";
constexpr uint32_t kSample = 0x1000;

class SpuReference : public Spu {
protected:
    void SetUp() override {
        setenv(kModel, "octoshock-2.2.2-bounded-linked-list", 1);
        unsetenv(kKeyOffModel);
        Spu::SetUp();
        reg_write(0x1AA, kCtrlOn);
    }
    void TearDown() override {
        unsetenv(kModel);
        unsetenv(kKeyOffModel);
        Spu::TearDown();
    }
    static void key_on_write(uint32_t mask) {
        reg_write(0x188, mask & 0xFFFF);
        reg_write(0x18A, mask >> 16);
    }
    static void key_off_write(uint32_t mask) {
        reg_write(0x18C, mask & 0xFFFF);
        reg_write(0x18E, mask >> 16);
    }
    static B save() {
        B image(spu_snapshot_bytes());
        spu_snapshot_write(image.data());
        return image;
    }
};

uint32_t events(uint8_t kind, uint8_t voice) {
    std::vector<SpuEvent> ev(4096);
    ev.resize(spu_event_get(ev.data(), uint32_t(ev.size())));
    uint32_t n = 0;
    for (const SpuEvent& e : ev) n += e.kind == kind && e.v == voice;
    return n;
}

TEST(SpuReferenceSwitch, TheModelFollowsTheDmaProfilesAndTheKeyOffRuleItsOwnSwitch) {
    struct Case {
        const char* dma;
        const char* keyoff;
        int reference;
        int legacy;
    };
    const Case cases[] = {
        {nullptr, nullptr, 0, 0},
        {"octoshock-2.2.2-bounded-linked-list", nullptr, 1, 0},
        {"octoshock-2.2.2-bounded-quad", nullptr, 1, 0},
        {"octoshock-2.2.2-vram-upload", nullptr, 0, 0},
        {"octoshock-2.2.2-bounded-quad ", nullptr, 0, 0},
        {"octoshock-2.2.2-bounded-quad", "octoshock-1.11.9", 1, 1},
        {nullptr, "octoshock-1.11.9", 0, 1},
        {nullptr, "octoshock-1.11", 0, 0},
    };
    for (const Case& c : cases) {
        testsupport::ScopedEnv dma(kModel, c.dma), keyoff(kKeyOffModel, c.keyoff);
        spu_init();
        EXPECT_EQ(g_spu.reference_model, c.reference) << (c.dma ? c.dma : "unset");
        EXPECT_EQ(g_spu.keyoff_legacy, c.legacy) << (c.keyoff ? c.keyoff : "unset");
        EXPECT_EQ(spu_snapshot_bytes(), c.reference ? 5433u : 3332u);
        for (int v = 0; v < SPU_VOICES; ++v) {
            EXPECT_EQ(g_spu.voices[v].env_phase, c.reference && v < SPU_HW_VOICES ? SPU_PHASE_RELEASE : 0) << v;
        }
    }
    spu_init();
}

// Key on waits for the frame's end; then the voice holds its envelope and pitch for four frames.
TEST_F(SpuReference, KeyOnTakesEffectAtTheFrameEndAndTheEnvelopeWaitsFourFrames) {
    ram_put(kSample, adpcm_encode(sine(28 * 4, 28, 12000), 0x04, 0x03));
    voice_setup(0, kSample, 0x1000);  // attack shift 0: one step of 7 << 11 a frame
    key_on_write(1);
    EXPECT_EQ(g_spu.voices[0].env_phase, SPU_PHASE_RELEASE) << "latched, not applied";
    EXPECT_EQ(g_spu.pending_kon[0], 1);
    play(1);
    EXPECT_EQ(g_spu.voices[0].env_phase, SPU_PHASE_ATTACK);
    EXPECT_EQ(g_spu.keyon_delay[0], 4);
    EXPECT_EQ(g_spu.pending_kon[0], 0);
    EXPECT_EQ(events(SPU_EV_KEYON, 0), 1u);
    for (int frame = 1; frame <= 4; ++frame) {
        play(1);
        EXPECT_EQ(g_spu.keyon_delay[0], 4 - frame);
        EXPECT_EQ(g_spu.voices[0].env, 0) << frame;
        EXPECT_EQ(g_spu.voices[0].pitch_counter, 0u) << frame;
        EXPECT_EQ(g_spu.source_decode[0].read_pos, 0) << frame;
    }
    play(1);
    EXPECT_EQ(g_spu.voices[0].env, 7 << 11);
    EXPECT_EQ(g_spu.source_decode[0].read_pos, 1);
    EXPECT_EQ(g_spu.voices[0].sample_idx, 1);
}

TEST_F(SpuReference, KeyOffSoonAfterKeyOnIsIgnoredUnlessTheLegacyRuleIsSelected) {
    struct Case {
        int frames_after_key_on;  // frames rendered after the key-on took effect, before the key-off write
        bool legacy;
        bool released;
    };
    const Case cases[] = {{0, false, false}, {1, false, true}, {3, false, true}, {0, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frames_after_key_on << (c.legacy ? " legacy" : ""));
        testsupport::ScopedEnv keyoff(kKeyOffModel, c.legacy ? "octoshock-1.11.9" : nullptr);
        spu_init();
        reg_write(0x1AA, kCtrlOn);
        ram_put(kSample, adpcm_encode(sine(28 * 4, 28, 12000), 0x04, 0x03));
        voice_setup(0, kSample, 0x1000);
        key_on_write(1);
        play(1 + uint32_t(c.frames_after_key_on));
        key_off_write(1);
        play(1);
        EXPECT_EQ(g_spu.voices[0].env_phase == SPU_PHASE_RELEASE, c.released);
        EXPECT_EQ(events(SPU_EV_KEYOFF, 0), c.released ? 1u : 0u);
    }
}

TEST_F(SpuReference, KeyOffThenKeyOnInOneFrameStartsTheVoice) {
    ram_put(kSample, adpcm_encode(sine(28 * 4, 28, 12000), 0x04, 0x03));
    voice_setup(0, kSample, 0x1000);
    key_on_write(1);
    play(8);
    ASSERT_NE(g_spu.voices[0].env, 0);
    key_on_write(1);
    key_off_write(1);
    play(1);
    EXPECT_EQ(g_spu.voices[0].env_phase, SPU_PHASE_ATTACK);
    EXPECT_EQ(g_spu.voices[0].env, 0);
    EXPECT_EQ(g_spu.keyon_delay[0], 4);
    EXPECT_EQ(events(SPU_EV_KEYOFF, 0), 1u) << "the key-off met the old note";
    EXPECT_EQ(events(SPU_EV_KEYON, 0), 2u);
}

TEST_F(SpuReference, ShiftsAboveTwelveGiveMinus128ForNegativeNibbles) {
    struct Case {
        uint8_t shift;
        int16_t want[4];
    };
    const Case cases[] = {
        {12, {-1, -7, 7, 1}},
        {13, {-128, -128, 0, 0}},
        {14, {-128, -128, 0, 0}},
        {15, {-128, -128, 0, 0}},
        {0, {-4096, -28672, 28672, 4096}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.shift));
        spu_init();
        reg_write(0x1AA, kCtrlOn);
        uint8_t block[16] = {c.shift, 0x00, 0x9F, 0x17};  // nibbles F, 9, 7, 1
        ram_put(kSample, B(block, block + 16));
        voice_setup(0, kSample, 0);
        key_on_write(1);
        play(2);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(g_spu.source_decode[0].ring[k], c.want[k]) << k;
        EXPECT_EQ(g_spu.source_decode[0].fill, 4);
        EXPECT_EQ(g_spu.voices[0].cur_addr, kSample + 4);
    }
}

// The decoder's sound RAM reads run the IRQ address test; a voice on a mod bank reads the same
// samples from the bank and raises nothing.
TEST_F(SpuReference, DecoderReadsOfSoundRamRaiseTheInterruptAndBankReadsDoNot) {
    uint8_t block[16] = {0x00, 0x00};
    std::fill(block + 2, block + 16, uint8_t(0x11));  // every nibble 1
    for (uint32_t bank : {0u, 1u}) {
        SCOPED_TRACE(bank);
        spu_init();
        interrupts_controller_reset();
        B image(0x40, 0);
        std::copy(block, block + 16, image.begin() + 0x20);
        if (bank == 0) {
            ram_put(0, image);
        } else {
            ASSERT_EQ(spu_register_sample_bank(bank, image.data(), uint32_t(image.size())), 1);
            ASSERT_EQ(spu_bind_next_voice_bank(0, bank), 1);
        }
        reg_write(0x1A4, 0x20 / 8);  // IRQ address: the block at 0x20
        reg_write(0x1AA, kCtrlOn | 0x40);
        voice_setup(0, 0x20, 0);
        key_on_write(1);
        play(2);
        EXPECT_EQ(g_spu.source_decode[0].ring[0], 4096);
        EXPECT_EQ(g_spu.irq_flag, bank == 0 ? 1 : 0);
        EXPECT_EQ(events(SPU_EV_IRQ, 0xFF), bank == 0 ? 1u : 0u);
    }
}

// The two voices reach a block end without repeat; only the one on noise keeps its envelope.
TEST_F(SpuReference, ABlockEndWithoutRepeatRecordsEndStopButLeavesANoiseVoiceSounding) {
    ram_put(kSample, adpcm_encode(sine(28, 28, 8000), 0x00, 0x01));
    for (int v = 0; v < 2; ++v) {
        voice_setup(v, kSample, 0x3FFF);
        voice_write(v, 0xE, 0x2000 / 8);
    }
    reg_write(0x194, 1);  // noise on voice 0
    key_on_write(3);
    play(1 + 4 + 3);  // key on, the delay, then three frames of the envelope
    ASSERT_NE(g_spu.voices[0].env, 0);
    ASSERT_NE(g_spu.voices[1].env, 0);
    play(12);
    EXPECT_EQ(events(SPU_EV_END_STOP, 0), 1u);
    EXPECT_EQ(events(SPU_EV_END_STOP, 1), 1u);
    EXPECT_NE(g_spu.voices[0].env_phase, SPU_PHASE_RELEASE);
    EXPECT_NE(g_spu.voices[0].env, 0);
    EXPECT_EQ(g_spu.voices[1].env_phase, SPU_PHASE_RELEASE);
    EXPECT_EQ(g_spu.voices[1].env, 0);
    EXPECT_EQ(g_spu.endx & 3u, 3u);
    EXPECT_GE(g_spu.voices[1].cur_addr, 0x2000u) << "moved to the repeat address";
    EXPECT_LT(g_spu.voices[1].cur_addr, 0x2000u + 0x40);
}

// With control bit 15 clear the voices are silenced at every frame's end; CD audio still plays.
TEST_F(SpuReference, TheDisabledSpuSilencesTheVoicesButCdAudioAndTheReverbSound) {
    ram_put(kSample, adpcm_encode(sine(28 * 4, 28, 20000), 0x04, 0x03));
    voice_setup(0, kSample, 0x1000);
    main_volume(0x3FFF, 0x3FFF);
    reg_write(0x1B0, 0x7FFF);
    reg_write(0x1B2, 0x7FFF);
    reg_write(0x184, 0x7FFF);  // reverb output volume left
    key_on_write(1);
    play(10);
    ASSERT_NE(g_spu.voices[0].env, 0);
    reg_write(0x1AA, 0x4001);  // disabled, unmuted, CD audio on
    std::vector<int16_t> cd(2 * 64);
    for (size_t i = 0; i < cd.size(); i += 2) {
        cd[i] = 12000;
        cd[i + 1] = -12000;
    }
    spu_cd_audio_push(cd.data(), 64);
    for (int16_t& s : g_spu.rvb_out_ring[0]) s = 4000;
    const Frames out = play(32);
    EXPECT_EQ(g_spu.voices[0].env, 0);
    EXPECT_EQ(g_spu.voices[0].env_phase, SPU_PHASE_RELEASE);
    ASSERT_EQ(out.size(), 64u);
    // The reverb's ring sounds on the left only (its right output volume is 0); CD audio on both.
    // Frame 0 still hears the voice, which is silenced at that frame's end.
    EXPECT_GT(out[2], 14000) << "CD audio (11,998) and the reverb ring's 4,000";
    for (size_t i = 3; i < out.size(); i += 2) EXPECT_EQ(out[i], ((-12000 * 0x7FFF) >> 15) * 0x7FFE >> 15) << i;
    EXPECT_EQ(spu_cd_audio_available(), 32u) << "the disabled SPU still takes CD frames";
}

TEST_F(SpuReference, ThePitchStepSaturatesAt0x3FFF) {
    struct Case {
        int v;
        uint16_t pitch;
        bool pmon;
        int32_t prev_out;
        uint32_t counter;
        int advance;
    };
    const Case cases[] = {
        {1, 0x5000, false, 0, 0xFFF, 3},     // the default model would step 0x4000
        {1, 0x3000, true, 32767, 0xFFF, 3},  // 0x3000 + 0x2FFF
        {1, 0x1000, true, 16384, 0x800, 1},
        {1, 0x1000, true, -32768, 0, 0},
        {0, 0x1000, true, 32767, 0, 1},  // voice 0 is never modulated
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "voice " << c.v << " pitch " << c.pitch << " prev " << c.prev_out);
        spu_init();
        reg_write(0x1AA, kCtrlOn);
        voice_write(c.v, 0x4, c.pitch);
        voice_write(c.v, 0xA, 0x001F);  // release that never steps
        reg_write(0x190, c.pmon ? 0x0003 : 0);
        g_spu.prev_voice_out = c.prev_out;
        spu_reference_voice_step(c.v);
        EXPECT_EQ(g_spu.voices[c.v].pitch_counter, c.counter);
        EXPECT_EQ(g_spu.source_decode[c.v].read_pos, c.advance);
        EXPECT_EQ(g_spu.source_decode[c.v].fill, 4 - c.advance);
    }
}

TEST_F(SpuReference, ReadBackFollowsTheReferenceRules) {
    voice_write(2, 0x0, 0x9234);  // a sweep word
    voice_write(2, 0x2, 0x1000);  // a fixed volume
    EXPECT_EQ(g_spu.voice_sweep[2][1].level, 0) << "the write does not load the sweep";
    EXPECT_EQ(reg_read(2 * 16 + 0x0), 0x9234);
    EXPECT_EQ(reg_read(2 * 16 + 0x2), 0x1000);
    play(1);
    EXPECT_EQ(g_spu.voice_sweep[2][1].level, 0x2000) << "a fixed volume is taken every frame";
    EXPECT_EQ(reg_read(0x200 + 2 * 4 + 2), 0x2000);
    g_spu.voice_sweep[2][0].level = 0x1234;
    EXPECT_EQ(reg_read(0x200 + 2 * 4), 0x1234);

    main_volume(0x3000, 0xC000);
    g_spu.main_sweep[1].level = -5;
    EXPECT_EQ(reg_read(0x182), 0xC000);
    EXPECT_EQ(reg_read(0x1BA), 0xFFFB);

    voice_write(5, 0xC, 0x4321);
    EXPECT_EQ(g_spu.voices[5].env, 0x4321);
    EXPECT_EQ(reg_read(5 * 16 + 0xC), 0x4321);
    voice_write(5, 0xE, 0x0400);
    EXPECT_EQ(g_spu.source_decode[5].repeat_written, 1);
    EXPECT_EQ(g_spu.voices[5].repeat_addr, 0x2000u);

    struct Status {
        uint16_t ctrl;
        uint32_t capture_pos;
        uint16_t want;
    };
    const Status cases[] = {
        {0xC020, 2, 0x0020 | 0x80},  // bits 4-5 = 2
        {0xC030, 2, 0x0030},         // bits 4-5 = 3: bit 7 clear
        {0xC010, 0x202, 0x0010 | 0x800},
        {0xC000, 0x200, 0x0000},  // (0x200 - 2) has bit 9 clear
        {0xC000, 0, 0x0800},      // wraps to 0x3FE
    };
    for (const Status& c : cases) {
        reg_write(0x1AA, c.ctrl);
        spu_render_block(1);
        g_spu.capture_pos = c.capture_pos;
        EXPECT_EQ(reg_read(0x1AE), c.want) << std::hex << c.ctrl << " " << c.capture_pos;
    }
}

// The reverb core runs on every second frame: the work area moves one halfword per two frames,
// and with the master enable clear nothing is stored.
TEST_F(SpuReference, TheReverbCoreRunsAtHalfTheOutputRate) {
    for (bool enabled : {true, false}) {
        SCOPED_TRACE(enabled);
        spu_init();
        reg_write(0x1AA, enabled ? 0xC080 : 0xC000);
        reg_write(0x1A2, 0xF000);  // work area at byte 0x78000
        uint8_t* ram = spu_get_ram();
        for (uint32_t h = 0x78000 / 2; h < 0x80000 / 2; ++h) {
            ram[2 * h] = uint8_t(h + 1);
            ram[2 * h + 1] = uint8_t((h + 1) >> 8) | 0x40;
        }
        const B before(ram + 0x78000, ram + 0x80000);
        const uint32_t start = g_spu.reverb_cur;
        play(64);
        EXPECT_EQ(g_spu.reverb_cur, start + 64) << "32 steps of one halfword";
        EXPECT_EQ(g_spu.rvb_res_pos, 0);
        uint32_t changed = 0, first = 0xFFFFFFFF, last = 0;
        for (uint32_t i = 0; i < before.size(); i += 2) {
            if (before[i] == ram[0x78000 + i] && before[i + 1] == ram[0x78000 + i + 1]) continue;
            changed += 1;
            first = std::min(first, 0x78000 + i);
            last = std::max(last, 0x78000 + i);
        }
        if (enabled) {
            EXPECT_EQ(changed, 32u);
            EXPECT_EQ(first, start);
            EXPECT_EQ(last, start + 62);
        } else {
            EXPECT_EQ(changed, 0u);
        }
    }
}

TEST_F(SpuReference, TheWorkAreaWrapsBackToItsStart) {
    reg_write(0x1A2, 0xF000);
    g_spu.reverb_cur = 0x7FFFE;
    spu_get_ram()[0x78006] = 0x34;
    spu_get_ram()[0x78007] = 0x12;
    EXPECT_EQ(src_rvb_tap_load(1, 0), 0x1234) << "halfword 0x3FFFF + 4 passes the end";
    spu_get_ram()[0x7800C] = 0x78;
    spu_get_ram()[0x7800D] = 0x56;
    EXPECT_EQ(src_rvb_tap_load(2, -1), 0x5678);
    // After the last halfword the position returns to the work area's start.
    g_spu.rvb_res_pos = 1;
    const int32_t in[2] = {0, 0};
    int32_t out[2];
    spu_reference_reverb_frame(in, out);
    EXPECT_EQ(g_spu.reverb_cur, 0x78000u);
}

TEST_F(SpuReference, SnapshotsCarryTheTailAndRefuseTheOtherModelsSizes) {
    ram_put(kSample, adpcm_encode(sine(28 * 8, 56, 12000), 0x04, 0x03));
    for (int v = 0; v < 3; ++v) voice_setup(v, kSample, uint16_t(0x0900 + 0x280 * v));
    reg_write(0x198, 0x0007);
    reg_write(0x1AA, 0xC080);
    reg_write(0x1A2, 0xF000);
    reg_write(0x1FC, 0x4000);
    reg_write(0x1FE, 0x4000);
    reg_write(0x1C4, 0x3000);
    reg_write(0x1D4, 0x0100);
    reg_write(0x184, 0x3000);
    reg_write(0x186, 0x3000);
    main_volume(0x3FFF, 0x3FFF);
    key_on_write(7);
    play(30);
    key_on_write(8);  // still latched when the state is written
    psx_cycle_count += 300;
    const B state = save();
    ASSERT_EQ(state.size(), 5433u);
    EXPECT_EQ(std::string(state.begin() + 3332 - 20, state.begin() + 3332 - 16), "SPK3");
    const B ram(spu_get_ram(), spu_get_ram() + SPU_RAM_BYTES);
    const Frames want = play(200);

    key_on_write(0);
    play(50);
    std::copy(ram.begin(), ram.end(), spu_get_ram());
    psx_cycle_count += 300;
    ASSERT_EQ(spu_snapshot_read(state.data(), uint32_t(state.size())), 1);
    EXPECT_EQ(g_spu.pending_kon[0], 8);
    EXPECT_EQ(play(200), want) << "the restored model plays on identically";

    B bad = state;
    bad[3312] = 'X';
    EXPECT_EQ(spu_snapshot_validate(bad.data(), uint32_t(bad.size())), 0) << "tag";
    bad = state;
    bad[3312 + 12 + 2] = 5;
    EXPECT_EQ(spu_snapshot_validate(bad.data(), uint32_t(bad.size())), 0) << "key-on delay above 4";
    bad = state;
    bad[3312 + 36 + 64 + 2] = 15;
    EXPECT_EQ(spu_snapshot_validate(bad.data(), uint32_t(bad.size())), 0) << "fill count above 14";
    bad = state;
    bad[3312 + 2100] = 64;
    EXPECT_EQ(spu_snapshot_validate(bad.data(), uint32_t(bad.size())), 0) << "resampler position";

    EXPECT_EQ(spu_snapshot_len_ok(3332), 0);
    EXPECT_EQ(spu_snapshot_len_ok(6476), 0);
    EXPECT_EQ(spu_snapshot_len_ok(8577), 1);
    unsetenv(kModel);
    spu_init();
    EXPECT_EQ(spu_snapshot_read(state.data(), uint32_t(state.size())), 0) << "written under the reference model";
    EXPECT_EQ(spu_snapshot_len_ok(5433), 0);
    const B plain = save();
    setenv(kModel, "octoshock-2.2.2-bounded-quad", 1);
    spu_init();
    EXPECT_EQ(spu_snapshot_read(plain.data(), uint32_t(plain.size())), 0) << "written without it";
}

}  // namespace

}  // namespace spu_reference_test
