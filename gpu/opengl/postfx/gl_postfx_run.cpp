// The post-processing runner: draws the loaded chains over the destination rectangle of the window,
// with the pass surfaces, source copies, history copies and the mask and depth pictures rebuilt from
// the scene surface the picture came from.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "gpu/gte/gte_postfx_projection.h"
#include "gpu/opengl/drawing/gl_hires_window.h"
#include "gpu/opengl/gl_internal.h"
#include "gpu/opengl/gl_neighbours.h"
#include "gpu/opengl/postfx/gl_postfx.h"
#include "gpu/opengl/postfx/gl_postfx_program.h"
#include "gpu/opengl/wide_surfaces/gl_wide.h"
#include "platform/sdl/sdl3.h"

namespace {

struct SourceNote {
    int noted = 0;
    GLuint rb = 0;
    int tw = 0, th = 0;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    GLuint fbo = 0;
};
struct Notes {
    SourceNote main, centre;
    double span0 = 0.0, span1 = 0.0;
};
Notes s_notes;

// A surface-sized picture cached by the scene surface's renderbuffer and size.
struct SurfaceCopy {
    GLuint rb = 0;
    int w = 0, h = 0;
    GLuint tex = 0, fbo = 0;
};
SurfaceCopy s_surface_mask[2], s_surface_depth[2];

struct Picture {
    GLuint tex = 0, fbo = 0;
    int w = 0, h = 0;
    int valid = 0;
};
Picture s_mask, s_depth;

GLuint s_source_tex = 0;
int s_source_w = 0, s_source_h = 0;

struct Resampler {
    GLuint prog = 0;
    GLint u_s = -1, u_src = -1, u_dst = -1;
    int failed = 0;
};
GLuint s_fill_prog = 0;
GLint s_fill_v = -1;
int s_fill_failed = 0;
Resampler s_mask_rs, s_depth_rs;

const char* const kFillFs = R"(#version 330
uniform float u_v;
out vec4 o;
void main() { o = vec4(u_v); }
)";

// The start of a resampling shader: (sx, sy) is the source texel under this fragment of the
// destination rectangle.
#define RESAMPLE_FS_HEAD \
    "#version 330\n" \
    "uniform sampler2D u_s;\n" \
    "uniform ivec4 u_src;\n" \
    "uniform vec4 u_dst;\n" \
    "out vec4 o;\n" \
    "void main() {\n" \
    "    vec2 f = gl_FragCoord.xy;\n" \
    "    int sx = u_src.x + int(floor((f.x - u_dst.x) * float(u_src.z - u_src.x) / u_dst.y));\n" \
    "    int sy = u_src.y + int(floor((u_dst.z - f.y) * float(u_src.w - u_src.y) / u_dst.z));\n"

const char* const kMaskResampleFs = RESAMPLE_FS_HEAD R"(    o = vec4(texelFetch(u_s, ivec2(sx, sy), 0).r);
}
)";

const char* const kDepthResampleFs = RESAMPLE_FS_HEAD R"(    float d = texelFetch(u_s, ivec2(sx, sy), 0).r;
    float sz = 256.0 / max(1.0 - d, 0.000001) - 256.0;
    if (d >= 0.999999 || abs(d - 0.5) < 0.000001) sz = 0.0;
    o = vec4(sz);
}
)";

double now_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Surface formats: 0 RGBA8, 1 RGBA16F, -1 R8 (mask), -2 R32F (depth); clamped to edge.
GLuint pfx_tex_alloc(int code, int w, int h, int nearest) {
    GLuint tex = 0;
    switch (code) {
        case kPfxRgba16f: tex = make_tex(GL_RGBA16F, w, h, GL_RGBA, GL_FLOAT); break;
        case -1: tex = make_tex(GL_R8, w, h, GL_RED, GL_UNSIGNED_BYTE); break;
        case -2: tex = make_tex(GL_R32F, w, h, GL_RED, GL_FLOAT); break;
        default: tex = make_tex(GL_RGBA8, w, h, GL_RGBA, GL_UNSIGNED_BYTE); break;
    }
    const GLint filter = nearest || code < 0 ? GL_NEAREST : GL_LINEAR;
    glf.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glf.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    return tex;
}

