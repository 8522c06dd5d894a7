// SPU reverb: an impulse through a hand-computed network, work-area wraps, the master enable
// and the IRQ address test of work-area accesses.
#include "spu_fixture.h"

#include "devices/spu/spu_reverb.h"

namespace spu_reverb_test {

namespace {

using namespace sputest;

int16_t ram16(uint32_t a) { return int16_t(spu_get_ram()[a] | spu_get_ram()[a + 1] << 8); }

// Work area at 0x7E000; only the left same-side reflection, comb 1 and the undisplaced all-pass
// taps carry signal: IIR 1/2, comb 1/2, output volume 1/2, input volume 1/2.
void impulse_network() {
    reg_write(0x1A2, 0xFC00);
    reg_write(0x1FC, 0x4000);  // vLIN
    reg_write(0x1C4, 0x4000);  // vIIR
    reg_write(0x1D4, 0x0100);  // mLSAME  +0x800
    reg_write(0x1D6, 0x0180);  // mRSAME  +0xC00
    reg_write(0x1E4, 0x0200);  // mLDIFF  +0x1000
    reg_write(0x1E6, 0x0280);  // mRDIFF  +0x1400
    reg_write(0x1D8, 0x0100);  // mLCOMB1 reads mLSAME
    for (uint32_t r : {0x1DAu, 0x1DCu, 0x1DEu, 0x1E8u, 0x1EAu, 0x1ECu, 0x1EEu}) reg_write(r, 0x0300);
    reg_write(0x1C6, 0x4000);  // vCOMB1
    reg_write(0x1F4, 0x0340);  // mLAPF1 +0x1A00
    reg_write(0x1F6, 0x0360);
    reg_write(0x1F8, 0x0380);  // mLAPF2 +0x1C00
    reg_write(0x1FA, 0x03A0);
    reg_write(0x184, 0x4000);  // vLOUT
    reg_write(0x186, 0x4000);
}

TEST_F(Spu, ImpulseDecaysThroughTheReflectionAsComputedByHand) {
    impulse_network();
    const uint32_t base = 0x7E000;
    ASSERT_EQ(g_spu.reverb_cur, base);
    // Step 1: Lin = 8,000; mLSAME <- 0 + (8,000 / 2) = 4,000; comb: L = 2,000 into mLAPF1, read back
    // as y; L2 = y = 2,000 into mLAPF2, read back as q: Lout 2,000, output 1,000.
    reverb_step(16000, 0, true);
    EXPECT_EQ(ram16(base + 0x800), 4000);
    EXPECT_EQ(ram16(base + 0x1000), 4000) << "cross reflection takes the left input too";
    EXPECT_EQ(ram16(base + 0x1A00), 2000);
    EXPECT_EQ(ram16(base + 0x1C00), 2000);
    EXPECT_EQ(g_spu.reverb_out[0], 1000);
    EXPECT_EQ(g_spu.reverb_out[1], 0);
    EXPECT_EQ(g_spu.reverb_cur, base + 2);
    // Later steps, silent input: a = the previous sample, the IIR halves it each step.
    const int32_t expected[] = {500, 250, 125, 62};
    for (int32_t e : expected) {
        reverb_step(0, 0, true);
        EXPECT_EQ(g_spu.reverb_out[0], e);
    }
}

TEST_F(Spu, LoudOpposedSamplesSaturateTheReflectionInsteadOfWrapping) {
    // The reflection's inner term reaches about 98,000: times a factor near 1.0 it passes 2^31.
    struct Case {
        int16_t left, previous, source;
        int16_t stored;
    };
    const Case cases[] = {{32767, -32768, 32767, 32767}, {-32768, 32767, -32768, -32768}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        spu_init();
        const uint32_t base = 0x7E000;
        reg_write(0x1A2, base / 8);
        reg_write(0x1FC, 0x7FFF);  // vLIN
        reg_write(0x1C4, 0x7FFF);  // vIIR
        reg_write(0x1CE, 0x7FFF);  // vWALL
        reg_write(0x1D4, 0x0100);  // mLSAME +0x800
        reg_write(0x1E0, 0x0200);  // dLSAME +0x1000
        auto put = [](uint32_t a, int16_t v) {
            spu_get_ram()[a] = uint8_t(v);
            spu_get_ram()[a + 1] = uint8_t(uint16_t(v) >> 8);
        };
        put(base + 0x800 - 2, c.previous);
        put(base + 0x1000, c.source);
        reverb_step(c.left, 0, true);
        EXPECT_EQ(ram16(base + 0x800), c.stored);
    }
}

TEST_F(Spu, MasterEnableClearReadsAndAdvancesButWritesNothing) {
    impulse_network();
    const uint32_t base = 0x7E000;
    spu_get_ram()[base + 0x1C00] = 0x10;  // what mLAPF2 holds: Lout 0x10
    reverb_step(16000, 0, false);
    EXPECT_EQ(ram16(base + 0x800), 0);
    EXPECT_EQ(ram16(base + 0x1A00), 0);
    EXPECT_EQ(g_spu.reverb_out[0], 8) << "output from the work area's contents";
    EXPECT_EQ(g_spu.reverb_cur, base + 2);
    // Reads still run the IRQ address test: mLSAME's read at +0x800 + 2 - 2.
    reg_write(0x1A4, (base + 2 + 0x800) / 8);
    reg_write(0x1A6, 0x0000);
    reg_write(0x1AA, 0xC040);
    i_stat = 0;
    reverb_step(0, 0, false);
    EXPECT_NE(i_stat & (1u << PSX_IRQ_SPU), 0u);
}

TEST_F(Spu, SmallestWorkAreaKeepsEveryAccessInTheLastFourHalfwords) {
    reg_write(0x1A2, 0xFFFF);  // base 0x7FFF8, size 8
    for (uint32_t r = 0x1C0; r < 0x200; r += 2) reg_write(r, uint16_t(0x1234 + r));
    reg_write(0x1A2, 0xFFFF);
    for (int i = 0; i < 9; ++i) {
        reverb_step(20000 - 3000 * i, -15000 + 2000 * i, true);
        ASSERT_GE(g_spu.reverb_cur, 0x7FFF8u);
    }
    for (uint32_t a = 0; a < 0x7FFF8; ++a) ASSERT_EQ(spu_get_ram()[a], 0) << std::hex << a;
    bool written = false;
    for (uint32_t a = 0x7FFF8; a < 0x80000; ++a) written = written || spu_get_ram()[a] != 0;
    EXPECT_TRUE(written);
}

TEST_F(Spu, CursorWrapsToTheBase) {
    struct Case {
        uint16_t mbase;
        uint32_t cur;
        uint32_t next;
    } cases[] = {{0xE000, 0x7FFFE, 0x70000}, {0xE000, 0x70000, 0x70002}, {0x0000, 0x7FFFE, 0x00000},
                 {0x0010, 0x0007E, 0x00080}};
    for (const Case& c : cases) {
        reg_write(0x1A2, c.mbase);
        g_spu.reverb_cur = c.cur;
        reverb_step(0, 0, false);
        EXPECT_EQ(g_spu.reverb_cur, c.next) << std::hex << c.cur;
    }
}

TEST_F(Spu, DisplacementBeforeTheBaseWrapsToTheTopOfTheWorkArea) {
    spu_get_ram()[0x7FFFE] = 0x34;
    spu_get_ram()[0x7FFFF] = 0x12;
    reg_write(0x1A2, 0x0000);
    EXPECT_EQ(rev_read(0x1D4 / 2, -2), 0x1234);
    reg_write(0x1A2, 0xE000);
    EXPECT_EQ(rev_read(0x1D4 / 2, -2), 0x1234) << "base 0x70000: -2 is the work area's last halfword";
}

TEST_F(Spu, VoiceRoutedToReverbIsHeardThroughItAtHalfRate) {
    impulse_network();
    reg_write(0x1FE, 0x4000);
    ram_put(0x1000, adpcm_encode(std::vector<int16_t>(28 * 4, 16000), 0x04, 0x03));
    reg_write(0x1AA, kCtrlOn | 0x80);
    main_volume(0x3FFF, 0x3FFF);
    voice_setup(0, 0x1000, 0x1000);
    voice_write(0, 0x0, 0);  // dry path silent: only the reverb can be heard
    voice_write(0, 0x2, 0);
    reg_write(0x198, 1);
    reg_write(0x188, 1);
    Frames out = play(400);
    EXPECT_EQ(peak_of(out, 0), 0) << "a voice at volume 0 sends nothing to the reverb either";
    voice_write(0, 0x0, 0x3FFF);
    reg_write(0x198, 0);
    voice_write(0, 0x2, 0);
    out = play(400);
    const int dry = peak_of(out, 0);
    reg_write(0x198, 1);
    out = play(400);
    EXPECT_GT(peak_of(out, 0), dry) << "reverb adds to the dry voice";
    EXPECT_GT(g_spu.reverb_cur, 0x7E000u + 300);
}

}  // namespace

}  // namespace spu_reverb_test
