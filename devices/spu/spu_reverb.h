// SPU reverb: the work-area network the renderer runs at 22,050 Hz.
#pragma once

#include <cstdint>

// Register image indices of the reverb configuration (0x1F801DC0..0x1F801DFF).
enum : int {
    dAPF1 = 0x1C0 / 2, dAPF2, vIIR, vCOMB1, vCOMB2, vCOMB3, vCOMB4, vWALL, vAPF1, vAPF2,
    mLSAME, mRSAME, mLCOMB1, mRCOMB1, mLCOMB2, mRCOMB2, dLSAME, dRSAME, mLDIFF, mRDIFF,
    mLCOMB3, mRCOMB3, mLCOMB4, mRCOMB4, dLDIFF, dRDIFF, mLAPF1, mRAPF1, mLAPF2, mRAPF2, vLIN, vRIN
};
static_assert(vRIN == 0x1FE / 2, "reverb register layout");

// One reverb step on the left and right input; `enable` is the master enable (control bit 7),
// which gates the work-area writes only.
void reverb_step(int32_t left, int32_t right, bool enable);
// The work-area sample of register `reg` (a register image index) displaced by d bytes.
int16_t rev_read(int reg, int32_t d);
// Stores value (clamped to i16) at register `reg`'s position when `enable` is set.
void rev_write(int reg, int32_t value, bool enable);