// Points the framebuffer (made when 0) at the colour texture and, when given, a depth-stencil
// renderbuffer or depth-stencil texture.
void attach(GLuint* fbo, GLuint colour, GLuint rb, GLuint depth_tex) {
    if (*fbo == 0) glf.GenFramebuffers(1, fbo);
    gl_bind_fb_redirect(GL_FRAMEBUFFER, *fbo);
    if (colour != 0) glf.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
    if (rb != 0) glf.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, rb);
    if (depth_tex != 0)
        glf.FramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, depth_tex, 0);
}

void drop(GLuint* tex, GLuint* fbo) {
    if (*tex != 0) glf.DeleteTextures(1, tex);
    if (*fbo != 0) glf.DeleteFramebuffers(1, fbo);
    *tex = *fbo = 0;
}

void draw_triangle() {
    glf.BindVertexArray(g_gl.empty_vao);
    glf.DrawArrays(GL_TRIANGLES, 0, 3);
}

bool utility_programs(Resampler* rs, const char* fragment) {
    if (s_fill_prog == 0 && !s_fill_failed) {
        s_fill_prog = build_program_ex(kPfxPassVertex, kFillFs, 0);
        s_fill_failed = s_fill_prog == 0;
        if (s_fill_prog != 0) s_fill_v = glf.GetUniformLocation(s_fill_prog, "u_v");
    }
    if (rs->prog == 0 && !rs->failed) {
        rs->prog = build_program_ex(kPfxPassVertex, fragment, 0);
        rs->failed = rs->prog == 0;
        if (rs->prog != 0) {
            rs->u_s = glf.GetUniformLocation(rs->prog, "u_s");
            rs->u_src = glf.GetUniformLocation(rs->prog, "u_src");
            rs->u_dst = glf.GetUniformLocation(rs->prog, "u_dst");
        }
    }
    return s_fill_prog != 0 && rs->prog != 0;
}

void fill(float value) {
    glf.UseProgram(s_fill_prog);
    glf.Uniform1f(s_fill_v, value);
    draw_triangle();
}

// Draws a surface-sized picture of one source into the picture's columns [dx, dx + dw).
void resample(const Resampler& rs, GLuint surface_tex, const SourceNote& n, const Picture& pic, int dx, int dw) {
    gl_bind_fb_redirect(GL_FRAMEBUFFER, pic.fbo);
    glf.Viewport(dx, 0, dw, pic.h);
    glf.UseProgram(rs.prog);
    glf.ActiveTexture(GL_TEXTURE0);
    glf.BindTexture(GL_TEXTURE_2D, surface_tex);
    glf.Uniform1i(rs.u_s, 0);
    glf.Uniform4i(rs.u_src, n.x0, n.y0, n.x1, n.y1);
    glf.Uniform4f(rs.u_dst, static_cast<float>(dx), static_cast<float>(dw), static_cast<float>(pic.h), 0.0f);
    draw_triangle();
}

// The surface-sized mask of one source: 1 where the scene surface's stencil has bit 2.
void surface_mask(const SourceNote& n, SurfaceCopy* c) {
    if (c->rb != n.rb || c->w != n.tw || c->h != n.th) {
        drop(&c->tex, &c->fbo);
        c->tex = pfx_tex_alloc(-1, n.tw, n.th, 1);
        attach(&c->fbo, c->tex, n.rb, 0);
        c->rb = n.rb;
        c->w = n.tw;
        c->h = n.th;
    }
    gl_bind_fb_redirect(GL_FRAMEBUFFER, c->fbo);
    glf.Viewport(n.x0, n.y0, n.x1 - n.x0, n.y1 - n.y0);
    fill(0.0f);
    glcap_enable(GL_STENCIL_TEST);
    glf.StencilFunc(GL_EQUAL, 2, 2);
    glf.StencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    fill(1.0f);
    glcap_disable(GL_STENCIL_TEST);
}

