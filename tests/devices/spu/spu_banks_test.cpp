// Mod sample banks and private voices.
#include "spu_fixture.h"

#include "devices/spu/spu_banks.h"

namespace spu_banks_test {

namespace {

using namespace sputest;

std::vector<uint8_t> bank_bytes(int blocks, int16_t level, uint8_t last_flags) {
    return adpcm_encode(std::vector<int16_t>(size_t(28 * blocks), level), 0x04, last_flags);
}

std::vector<uint16_t> private_image(uint16_t start_unit, uint16_t pitch) {
    return {0x3FFF, 0x3FFF, pitch, start_unit, 0x000F, 0x1FC0, 0, start_unit};
}

TEST_F(Spu, BankRegistrationKeepsTheFirstCopy) {
    std::vector<uint8_t> data = bank_bytes(2, 1000, 0x03);
    EXPECT_EQ(spu_register_sample_bank(5, data.data(), uint32_t(data.size())), 1);
    EXPECT_EQ(spu_register_sample_bank(5, data.data(), uint32_t(data.size())), 1) << "identical again";
    const uint8_t* first = g_spu.banks[5].data;
    std::vector<uint8_t> changed = data;
    changed[7] ^= 1;
    EXPECT_EQ(spu_register_sample_bank(5, changed.data(), uint32_t(changed.size())), 0);
    EXPECT_EQ(spu_register_sample_bank(5, data.data(), 16), 0) << "another length";
    EXPECT_EQ(g_spu.banks[5].data, first);
    EXPECT_EQ(g_spu.banks[5].data[7], data[7]);
    data[0] = 0x77;
    EXPECT_NE(g_spu.banks[5].data[0], 0x77) << "a private copy";
}

TEST_F(Spu, BankRegistrationRefusesBadArguments) {
    std::vector<uint8_t> big(SPU_RAM_BYTES + 16, 0);
    struct Case {
        uint32_t bank;
        const void* data;
        uint32_t length;
        int result;
    } cases[] = {{1, big.data(), 0, 0},       {1, big.data(), 524289, 0},  {1, big.data(), 24, 0},
                 {1, big.data(), 16, 1},      {2, big.data(), 524288, 1}, {0, big.data(), 16, 0},
                 {32, big.data(), 16, 0},     {3, nullptr, 16, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(spu_register_sample_bank(c.bank, c.data, c.length), c.result) << c.bank << " " << c.length;
    }
}

TEST_F(Spu, NextVoiceBankLastsForOneKeyOn) {
    std::vector<uint8_t> data = bank_bytes(1, 4096, 0x03);
    EXPECT_EQ(spu_bind_next_voice_bank(3, 7), 0) << "bank 7 not registered yet";
    ASSERT_EQ(spu_register_sample_bank(7, data.data(), uint32_t(data.size())), 1);
    EXPECT_EQ(spu_bind_next_voice_bank(3, 7), 1);
    EXPECT_EQ(spu_bind_next_voice_bank(3, 0), 1) << "sound RAM always";
    EXPECT_EQ(spu_bind_next_voice_bank(24, 7), 0);
    EXPECT_EQ(spu_bind_next_voice_bank(3, 32), 0);
    ASSERT_EQ(spu_bind_next_voice_bank(3, 7), 1);

    reg_write(0x1AA, kCtrlOn);
    voice_setup(3, 0, 0x1000);
    reg_write(0x188, 1 << 3);
    EXPECT_EQ(g_spu.voices[3].bank, 7u);
    play(10);
    EXPECT_EQ(g_spu.voices[3].decoded[0], 4096) << "the bank's samples, not sound RAM's zeros";
    reg_write(0x188, 1 << 3);
    EXPECT_EQ(g_spu.voices[3].bank, 0u);
}

TEST_F(Spu, BankBlocksNeverTriggerTheIrqAddressTest) {
    std::vector<uint8_t> data = bank_bytes(0x1010 / 16, 4096, 0x03);
    ASSERT_EQ(spu_register_sample_bank(7, data.data(), uint32_t(data.size())), 1);
    ASSERT_EQ(spu_bind_next_voice_bank(0, 7), 1);
    reg_write(0x1A4, 0x1000 / 8);  // where the voice reads, in the bank and in sound RAM
    reg_write(0x1A6, 0x0100);
    reg_write(0x1AA, kCtrlOn | 0x40);
    voice_setup(0, 0x1000, 0x1000);
    reg_write(0x188, 1);
    play(4);
    EXPECT_EQ(g_spu.irq_flag, 0);
}

TEST_F(Spu, PrivateVoicePlaysThroughTheMixButStaysInvisible) {
    std::vector<uint8_t> data = bank_bytes(4, 12000, 0x03);
    ASSERT_EQ(spu_register_sample_bank(1, data.data(), uint32_t(data.size())), 1);
    reg_write(0x1AA, kCtrlOn);
    main_volume(0x3FFF, 0x3FFF);
    const std::vector<uint16_t> image = private_image(0, 0x1000);
    EXPECT_EQ(spu_private_voice_play(24, 1, image.data(), 0), 0);
    EXPECT_EQ(spu_private_voice_play(0, 2, image.data(), 0), 0) << "bank 2 empty";
    EXPECT_EQ(spu_private_voice_play(0, 1, nullptr, 0), 0);
    EXPECT_EQ(spu_private_voice_play(0, 1, image.data(), 4), 0);
    EXPECT_EQ(g_spu.private_in_use, 0) << "refusals change nothing";
    ASSERT_EQ(spu_private_voice_play(1, 1, image.data(), 0), 1);
    EXPECT_EQ(spu_private_voice_active(), 2u);
    const Frames out = play(200);
    EXPECT_GT(peak_of(out, 0), 10000);
    EXPECT_EQ(g_spu.endx, 0u);
    EXPECT_EQ(reg_read(0x200 + 4 * 1), 0) << "hardware voice 1's view is untouched";
    SpuVoiceState vs;
    spu_get_voice_state(25, &vs);
    EXPECT_EQ(vs.active, 0u);
    std::vector<SpuEvent> ev(static_cast<size_t>(spu_event_total()));
    ASSERT_EQ(spu_event_get(ev.data(), uint32_t(ev.size())), ev.size());
    EXPECT_EQ(ev[0].v, 25);
    EXPECT_EQ(ev[0].kind, 1);

    spu_private_voice_stop(2);
    play(2000);
    EXPECT_EQ(spu_private_voice_active(), 0u);
}

TEST_F(Spu, PrivateVoiceBeyondItsBankPlaysTheSilentEndBlockAndStops) {
    std::vector<uint8_t> data = bank_bytes(1, 12000, 0x03);
    ASSERT_EQ(spu_register_sample_bank(9, data.data(), uint32_t(data.size())), 1);
    reg_write(0x1AA, kCtrlOn);
    const std::vector<uint16_t> image = private_image(0x0002, 0x1000);  // byte 16: past the end
    ASSERT_EQ(spu_private_voice_play(0, 9, image.data(), 0), 1);
    const Frames out = play(28);
    EXPECT_EQ(peak_of(out, 0), 0);
    EXPECT_EQ(spu_private_voice_active(), 1u);
    play(1);
    EXPECT_EQ(spu_private_voice_active(), 0u);
    SpuEvent e;
    ASSERT_EQ(spu_event_get(&e, 1), 1u);
    EXPECT_EQ(e.kind, 3) << "END_STOP";
    EXPECT_EQ(e.v, 24);
}

TEST_F(Spu, PrivateVoiceVolumeAndReverbFlag) {
    std::vector<uint8_t> data = bank_bytes(4, 12000, 0x03);
    ASSERT_EQ(spu_register_sample_bank(1, data.data(), uint32_t(data.size())), 1);
    EXPECT_EQ(spu_private_voice_volume(24, 0, 0), 0);
    EXPECT_EQ(spu_private_voice_volume(4, 0x1000, 0x8000), 1);
    EXPECT_EQ(g_spu.voice_sweep[28][0].level, 0x2000);
    reg_write(0x1AA, kCtrlOn);
    main_volume(0x3FFF, 0x3FFF);
    ASSERT_EQ(spu_private_voice_play(4, 1, private_image(0, 0x1000).data(), 2), 1);
    ASSERT_EQ(spu_private_voice_volume(4, 0, 0), 1);
    Frames out = play(100);
    EXPECT_EQ(peak_of(out, 0), 0) << "volume 0 while playing";
    EXPECT_EQ(g_spu.private_flags[4], 2);
}

TEST_F(Spu, ResetDropsBanksAndChangesTheEpoch) {
    std::vector<uint8_t> data = bank_bytes(1, 100, 0x03);
    ASSERT_EQ(spu_register_sample_bank(4, data.data(), uint32_t(data.size())), 1);
    const uint32_t epoch = spu_sample_bank_epoch();
    spu_init();
    EXPECT_NE(spu_sample_bank_epoch(), epoch);
    EXPECT_NE(spu_sample_bank_epoch(), 0u);
    EXPECT_EQ(spu_private_voice_play(0, 4, private_image(0, 0x1000).data(), 0), 0);
    g_spu.bank_epoch = 0xFFFFFFFEu;
    spu_init();
    EXPECT_EQ(spu_sample_bank_epoch(), 1u) << "never 0 nor all ones after a reset";
}

}  // namespace

}  // namespace spu_banks_test
