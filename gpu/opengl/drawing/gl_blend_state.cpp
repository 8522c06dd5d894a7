// Console blending, the mask-bit stencil and its two-pass copy, the bloom-source mark and the
// end-of-draw reset.
#include "gpu/opengl/gl_internal.h"
#include "gpu/opengl/gl_settings.h"

void apply_psx_blend(int mode) {
    mode &= 3;
    const bool accurate = gl_renderer_settings().accurate_blending != 0;
    glcap_enable(GL_BLEND);
    glf.BlendEquationSeparate(mode == 2 ? GL_FUNC_REVERSE_SUBTRACT : GL_FUNC_ADD, GL_FUNC_ADD);
    if (mode == 0) {
        // Just under a half, so that the sum keeps the console's 5-bit value whatever low bits the
        // surface holds (a saturated add leaves 255, not 248): an 8-bit blend unit takes it as
        // 127 / 255, which rounds x * 127 / 255 to floor(x / 2) for every 8-bit x, and a float blend
        // of (8 f + b) x 0.4995 stays inside the 5-bit step of (f + b / 8) / 2.
        const float k = accurate ? 0.4995f : 0.5f;
        glf.BlendColor(k, k, k, k);
        glf.BlendFuncSeparate(GL_CONSTANT_ALPHA, GL_CONSTANT_ALPHA, GL_ONE, GL_ZERO);
    } else if (mode == 3) {
        const float k = accurate ? 64.0f / 255.0f : 0.25f;
        glf.BlendColor(k, k, k, k);
        glf.BlendFuncSeparate(GL_CONSTANT_ALPHA, GL_ONE, GL_ONE, GL_ZERO);
    } else {
        glf.BlendFuncSeparate(GL_ONE, GL_ONE, GL_ONE, GL_ZERO);
    }
}

void flat_set_blend_source(int blend) { glf.Uniform1i(g_gl_u.flat.quarter, blend == 3 ? 1 : 0); }

void mask_stencil_ex(int set_mask, int check_mask) {
    glcap_enable(GL_STENCIL_TEST);
    glf.StencilMask(1);
    if (check_mask) {
        glf.StencilFunc(GL_EQUAL, 0, 1);
        glf.StencilOp(GL_KEEP, GL_KEEP, set_mask ? GL_INVERT : GL_KEEP);
    } else {
        glf.StencilFunc(GL_ALWAYS, set_mask ? 1 : 0, 1);
        glf.StencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
    }
}

void copy_quad_two_pass(GLint stp_pass, int x0, int y0, int x1, int y1, int set_mask, int check_mask) {
    const float v[12] = {float(x0), float(y0), float(x1), float(y0), float(x0), float(y1),
                         float(x1), float(y0), float(x0), float(y1), float(x1), float(y1)};
    glf.BufferData(GL_ARRAY_BUFFER, sizeof v, v, GL_STREAM_DRAW);
    mask_stencil_ex(set_mask, check_mask);
    glf.Uniform1i(stp_pass, 1);
    glf.DrawArrays(GL_TRIANGLES, 0, 6);
    mask_stencil_ex(1, check_mask);
    glf.Uniform1i(stp_pass, 2);
    glf.DrawArrays(GL_TRIANGLES, 0, 6);
}

void bcls_begin(int textured, int additive) {
    glf.ColorMask(0, 0, 0, 0);
    glcap_disable(GL_BLEND);
    glcap_enable(GL_STENCIL_TEST);
    glf.StencilMask(2);
    glf.StencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
    if (!textured) glf.Uniform1i(g_gl_u.flat.badd, additive);
}

void bcls_end_geo(int blend, int set_mask, int check_mask) {
    glf.Uniform1i(g_gl_u.flat.bcls, 0);
    glf.Uniform1i(g_gl_u.flat.badd, 0);
    glf.ColorMask(1, 1, 1, 1);
    if (blend == -1)
        glcap_disable(GL_BLEND);
    else
        apply_psx_blend(blend);
    mask_stencil_ex(set_mask, check_mask);
}

void hr_end(void) {
    glcap_disable(GL_BLEND);
    glf.BlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
    glcap_disable(GL_STENCIL_TEST);
    glf.Disable(GL_SCISSOR_TEST);
    glf.BindVertexArray(0);
    glf.UseProgram(0);
    gl_bind_fb_redirect(GL_FRAMEBUFFER, 0);
}
