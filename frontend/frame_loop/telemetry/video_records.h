// Records of the live video and movie-skip configuration for the debug server and the crash
// report: the internal resolution and window sizes, the renderer and aspect, the movie-skip values.
#pragma once

#include <cstdint>

extern "C" {

struct PsxVideoConfigTelemetry {
    int32_t renderer;             // 0 headless, 1 software, 2 OpenGL, 3 Vulkan
    int32_t internal_resolution;  // the request in force; following the display reads -1
    int32_t aspect_w;
    int32_t aspect_h;
    int32_t widescreen_active;  // the projection is not held at 4:3 and the aspect is not 4:3
};
static_assert(sizeof(PsxVideoConfigTelemetry) == 20);

// Any pointer may be null: the internal-resolution request in force (following the display reads
// -1), supersampling in thousandths, the integer render scale, the high-pixel-density window flag,
// the window size in points and in pixels (0 without a window).
void psx_video_resolution_info(int32_t* internal_resolution, int32_t* supersample_milli, int32_t* render_scale,
                               int32_t* high_density, int32_t* window_w, int32_t* window_h, int32_t* pixels_w,
                               int32_t* pixels_h);
// Null does nothing.
void psx_video_config_telemetry(PsxVideoConfigTelemetry* record);
// Any pointer may be null: the automatic movie skip, then the title's no-XA hold, movie-total table
// and movie-id addresses, and the active game.toml path ("(null)" without one).
void debug_get_fmv_config(int32_t* auto_skip, uint32_t* no_xa_hold, uint32_t* total_table, uint32_t* movie_id,
                          const char** config_path);

}  // extern "C"

// The game.toml of this run (empty or null: none); start-up sets it once it has located the file.
void video_records_set_config_path(const char* path);
