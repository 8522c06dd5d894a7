// The SPU's 4-point Gaussian interpolation table (512 signed 16-bit weights).
#pragma once

#include <cstdint>

extern "C" const int16_t spu_gauss_table[512];
