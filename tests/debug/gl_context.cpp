// The OpenGL renderer of the debug-command tests.
#include "gl_context.h"

#include <SDL2/SDL.h>

#include <cstdlib>

#include "gpu/opengl/gl_dynres.h"
#include "gpu/opengl/gl_services.h"
#include "gpu/opengl/gl_settings.h"
#include "gpu/software/sw_backend.h"
#include "gpu/vram.h"

DebugGlContext::DebugGlContext() {
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    display_ = std::make_unique<testsupport::SuiteDisplay>();
}

DebugGlContext::~DebugGlContext() {
    stop();
    if (window_ != nullptr) SDL_DestroyWindow(static_cast<SDL_Window*>(window_));
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool DebugGlContext::start(int scale) {
    stop();
    gl_renderer_settings_reset();
    dyn_reset();
    if (window_ == nullptr) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            error_ = std::string("SDL video: ") + SDL_GetError();
            return false;
        }
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        window_ = SDL_CreateWindow("psxzorv debug gl test", 0, 0, 640, 480, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (window_ == nullptr) {
            error_ = std::string("window: ") + SDL_GetError();
            return false;
        }
    }
    GL_BACKEND.set_scale(scale);
    gl_renderer_set_swap_interval(0);
    started_ = gl_renderer_init_context(window_) != 0;
    if (!started_) {
        error_ = "gl_renderer_init_context failed";
        return false;
    }
    GL_BACKEND.init(gpu_get_vram_ptr());
    GL_BACKEND.set_draw_area(0, 0, 1023, 511);
    GL_BACKEND.set_draw_offset(0, 0);
    gl_renderer_restage_vram_after_savestate();
    return true;
}

void DebugGlContext::stop() {
    if (!started_) return;
    gl_renderer_shutdown();
    GL_BACKEND.set_scale(1);
    dyn_reset();
    gl_renderer_settings_reset();
    sw_renderer_init(gpu_get_vram_ptr());
    started_ = false;
}
