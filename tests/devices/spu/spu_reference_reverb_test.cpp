// SPU reference model's reverb arithmetic: an impulse worked through by hand, and whole runs
// checked frame by frame against the down-sampler, core and up-sampler written out plainly on a
// copy of sound RAM.
#include "spu_fixture.h"

#include <random>

#include "devices/spu/spu_reference.h"
#include "devices/spu/spu_reverb.h"

namespace spu_reference_reverb_test {

namespace {

using namespace sputest;

constexpr uint16_t kCtrlReverbOn = 0xC080;  // SPU on, unmuted, work-area writes enabled
constexpr uint16_t kBase = 0xF000;          // work area at byte 0x78000
constexpr uint32_t kRamSize = 0x80000;

class SpuReferenceReverb : public Spu {
protected:
    void SetUp() override {
        setenv("PSX_GPU_DMA_MODEL", "octoshock-2.2.2-bounded-linked-list", 1);
        Spu::SetUp();
        reg_write(0x1AA, kCtrlReverbOn);
    }
    void TearDown() override {
        unsetenv("PSX_GPU_DMA_MODEL");
        Spu::TearDown();
    }
};

// Writes a reverb register by its register image index.
void reverb_reg(int index, uint16_t value) { reg_write(uint32_t(index) * 2, value); }

int16_t ram_halfword(uint32_t byte) {
    const uint8_t* ram = spu_get_ram();
    return int16_t(ram[byte] | (ram[byte + 1] << 8));
}

// The reverb from its formulas: its own sound RAM, registers, work-area position and rings.
struct PlainReverb {
    std::vector<uint8_t> ram;
    uint16_t regs[32] = {};  // 0x1C0..0x1FE
    uint32_t base = 0;       // mBASE
    uint32_t cur = 0;        // work-area position in bytes
    int pos = 0;
    int16_t x[2][64] = {};
    int16_t y[2][32] = {};

