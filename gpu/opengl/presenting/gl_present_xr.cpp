// The XR desktop mirror switch and the colour copies into XR layer images. Without an XR runtime no
// session is ever active and the mirror stays off.
#include "gpu/opengl/presenting/gl_present_xr.h"

#include <cstdlib>
#include <cstring>

#include "gpu/opengl/gl_internal.h"
#include "gpu/widescreen/views/ws_openxr.h"
#include "platform/sdl/sdl3.h"
#include "runtime/env_switch.h"

namespace {

struct XrCopy {
    GLuint prog = 0;
    GLint u_tex = -1, u_uv_rect = -1, u_gamma = -1, u_linear = -1;
    GLuint scratch_tex = 0, scratch_fbo = 0;
    int scratch_w = 0, scratch_h = 0;
};
XrCopy s_xr;

const char* const kVertex =
    "#version 330 core\n"
    "uniform vec4 u_uv_rect;\n"
    "out vec2 v_uv;\n"
    "void main() {\n"
    "    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));\n"
    "    v_uv = mix(u_uv_rect.xy, u_uv_rect.zw, p);\n"
    "    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);\n"
    "}\n";

const char* const kFragment =
    "#version 330 core\n"
    "uniform sampler2D u_tex;\n"
    "uniform float u_gamma;\n"
    "uniform int u_linear;\n"
    "in vec2 v_uv;\n"
    "out vec4 o;\n"
    "void main() {\n"
    "    vec4 c = texture(u_tex, v_uv);\n"
    "    vec3 x = clamp(c.rgb, 0.0, 1.0);\n"
    "    if (u_gamma != 1.0) x = pow(x, vec3(1.0 / u_gamma));\n"
    "    if (u_linear != 0) x = mix(pow((x + 0.055) / 1.055, vec3(2.4)), x / 12.92, lessThanEqual(x, vec3(0.04045)));\n"
    "    o = vec4(x, c.a);\n"
    "}\n";

// The scratch RGBA8 texture, of exactly the rectangle's size, for a converting copy.
bool scratch_ready(int w, int h) {
    if (s_xr.scratch_tex != 0 && s_xr.scratch_w == w && s_xr.scratch_h == h) return true;
    if (s_xr.scratch_fbo) glf.DeleteFramebuffers(1, &s_xr.scratch_fbo);
    if (s_xr.scratch_tex) glf.DeleteTextures(1, &s_xr.scratch_tex);
    s_xr.scratch_fbo = s_xr.scratch_tex = 0;
    s_xr.scratch_w = s_xr.scratch_h = 0;
    GLint bound = 0;
    glf.GetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    s_xr.scratch_tex = make_tex(GL_RGBA8, w, h, GL_RGBA, GL_UNSIGNED_BYTE);
    glf.BindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
    if (s_xr.scratch_tex == 0) return false;
    glf.GenFramebuffers(1, &s_xr.scratch_fbo);
    gl_real_bind_framebuffer(GL_DRAW_FRAMEBUFFER, s_xr.scratch_fbo);
    glf.FramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, s_xr.scratch_tex, 0);
    s_xr.scratch_w = w;
    s_xr.scratch_h = h;
    return glf.CheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

bool program_ready() {
    if (s_xr.prog != 0) return true;
    s_xr.prog = build_program_ex(kVertex, kFragment, 0);
    if (s_xr.prog == 0) return false;
    s_xr.u_tex = glf.GetUniformLocation(s_xr.prog, "u_tex");
    s_xr.u_uv_rect = glf.GetUniformLocation(s_xr.prog, "u_uv_rect");
    s_xr.u_gamma = glf.GetUniformLocation(s_xr.prog, "u_gamma");
    s_xr.u_linear = glf.GetUniformLocation(s_xr.prog, "u_linear");
    return true;
}

// The GL state the colour draw changes, as it was.
struct SavedState {
    GLint prog = 0, vao = 0, unit = 0, tex = 0, viewport[4] = {}, mask[4] = {}, min = 0, mag = 0;
    GLboolean blend = 0, depth = 0, stencil = 0, cull = 0, scissor = 0;
};

SavedState save_state() {
    SavedState s;
    glf.GetIntegerv(GL_CURRENT_PROGRAM, &s.prog);
    glf.GetIntegerv(GL_VERTEX_ARRAY_BINDING, &s.vao);
    glf.GetIntegerv(GL_ACTIVE_TEXTURE, &s.unit);
    glf.ActiveTexture(GL_TEXTURE0);
    glf.GetIntegerv(GL_TEXTURE_BINDING_2D, &s.tex);
    glf.GetIntegerv(GL_VIEWPORT, s.viewport);
    glf.GetIntegerv(GL_COLOR_WRITEMASK, s.mask);
    s.blend = glf.IsEnabled(GL_BLEND);
    s.depth = glf.IsEnabled(GL_DEPTH_TEST);
    s.stencil = glf.IsEnabled(GL_STENCIL_TEST);
    s.cull = glf.IsEnabled(GL_CULL_FACE);
    s.scissor = glf.IsEnabled(GL_SCISSOR_TEST);
    return s;
}

void set_cap(GLenum cap, GLboolean on) {
    if (on)
        glcap_enable(cap);
    else
        glcap_disable(cap);
}

void restore_state(const SavedState& s, GLuint texture) {
    glf.BindTexture(GL_TEXTURE_2D, texture);
    glf.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, s.min);
    glf.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, s.mag);
    glf.BindTexture(GL_TEXTURE_2D, static_cast<GLuint>(s.tex));
    glf.ActiveTexture(static_cast<GLenum>(s.unit));
    glf.UseProgram(static_cast<GLuint>(s.prog));
    glf.BindVertexArray(static_cast<GLuint>(s.vao));
    glf.Viewport(s.viewport[0], s.viewport[1], s.viewport[2], s.viewport[3]);
    glf.ColorMask(s.mask[0] != 0, s.mask[1] != 0, s.mask[2] != 0, s.mask[3] != 0);
    set_cap(GL_BLEND, s.blend);
    set_cap(GL_DEPTH_TEST, s.depth);
    set_cap(GL_STENCIL_TEST, s.stencil);
    set_cap(GL_CULL_FACE, s.cull);
    if (s.scissor) glf.Enable(GL_SCISSOR_TEST);
}

}  // namespace

