// Loading of the OpenGL entry points by name.
#include "gpu/opengl/gl_functions.h"

GlFunctions glf{};
PFNGLBINDFRAMEBUFFERPROC gl_real_bind_framebuffer = nullptr;

int gl_functions_load(void* (*lookup)(const char* name)) {
    int ok = 1;
#define GL_LOAD_REQUIRED(type, name)                                  \
    glf.name = reinterpret_cast<type>(lookup("gl" #name));            \
    if (glf.name == nullptr) ok = 0;
#define GL_LOAD_OPTIONAL(type, name) glf.name = reinterpret_cast<type>(lookup("gl" #name));
    GL_REQUIRED_FUNCTIONS(GL_LOAD_REQUIRED)
    GL_CORE_FUNCTIONS(GL_LOAD_REQUIRED)
    GL_OPTIONAL_FUNCTIONS(GL_LOAD_OPTIONAL)
#undef GL_LOAD_REQUIRED
#undef GL_LOAD_OPTIONAL
    gl_real_bind_framebuffer = glf.BindFramebuffer;
    return ok;
}

void gl_functions_clear(void) {
    glf = GlFunctions{};
    gl_real_bind_framebuffer = nullptr;
}