    static int32_t clamp(int64_t v) { return int32_t(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }
    int32_t v(int index) const { return int16_t(regs[index - dAPF1]); }
    uint16_t u(int index) const { return regs[index - dAPF1]; }

    uint32_t byte_of(uint16_t r, int32_t d) const {
        uint32_t h = cur / 2 + ((uint32_t(r) * 4 + uint32_t(d)) & 0x3FFFF);
        if ((h & 0x40000) != 0) h += base * 4;
        return (h * 2) & 0x7FFFE;
    }
    int32_t load(uint16_t r, int32_t d = 0) const {
        const uint32_t b = byte_of(r, d);
        return int16_t(ram[b] | (ram[b + 1] << 8));
    }
    void store(uint16_t r, int32_t value) {
        const uint32_t b = byte_of(r, 0);
        ram[b] = uint8_t(value);
        ram[b + 1] = uint8_t(uint32_t(value) >> 8);
    }

    int32_t down_sampled(int c) const {
        static const int64_t coefficient[10] = {10246, -2960, 1332, -616, 266, -103, 35, -10, 2, -1};
        const int centre = pos - 19;
        int64_t sum = 16384 * int64_t(x[c][centre & 63]);
        for (int k = 1; k <= 19; k += 2) {
            sum += coefficient[k / 2] * (int64_t(x[c][(centre - k) & 63]) + x[c][(centre + k) & 63]);
        }
        return clamp(sum >> 15);
    }

    int32_t core(int c, int32_t in) {
        const bool left = c == 0;
        const int32_t vin = v(left ? vLIN : vRIN);
        const int32_t iir = v(vIIR);
        const int32_t wall = v(vWALL);
        const int64_t uu = (int64_t(in) * vin) >> 14;
        const int32_t a = clamp((uu + ((int64_t(load(u(left ? dLSAME : dRSAME))) * wall) >> 14)) >> 1);
        const int32_t b = clamp((uu + ((int64_t(load(u(left ? dRDIFF : dLDIFF))) * wall) >> 14)) >> 1);
        auto j = [iir](int64_t s) -> int64_t {
            if (iir == -0x8000) return s == -0x8000 ? 0 : s * -0x10000;
            return s * (0x8000 - iir);
        };
        const uint16_t m_same = u(left ? mLSAME : mRSAME);
        const uint16_t m_diff = u(left ? mLDIFF : mRDIFF);
        const int32_t iir_a = clamp((((int64_t(a) * iir) >> 14) + (j(load(m_same, -1)) >> 14)) >> 1);
        const int32_t iir_b = clamp((((int64_t(b) * iir) >> 14) + (j(load(m_diff, -1)) >> 14)) >> 1);
        store(m_same, iir_a);
        store(m_diff, iir_b);

        const int32_t apf1 = v(vAPF1);
        const int32_t apf2 = v(vAPF2);
        const int64_t na1 = apf1 == -0x8000 ? 0x7FFF : -apf1;
        const int64_t na2 = apf2 == -0x8000 ? 0x7FFF : -apf2;
        const uint16_t m_apf1 = u(left ? mLAPF1 : mRAPF1);
        const uint16_t m_apf2 = u(left ? mLAPF2 : mRAPF2);
        const int64_t p1 = load(uint16_t(m_apf1 - u(dAPF1)));
        const int64_t p2 = load(uint16_t(m_apf2 - u(dAPF2)));
        const int64_t taps = ((load(u(left ? mLCOMB1 : mRCOMB1)) * int64_t(v(vCOMB1))) >> 14) +
                             ((load(u(left ? mLCOMB2 : mRCOMB2)) * int64_t(v(vCOMB2))) >> 14) +
                             ((load(u(left ? mLCOMB3 : mRCOMB3)) * int64_t(v(vCOMB3))) >> 14) +
                             ((load(u(left ? mLCOMB4 : mRCOMB4)) * int64_t(v(vCOMB4))) >> 14) + ((p1 * na1) >> 14);
        const int64_t acc = clamp(taps >> 1);
        const int64_t fb = clamp(p1 + ((((p2 * na2) >> 14) + ((acc * apf1) >> 14)) >> 1));
        store(m_apf1, int32_t(acc));
        store(m_apf2, int32_t(fb));
        return clamp(p2 + ((fb * apf2) >> 15));
    }

    void frame(const int32_t in[2], int32_t out[2]) {
        static const int64_t w[20] = {-1,    2,     -10,  35,   -103, 266, -616, 1332, -2960, 10246,
                                      10246, -2960, 1332, -616, 266,  -103, 35,  -10,  2,     -1};
        for (int c = 0; c < 2; ++c) x[c][pos] = int16_t(clamp(in[c]));
        if (pos % 2 == 0) {
            for (int c = 0; c < 2; ++c) out[c] = y[c][((pos >> 1) + 22) & 31];
        } else {
            for (int c = 0; c < 2; ++c) y[c][pos >> 1] = int16_t(core(c, down_sampled(c)));
            cur = (cur + 2) & 0x7FFFE;
            if (cur == 0) cur = base * 8;
            for (int c = 0; c < 2; ++c) {
                int64_t sum = 0;
                for (int i = 0; i < 20; ++i) sum += w[i] * y[c][((pos >> 1) + 13 + i) & 31];
                out[c] = clamp(sum >> 14);
            }
        }
        pos = (pos + 1) & 63;
    }
};

// An impulse in an even input frame meets only the down-sampler's centre tap (its other taps sit
// at odd distances). 32,767 at frame 0 reaches the core at its tenth step (frame 19) as
// (16,384 x 32,767) >> 15 = 16,383; with vLIN = vIIR = 0x4000 and vWALL = 0, A = 16,383 >> 1 =
// 8,191 and the filter stores 8,191 >> 1 = 4,095 at mLSAME. Each later step reads the previous
// unit back ([mLSAME, -1]) as its feedback, (4,095 x 0x4000) >> 14 = 4,095, and halves it.
TEST_F(SpuReferenceReverb, AnImpulseReachesTheFilterThroughTheCentreTapAndDecaysByHalves) {
    reg_write(0x1A2, kBase);
    reverb_reg(vLIN, 0x4000);
    reverb_reg(vIIR, 0x4000);
    constexpr uint16_t kSameUnit = 0x100;  // 0x800 bytes into the work area, apart from the others
    reverb_reg(mLSAME, kSameUnit);
    uint8_t* ram = spu_get_ram();
    std::memset(ram, 0, kRamSize);
    int32_t out[2];
    for (int frame = 0; frame < 64; ++frame) {
        const int32_t in[2] = {frame == 0 ? 32767 : 0, 0};
        spu_reference_reverb_frame(in, out);
    }
    for (uint32_t step = 0; step < 32; ++step) {
        const int want = step < 9 ? 0 : 4095 >> (step - 9);
        EXPECT_EQ(ram_halfword(kBase * 8u + kSameUnit * 8u + 2 * step), want) << "core step " << step;
    }
}

struct ReverbCase {
    const char* name;
    std::vector<std::pair<int, uint16_t>> fixed;  // registers given a value; the others are drawn
    bool extreme_ram;                             // sound RAM of only -32,768 and 32,767
};

// Whole runs against the formulas: every output frame, the work area's position and all of sound
// RAM after each frame, with registers and RAM drawn at random and at the arithmetic's edges.
TEST_F(SpuReferenceReverb, FollowsTheFormulasFrameByFrame) {
    const ReverbCase cases[] = {
        {"drawn registers", {}, false},
        {"filter and all-pass at -0x8000",
         {{vIIR, 0x8000}, {vAPF1, 0x8000}, {vAPF2, 0x8000}, {vWALL, 0x7FFF}, {vLIN, 0x7FFF}, {vRIN, 0x8000}},
         false},
        {"edges on extreme samples",
         {{vIIR, 0x8000}, {vAPF1, 0x8000}, {vAPF2, 0x7FFF}, {vCOMB1, 0x7FFF}, {vCOMB2, 0x7FFF}, {vCOMB3, 0x7FFF},
          {vCOMB4, 0x7FFF}, {vWALL, 0x8000}, {vLIN, 0x7FFF}, {vRIN, 0x7FFF}},
         true},
        {"plain filter", {{vIIR, 0x5000}, {vAPF1, 0x3000}, {vAPF2, 0xC000}}, false},
    };
    for (const ReverbCase& c : cases) {
        SCOPED_TRACE(c.name);
        spu_init();
        reg_write(0x1AA, kCtrlReverbOn);
        std::mt19937 draw(1234);
        PlainReverb plain;
        plain.ram.resize(kRamSize);
        for (uint32_t i = 0; i < kRamSize; i += 2) {
            const uint16_t s = c.extreme_ram ? ((draw() & 1) != 0 ? 0x8000 : 0x7FFF) : uint16_t(draw());
            plain.ram[i] = uint8_t(s);
            plain.ram[i + 1] = uint8_t(s >> 8);
        }
        std::memcpy(spu_get_ram(), plain.ram.data(), kRamSize);
        reg_write(0x1A2, kBase);
        plain.base = kBase;
        plain.cur = g_spu.reverb_cur;
        for (int index = dAPF1; index <= vRIN; ++index) {
            uint16_t value = uint16_t(draw());
            for (const auto& [fixed, given] : c.fixed) {
                if (fixed == index) value = given;
            }
            reverb_reg(index, value);
            plain.regs[index - dAPF1] = value;
        }
        ASSERT_EQ(g_spu.rvb_res_pos, 0);
        for (int frame = 0; frame < 300; ++frame) {
            const int32_t in[2] = {int32_t(draw() % 90001) - 45000, int32_t(draw() % 90001) - 45000};
            int32_t want[2];
            int32_t got[2];
            plain.frame(in, want);
            spu_reference_reverb_frame(in, got);
            ASSERT_EQ(got[0], want[0]) << "left output, frame " << frame;
            ASSERT_EQ(got[1], want[1]) << "right output, frame " << frame;
            ASSERT_EQ(g_spu.reverb_cur, plain.cur) << "frame " << frame;
            ASSERT_EQ(std::memcmp(spu_get_ram(), plain.ram.data(), kRamSize), 0) << "sound RAM, frame " << frame;
        }
    }
}

}  // namespace

}  // namespace spu_reference_reverb_test
