// SPU savestate sections: sizes, a round trip taken mid-note with the reverb running that plays on
// identically, the restored clock, refused corrupt fields, the CD-audio ring and the part digests.
#include "spu_fixture.h"

#include "devices/spu/spu_banks.h"
#include "devices/spu/spu_cd_audio.h"
#include "devices/spu/spu_snapshot.h"
#include "runtime/crc32.h"
#include "runtime/pst_writer.h"
#include "tests/devices/snapshot_patch.h"

namespace spu_snapshot_test {

namespace {

using namespace sputest;
using B = std::vector<uint8_t>;
using snaptest::FieldPatch;
using snaptest::patched;

B save() {
    B image(spu_snapshot_bytes());
    spu_snapshot_write(image.data());
    return image;
}

B save_cd() {
    B image(spu_cd_snapshot_bytes());
    spu_cd_snapshot_write(image.data());
    return image;
}

constexpr uint32_t kMix = 3248;
uint32_t voice_at(int v) { return 512 + 114 * uint32_t(v); }

class SpuSnapshot : public Spu {
protected:
    // Four voices on a looping sine: voice 0 still in a slow attack, voice 1 in a slow decay,
    // voice 2 on noise, voice 3 pitch-modulated; reverb on voices 0-1, CD audio in the mix.
    void start_notes() {
        ram_put(0x1000, adpcm_encode(sine(28 * 8, 56, 12000), 4, 3));
        for (int v = 0; v < 4; ++v) voice_setup(v, 0x1000, uint16_t(0x0800 + 0x300 * v));
        voice_write(0, 0x8, 0x3A0F);  // attack rate 0x3A: still rising after 200 frames
        voice_write(1, 0x8, 0x00F0);  // instant attack, slowest decay towards sustain level 0
        reg_write(0x194, 1 << 2);     // noise on voice 2
        reg_write(0x190, 1 << 3);     // voice 3 modulated by voice 2
        reg_write(0x198, 0x0003);     // reverb input from voices 0 and 1
        reg_write(0x1A2, 0xFC00);     // work area at 0x7E000
        reg_write(0x1FC, 0x4000);     // input volumes
        reg_write(0x1FE, 0x4000);
        reg_write(0x1C4, 0x4000);     // IIR
        reg_write(0x1D4, 0x0100);     // same-side and cross reflections
        reg_write(0x1D6, 0x0180);
        reg_write(0x1E4, 0x0200);
        reg_write(0x1E6, 0x0280);
        reg_write(0x1D8, 0x0100);     // comb 1 reads the left same-side reflection
        for (uint32_t r : {0x1DAu, 0x1DCu, 0x1DEu, 0x1E8u, 0x1EAu, 0x1ECu, 0x1EEu}) reg_write(r, 0x0300);
        reg_write(0x1C6, 0x4000);
        reg_write(0x1F4, 0x0340);     // all-pass taps
        reg_write(0x1F6, 0x0360);
        reg_write(0x1F8, 0x0380);
        reg_write(0x1FA, 0x03A0);
        reg_write(0x184, 0x4000);     // reverb output volumes
        reg_write(0x186, 0x4000);
        reg_write(0x1B0, 0x4000);
        reg_write(0x1B2, 0x4000);
        main_volume(0x3FFF, 0x3FFF);
        reg_write(0x1AA, kCtrlOn | 0x0080 | 0x0004 | 0x0001 | 0x2000);
        std::vector<int16_t> cd(2 * 3000);
        for (size_t i = 0; i < cd.size(); ++i) cd[i] = int16_t((i * 37) % 9000 - 4500);
        spu_cd_audio_push(cd.data(), 3000);
        reg_write(0x188, 0x000F);
        play(200);
        psx_cycle_count += 300;  // part-way into the next output frame
        spu_catch_up();
    }
};

TEST_F(SpuSnapshot, SizesFollowThePrivateVoiceSwitch) {
    EXPECT_EQ(spu_snapshot_bytes(), 3332u);
    EXPECT_EQ(spu_snapshot_len_ok(3332), 1);
    EXPECT_EQ(spu_snapshot_len_ok(6476), 1);
    for (uint32_t n : {0u, 3331u, 3333u, 5433u, 8577u}) EXPECT_EQ(spu_snapshot_len_ok(n), 0) << n;
    const B image = save();
    EXPECT_EQ(spu_snapshot_validate(image.data(), 3332), 1);
    EXPECT_EQ(spu_snapshot_validate(nullptr, 3332), 0);

    const B bank = adpcm_encode(sine(28 * 4, 28, 8000), 0, 1);
    ASSERT_EQ(spu_register_sample_bank(3, bank.data(), uint32_t(bank.size())), 1);
    const uint16_t regs[8] = {0x3FFF, 0x3FFF, 0x1000, 0, 0x000F, 0, 0, 0};
    ASSERT_EQ(spu_private_voice_play(5, 3, regs, 2), 1);
    EXPECT_EQ(spu_snapshot_bytes(), 6476u);
    const B with_private = save();
    EXPECT_EQ(with_private[3312 + 131 * 5 + 16], 2) << "the private voice's flags";
    EXPECT_EQ(pst_load_u32(with_private.data() + 3312 + 131 * 5 + 17 + 12), 3u) << "its bank";

    ASSERT_EQ(spu_snapshot_read(image.data(), uint32_t(image.size())), 1);
    EXPECT_EQ(g_spu.private_in_use, 0);
    EXPECT_EQ(spu_private_voice_active(), 0u) << "a section without private voices clears them";
    EXPECT_EQ(spu_snapshot_bytes(), 3332u);
    ASSERT_EQ(spu_snapshot_read(with_private.data(), uint32_t(with_private.size())), 1);
    EXPECT_EQ(spu_private_voice_active(), 1u << 5);
    EXPECT_EQ(save(), with_private);
}

TEST_F(SpuSnapshot, RoundTripMidNotePlaysOnIdentically) {
    start_notes();
    ASSERT_EQ(g_spu.voices[0].env_phase, SPU_PHASE_ATTACK);
    ASSERT_EQ(g_spu.voices[1].env_phase, SPU_PHASE_DECAY);
    ASSERT_NE(g_spu.reverb_out[0], 0) << "the reverb is running";
    const B image = save();
    const B ram(spu_get_ram_ptr(), spu_get_ram_ptr() + spu_get_ram_bytes());
    const B cd = save_cd();
    ASSERT_GT(pst_load_u32(cd.data()), 0u);
    const Frames uninterrupted = play(1500);
    ASSERT_GT(peak_of(uninterrupted, 0), 0);

    psx_cycle_count += 12345;
    spu_init();
    ASSERT_EQ(spu_snapshot_read(image.data(), uint32_t(image.size())), 1);
    ASSERT_EQ(spu_cd_snapshot_read(cd.data(), uint32_t(cd.size())), 1);
    std::memcpy(spu_get_ram_ptr(), ram.data(), ram.size());
    EXPECT_EQ(save(), image);
    EXPECT_EQ(save_cd(), cd);
    EXPECT_EQ(play(1500), uninterrupted);
}

TEST_F(SpuSnapshot, ClockResumesInsideTheSavedSampleAndTheOutputRingEmpties) {
    start_notes();
    B image = save();
    EXPECT_EQ(pst_load_u32(image.data() + 3332 - 4), 300u);
    psx_cycle_count += 10 * SPU_CYCLES_PER_FRAME;
    spu_catch_up();
    ASSERT_GT(spu_output_available(), 0u);
    pst_store_u32(image.data() + 3332 - 4, 767);
    ASSERT_EQ(spu_snapshot_read(image.data(), uint32_t(image.size())), 1);
    EXPECT_EQ(g_spu.last_cycle, psx_cycle_count - 767);
    EXPECT_EQ(spu_output_available(), 0u);
    EXPECT_EQ(g_spu.clock_started, 1);
}


TEST_F(SpuSnapshot, CorruptFieldsAreRefusedAndLeaveTheSpuUntouched) {
    start_notes();
    psx_cycle_count += 4 * SPU_CYCLES_PER_FRAME;
    const B image = save();
    ASSERT_EQ(spu_output_available(), 4u);
    const uint32_t v5 = voice_at(5);
    const FieldPatch cases[] = {
        {"bank", v5 + 12, 4, 32},
        {"next_bank", v5 + 16, 4, 32},
        {"cur_addr", v5 + 4, 4, 0x80000},
        {"repeat_addr", v5 + 8, 4, 0x80000},
        {"sample_idx negative", v5 + 82, 4, 0xFFFFFFFFu},
        {"sample_idx high", v5 + 82, 4, 32},
        {"pitch_counter", v5 + 86, 4, 0x1000},
        {"env_phase", v5 + 101, 1, 4},
        {"last voice bank", voice_at(23) + 12, 4, 0x80000000u},
        {"xfer_addr", kMix + 0, 4, 0x80000},
        {"noise_timer", kMix + 23, 4, 1u << 17},
        {"reverb_cur", kMix + 27, 4, 0x80000},
        {"reverb_phase", kMix + 31, 1, 2},
        {"capture_pos", kMix + 48, 4, 0x400},
        {"cycle carry", 3332 - 12, 8, 768},
        {"cycles since the last sample", 3332 - 4, 4, 768},
    };
    const uint32_t queued = spu_output_available();
    for (const FieldPatch& c : cases) {
        SCOPED_TRACE(c.field);
        const B bad = patched(image, c);
        EXPECT_EQ(spu_snapshot_validate(bad.data(), uint32_t(bad.size())), 0);
        EXPECT_EQ(spu_snapshot_read(bad.data(), uint32_t(bad.size())), 0);
        EXPECT_EQ(save(), image);
        EXPECT_EQ(spu_output_available(), queued) << "the output ring is kept";
    }
    B longer = image;
    longer.resize(5433);
    EXPECT_EQ(spu_snapshot_read(longer.data(), 5433), 0) << "a reference-model size";
    EXPECT_EQ(spu_snapshot_read(image.data(), 3331), 0);
    EXPECT_EQ(save(), image);
}

TEST_F(SpuSnapshot, PrivateBlockFieldsAreChecked) {
    const B bank = adpcm_encode(sine(28 * 4, 28, 8000), 0, 1);
    ASSERT_EQ(spu_register_sample_bank(2, bank.data(), uint32_t(bank.size())), 1);
    const uint16_t regs[8] = {0x3FFF, 0x3FFF, 0x1000, 0, 0x000F, 0, 0, 0};
    ASSERT_EQ(spu_private_voice_play(0, 2, regs, 1), 1);
    const B image = save();
    B flags = image;
    flags[3312 + 131 * 7 + 16] = 4;
    EXPECT_EQ(spu_snapshot_read(flags.data(), uint32_t(flags.size())), 0);
    B record = image;
    pst_store_u32(record.data() + 3312 + 131 * 7 + 17 + 12, 32);
    EXPECT_EQ(spu_snapshot_read(record.data(), uint32_t(record.size())), 0);
    EXPECT_EQ(save(), image);
}

TEST_F(SpuSnapshot, CdRingSectionSizesAndAFullRing) {
    EXPECT_EQ(spu_cd_snapshot_bytes(), 4u);
    const uint32_t full = SPU_CD_AUDIO_RING_FRAMES;
    B image(4 + 4 * size_t(full));
    pst_store_u32(image.data(), full);
    for (uint32_t i = 0; i < full; ++i) pst_store_u16(image.data() + 4 + 4 * i, uint16_t(i));
    g_spu_cd_restored = 0;
    ASSERT_EQ(spu_cd_snapshot_read(image.data(), uint32_t(image.size())), 1);
    EXPECT_EQ(g_spu_cd_restored, 1);
    EXPECT_EQ(spu_cd_audio_available(), full);
    const int16_t one[2] = {-1, -2};
    spu_cd_audio_push(one, 1);  // a full ring writes at slot 0, over the oldest frame
    int16_t first[2];
    ASSERT_EQ(spu_cd_audio_pop(first, 1), 1u);
    EXPECT_EQ(first[0], 1) << "frame 0 was replaced, frame 1 is now the oldest";
    const uint32_t kept = spu_cd_audio_available();

    B over(4 + 4 * size_t(full) + 4);
    pst_store_u32(over.data(), full + 1);
    EXPECT_EQ(spu_cd_snapshot_validate(over.data(), uint32_t(over.size())), 0);
    B odd = {2, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_EQ(spu_cd_snapshot_read(odd.data(), uint32_t(odd.size())), 0);
    EXPECT_EQ(spu_cd_snapshot_validate(odd.data(), 3), 0);
    EXPECT_EQ(spu_cd_snapshot_validate(nullptr, 4), 0);
    EXPECT_EQ(spu_cd_audio_available(), kept) << "refused sections change nothing";
}

TEST_F(SpuSnapshot, PartDigestsSeparateRegistersVoicesAndTheRest) {
    start_notes();
    uint32_t a[3];
    spu_snapshot_part_digests(a);
    const B image = save();
    EXPECT_EQ(a[0], crc32_compute(image.data(), 512));
    EXPECT_EQ(a[1], crc32_compute(image.data() + 512, 3248 - 512));
    EXPECT_EQ(a[2], crc32_compute(image.data() + 3248, 3332 - 3248));
    g_spu.voices[2].env = int16_t(g_spu.voices[2].env ^ 0x10);
    uint32_t b[3];
    spu_snapshot_part_digests(b);
    EXPECT_EQ(b[0], a[0]);
    EXPECT_NE(b[1], a[1]);
    EXPECT_EQ(b[2], a[2]);
}

}  // namespace

}  // namespace spu_snapshot_test