// The surface-sized depth of one source, copied from the scene surface.
void surface_depth(const SourceNote& n, SurfaceCopy* c) {
    if (c->rb != n.rb || c->w != n.tw || c->h != n.th) {
        drop(&c->tex, &c->fbo);
        c->tex = make_tex(GL_DEPTH24_STENCIL8, n.tw, n.th, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8);
        attach(&c->fbo, 0, 0, c->tex);
        c->rb = n.rb;
        c->w = n.tw;
        c->h = n.th;
    }
    gl_bind_fb_redirect(GL_READ_FRAMEBUFFER, n.fbo);
    gl_bind_fb_redirect(GL_DRAW_FRAMEBUFFER, c->fbo);
    glf.BlitFramebuffer(0, 0, n.tw, n.th, 0, 0, n.tw, n.th, GL_DEPTH_BUFFER_BIT, GL_NEAREST);
}

// The centre's columns in a picture of width w; false when they round to nothing.
bool centre_span(int w, int* start, int* width) {
    const int a = static_cast<int>(std::lround(s_notes.span0 * w));
    const int b = static_cast<int>(std::lround(s_notes.span1 * w));
    *start = a;
    *width = b - a;
    return b > a;
}

// Mask (depth false) or depth picture of the destination size; false when unavailable.
bool prepare_picture(bool depth, int scene, int w, int h) {
    Resampler& rs = depth ? s_depth_rs : s_mask_rs;
    Picture& pic = depth ? s_depth : s_mask;
    if (!utility_programs(&rs, depth ? kDepthResampleFs : kMaskResampleFs)) return false;
    if (pic.w != w || pic.h != h) {
        drop(&pic.tex, &pic.fbo);
        pic.tex = pfx_tex_alloc(depth ? -2 : -1, w, h, 1);
        attach(&pic.fbo, pic.tex, 0, 0);
        pic.w = w;
        pic.h = h;
        pic.valid = 0;
    }
    if (scene && s_notes.main.noted) {
        const SourceNote* sources[2] = {&s_notes.main, s_notes.centre.noted ? &s_notes.centre : nullptr};
        for (int i = 0; i < 2; ++i) {
            if (sources[i] == nullptr) continue;
            int dx = 0, dw = w;
            if (i == 1 && !centre_span(w, &dx, &dw)) continue;
            SurfaceCopy* c = depth ? &s_surface_depth[i] : &s_surface_mask[i];
            if (depth)
                surface_depth(*sources[i], c);
            else
                surface_mask(*sources[i], c);
            resample(rs, c->tex, *sources[i], pic, dx, dw);
        }
        pic.valid = 1;
    }
    return pic.valid != 0;
}

bool build_pass(int slot, int index) {
    PfxStage& st = s_pfx[slot];
    const PfxPass& pass = st.chain.passes[index];
    PfxPassGl& g = st.passes[index];
    ++g_pfx_counters.programs_built;
    char* text = pfx_pass_fragment_text(&pass);
    const GLuint prog = text != nullptr ? build_program_ex(kPfxPassVertex, text, 0) : 0;
    std::free(text);
    if (prog == 0) {
        std::printf("psxzorv: post effect '%s' pass '%s' did not compile; effect off\n", st.chain.name, pass.name);
        pfx_stage_fail_pass(slot, pass.name);
        return false;
    }
    g.program = prog;
    g.u_rcp = glf.GetUniformLocation(prog, "u_rcp");
    g.u_size = glf.GetUniformLocation(prog, "u_size");
    g.u_org = glf.GetUniformLocation(prog, "u_org");
    g.u_uv_rect = glf.GetUniformLocation(prog, "u_uv_rect");
    g.u_time = glf.GetUniformLocation(prog, "u_time");
    g.u_proj = glf.GetUniformLocation(prog, "u_proj");
    for (int k = 0; k < pass.input_count; ++k) g.u_samplers[k] = glf.GetUniformLocation(prog, pass.inputs[k].sampler);
    for (int k = 0; k < pass.uniform_count; ++k) g.u_uniforms[k] = glf.GetUniformLocation(prog, pass.uniforms[k].name);
    return true;
}