int xr_mirror_mode_parse(const char* v) {
    if (v == nullptr || v[0] == '\0') return 1;
    if (v[0] == '0') return 0;
    if (!std::strcmp(v, "sbs") || !std::strcmp(v, "both") || !std::strcmp(v, "2")) return 2;
    if (!std::strcmp(v, "right") || !std::strcmp(v, "r") || !std::strcmp(v, "3")) return 3;
    return 1;
}

int xr_mirror_mode(void) {
    static const int mode = xr_mirror_mode_parse(env_switch_text("PSX_VR_DESKTOP_MIRROR"));
    return mode;
}

int xr_mirror_active(void) { return xr_mirror_mode() != 0 && psx_openxr_session_active() ? 1 : 0; }

int openxr_color_draw(GLuint texture, int width, int height, int flip, int linear, float gamma) {
    if (texture == 0 || width < 1 || height < 1 || !program_ready()) return 0;
    SavedState s = save_state();
    glf.BindTexture(GL_TEXTURE_2D, texture);
    glf.GetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &s.min);
    glf.GetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &s.mag);
    glf.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glf.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glf.Viewport(0, 0, width, height);
    glf.ColorMask(1, 1, 1, 1);
    glcap_disable(GL_BLEND);
    glcap_disable(GL_DEPTH_TEST);
    glcap_disable(GL_STENCIL_TEST);
    glcap_disable(GL_CULL_FACE);
    glf.Disable(GL_SCISSOR_TEST);
    glf.UseProgram(s_xr.prog);
    glf.Uniform1i(s_xr.u_tex, 0);
    if (flip)
        glf.Uniform4f(s_xr.u_uv_rect, 0.0f, 0.0f, 1.0f, 1.0f);
    else
        glf.Uniform4f(s_xr.u_uv_rect, 0.0f, 1.0f, 1.0f, 0.0f);
    glf.Uniform1f(s_xr.u_gamma, gamma);
    glf.Uniform1i(s_xr.u_linear, linear ? 1 : 0);
    glf.BindVertexArray(g_gl.empty_vao);
    glf.DrawArrays(GL_TRIANGLES, 0, 3);
    restore_state(s, texture);
    return 1;
}

