// SPU services for plugins: uploads into sound RAM and the host-output scope's refusals.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "devices/spu/spu.h"
#include "devices/spu/spu_debug.h"
#include "mods/runtime/guest_access.h"
#include "mods/runtime/mod_spu_services.h"
#include "mods/runtime/runtime_mods.h"
#include "runtime/memory/memory.h"
#include "tests/runtime/memory/memory_fixture.h"

namespace mod_spu_services_test {

namespace {

constexpr uint32_t kControl = 0x1F801DAA;
constexpr uint16_t kControlOn = 0xC000;  // enabled, unmuted
constexpr uint32_t kSource = 0x80100000u;

struct SpuServices : ::testing::Test {
    void SetUp() override {
        memtest::boot();
        spu_init();
        spu_write(kControl, kControlOn);
        for (uint32_t i = 0; i < 64; ++i) psx_write_word(kSource + 4 * i, 0xA5000000u | i);
    }
    void TearDown() override {
        PSXZorvV4::runtime_mods().netplay_view = false;
        g_mod_host_output_depth = 0;
        spu_init();
    }
    static void enter_host_output_scope() {
        PSXZorvV4::runtime_mods().netplay_view = true;
        ++g_mod_host_output_depth;
    }
};

uint32_t sound_word(uint32_t address) {
    uint32_t word = 0;
    std::memcpy(&word, spu_get_ram() + address, 4);
    return word;
}

TEST_F(SpuServices, UploadCopiesGuestWordsIntoSoundRam) {
    ASSERT_EQ(psx_mod_spu_upload(0x7FFF8, kSource, 8, 0), 1);
    EXPECT_EQ(sound_word(0x7FFF8), 0xA5000000u);
    EXPECT_EQ(sound_word(0x7FFFC), 0xA5000001u);
    EXPECT_EQ(spu_ctrl_read(), kControlOn | 0x20) << "left in DMA-write mode";

    ASSERT_EQ(psx_mod_spu_upload(0x1000, kSource + 16, 12, 1), 1);
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(sound_word(0x1000 + 4 * i), 0xA5000004u + i);
    EXPECT_EQ(spu_ctrl_read(), kControlOn) << "transfer mode cleared, the other bits as they were";
}

TEST_F(SpuServices, UploadChecksItsArguments) {
    struct Case {
        const char* name;
        uint32_t spu, guest, bytes;
        int result;
    } cases[] = {
        {"last 8 bytes of sound RAM", 0x7FFF8, kSource, 8, 1},
        {"SPU address at the end", 0x80000, kSource, 8, 0},
        {"SPU address not a multiple of 8", 0x1004, kSource, 8, 0},
        {"guest address not word-aligned", 0x1000, kSource + 2, 8, 0},
        {"KSEG2 guest address", 0x1000, 0xC0000000u, 8, 0},
        {"uncached guest address", 0x1000, 0xA0100000u, 8, 1},
        {"physical guest address", 0x1000, 0x00100000u, 8, 1},
        {"byte count not a multiple of 4", 0x1000, kSource, 6, 0},
        {"all of sound RAM", 0, 0x80000000u, 0x80000, 1},
        {"more than sound RAM", 0, 0x80000000u, 0x80004, 0},
        {"ending at the end of RAM", 0x1000, 0x801FFFF8u, 8, 1},
        {"running into the RAM mirror", 0x1000, 0x801FFFFCu, 8, 0},
        {"inside the RAM mirror", 0x1000, 0x80200000u, 4, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(psx_mod_spu_upload(c.spu, c.guest, c.bytes, 1), c.result) << c.name;
}

TEST_F(SpuServices, ARefusedUploadLeavesTheSpuAlone) {
    std::memset(spu_get_ram() + 0x2000, 0x11, 16);
    EXPECT_EQ(psx_mod_spu_upload(0x2000, kSource + 1, 16, 0), 0);
    EXPECT_EQ(sound_word(0x2000), 0x11111111u);
    EXPECT_EQ(spu_ctrl_read(), kControlOn);
}

TEST_F(SpuServices, TheHostOutputScopeRefusesWhatChangesTheSpu) {
    std::vector<uint8_t> bank(32, 0);
    const uint16_t setup[8] = {0x3FFF, 0x3FFF, 0x1000, 0, 0x000F, 0x1FC0, 0, 0};
    ASSERT_EQ(psx_mod_spu_sample_bank(2, bank.data(), 32), 1);
    ASSERT_EQ(psx_mod_spu_private_voice_play(4, 2, setup, 0), 1);
    const uint32_t epoch = psx_mod_spu_sample_bank_epoch();

    enter_host_output_scope();
    const uint64_t events = spu_event_total();
    EXPECT_EQ(psx_mod_spu_sample_bank(3, bank.data(), 32), 0);
    EXPECT_EQ(psx_mod_spu_sample_bank(2, bank.data(), 32), 0) << "even an identical one";
    EXPECT_EQ(psx_mod_spu_bind_voice_bank(0, 2), 0);
    EXPECT_EQ(psx_mod_spu_private_voice_play(5, 2, setup, 0), 0);
    EXPECT_EQ(psx_mod_spu_private_voice_volume(4, 0x1000, 0x1000), 0);
    EXPECT_EQ(psx_mod_spu_upload(0x1000, kSource, 8, 1), 0);
    psx_mod_spu_private_voice_stop(1u << 4);
    EXPECT_EQ(spu_event_total(), events) << "no voice was stopped";
    EXPECT_EQ(psx_mod_spu_private_voice_active(), 1u << 4) << "plain forwarders answer in scope";
    EXPECT_EQ(psx_mod_spu_sample_bank_epoch(), epoch);
    --g_mod_host_output_depth;

    EXPECT_EQ(psx_mod_spu_sample_bank(3, bank.data(), 32), 1);
    EXPECT_EQ(psx_mod_spu_bind_voice_bank(0, 3), 1);
    EXPECT_EQ(psx_mod_spu_private_voice_volume(4, 0x1000, 0x1000), 1);
    psx_mod_spu_private_voice_stop(1u << 4);
    EXPECT_EQ(spu_event_total(), events + 1) << "the stop reached the voice";
}

TEST_F(SpuServices, TheEpochChangesWhenTheSpuDropsItsBanks) {
    std::vector<uint8_t> bank(16, 0);
    ASSERT_EQ(psx_mod_spu_sample_bank(1, bank.data(), 16), 1);
    const uint32_t epoch = psx_mod_spu_sample_bank_epoch();
    spu_init();
    EXPECT_NE(psx_mod_spu_sample_bank_epoch(), epoch);
    EXPECT_EQ(psx_mod_spu_bind_voice_bank(0, 1), 0) << "the bank is gone";
}

}  // namespace

}  // namespace mod_spu_services_test