void set_uniform(GLint at, int count, const float* v) {
    switch (count) {
        case 1: glf.Uniform1f(at, v[0]); break;
        case 2: glf.Uniform2f(at, v[0], v[1]); break;
        case 3: glf.Uniform3f(at, v[0], v[1], v[2]); break;
        default: glf.Uniform4f(at, v[0], v[1], v[2], v[3]); break;
    }
}

GLuint input_texture(PfxStage& st, int index, int source, bool* source_copied, int x, int y, int w, int h, int ow,
                     int oh) {
    PfxPassGl& g = st.passes[index];
    switch (source) {
        case kPfxSource:
            if (!*source_copied) {
                if (s_source_tex == 0 || s_source_w != w || s_source_h != h) {
                    if (s_source_tex != 0) glf.DeleteTextures(1, &s_source_tex);
                    s_source_tex = pfx_tex_alloc(kPfxRgba8, w, h, 0);
                    s_source_w = w;
                    s_source_h = h;
                }
                gl_bind_fb_redirect(GL_READ_FRAMEBUFFER, 0);
                glf.BindTexture(GL_TEXTURE_2D, s_source_tex);
                glf.CopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, x, y, w, h);
                *source_copied = true;
            }
            return s_source_tex;
        case kPfxSourceDown:
            if (g.down_tex == 0 || g.down_w != ow || g.down_h != oh) {
                drop(&g.down_tex, &g.down_fbo);
                g.down_tex = pfx_tex_alloc(kPfxRgba8, ow, oh, 0);
                attach(&g.down_fbo, g.down_tex, 0, 0);
                g.down_w = ow;
                g.down_h = oh;
            }
            gl_bind_fb_redirect(GL_READ_FRAMEBUFFER, 0);
            gl_bind_fb_redirect(GL_DRAW_FRAMEBUFFER, g.down_fbo);
            glf.BlitFramebuffer(x, y, x + w, y + h, 0, 0, ow, oh, GL_COLOR_BUFFER_BIT, GL_LINEAR);
            return g.down_tex;
        case kPfxMask: return s_mask.tex;
        case kPfxDepth: return s_depth.tex;
        case kPfxHistory: return g.history_tex;
        default: return st.passes[source].tex;
    }
}

