// The video choices of a run and the comparisons that tell which changes apply live and which
// need a restart.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// Nine 32-bit fields in this order; the live video choices of the run.
struct PsxHostVideoSettings {
    int32_t fullscreen;
    int32_t frame_generation;
    int32_t renderer;
    int32_t internal_resolution;  // -2 when following the display
    int32_t render_scale;
    int32_t render_thread;
    int32_t present_thread;
    int32_t supersampling;  // thousandths
    int32_t vsync;
};

// The bits of psx_host_video_live_changes.
enum {
    PSX_VIDEO_LIVE_FULLSCREEN = 1 << 0,
    PSX_VIDEO_LIVE_FRAME_GENERATION = 1 << 6,
    PSX_VIDEO_LIVE_RESOLUTION = 1 << 7,  // internal resolution or supersampling
    PSX_VIDEO_LIVE_VSYNC = 1 << 8,
};

// The changes of `requested` against `applied` that take effect while the game runs: bit 0
// fullscreen mode, bit 6 frame generation, bit 7 internal resolution or supersampling, bit 8
// vsync. 0 when either is null.
int psx_host_video_live_changes(const PsxHostVideoSettings* applied, const PsxHostVideoSettings* requested);
// The changes that need a restart: bit 0 renderer, bit 1 render scale, bit 2 render or present
// thread. 0 when either is null.
int psx_host_video_restart_bits(const PsxHostVideoSettings* applied, const PsxHostVideoSettings* requested);
// As psx_host_video_restart_bits; where the back end cannot change the internal resolution live
// (`resolution_live` 0), an internal resolution or supersampling change also sets bit 1.
int psx_host_video_restart_bits_backend(const PsxHostVideoSettings* applied, const PsxHostVideoSettings* requested,
                                        int resolution_live);

}  // extern "C"

static_assert(sizeof(PsxHostVideoSettings) == 36, "nine 32-bit fields");
static_assert(offsetof(PsxHostVideoSettings, internal_resolution) == 12, "field order");
static_assert(offsetof(PsxHostVideoSettings, vsync) == 32, "field order");
