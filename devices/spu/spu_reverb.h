// SPU reverb: the work-area network the renderer runs at 22,050 Hz.
#pragma once

#include <cstdint>

// One reverb step on the left and right input; `enable` is the master enable (control bit 7),
// which gates the work-area writes only.
void reverb_step(int32_t left, int32_t right, bool enable);
// The work-area sample of register `reg` (a register image index) displaced by d bytes.
int16_t rev_read(int reg, int32_t d);
// Stores value (clamped to i16) at register `reg`'s position when `enable` is set.
void rev_write(int reg, int32_t value, bool enable);