void run_chain(int slot, int real, int x, int y, int w, int h) {
    PfxStage& st = s_pfx[slot];
    if (slot == kPfxSlotBloom) {
        const float strength = pfx_bloom_strength(), threshold = pfx_bloom_threshold();
        pfx_chain_set_uniform(&st.chain, "u_strength", 1, &strength);
        pfx_chain_set_uniform(&st.chain, "u_thr", 1, &threshold);
    }
    if (st.time_origin == 0.0) st.time_origin = now_seconds();
    GtePostfxProjection projection{};
    const bool have_projection = gte_postfx_projection_read(&projection) != 0;
    bool source_copied = false;
    const int count = st.chain.pass_count;
    for (int i = 0; i < count; ++i) {
        const PfxPass& pass = st.chain.passes[i];
        PfxPassGl& g = st.passes[i];
        const bool last = i == count - 1;
        if (g.program == 0 && !build_pass(slot, i)) break;
        const int ow = last ? w : std::max(1, static_cast<int>(pass.scale * static_cast<float>(w)));
        const int oh = last ? h : std::max(1, static_cast<int>(pass.scale * static_cast<float>(h)));
        if (!real && !last && pass.generated == kPfxGeneratedReuse && g.tex != 0 && g.w == ow && g.h == oh) {
            ++g_pfx_counters.passes_reused;
            continue;
        }
        if (!last && (g.tex == 0 || g.w != ow || g.h != oh)) {
            if (g.tex != 0) glf.DeleteTextures(1, &g.tex);
            g.tex = pfx_tex_alloc(pass.format, ow, oh, pass.filter == kPfxNearest);
            attach(&g.fbo, g.tex, 0, 0);
            g.w = ow;
            g.h = oh;
        }
        if (g.reads_history && (g.history_tex == 0 || g.history_w != ow || g.history_h != oh)) {
            drop(&g.history_tex, &g.history_fbo);
            g.history_tex = pfx_tex_alloc(pass.format, ow, oh, pass.filter == kPfxNearest);
            attach(&g.history_fbo, g.history_tex, 0, 0);
            glf.Viewport(0, 0, ow, oh);
            glf.ClearColor(0, 0, 0, 0);
            glf.Clear(GL_COLOR_BUFFER_BIT);
            g.history_w = ow;
            g.history_h = oh;
        }
        glf.UseProgram(g.program);
        for (int k = 0; k < pass.input_count; ++k) {
            glf.ActiveTexture(GL_TEXTURE0 + k);
            const GLuint tex = input_texture(st, i, pass.inputs[k].source, &source_copied, x, y, w, h, ow, oh);
            glf.BindTexture(GL_TEXTURE_2D, tex);
            glf.Uniform1i(g.u_samplers[k], k);
        }
        if (last) {
            gl_bind_fb_redirect(GL_FRAMEBUFFER, 0);
            glf.Viewport(x, y, w, h);
        } else {
            gl_bind_fb_redirect(GL_FRAMEBUFFER, g.fbo);
            glf.Viewport(0, 0, ow, oh);
        }
        glf.Uniform2f(g.u_rcp, 1.0f / static_cast<float>(ow), 1.0f / static_cast<float>(oh));
        glf.Uniform2f(g.u_size, static_cast<float>(ow), static_cast<float>(oh));
        glf.Uniform2i(g.u_org, last ? x : 0, last ? y : 0);
        float proj[4];
        pfx_projection_uniform(have_projection ? &projection : nullptr, static_cast<float>(w) / static_cast<float>(h),
                               proj);
        glf.Uniform4f(g.u_proj, proj[0], proj[1], proj[2], proj[3]);
        glf.Uniform1f(g.u_time, static_cast<float>(now_seconds() - st.time_origin));
        for (int k = 0; k < pass.uniform_count; ++k) {
            float values[4];
            if (!pfx_override_lookup(pass.uniforms[k].name, values))
                for (int v = 0; v < 4; ++v) values[v] = pass.uniforms[k].values[v];
            set_uniform(g.u_uniforms[k], pass.uniforms[k].count, values);
        }
        const bool screen = last && pass.blend == kPfxBlendScreen;
        if (screen) {
            glcap_enable(GL_BLEND);
            glf.BlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
            glf.BlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_COLOR, GL_ZERO, GL_ONE);
        }
        glf.Uniform4f(g.u_uv_rect, 0.0f, 1.0f, 1.0f, 0.0f);
        draw_triangle();
        if (screen) glcap_disable(GL_BLEND);
        if (real && g.reads_history) {
            gl_bind_fb_redirect(GL_READ_FRAMEBUFFER, last ? 0 : g.fbo);
            gl_bind_fb_redirect(GL_DRAW_FRAMEBUFFER, g.history_fbo);
            const int sx = last ? x : 0, sy = last ? y : 0;
            glf.BlitFramebuffer(sx, sy, sx + ow, sy + oh, 0, 0, ow, oh, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        }
    }
    for (int unit = 3; unit >= 0; --unit) {
        glf.ActiveTexture(GL_TEXTURE0 + unit);
        glf.BindTexture(GL_TEXTURE_2D, 0);
    }
    glf.BindVertexArray(0);
    glf.UseProgram(0);
    if (slot == kPfxSlotBloom) ++g_pfx_counters.bloom_runs;
    if (slot == kPfxSlotFxaa || slot == kPfxSlotFxaaHq) {
        ++g_pfx_counters.aa_runs;
        ++g_gl_present.post_aa_passes;
    }
}

