// SPU reverb: same-side and cross reflections, four comb taps and two all-pass stages kept in
// the work area at the top of sound RAM.
#include "devices/spu/spu_reverb.h"

#include "devices/spu/spu_internal.h"
#include "devices/spu/spu_state.h"

namespace {

int32_t reg(int index) { return int16_t(g_spu.regs[index]); }
uint32_t unit_reg(int index) { return g_spu.regs[index]; }

// (factor x sample) >> 15, full width, arithmetic shift. A reflection's sample term reaches
// about three times the 16-bit range, so the product needs more than 32 bits.
int32_t mul(int32_t factor, int32_t sample) { return static_cast<int32_t>((int64_t(factor) * sample) >> 15); }

uint32_t work_address(int index, int32_t d) {
    const int64_t base = int64_t(g_spu.regs[SPU_R_MBASE]) * 8;
    const int64_t size = SPU_RAM_BYTES - base;
    int64_t offset = (int64_t(g_spu.reverb_cur) + d + int64_t(unit_reg(index)) * 8 - base) % size;
    if (offset < 0) offset += size;
    return static_cast<uint32_t>(base + offset);
}

// One reflection: dst <- a + vIIR x ((in - a) + vWALL x b), a the sample one step back.
void reflect(int dst, int src, int32_t in, bool enable) {
    const int32_t a = rev_read(dst, -2);
    const int32_t b = rev_read(src, 0);
    rev_write(dst, a + mul(reg(vIIR), (in - a) + mul(reg(vWALL), b)), enable);
}

}  // namespace

int16_t rev_read(int index, int32_t d) {
    const uint32_t address = work_address(index, d) & 0x7FFFE;
    spu_irq_test(address, 0);
    return static_cast<int16_t>(g_spu.spu_ram[address] | (g_spu.spu_ram[address + 1] << 8));
}

void rev_write(int index, int32_t value, bool enable) {
    if (!enable) return;
    const uint32_t address = work_address(index, 0) & 0x7FFFE;
    spu_irq_test(address, 0);
    const uint16_t v = static_cast<uint16_t>(spu_clamp16(value));
    g_spu.spu_ram[address] = static_cast<uint8_t>(v);
    g_spu.spu_ram[address + 1] = static_cast<uint8_t>(v >> 8);
}

void reverb_step(int32_t left, int32_t right, bool enable) {
    const int32_t lin = mul(reg(vLIN), left);
    const int32_t rin = mul(reg(vRIN), right);
    reflect(mLSAME, dLSAME, lin, enable);
    reflect(mRSAME, dRSAME, rin, enable);
    reflect(mLDIFF, dRDIFF, lin, enable);
    reflect(mRDIFF, dLDIFF, rin, enable);

    const int32_t cl1 = rev_read(mLCOMB1, 0), cl2 = rev_read(mLCOMB2, 0);
    const int32_t cl3 = rev_read(mLCOMB3, 0), cl4 = rev_read(mLCOMB4, 0);
    const int32_t cr1 = rev_read(mRCOMB1, 0), cr2 = rev_read(mRCOMB2, 0);
    const int32_t cr3 = rev_read(mRCOMB3, 0), cr4 = rev_read(mRCOMB4, 0);

    const int32_t apf1 = -int32_t(unit_reg(dAPF1)) * 8;
    const int32_t apf2 = -int32_t(unit_reg(dAPF2)) * 8;
    const int32_t x = rev_read(mLAPF1, apf1);
    int32_t l = mul(reg(vCOMB1), cl1) + mul(reg(vCOMB2), cl2) + mul(reg(vCOMB3), cl3) + mul(reg(vCOMB4), cl4) -
                mul(reg(vAPF1), x);
    rev_write(mLAPF1, l, enable);
    l = spu_clamp16(l);
    const int32_t y = rev_read(mLAPF1, apf1);

    const int32_t z = rev_read(mRAPF1, apf1);
    int32_t r = mul(reg(vCOMB1), cr1) + mul(reg(vCOMB2), cr2) + mul(reg(vCOMB3), cr3) + mul(reg(vCOMB4), cr4) -
                mul(reg(vAPF1), z);
    rev_write(mRAPF1, r, enable);
    r = spu_clamp16(r);
    const int32_t w = rev_read(mRAPF1, apf1);

    const int32_t p = rev_read(mLAPF2, apf2);
    int32_t l2 = mul(reg(vAPF1), l) - mul(reg(vAPF2), p) + y;
    rev_write(mLAPF2, l2, enable);
    l2 = spu_clamp16(l2);
    const int32_t q = rev_read(mLAPF2, apf2);
    const int32_t lout = mul(reg(vAPF2), l2) + q;

    const int32_t rr = rev_read(mRAPF2, apf2);
    int32_t r2 = mul(reg(vAPF1), r) - mul(reg(vAPF2), rr) + w;
    rev_write(mRAPF2, r2, enable);
    r2 = spu_clamp16(r2);
    const int32_t s = rev_read(mRAPF2, apf2);
    const int32_t rout = mul(reg(vAPF2), r2) + s;

    g_spu.reverb_out[0] = mul(reg(SPU_R_RVB_OUT_L), spu_clamp16(lout));
    g_spu.reverb_out[1] = mul(reg(SPU_R_RVB_OUT_R), spu_clamp16(rout));

    const uint32_t base = uint32_t(g_spu.regs[SPU_R_MBASE]) * 8;
    const uint32_t next = (g_spu.reverb_cur + 2) & 0x7FFFE;
    g_spu.reverb_cur = next <= base ? base : next;
}
