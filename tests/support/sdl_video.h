// SDL's video subsystem on the test's display, retried for up to five seconds: a freshly started
// or loaded X server may not accept a connection at once.
#pragma once

#include <SDL.h>

#include <chrono>
#include <thread>

namespace testsupport {

// SDL_InitSubSystem's status of the last try (0: up).
inline int sdl_video_init_with_retry() {
    int rc = SDL_InitSubSystem(SDL_INIT_VIDEO);
    for (int i = 0; rc != 0 && i < 50; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        rc = SDL_InitSubSystem(SDL_INIT_VIDEO);
    }
    return rc;
}

}  // namespace testsupport
