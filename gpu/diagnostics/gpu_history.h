// Transfer histories and the shaded-quad capture: diagnostic records of CPU-VRAM transfers and shaded quads.
#pragma once

#include <cstdint>

extern "C" {

struct GpuShadedQuadRecord {
    int32_t x[4];
    int32_t y[4];
    uint32_t color[4];  // 0xBBGGRR
};

uint32_t gpu_get_a0_count(void);
// Tests only: every history empty and the quad capture disarmed.
void gpu_history_reset_for_test(void);
int gpu_get_a0_history(uint32_t i, uint32_t* x, uint32_t* y, uint32_t* w, uint32_t* h, uint32_t* data0,
                       uint32_t* data1, uint32_t* count);
// block receives the ten stack words (40 bytes).
int gpu_get_a0_extra(uint32_t i, uint32_t* func, uint32_t* sp, uint32_t* ra, uint32_t* s1, uint32_t* block);
int gpu_get_a0_src(uint32_t i, uint32_t* s2, uint32_t* a0, uint32_t* a1, uint32_t* frame);
uint64_t gpu_get_c0_total(void);
uint32_t gpu_get_c0_count(void);
int gpu_get_c0_history(uint32_t i, uint32_t* x, uint32_t* y, uint32_t* w, uint32_t* h, uint32_t* func, uint32_t* sp,
                       uint32_t* s1, uint32_t* data0, uint32_t* data1, uint32_t* count);
uint32_t gpu_get_c0_frame(uint32_t i);

void gpu_arm_shaded_quad_capture(void);
// Disarms and points out at the records; returns their count.
uint32_t gpu_get_shaded_quad_capture(const GpuShadedQuadRecord** out);

}  // extern "C"

// Writers: GP0 A0h and C0h set-up, the upload and GPUREAD words, and the shaded quad command.
void gpu_history_upload_begin(uint32_t x, uint32_t y, uint32_t w, uint32_t h);
void gpu_history_upload_word(uint32_t word);
void gpu_history_upload_end(void);
void gpu_history_read_begin(uint32_t x, uint32_t y, uint32_t w, uint32_t h);
void gpu_history_read_word(uint32_t word, bool ended);
void gpu_shaded_quad_capture_note(const int32_t* x, const int32_t* y, const uint32_t* color);