// The stencil renderbuffer of a scene surface: the scaled VRAM surface, a high-resolution window
// tile or a wide surface; 0 else.
GLuint scene_renderbuffer(GLuint fbo) {
    if (fbo == g_gl.hr_fbo) return g_gl.hr_rb;
    for (int i = 0; i < hiw_tile_count(); ++i)
        if (const HiwTile* tile = hiw_tile(i); tile != nullptr && tile->fbo != 0 && tile->fbo == fbo) return tile->rb;
    for (const GlWideSlot& slot : gl_wide_state().slots)
        if (slot.fbo != 0 && slot.fbo == fbo) return slot.rb;
    return 0;
}

bool note_fill(SourceNote* n, GLuint fbo, GLuint tex, int x, int y, int w, int h, int lw, int lh) {
    const GLuint rb = scene_renderbuffer(fbo);
    if (rb == 0) return false;
    GLint bound = 0, tw = 0, th = 0;
    glf.ActiveTexture(GL_TEXTURE0);
    glf.GetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glf.BindTexture(GL_TEXTURE_2D, tex);
    glf.GetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &tw);
    glf.GetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &th);
    glf.BindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
    const auto conv = [](int v, int real, int logical) {
        return static_cast<int>(std::lround(static_cast<double>(v) * real / logical));
    };
    *n = SourceNote{1, rb, tw, th, conv(x, tw, lw), conv(y, th, lh), conv(x + w, tw, lw), conv(y + h, th, lh), fbo};
    return true;
}

void clear_notes() { s_notes.main.noted = s_notes.centre.noted = 0; }

}  // namespace

void pfx_projection_uniform(const GtePostfxProjection* projection, float aspect, float out[4]) {
    const int h = projection != nullptr ? static_cast<int>(projection->h) : 256;
    const int ofx = projection != nullptr ? projection->ofx >> 16 : 160;
    const int ofy = projection != nullptr ? projection->ofy >> 16 : 120;
    out[0] = h < 1 ? 0.9375f : 240.0f / static_cast<float>(h);
    out[1] = static_cast<float>(ofx - 160) / (aspect * 240.0f) + 0.5f;
    out[2] = ofy <= 0 ? 0.5f : 1.0f - static_cast<float>(ofy) / 240.0f;
    out[3] = aspect;
}

void postfx_note_source(GLuint framebuffer, GLuint colour_texture, int x, int y, int w, int h, int logical_w,
                        int logical_h) {
    clear_notes();
    if (logical_w <= 0 || logical_h <= 0 || framebuffer == 0 || colour_texture == 0) return;
    if (!pfx_mask_wanted() && !pfx_depth_wanted()) return;
    note_fill(&s_notes.main, framebuffer, colour_texture, x, y, w, h, logical_w, logical_h);
}

void postfx_note_center(GLuint framebuffer, GLuint colour_texture, int x, int y, int w, int h, int dest_x,
                        int dest_total_w, int logical_w, int logical_h) {
    s_notes.centre.noted = 0;
    if (logical_w <= 0 || logical_h <= 0 || framebuffer == 0 || colour_texture == 0 || dest_total_w <= 0) return;
    if (!pfx_mask_wanted() && !pfx_depth_wanted()) return;
    if (!note_fill(&s_notes.centre, framebuffer, colour_texture, x, y, w, h, logical_w, logical_h)) return;
    s_notes.span0 = static_cast<double>(dest_x) / dest_total_w;
    s_notes.span1 = static_cast<double>(dest_x + w) / dest_total_w;
}

