// The debug server's resize of the game window.
#include "frontend/frame_loop/window_resize.h"

#include "frontend/frame_loop/frame_window.h"
#include "gpu/opengl/render_ring.h"

extern "C" int psx_debug_window_size(int width, int height) {
    if (width < 64 || width > 16384 || height < 64 || height > 16384) return 0;
    SDL_Window* window = frame_window_get();
    if (!window) return 0;
    // The context may already be held by the emulation side; only a hold taken here is given back.
    const bool acquired = rt_held() == 0;
    if (acquired) rt_acquire("window_size");
    SDL_SetWindowSize(window, width, height);
    if (acquired) rt_release();
    return 1;
}
