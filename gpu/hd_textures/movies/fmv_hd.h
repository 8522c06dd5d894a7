// HD movie replacement: the displayed movie picture is recognised by its luminance grid among the
// movies of the HD movie folder, and their high-resolution frames stand in for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" {

// Where the movie is, as the presenter knows it.
struct GpuFmvPosition {
    uint64_t guest_cycle;
    uint64_t frame;              // presented-frame counter
    uint64_t epoch;              // savestate loads
    uint64_t stream_generation;  // CD stream generation
    int32_t stream_lba;          // first LBA of the stream being played
    int32_t delivered_lba;       // last LBA delivered
    uint32_t mdec_decodes;
};
// A replacement frame: RGBA8 rows owned by the module until the next lookup, its size and a serial
// that changes exactly when its pixels change.
struct GpuFmvHdFrame {
    const uint8_t* pixels;
    int32_t width, height;
    uint64_t serial;
};

// 1 with *frame filled when a high-resolution frame is ready for this movie picture (pixels
// 0xXXRRGGBB, rows of `width`; `visible_width` replaces the width when in 1..width-1). Reads the HD
// movie folder on its first call after start or a shutdown.
int gpu_fmv_hd_lookup(const uint32_t* pixels, int width, int height, int visible_width, const GpuFmvPosition* position,
                      GpuFmvHdFrame* frame);
// Forgets the tracked movie position: a picture that is not a movie frame is shown.
void gpu_fmv_hd_reset_tracking(void);
// Stops the decode threads and frees every movie and frame; the next lookup reads the folder anew.
void gpu_fmv_hd_shutdown(void);
void gpu_fmv_hd_stats(uint64_t* hd_frames, uint64_t* queries, uint64_t* misses);
// Writes the status as JSON members (no braces) and returns the printed length.
int gpu_fmv_hd_debug_json(char* buffer, int size);

}  // extern "C"

// One movie's index.bin.
struct FmvHdIndex {
    int version = 0;  // 2 or 3
    uint32_t n = 0, grid_w = 0, grid_h = 0, frames_per_signature = 0, rate_num = 0, rate_den = 0;
    uint32_t crop_w = 0, crop_h = 0, ref_w = 0, ref_h = 0;
    int32_t crop_x = 0, crop_y = 0, first_lba = 0, last_lba = 0;
    std::vector<uint8_t> grids;  // n grids of grid_h rows of grid_w cells
    std::vector<uint32_t> lbas;  // version 3: where each signature frame's data begins
};

// Reads an index.bin; "FMVHD002" only with `legacy`. False for a short file, a wrong magic or any
// field out of its range.
bool fmv_hd_index_parse(const uint8_t* data, size_t size, bool legacy, FmvHdIndex* out);
