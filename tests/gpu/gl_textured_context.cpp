// The textured-path tests' OpenGL renderer on SDL's offscreen driver.
#include "gl_textured_context.h"

#include <cstdlib>
#include <string>

#include "gpu/backend.h"
#include "gpu/opengl/gl_services.h"
#include "gpu/opengl/gl_settings.h"
#include "platform/sdl/sdl3.h"

namespace {

SDL_Window* s_window = nullptr;
bool s_started = false;

// Chooses the offscreen driver for this initialisation only, so later sessions pick their own.
int init_video_offscreen() {
    const char* before = std::getenv("SDL_VIDEODRIVER");
    const std::string saved = before ? before : "";
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    const int rc = SDL_InitSubSystem(SDL_INIT_VIDEO);
    if (before) setenv("SDL_VIDEODRIVER", saved.c_str(), 1);
    else unsetenv("SDL_VIDEODRIVER");
    return rc;
}

}  // namespace

bool gl_textured_context_start(int scale, const char** why) {
    if (init_video_offscreen() != 0) {
        *why = "no SDL offscreen video driver";
        return false;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    s_window = SDL_CreateWindow("psxzorv textured test", 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!s_window) {
        *why = "no hidden OpenGL window";
        gl_textured_context_stop();
        return false;
    }
    GL_BACKEND.set_scale(scale);
    s_started = gl_renderer_init_context(s_window) == 1;
    if (!s_started) {
        *why = "no OpenGL 3.3 renderer";
        gl_textured_context_stop();
        return false;
    }
    return true;
}

void gl_textured_context_stop(void) {
    if (s_started) gl_renderer_shutdown();
    GL_BACKEND.set_scale(1);
    s_started = false;
    if (s_window) SDL_DestroyWindow(s_window);
    s_window = nullptr;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
