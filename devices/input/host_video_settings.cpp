// Comparisons of two sets of video choices: live changes and restart bits.
#include "devices/input/host_video_settings.h"

namespace {

bool resolution_differs(const PsxHostVideoSettings& a, const PsxHostVideoSettings& b) {
    return a.internal_resolution != b.internal_resolution || a.supersampling != b.supersampling;
}

}  // namespace

extern "C" int psx_host_video_live_changes(const PsxHostVideoSettings* applied, const PsxHostVideoSettings* requested) {
    if (applied == nullptr || requested == nullptr) return 0;
    int bits = 0;
    if (applied->fullscreen != requested->fullscreen) bits |= PSX_VIDEO_LIVE_FULLSCREEN;
    if (applied->frame_generation != requested->frame_generation) bits |= PSX_VIDEO_LIVE_FRAME_GENERATION;
    if (resolution_differs(*applied, *requested)) bits |= PSX_VIDEO_LIVE_RESOLUTION;
    if (applied->vsync != requested->vsync) bits |= PSX_VIDEO_LIVE_VSYNC;
    return bits;
}

extern "C" int psx_host_video_restart_bits(const PsxHostVideoSettings* applied, const PsxHostVideoSettings* requested) {
    if (applied == nullptr || requested == nullptr) return 0;
    int bits = 0;
    if (applied->renderer != requested->renderer) bits |= 1 << 0;
    if (applied->render_scale != requested->render_scale) bits |= 1 << 1;
    if (applied->render_thread != requested->render_thread || applied->present_thread != requested->present_thread)
        bits |= 1 << 2;
    return bits;
}

extern "C" int psx_host_video_restart_bits_backend(const PsxHostVideoSettings* applied,
                                                   const PsxHostVideoSettings* requested, int resolution_live) {
    if (applied == nullptr || requested == nullptr) return 0;
    int bits = psx_host_video_restart_bits(applied, requested);
    if (resolution_live == 0 && resolution_differs(*applied, *requested)) bits |= 1 << 1;
    return bits;
}
