// Stand-in until the replacement-texture front's draw lookups are built: what the renderer asks of
// them for a textured draw.
#pragma once

#include <cstdint>

extern "C" {

// A replacement image lent for one draw; released by gpu_hd_textures_release_image.
struct GpuHdImage {
    const uint8_t* pixels;  // RGBA8
    int32_t width, height, stride;
    uint64_t key, generation;
    int32_t origin_u, origin_v;    // texels of the texture page
    uint32_t extent_w, extent_h;   // native extent
    int32_t kind;                  // replacement mode 1..5
    void* lease;
};

// Non-zero with *image filled when a replacement exists for the draw. limits: u min, v min, u max,
// v max; window: the texture-window word.
int gpu_hd_textures_acquire_gl_draw(uint16_t texpage, int clut_x, int clut_y, const int* limits, uint32_t window,
                                   int semi_transparent, GpuHdImage* image);
// Releases the image's lease and clears the record; a record without an image is accepted.
void gpu_hd_textures_release_image(GpuHdImage* image);
// Counts one replacement applied to a draw.
void gpu_hd_textures_note_applied(void);
// Counts one GL-cache insertion (0) or eviction (1).
void gpu_hd_textures_note_gl_cache(int evicted);

}  // extern "C"
