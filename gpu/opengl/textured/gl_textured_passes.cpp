// Textured program state: uniform lookup, texture units, and the passes that draw one batch with
// console blending, the mask-bit stencil and the bloom-source mark.
#include "gpu/opengl/textured/gl_textured_passes.h"

#include <cstdlib>
#include <cstring>

#include "gpu/opengl/gl_internal.h"
#include "gpu/opengl/gl_neighbours.h"
#include "gpu/opengl/gl_settings.h"
#include "gpu/opengl/textured/gl_textured.h"
#include "gpu/opengl/textured/gl_textured_batch.h"
#include "runtime/env_switch.h"

namespace {

struct TexOwnUniforms {
    GLint vram = -1, palette = -1, hd_texture = -1, semipass = -1, semimode = -1, aniso = -1;
};
TexOwnUniforms s_u;

// PSX_GL_SAMPLER_UNITS_ONCE: on unless exactly "0".
int samplers_bound_once() {
    static int once = -1;
    if (once < 0) {
        once = env_switch_is("PSX_GL_SAMPLER_UNITS_ONCE", "0") ? 0 : 1;
    }
    return once;
}

void bind_samplers() {
    glf.Uniform1i(s_u.vram, 0);
    glf.Uniform1i(s_u.palette, 1);
    glf.Uniform1i(s_u.hd_texture, 2);
}

void draw(int n) { glf.DrawArrays(GL_TRIANGLES, 0, n); }

void colour_writes(int on) { glf.ColorMask(on, on, on, on); }

void dual_source_state(int set_mask) {
    glcap_enable(GL_BLEND);
    glf.BlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
    glf.BlendFuncSeparate(GL_ONE, GL_SRC1_ALPHA, GL_ONE, GL_ZERO);
    if (set_mask) mask_stencil_ex(1, 0);
    else glcap_disable(GL_STENCIL_TEST);
}

}  // namespace

void gl_textured_program_init(GLuint program) {
    s_u.vram = glf.GetUniformLocation(program, "u_vram");
    s_u.palette = glf.GetUniformLocation(program, "u_palette");
    s_u.hd_texture = glf.GetUniformLocation(program, "u_hd_texture");
    s_u.semipass = glf.GetUniformLocation(program, "u_semipass");
    s_u.semimode = glf.GetUniformLocation(program, "u_semimode");
    s_u.aniso = glf.GetUniformLocation(program, "u_aniso");
    glf.Uniform1i(s_u.aniso, gl_renderer_settings().anisotropy);
    glf.Uniform1i(s_u.semipass, 0);
    glf.Uniform1i(s_u.semimode, 0);
    if (samplers_bound_once()) bind_samplers();
    tex_batch_discard();  // a batch left by an earlier context is not drawn into this one
}

void tex_apply_anisotropy(void) {
    if (g_gl.tex_prog == 0 || s_u.aniso < 0) return;
    GLint current = 0;
    glf.GetIntegerv(GL_CURRENT_PROGRAM, &current);
    glf.UseProgram(g_gl.tex_prog);
    glf.Uniform1i(s_u.aniso, gl_renderer_settings().anisotropy);
    glf.UseProgram(static_cast<GLuint>(current));
}

void tex_set_semipass(int pass) { glf.Uniform1i(s_u.semipass, pass); }

void bind_textured_resources(GLuint unit0, GLuint unit1, GLuint unit2) {
    glf.ActiveTexture(GL_TEXTURE0);
    glf.BindTexture(GL_TEXTURE_2D, unit0);
    glf.ActiveTexture(GL_TEXTURE1);
    glf.BindTexture(GL_TEXTURE_2D, unit1);
    glf.ActiveTexture(GL_TEXTURE2);
    glf.BindTexture(GL_TEXTURE_2D, unit2);
    glf.ActiveTexture(GL_TEXTURE0);
    if (!samplers_bound_once()) bind_samplers();
}

void tex_draw_passes_ex(int n, int draw_class, int set_mask, int check_mask, int main_batch, int bloom_mode) {
    glf.Uniform1i(s_u.semimode, draw_class < 0 ? 0 : draw_class);
    const bool dual = draw_class == 4 && !check_mask;
    if (draw_class < 0) {
        glcap_disable(GL_BLEND);
        mask_stencil_ex(set_mask, check_mask);
        tex_set_semipass(0);
        draw(n);
        if (check_mask) {
            // Texels with the STP bit set their pixel's mask bit in the stencil as well.
            colour_writes(0);
            mask_stencil_ex(1, check_mask);
            tex_set_semipass(2);
            draw(n);
            colour_writes(1);
        } else if (!set_mask && main_batch) {
            g_gl_coh.mask_stencil_current = 0;
        }
    } else if (dual) {
        dual_source_state(set_mask);
        tex_set_semipass(0);
        draw(n);
        if (!set_mask && main_batch) g_gl_coh.mask_stencil_current = 0;
    } else {
        glcap_disable(GL_BLEND);
        mask_stencil_ex(set_mask, check_mask);
        tex_set_semipass(1);
        draw(n);
        apply_psx_blend(draw_class);
        mask_stencil_ex(1, check_mask);
        tex_set_semipass(2);
        draw(n);
    }

    if (pfx_mask_wanted() && !fg_replay_running()) {
        bcls_begin(1, 0);
        if (draw_class < 0 && bloom_mode != 1) {
            glf.StencilFunc(GL_ALWAYS, 0, 255);
            glf.Uniform1i(g_gl_u.tex.bcls, 2);
            draw(n);
        }
        if (!(draw_class < 0 && bloom_mode == 0)) {
            glf.StencilFunc(GL_ALWAYS, 2, 255);
            glf.Uniform1i(g_gl_u.tex.bcls, 1);
            draw(n);
        }
        glf.Uniform1i(g_gl_u.tex.bcls, 0);
        colour_writes(1);
    }

    if (draw_class < 0) {
        glcap_disable(GL_BLEND);
        mask_stencil_ex(check_mask ? 1 : set_mask, check_mask);
        tex_set_semipass(check_mask ? 2 : 0);
    } else if (dual) {
        dual_source_state(set_mask);
        tex_set_semipass(0);
    } else {
        apply_psx_blend(draw_class);
        mask_stencil_ex(1, check_mask);
        tex_set_semipass(2);
    }
}
