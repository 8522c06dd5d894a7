// Overlay images (on-screen messages, volume, recording badge) drawn over the window with nearest
// filtering, blended by the image's alpha.
#include "gpu/opengl/gl_internal.h"
#include "gpu/opengl/gl_neighbours.h"
#include "gpu/opengl/gl_shaders.h"

namespace {

const char* const kOsdFragment = R"(#version 330
in vec2 v_uv;
uniform sampler2D u_tex;
out vec4 frag;
void main() { frag = texture(u_tex, v_uv); }
)";

}  // namespace

void gl_draw_osd_image(const uint8_t* bgra, int image_w, int image_h, int target_w, int target_h, int target_x,
                       int target_y, int window_w, int window_h) {
    if (!gl_ready() || bgra == nullptr || image_w <= 0 || image_h <= 0 || target_w <= 0 || target_h <= 0) return;
    // Made once per context; its end forgets them with the renderer's other objects.
    if (g_gl.osd_prog == 0) {
        g_gl.osd_prog = build_program_ex(kGlPresentVertex, kOsdFragment, 0);
        g_gl.osd_uv = g_gl.osd_prog ? glf.GetUniformLocation(g_gl.osd_prog, "u_uv_rect") : -1;
    }
    if (g_gl.osd_prog == 0) return;
    glf.ActiveTexture(GL_TEXTURE0);
    if (g_gl.osd_tex == 0) g_gl.osd_tex = make_tex(GL_RGBA8, image_w, image_h, GL_BGRA, GL_UNSIGNED_BYTE);
    glf.BindTexture(GL_TEXTURE_2D, g_gl.osd_tex);
    glf.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glf.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image_w, image_h, 0, GL_BGRA, GL_UNSIGNED_BYTE, bgra);
    gl_bind_fb_redirect(GL_FRAMEBUFFER, 0);
    glf.Viewport(target_x, window_h - target_y - target_h, target_w, target_h);
    glf.Enable(GL_SCISSOR_TEST);
    glf.Scissor(0, 0, window_w, window_h);
    glcap_disable(GL_STENCIL_TEST);
    glcap_enable(GL_BLEND);
    glf.BlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
    glf.BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
    glf.UseProgram(g_gl.osd_prog);
    glf.Uniform4f(g_gl.osd_uv, 0.0f, 0.0f, 1.0f, 1.0f);
    glf.BindVertexArray(g_gl.empty_vao);
    glf.DrawArrays(GL_TRIANGLES, 0, 3);
    glf.BindVertexArray(0);
    glf.UseProgram(0);
    glcap_disable(GL_BLEND);
    glf.Disable(GL_SCISSOR_TEST);
}