void postfx_present(int scene_frame, int real_frame, int x, int y, int w, int h) {
    if (!gl_ready()) {
        s_notes.main.noted = 0;
        return;
    }
    int ww = 0, wh = 0;
    if (g_gl_ctx.window != nullptr) SDL_GetWindowSizeInPixels(g_gl_ctx.window, &ww, &wh);
    if (x < 0) {
        w += x;
        x = 0;
    }
    if (y < 0) {
        h += y;
        y = 0;
    }
    w = std::min(w, ww - x);
    h = std::min(h, wh - y);
    if (w < 8 || h < 8) {
        s_notes.main.noted = 0;
        return;
    }
    const GLenum caps[4] = {GL_BLEND, GL_DEPTH_TEST, GL_SCISSOR_TEST, GL_STENCIL_TEST};
    bool saved[4];
    for (int i = 0; i < 4; ++i) {
        saved[i] = glcap_is_enabled(caps[i]);
        glcap_disable(caps[i]);
    }
    GLint viewport[4];
    glf.GetIntegerv(GL_VIEWPORT, viewport);
    int mask = 0, depth = 0;  // 0 not yet prepared, 1 ready, -1 unavailable this run
    for (int slot = 0; slot < kPfxSlots; ++slot) {
        if (!pfx_slot_wanted(slot)) continue;
        if (!real_frame && (slot == kPfxSlotFxaa || slot == kPfxSlotFxaaHq)) continue;
        if (!pfx_stage_load(slot)) continue;
        const PfxChain& chain = s_pfx[slot].chain;
        if (chain.uses_mask && mask == 0) mask = prepare_picture(false, scene_frame, w, h) ? 1 : -1;
        if (chain.uses_mask && mask < 0) continue;
        if (chain.uses_depth && depth == 0) depth = prepare_picture(true, scene_frame, w, h) ? 1 : -1;
        if (chain.uses_depth && depth < 0) continue;
        run_chain(slot, real_frame, x, y, w, h);
    }
    clear_notes();
    for (int i = 0; i < 4; ++i) {
        if (saved[i])
            glcap_enable(caps[i]);
        else
            glcap_disable(caps[i]);
    }
    glf.Viewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    gl_bind_fb_redirect(GL_FRAMEBUFFER, 0);
    glf.ActiveTexture(GL_TEXTURE0);
}

void postfx_release_gl(void) {
    for (int slot = 0; slot < kPfxSlots; ++slot) pfx_stage_release_gl(slot);
    if (g_gl_ctx.context != nullptr && glf.DeleteProgram != nullptr) {
        for (SurfaceCopy* c : {&s_surface_mask[0], &s_surface_mask[1], &s_surface_depth[0], &s_surface_depth[1]})
            drop(&c->tex, &c->fbo);
        drop(&s_mask.tex, &s_mask.fbo);
        drop(&s_depth.tex, &s_depth.fbo);
        if (s_source_tex != 0) glf.DeleteTextures(1, &s_source_tex);
        for (GLuint prog : {s_fill_prog, s_mask_rs.prog, s_depth_rs.prog})
            if (prog != 0) glf.DeleteProgram(prog);
    }
    for (SurfaceCopy* c : {&s_surface_mask[0], &s_surface_mask[1], &s_surface_depth[0], &s_surface_depth[1]})
        *c = SurfaceCopy{};
    s_mask = s_depth = Picture{};
    s_source_tex = 0;
    s_source_w = s_source_h = 0;
    s_fill_prog = 0;
    s_fill_v = -1;
    s_fill_failed = 0;
    s_mask_rs = s_depth_rs = Resampler{};
    clear_notes();
}
