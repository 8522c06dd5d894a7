// A product build whose first event poll after the game window exists calls the netplay
// software-GPU switch, as a netplay session would when its match starts: the program itself has
// no netplay library to make that call.
#include <dlfcn.h>

#include "frontend/frame_loop/presenting/frame_window.h"
#include "frontend/frame_loop/presenting/presentation_state.h"
#include "frontend/game_run/netplay/netplay_gpu_switch.h"
#include "platform/sdl/sdl3.h"
#include "platform/sdl/sdl_library.h"

namespace {

bool s_switched = false;

}  // namespace

// Takes the place of SDL's own for this executable, then hands over to it.
extern "C" int SDL_PollEvent(SDL_Event* event) {
    using PollFn = int (*)(SDL_Event*);
    sdl_library_load();
    static const PollFn sdl_poll =
        reinterpret_cast<PollFn>(dlsym(dlopen(SDL_LIBRARY_NAME, RTLD_LAZY | RTLD_NOLOAD), "SDL_PollEvent"));
    const PresentationState& p = presentation_state();
    if (!s_switched && frame_window_get() != nullptr && (p.opengl_ready || p.vulkan_ready || frame_sdl_renderer())) {
        s_switched = true;
        psx_frontend_netplay_force_sw_gpu();
    }
    return sdl_poll(event);
}
