// Replacement-texture notes taken by the back-end layer, and the table through which it reaches them.
#pragma once

#include <cstdint>

extern "C" {

void gpu_hd_textures_set_vram(uint16_t* vram);
int gpu_hd_textures_active(void);
int gpu_hd_textures_dump_enabled(void);
void gpu_hd_textures_invalidate(int x, int y, int w, int h);
void gpu_hd_textures_begin_upload(int x, int y, int w, int h);
void gpu_hd_textures_track_upload(int x, int y, int w, int h, const uint16_t* pixels);
void gpu_hd_textures_begin_copy(int sx, int sy, int dx, int dy, int w, int h);
void gpu_hd_textures_end_copy(void);
// rect is {u min, v min, u max, v max}.
void gpu_hd_textures_observe_draw(uint16_t texpage, int clut_x, int clut_y, const int* rect,
                                  uint32_t texture_window, int semi_transparent);

struct GpuHdTextureServices {
    void (*set_vram)(uint16_t* vram);
    int (*active)(void);
    int (*dump_enabled)(void);
    void (*invalidate)(int x, int y, int w, int h);
    void (*begin_upload)(int x, int y, int w, int h);
    void (*track_upload)(int x, int y, int w, int h, const uint16_t* pixels);
    void (*begin_copy)(int sx, int sy, int dx, int dy, int w, int h);
    void (*end_copy)(void);
    void (*observe_draw)(uint16_t texpage, int clut_x, int clut_y, const int* rect, uint32_t texture_window,
                         int semi_transparent);
};

// The table in force: the functions above unless another was installed. Null restores them.
const GpuHdTextureServices* gpu_hd_texture_services(void);
// Tests install a recording table through it; null restores the built-in one.
void gpu_hd_texture_services_install(const GpuHdTextureServices* services);

}  // extern "C"
