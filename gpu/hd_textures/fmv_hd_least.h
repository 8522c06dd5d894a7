// Stand-in until HD movie replacement is built: what the presenters ask of it.
#pragma once

#include <cstdint>

extern "C" {

// Where the movie is: guest cycle, frame number, frame-loop count, CD stream generation, stream start
// and delivered LBA (high and low 32 bits), MDEC decode count.
struct GpuFmvPosition {
    uint64_t guest_cycle, frame, loop_count, stream_generation, delivered_and_start_lba;
    uint32_t mdec_decodes;
};
// A replacement frame: RGBA8 rows, its size and an identity that changes with its pixels.
struct GpuFmvHdFrame {
    const uint8_t* pixels;
    int32_t width, height;
    uint64_t identity;
};

// 1 with *frame filled when a replacement frame exists for the movie picture at this position.
int gpu_fmv_hd_lookup(const uint32_t* pixels, int width, int height, int visible_width, const GpuFmvPosition* position,
                      GpuFmvHdFrame* frame);
// Forgets the tracked movie position: a picture that is not a movie frame is shown.
void gpu_fmv_hd_reset_tracking(void);
// Writes the HD movie status as JSON (NUL-terminated) and returns its length; 0 when it does not fit.
int gpu_fmv_hd_debug_json(char* buffer, int size);

}  // extern "C"
