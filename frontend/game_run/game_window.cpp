// The game window for the run. Only the software present exists in this build.
#include "frontend/game_run/game_window.h"

#include <cstdio>
#include <string>

#include "config/game_title.h"
#include "config/launcher_warning.h"
#include "frontend/frame_loop/frame_window.h"
#include "frontend/frame_loop/latency_ring.h"
#include "frontend/frame_loop/present_cadence.h"
#include "frontend/startup/start_refusal.h"
#include "frontend/startup/window_icon.h"
#include "platform/sdl/sdl3.h"

namespace {

constexpr int kWindowWidth = 640;
constexpr int kWindowHeight = 480;
constexpr const char* kVideoInitTitle = "Game window could not be opened";

bool refuse_video(const char* log_format, const std::string& message) {
    const std::string error = SDL_GetError();
    std::fprintf(stderr, log_format, error.c_str());
    refuse_start("video_init", kVideoInitTitle, message + error, launcher_warning_generation());
    return false;
}

}  // namespace

bool open_game_window(const StartupState& state) {
    const StartupOptions& o = state.options;
    if (o.headless) {
        std::printf("psxzorv: headless frontend enabled\n");
        return true;
    }
    if (SDL_WasInit(SDL_INIT_VIDEO | SDL_INIT_GAMEPAD) == 0 && SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMEPAD) != 0) {
        return refuse_video("SDL_Init failed: %s\n",
                            "The video system could not be started, so the game cannot start.\n\nSDL_Init: ");
    }
    const std::string title = o.window_title ? *o.window_title : psx_game_title();
    SDL_Window* window = frame_window_create(title.c_str(), kWindowWidth, kWindowHeight, o.hidden_window ? 1 : 0);
    if (window == nullptr) {
        return refuse_video("SDL_CreateWindow failed: %s\n",
                            "The game window could not be created, so the game cannot start.\n\nSDL_CreateWindow: ");
    }
    psx_apply_window_icon(window, state.argc > 0 ? state.argv[0] : nullptr);
    refresh_host_display_cadence(1, 1);
    latency_ring_set_backend("software");
    if (ensure_sw_sdl_present() != 0) {
        return refuse_video("SDL_CreateRenderer failed: %s\n",
                            "The picture output could not be created, so the game cannot start.\n\nSDL_CreateRenderer: ");
    }
    return true;
}

void close_game_window(void) {
    frame_window_destroy();
    if (SDL_WasInit(0) != 0) SDL_Quit();
}
