// Records of the live video and movie-skip configuration for the debug server and the crash report.
#include "frontend/frame_loop/telemetry/video_records.h"

#include <string>

#include "frontend/frame_loop/frame_loop.h"
#include "frontend/frame_loop/presenting/frame_window.h"
#include "frontend/frame_loop/presenting/presentation_state.h"
#include "frontend/frame_loop/presenting/video_resolution.h"
#include "frontend/startup/config_steps/title_widescreen_projection.h"
#include "gpu/backend.h"
#include "platform/sdl/sdl3.h"

namespace {

std::string s_config_path;

template <typename T>
void put(T* out, T value) {
    if (out != nullptr) *out = value;
}

// Following the display (-2) is reported as -1.
int32_t reported_request() {
    const int request = video_effective_ir_request();
    return request == -2 ? -1 : request;
}

int32_t renderer_kind() {
    if (presentation_state().headless) return 0;
    switch (gr_backend()) {
    case GR_BACKEND_OPENGL: return 2;
    case GR_BACKEND_VULKAN: return 3;
    default: return 1;
    }
}

}  // namespace

void video_records_set_config_path(const char* path) { s_config_path = path != nullptr ? path : ""; }

extern "C" void psx_video_resolution_info(int32_t* internal_resolution, int32_t* supersample_milli,
                                          int32_t* render_scale, int32_t* high_density, int32_t* window_w,
                                          int32_t* window_h, int32_t* pixels_w, int32_t* pixels_h) {
    const PresentationState& p = presentation_state();
    put(internal_resolution, reported_request());
    put(supersample_milli, int32_t(p.supersample_milli));
    put(render_scale, int32_t(p.render_scale));
    put(high_density, int32_t(p.high_pixel_density));
    int w = 0, h = 0, pw = 0, ph = 0;
    if (SDL_Window* window = frame_window_get(); window != nullptr) {
        SDL_GetWindowSize(window, &w, &h);
        SDL_GetWindowSizeInPixels(window, &pw, &ph);
    }
    put(window_w, int32_t(w));
    put(window_h, int32_t(h));
    put(pixels_w, int32_t(pw));
    put(pixels_h, int32_t(ph));
}

extern "C" void psx_video_config_telemetry(PsxVideoConfigTelemetry* record) {
    if (record == nullptr) return;
    int w = 4, h = 3;
    widescreen_display_aspect(&w, &h);
    *record = PsxVideoConfigTelemetry{renderer_kind(), reported_request(), w, h,
                                      !widescreen_projection_held() && 3 * w != 4 * h ? 1 : 0};
}

extern "C" void debug_get_fmv_config(int32_t* auto_skip, uint32_t* no_xa_hold, uint32_t* total_table,
                                     uint32_t* movie_id, const char** config_path) {
    const FrameLoopConfig* config = frame_loop_config();
    const FrameMovieSkip m = config != nullptr ? config->movie_skip : FrameMovieSkip{};
    put(auto_skip, int32_t(m.auto_skip_fmv));
    put(no_xa_hold, uint32_t(m.no_xa_hold));
    put(total_table, m.total_table);
    put(movie_id, m.movie_id);
    put(config_path, s_config_path.empty() ? "(null)" : s_config_path.c_str());
}
