// What the OpenGL renderer asks of the replacement-texture session for each textured draw.
#pragma once

#include <cstdint>

extern "C" {

// A replacement image lent for one draw; released by gpu_hd_textures_release_image. A renderer maps
// texel (u, v) to ((u - origin_x) / extent_w, (v - origin_y) / extent_h) across the image.
struct GpuHdTextureImage {
    const uint8_t* pixels;  // RGBA8; null when the renderer already holds this key and generation
    int32_t width, height, stride;
    uint64_t key, generation;
    int32_t origin_x, origin_y;  // texels of the texture page
    uint32_t extent_w, extent_h;  // native extent in texels
    int32_t kind;  // 1 image, 5 palette-index image, 2 and 3 single images, 4 composition
    void* lease;
};

// 1 with *image filled when a replacement exists for the draw. limits: first u, first v, last u,
// last v; window: the texture-window word.
int gpu_hd_textures_acquire_gl_draw(uint16_t texpage, int clut_x, int clut_y, const int* limits, uint32_t window,
                                    int semi_transparent, GpuHdTextureImage* image);
// The same lookup for a renderer of a plugin's own: a single image always comes with its pixels.
int gpu_hd_textures_acquire_draw(uint16_t texpage, int clut_x, int clut_y, const int* limits, uint32_t window,
                                 int semi_transparent, GpuHdTextureImage* image);
// Releases the image's lease and zeroes the record; a record without an image is accepted.
void gpu_hd_textures_release_image(GpuHdTextureImage* image);
// Counts one draw that used a replacement.
void gpu_hd_textures_note_applied(void);
// Counts one GL-cache upload (0) or eviction (nonzero).
void gpu_hd_textures_note_gl_cache(int evicted);
// Rebinds the VRAM copy lookups read, without touching the tracking.
void gpu_hd_textures_bind_vram(uint16_t* vram);

}  // extern "C"
