// Programs, textures and framebuffers of the renderer, and its framebuffer bind.
#include <algorithm>
#include <cstddef>
#include <cstdio>

#include "gpu/opengl/gl_internal.h"
#include "gpu/opengl/presenting/gl_present_thread.h"

namespace {

GLuint compile_stage(GLenum kind, const char* source) {
    const GLuint shader = glf.CreateShader(kind);
    glf.ShaderSource(shader, 1, &source, nullptr);
    glf.CompileShader(shader);
    GLint ok = 0;
    glf.GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok) return shader;
    char log[1025] = {};
    glf.GetShaderInfoLog(shader, 1024, nullptr, log);
    std::printf("psxzorv: GL shader compile failed: %s\n", log);
    glf.DeleteShader(shader);
    return 0;
}

}  // namespace

GLuint build_program_ex(const char* vertex_source, const char* fragment_source, int dual) {
    const GLuint vs = compile_stage(GL_VERTEX_SHADER, vertex_source);
    if (vs == 0) return 0;
    const GLuint fs = compile_stage(GL_FRAGMENT_SHADER, fragment_source);
    if (fs == 0) {
        glf.DeleteShader(vs);
        return 0;
    }
    const GLuint program = glf.CreateProgram();
    glf.AttachShader(program, vs);
    glf.AttachShader(program, fs);
    if (dual) {
        glf.BindFragDataLocationIndexed(program, 0, 0, "frag");
        glf.BindFragDataLocationIndexed(program, 0, 1, "blend_factor");
    }
    glf.LinkProgram(program);
    glf.DeleteShader(vs);
    glf.DeleteShader(fs);
    GLint ok = 0;
    glf.GetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok) return program;
    char log[1025] = {};
    glf.GetProgramInfoLog(program, 1024, nullptr, log);
    std::printf("psxzorv: GL program link failed: %s\n", log);
    if (glf.DeleteProgram) glf.DeleteProgram(program);
    return 0;
}

GLuint make_tex(GLenum internal_format, int width, int height, GLenum format, GLenum type) {
    GLuint tex = 0;
    glf.GenTextures(1, &tex);
    glf.BindTexture(GL_TEXTURE_2D, tex);
    glf.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glf.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glf.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glf.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glf.TexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internal_format), width, height, 0, format, type, nullptr);
    return tex;
}

int make_fbo(GLuint* framebuffer, GLuint colour_texture, GLuint depth_stencil) {
    glf.GenFramebuffers(1, framebuffer);
    gl_bind_fb_redirect(GL_FRAMEBUFFER, *framebuffer);
    glf.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour_texture, 0);
    if (depth_stencil != 0)
        glf.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth_stencil);
    const GLenum status = glf.CheckFramebufferStatus(GL_FRAMEBUFFER);
    g_gl.last_fbo_status = status;
    gl_bind_fb_redirect(GL_FRAMEBUFFER, 0);
    if (status == GL_FRAMEBUFFER_COMPLETE) return 1;
    std::printf("psxzorv: GL FBO incomplete (0x%X)\n", status);
    return 0;
}

void gl_read_rect(GLuint framebuffer, int x, int y, int w, int h, GLenum format, GLenum type, void* out) {
    gl_bind_fb_redirect(GL_READ_FRAMEBUFFER, framebuffer);
    glf.PixelStorei(GL_PACK_ALIGNMENT, 1);
    glf.ReadPixels(x, y, w, h, format, type, out);
    glf.PixelStorei(GL_PACK_ALIGNMENT, 4);
    gl_bind_fb_redirect(GL_READ_FRAMEBUFFER, 0);
}

void gl_read_rgb_top_down(GLuint framebuffer, int x, int y, int w, int h, uint8_t* out) {
    gl_read_rect(framebuffer, x, y, w, h, GL_RGB, GL_UNSIGNED_BYTE, out);
    // GL gives the bottom row first.
    const size_t row = size_t(w) * 3;
    for (int top = 0, bottom = h - 1; top < bottom; ++top, --bottom)
        std::swap_ranges(out + row * size_t(top), out + row * size_t(top + 1), out + row * size_t(bottom));
}

void gl_bind_fb_redirect(GLenum target, GLuint framebuffer) {
    if (framebuffer == 0 && pt_active()) framebuffer = pt_target_fbo();
    gl_real_bind_framebuffer(target, framebuffer);
}
