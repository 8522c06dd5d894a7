// Displayed picture: its description, pixel fetch, 24-bit scan-out and the presentation state.
#pragma once

#include <cstdint>

extern "C" {

struct GpuDisplayInfo {
    uint32_t x;
    uint32_t y;
    uint32_t width;
    uint32_t height;
    uint32_t frame_height;
    uint32_t dest_top;
    uint32_t src_top;
    uint32_t v_shift;  // signed
    uint32_t depth24;
    uint32_t disabled;
    uint32_t placed;
    uint32_t placed_width;
    uint32_t placed_height;
    uint32_t placed_x;
    uint32_t placed_y;
};

void gpu_get_display_info(GpuDisplayInfo* out);
// One displayed pixel of the given VRAM image (1024 x 512 pixels).
void gpu_display_pixel_rgb_in(const uint16_t* vram, const GpuDisplayInfo* info, uint32_t column, uint32_t line,
                              uint8_t* r, uint8_t* g, uint8_t* b);
void gpu_display_pixel_rgb(const GpuDisplayInfo* info, uint32_t column, uint32_t line, uint8_t* r, uint8_t* g,
                           uint8_t* b);
uint32_t gpu_display_pixel_argb(const GpuDisplayInfo* info, uint32_t column, uint32_t line);
// Columns 0..columns-1 of display lines 0..rows-1 into out (row stride in pixels): the same pixels
// gpu_display_pixel_argb gives, converted a row at a time.
void gpu_display_rows_argb(const GpuDisplayInfo* info, uint32_t* out, uint32_t stride, uint32_t columns,
                           uint32_t rows);
// One 24-bit display line as 0xFFRRGGBB pixels, background where nothing is shown.
void gpu_depth24_row(const GpuDisplayInfo* info, uint32_t line, uint32_t* out, uint32_t count);
int gpu_depth24_stage_scanout(const GpuDisplayInfo* info, uint32_t* out, uint32_t stride, uint32_t crop);
int gpu_display_stage_placed(const GpuDisplayInfo* info, uint32_t* out);
int gpu_display_is_depth24(void);
void gpu_set_depth24_crop_to_picture(int on);
int gpu_depth24_crop_to_picture(void);
uint32_t gpu_depth24_rgb_limit(uint32_t column, uint32_t count);
void gpu_depth24_upload_span_reset(void);
int gpu_depth24_present_hold_tick(void);
void gpu_depth24_on_savestate_loaded(void);
void gpu_set_screen_kind(int kind);

}  // extern "C"

// The movie latch rule: follows MDEC activity and clears the movie row table when a movie begins.
bool gpu_movie_latch_update(void);
