// SPU reference model's reverb: a 39-tap half-band down-sampler into a 22,050 Hz core working in
// the work area, and an up-sampler back to 44,100 Hz, with 64- and 32-sample rings per channel.
#include "devices/spu/spu_internal.h"
#include "devices/spu/spu_reference.h"
#include "devices/spu/spu_reverb.h"
#include "devices/spu/spu_state.h"

namespace {

// Coefficients at odd distances 1, 3, ..., 19 from the centre.
constexpr int32_t kHalfBand[10] = {10246, -2960, 1332, -616, 266, -103, 35, -10, 2, -1};
constexpr int32_t kUpTaps[20] = {-1,    2,    -10,  35,   -103, 266,  -616, 1332, -2960, 10246,
                                 10246, -2960, 1332, -616, 266,  -103, 35,   -10,  2,     -1};

int32_t reg(int index) { return int16_t(g_spu.regs[index]); }
uint16_t unit(int index) { return g_spu.regs[index]; }

uint32_t tap_address(uint16_t r, int32_t d) {
    uint32_t h = (g_spu.reverb_cur / 2) + ((uint32_t(r) * 4 + uint32_t(d)) & 0x3FFFF);
    if ((h & 0x40000) != 0) h += uint32_t(g_spu.regs[SPU_R_MBASE]) * 4;
    return (h * 2) & 0x7FFFE;
}

int16_t down_sample(const int16_t* x, int p) {
    int64_t acc = 16384 * int64_t(x[(p - 19) & 63]);
    for (int i = 0; i < 10; ++i) {
        const int k = 2 * i + 1;
        acc += kHalfBand[i] * (int64_t(x[(p - 19 - k) & 63]) + x[(p - 19 + k) & 63]);
    }
    return spu_clamp16(static_cast<int32_t>(acc >> 15));
}

int32_t up_sample(const int16_t* y, int p) {
    int64_t acc = 0;
    for (int i = 0; i < 20; ++i) acc += kUpTaps[i] * int64_t(y[((p >> 1) + 13 + i) & 31]);
    return spu_clamp16(static_cast<int32_t>(acc >> 14));
}

int32_t mul14(int32_t a, int32_t b) { return static_cast<int32_t>((int64_t(a) * b) >> 14); }

// The feedback term of the one-pole filter: x × (0x8000 − vIIR), with its case at vIIR = −0x8000.
int64_t iir_feedback(int32_t x, int32_t iir) {
    if (iir == -0x8000) return x == -0x8000 ? 0 : int64_t(x) * -0x10000;
    return int64_t(x) * (0x8000 - iir);
}

int32_t negated(int32_t v) { return v == -0x8000 ? 0x7FFF : -v; }

// One 22,050 Hz step of channel c (0 left, 1 right) on its down-sampled input.
int16_t core_step(int c, int32_t in) {
    const int same_d = c == 0 ? dLSAME : dRSAME;
    const int diff_d_partner = c == 0 ? dRDIFF : dLDIFF;
    const int same_m = c == 0 ? mLSAME : mRSAME;
    const int diff_m = c == 0 ? mLDIFF : mRDIFF;
    const int comb[4] = {c == 0 ? mLCOMB1 : mRCOMB1, c == 0 ? mLCOMB2 : mRCOMB2, c == 0 ? mLCOMB3 : mRCOMB3,
                         c == 0 ? mLCOMB4 : mRCOMB4};
    const int apf1 = c == 0 ? mLAPF1 : mRAPF1;
    const int apf2 = c == 0 ? mLAPF2 : mRAPF2;

    const int32_t u = mul14(in, reg(c == 0 ? vLIN : vRIN));
    const int32_t a = spu_clamp16((u + mul14(src_rvb_tap_load(unit(same_d), 0), reg(vWALL))) >> 1);
    const int32_t b = spu_clamp16((u + mul14(src_rvb_tap_load(unit(diff_d_partner), 0), reg(vWALL))) >> 1);
    const int32_t iir = reg(vIIR);
    const int64_t fa = iir_feedback(src_rvb_tap_load(unit(same_m), -1), iir) >> 14;
    const int64_t fb = iir_feedback(src_rvb_tap_load(unit(diff_m), -1), iir) >> 14;
    const int16_t iir_a = spu_clamp16(static_cast<int32_t>((mul14(a, iir) + fa) >> 1));
    const int16_t iir_b = spu_clamp16(static_cast<int32_t>((mul14(b, iir) + fb) >> 1));
    src_rvb_tap_store(unit(same_m), iir_a);
    src_rvb_tap_store(unit(diff_m), iir_b);

    const int32_t na1 = negated(reg(vAPF1));
    const int32_t na2 = negated(reg(vAPF2));
    const int32_t p1 = src_rvb_tap_load(static_cast<uint16_t>(unit(apf1) - unit(dAPF1)), 0);
    const int32_t p2 = src_rvb_tap_load(static_cast<uint16_t>(unit(apf2) - unit(dAPF2)), 0);
    int32_t sum = mul14(p1, na1);
    const int vcomb[4] = {vCOMB1, vCOMB2, vCOMB3, vCOMB4};
    for (int i = 0; i < 4; ++i) sum += mul14(src_rvb_tap_load(unit(comb[i]), 0), reg(vcomb[i]));
    const int16_t acc = spu_clamp16(sum >> 1);
    const int16_t fb_out = spu_clamp16(p1 + ((mul14(p2, na2) + mul14(acc, reg(vAPF1))) >> 1));
    src_rvb_tap_store(unit(apf1), acc);
    src_rvb_tap_store(unit(apf2), fb_out);
    return spu_clamp16(p2 + static_cast<int32_t>((int64_t(fb_out) * reg(vAPF2)) >> 15));
}

}  // namespace

extern "C" int16_t src_rvb_tap_load(uint16_t r, int32_t d) {
    const uint32_t address = tap_address(r, d);
    spu_irq_test(address, 0);
    return static_cast<int16_t>(g_spu.spu_ram[address] | (g_spu.spu_ram[address + 1] << 8));
}

extern "C" void src_rvb_tap_store(uint16_t r, int16_t value) {
    if ((g_spu.regs[SPU_R_CTRL] & 0x80) == 0) return;
    const uint32_t address = tap_address(r, 0);
    spu_irq_test(address, 0);
    g_spu.spu_ram[address] = static_cast<uint8_t>(value);
    g_spu.spu_ram[address + 1] = static_cast<uint8_t>(uint16_t(value) >> 8);
}

void spu_reference_reverb_frame(const int32_t in[2], int32_t out[2]) {
    const int p = g_spu.rvb_res_pos;
    for (int c = 0; c < 2; ++c) g_spu.rvb_in_ring[c][p] = spu_clamp16(in[c]);
    if ((p & 1) == 0) {
        for (int c = 0; c < 2; ++c) out[c] = g_spu.rvb_out_ring[c][((p >> 1) + 22) & 31];
    } else {
        for (int c = 0; c < 2; ++c) {
            g_spu.rvb_out_ring[c][p >> 1] = core_step(c, down_sample(g_spu.rvb_in_ring[c], p));
        }
        const uint32_t next = (g_spu.reverb_cur + 2) & 0x7FFFE;
        g_spu.reverb_cur = next == 0 ? uint32_t(g_spu.regs[SPU_R_MBASE]) * 8 : next;
        for (int c = 0; c < 2; ++c) out[c] = up_sample(g_spu.rvb_out_ring[c], p);
    }
    g_spu.rvb_res_pos = static_cast<uint8_t>((p + 1) & 63);
}
