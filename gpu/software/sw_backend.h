// Software renderer: its back-end table and the reference-model drawing it offers.
#pragma once

#include <cstdint>

#include "gpu/backend.h"

extern "C" {

extern const GpuBackend SW_BACKEND;

int sw_draw_source_triangle(const void* triangle, const void* vertices, const void* colors, int shaded,
                            int dither, int model_flag, uint32_t model_value, const void* texture,
                            uint32_t* result);
int sw_draw_source_block(const void* block, uint32_t* result);
void sw_source_texture_control(int operation, uint32_t value);

}  // extern "C"