int openxr_copy_native(int, uint32_t swapchain_texture, int width, int height) {
    const GlPresentState& p = g_gl_present;
    if (swapchain_texture == 0 || width < 1 || height < 1 || p.viewport_w < 1 || p.viewport_h < 1) return 0;
    while (glf.GetError() != GL_NO_ERROR) {
    }
    GLint draw = 0, read = 0, read_buffer = 0, tex = 0;
    glf.GetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    glf.GetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    glf.GetIntegerv(GL_READ_BUFFER, &read_buffer);
    glf.GetIntegerv(GL_TEXTURE_BINDING_2D, &tex);
    const GLboolean srgb = glf.IsEnabled(GL_FRAMEBUFFER_SRGB);
    glf.Disable(GL_FRAMEBUFFER_SRGB);
    GLint format = 0;
    glf.BindTexture(GL_TEXTURE_2D, swapchain_texture);
    glf.GetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    glf.BindTexture(GL_TEXTURE_2D, static_cast<GLuint>(tex));
    GLuint target = 0;
    glf.GenFramebuffers(1, &target);
    gl_real_bind_framebuffer(GL_DRAW_FRAMEBUFFER, target);
    glf.FramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, swapchain_texture, 0);
    gl_real_bind_framebuffer(GL_READ_FRAMEBUFFER, 0);
    glf.ReadBuffer(GL_BACK);
    int ok = 1;
    if (format == GL_SRGB8_ALPHA8) {
        glf.BlitFramebuffer(p.viewport_x, p.viewport_y, p.viewport_x + p.viewport_w, p.viewport_y + p.viewport_h, 0,
                            0, width, height, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    } else {
        ok = scratch_ready(p.viewport_w, p.viewport_h) ? 1 : 0;
        if (ok) {
            gl_real_bind_framebuffer(GL_DRAW_FRAMEBUFFER, s_xr.scratch_fbo);
            glf.BlitFramebuffer(p.viewport_x, p.viewport_y, p.viewport_x + p.viewport_w, p.viewport_y + p.viewport_h,
                                0, 0, p.viewport_w, p.viewport_h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
            gl_real_bind_framebuffer(GL_DRAW_FRAMEBUFFER, target);
            ok = openxr_color_draw(s_xr.scratch_tex, width, height, 0, 1, 1.0f);
        }
    }
    if (glf.GetError() != GL_NO_ERROR) ok = 0;
    glf.DeleteFramebuffers(1, &target);
    gl_real_bind_framebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(draw));
    gl_real_bind_framebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read));
    glf.ReadBuffer(static_cast<GLenum>(read_buffer));
    if (srgb) glf.Enable(GL_FRAMEBUFFER_SRGB);
    return ok;
}

void gl_present_xr_release(void) {
    if (s_xr.prog) glf.DeleteProgram(s_xr.prog);
    if (s_xr.scratch_fbo) glf.DeleteFramebuffers(1, &s_xr.scratch_fbo);
    if (s_xr.scratch_tex) glf.DeleteTextures(1, &s_xr.scratch_tex);
    s_xr = XrCopy{};
}
