// Depth reprojection of one generated frame: the z targets of the two real frames, the grid warp of
// each and the composite of the flat elements, with the GL state given back as found.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "gpu/opengl/framegen/fg_hud.h"
#include "gpu/opengl/framegen/fg_pacing.h"
#include "gpu/opengl/framegen/fg_present_plan.h"
#include "gpu/opengl/framegen/reprojection/fg_reprojection.h"
#include "gpu/opengl/framegen/reprojection/rp_gl.h"
#include "gpu/opengl/gl_internal.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr float kHudShift = 24.0f;

RpReport s_report{};

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The GL state a reprojection changes.
struct SavedGl {
    GLint viewport[4], scissor_box[4];
    bool scissor, blend, stencil, depth;
    GLint depth_func, program, vao, active, textures[3];
    GLboolean depth_mask, colour_mask[4];
    GLint stencil_func, stencil_ref, stencil_mask, stencil_fail, stencil_zfail, stencil_zpass, stencil_write;
};

void save(SavedGl* s) {
    glf.GetIntegerv(GL_VIEWPORT, s->viewport);
    glf.GetIntegerv(GL_SCISSOR_BOX, s->scissor_box);
    s->scissor = glcap_is_enabled(GL_SCISSOR_TEST);
    s->blend = glcap_is_enabled(GL_BLEND);
    s->stencil = glcap_is_enabled(GL_STENCIL_TEST);
    s->depth = glf.IsEnabled(GL_DEPTH_TEST) != GL_FALSE;
    glf.GetIntegerv(GL_DEPTH_FUNC, &s->depth_func);
    GLint mask = 0;
    glf.GetIntegerv(GL_DEPTH_WRITEMASK, &mask);
    s->depth_mask = mask != 0 ? GL_TRUE : GL_FALSE;
    GLint colour[4] = {};
    glf.GetIntegerv(GL_COLOR_WRITEMASK, colour);
    for (int i = 0; i < 4; ++i) s->colour_mask[i] = colour[i] != 0 ? GL_TRUE : GL_FALSE;
    glf.GetIntegerv(GL_STENCIL_FUNC, &s->stencil_func);
    glf.GetIntegerv(GL_STENCIL_REF, &s->stencil_ref);
    glf.GetIntegerv(GL_STENCIL_VALUE_MASK, &s->stencil_mask);
    glf.GetIntegerv(GL_STENCIL_FAIL, &s->stencil_fail);
    glf.GetIntegerv(GL_STENCIL_PASS_DEPTH_FAIL, &s->stencil_zfail);
    glf.GetIntegerv(GL_STENCIL_PASS_DEPTH_PASS, &s->stencil_zpass);
    glf.GetIntegerv(GL_STENCIL_WRITEMASK, &s->stencil_write);
    glf.GetIntegerv(GL_CURRENT_PROGRAM, &s->program);
    glf.GetIntegerv(GL_VERTEX_ARRAY_BINDING, &s->vao);
    glf.GetIntegerv(GL_ACTIVE_TEXTURE, &s->active);
    for (int i = 0; i < 3; ++i) {
        glf.ActiveTexture(GL_TEXTURE0 + GLenum(i));
        glf.GetIntegerv(GL_TEXTURE_BINDING_2D, &s->textures[i]);
    }
}

void set_cap(GLenum cap, bool on) {
    if (on) glcap_enable(cap);
    else glcap_disable(cap);
}

void restore(const SavedGl& s) {
    gl_bind_fb_redirect(GL_FRAMEBUFFER, 0);
    for (int i = 0; i < 3; ++i) {
        glf.ActiveTexture(GL_TEXTURE0 + GLenum(i));
        glf.BindTexture(GL_TEXTURE_2D, GLuint(s.textures[i]));
    }
    glf.ActiveTexture(GLenum(s.active));
    glf.UseProgram(GLuint(s.program));
    glf.BindVertexArray(GLuint(s.vao));
    glf.Viewport(s.viewport[0], s.viewport[1], s.viewport[2], s.viewport[3]);
    glf.Scissor(s.scissor_box[0], s.scissor_box[1], s.scissor_box[2], s.scissor_box[3]);
    glf.StencilFunc(GLenum(s.stencil_func), s.stencil_ref, GLuint(s.stencil_mask));
    glf.StencilOp(GLenum(s.stencil_fail), GLenum(s.stencil_zfail), GLenum(s.stencil_zpass));
    glf.StencilMask(GLuint(s.stencil_write));
    glf.DepthFunc(GLenum(s.depth_func));
    glf.DepthMask(s.depth_mask);
    glf.ColorMask(s.colour_mask[0], s.colour_mask[1], s.colour_mask[2], s.colour_mask[3]);
    if (s.depth) glf.Enable(GL_DEPTH_TEST);
    else glf.Disable(GL_DEPTH_TEST);
    set_cap(GL_SCISSOR_TEST, s.scissor);
    set_cap(GL_BLEND, s.blend);
    set_cap(GL_STENCIL_TEST, s.stencil);
}

// Makes the z target w x h; *recreated when it was (re)made. False when it cannot be completed.
bool ensure_target(RpZTarget* z, int w, int h, bool* recreated) {
    if (z->fbo != 0 && z->width == w && z->height == h) return true;
    if (z->fbo != 0) glf.DeleteFramebuffers(1, &z->fbo);
    if (z->rb != 0) glf.DeleteRenderbuffers(1, &z->rb);
    if (z->tex != 0) glf.DeleteTextures(1, &z->tex);
    *z = RpZTarget{};
    *recreated = true;
    z->tex = make_tex(GL_RGBA32F, w, h, GL_RGBA, GL_FLOAT);
    glf.GenRenderbuffers(1, &z->rb);
    glf.BindRenderbuffer(GL_RENDERBUFFER, z->rb);
    glf.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
    glf.BindRenderbuffer(GL_RENDERBUFFER, 0);
    if (!make_fbo(&z->fbo, z->tex, z->rb)) return false;
    z->width = w;
    z->height = h;
    return true;
}

// Step 7: draws the list into the z target, runs of placed and far triangles depth-tested.
void draw_list(const RpZTarget& z, const RpVertexList& list) {
    RpGl& g = rp_gl();
    gl_bind_fb_redirect(GL_FRAMEBUFFER, z.fbo);
    glf.Viewport(0, 0, z.width, z.height);
    glf.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glf.DepthMask(GL_TRUE);
    glf.ClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glf.ClearDepth(1.0);
    glf.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glf.Enable(GL_DEPTH_TEST);
    glf.UseProgram(g.depth_prog);
    glf.Uniform2f(g.depth.size, float(z.width), float(z.height));
    glf.BindVertexArray(g.vao);
    glf.BindBuffer(GL_ARRAY_BUFFER, g.vbo);
    glf.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(list.count * sizeof(float)), list.v, GL_STREAM_DRAW);
    const size_t floats_per_triangle = 3 * kRpVertexFloats;
    const size_t triangles = list.count / floats_per_triangle;
    const auto tested = [&](size_t t) {
        const int cls = int(list.v[t * floats_per_triangle + 3]);
        return cls == kRpPlaced || cls == kRpFar;
    };
    for (size_t first = 0; first < triangles;) {
        const bool run_tested = tested(first);
        size_t end = first + 1;
        while (end < triangles && tested(end) == run_tested) ++end;
        glf.DepthFunc(run_tested ? GL_LESS : GL_ALWAYS);
        glf.DepthMask(run_tested ? GL_TRUE : GL_FALSE);
        glf.DrawArrays(GL_TRIANGLES, GLint(first * 3), GLsizei((end - first) * 3));
        first = end;
    }
    glf.BindBuffer(GL_ARRAY_BUFFER, 0);
    glf.DepthMask(GL_TRUE);
}

bool grow_hud(RpGl& g, uint32_t count) {
    if (count > g.hud_capacity) {
        void* p = std::realloc(g.hud, std::max<size_t>(count, 2 * size_t(g.hud_capacity)));
        if (p == nullptr) return false;
        g.hud = static_cast<uint8_t*>(p);
        g.hud_capacity = uint32_t(std::max<size_t>(count, 2 * size_t(g.hud_capacity)));
    }
    g.hud_count = count;
    return true;
}

// Step 5: the newer z target, redrawn for a new real frame. False means fall back.
bool build_newer(const RpFrames* f, const RpViews* views, int w, int h, float x_shift) {
    RpGl& g = rp_gl();
    const int64_t key[4] = {f->newer_slot, w, int64_t(f->flips), 0};
    const bool same = g.newer.drawn && std::memcmp(key, g.newer.key, sizeof key) == 0 && g.newer.width == 2 * w &&
                      g.newer.height == 2 * h;
    if (same) return true;
    bool recreated = false;
    g.newer.drawn = 0;
    g.older.drawn = 0;  // its key holds the newer one
    if (!ensure_target(&g.newer, 2 * w, 2 * h, &recreated)) return false;
    if (recreated) fg_cost_cold(fg_cost(), 3);
    const auto start = Clock::now();
    const uint32_t prims = f->newer->prims.count;
    if (!grow_hud(g, prims)) return false;
    const bool other = f->older != nullptr && f->older->valid;
    fg_hud_match(&f->newer->prims, other ? &f->older->prims : nullptr, g.hud, kHudShift);
    const float pz = rp_pz_scale(f->newer);
    s_report.pz_scale.store(pz, std::memory_order_relaxed);
    if (!rp_newer_vertices(f, views, g.hud, pz, x_shift, &g.vertices)) return false;
    draw_list(g.newer, g.vertices);
    std::memcpy(g.newer.key, key, sizeof key);
    g.newer.drawn = 1;
    s_report.zn.store(uint32_t(g.vertices.count / kRpVertexFloats), std::memory_order_relaxed);
    s_report.depth_ms.store(ms_since(start), std::memory_order_relaxed);
    return true;
}

// Step 8: the older z target; 1 when it was drawn (or is still current).
int rp_build_older(const RpFrames* f, const RpViews* views, int w, int h, float x_shift) {
    RpGl& g = rp_gl();
    const int64_t key[4] = {f->older_slot, g.newer.key[0], g.newer.key[1], g.newer.key[2]};
    if (g.older.drawn && std::memcmp(key, g.older.key, sizeof key) == 0 && g.older.width == w && g.older.height == h)
        return 1;
    g.older.drawn = 0;
    bool recreated = false;
    if (!ensure_target(&g.older, w, h, &recreated)) return 0;
    if (recreated) fg_cost_cold(fg_cost(), 3);
    if (!rp_older_vertices(f, views, x_shift, &g.vertices)) return 0;
    draw_list(g.older, g.vertices);
    std::memcpy(g.older.key, key, sizeof key);
    g.older.drawn = 1;
    return 1;
}

// Step 9: the motion rows of every view for one frame.
void motions(const RpFrames* f, const RpViews* views, bool older_frame, float t, float rows[48]) {
    std::fill(rows, rows + 48, 0.0f);
    for (int k = 0; k < views->count; ++k) {
        float m[9], b[3];
        const int ok = older_frame ? fg_view_affine_older(f->fit, k, m, b, t) : fg_view_affine(f->fit, k, m, b, t);
        if (!ok) continue;
        for (int r = 0; r < 3; ++r) {
            float* row = rows + 4 * (3 * k + r);
            row[0] = m[3 * r];
            row[1] = m[3 * r + 1];
            row[2] = m[3 * r + 2];
            row[3] = b[r];
        }
    }
}

void bind_texture(int unit, GLuint texture) {
    glf.ActiveTexture(GL_TEXTURE0 + GLenum(unit));
    glf.BindTexture(GL_TEXTURE_2D, texture);
}

void warp_pass(GLuint z, GLuint picture, const float rows[48], int w, int h) {
    const RpGl& g = rp_gl();
    bind_texture(1, z);
    bind_texture(0, picture);
    glf.Uniform4fv(g.warp.m, 12, rows);
    glf.DrawArrays(GL_TRIANGLES, 0, GLsizei(6) * w * h);
}

bool picture_fits(const FgPictureCopy* p, int slot, int w, int h) {
    return p != nullptr && p->fbo != 0 && p->slot.load() == slot && p->width == w && p->height == h;
}

int fall_back(const SavedGl& saved) {
    restore(saved);
    s_report.fallbacks.fetch_add(1, std::memory_order_relaxed);
    return 0;
}

}  // namespace

RpReport& rp_report(void) { return s_report; }

void rp_report_reset(void) {
    s_report.pz_scale.store(0.0);
    s_report.zn.store(0);
    s_report.depth_ms.store(0.0);
    s_report.warp_ms.store(0.0);
    s_report.reprojected.store(0);
    s_report.fallbacks.store(0);
    s_report.older.store(0);
}

const uint8_t* rp_hud_flags(uint32_t* count) {
    const RpGl& g = rp_gl();
    if (count != nullptr) *count = g.hud_count;
    return g.hud;
}

int rp_reproject_frames(const RpFrames* f, GLuint target, int dx, int dy, int w, int h, int scale, float t,
                        float x_shift) {
    if (w < 1 || h < 1 || scale < 1 || !rp_resources()) return 0;
    RpGl& g = rp_gl();
    RpViews views;
    rp_views(f->newer, f->fit, f->place, &views);
    SavedGl saved;
    save(&saved);
    glcap_disable(GL_SCISSOR_TEST);
    glcap_disable(GL_BLEND);
    glcap_disable(GL_STENCIL_TEST);

    const int sw = scale * w, sh = scale * h;
    if (!picture_fits(f->newer_picture, f->newer_slot, sw, sh)) return fall_back(saved);
    const bool older_picture = f->older_picture != nullptr && f->older_picture != f->newer_picture &&
                               picture_fits(f->older_picture, f->older_slot, sw, sh);
    const FgPictureCopy* base = t < 0.5f && older_picture ? f->older_picture : f->newer_picture;
    gl_bind_fb_redirect(GL_READ_FRAMEBUFFER, base->fbo);
    gl_bind_fb_redirect(GL_DRAW_FRAMEBUFFER, target);
    glf.BlitFramebuffer(0, 0, sw, sh, scale * dx, scale * dy, scale * dx + sw, scale * dy + sh, GL_COLOR_BUFFER_BIT,
                        GL_NEAREST);
    gl_bind_fb_redirect(GL_FRAMEBUFFER, 0);

    if (!build_newer(f, &views, w, h, x_shift)) return fall_back(saved);
    const bool older_used = t < 0.999f && older_picture && f->older != nullptr && f->older->valid &&
                            f->older->wide_margin == f->newer->wide_margin &&
                            rp_build_older(f, &views, 2 * w, 2 * h, x_shift) != 0;
    if (older_used) s_report.older.fetch_add(1, std::memory_order_relaxed);

    const auto start = Clock::now();
    float newer_rows[48], older_rows[48];
    motions(f, &views, false, t, newer_rows);
    motions(f, &views, true, t, older_rows);
    const bool older_primary = older_used && t < 0.5f;
    const GLuint primary_z = older_primary ? g.older.tex : g.newer.tex;
    const GLuint primary_pic = older_primary ? f->older_picture->tex : f->newer_picture->tex;

    gl_bind_fb_redirect(GL_FRAMEBUFFER, target);
    glf.Viewport(scale * dx, scale * dy, sw, sh);
    glf.Scissor(scale * dx, scale * dy, sw, sh);
    glcap_enable(GL_SCISSOR_TEST);
    glf.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glf.DepthMask(GL_TRUE);
    glf.StencilMask(0xFF);
    glf.ClearDepth(1.0);
    glf.ClearStencil(0);
    glf.Clear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glf.Enable(GL_DEPTH_TEST);
    glf.DepthFunc(GL_LESS);
    glf.UseProgram(g.warp_prog);
    glf.Uniform1i(g.warp.z, 1);
    glf.Uniform1i(g.warp.src, 0);
    glf.Uniform2f(g.warp.zsize, float(2 * w), float(2 * h));
    glf.Uniform1f(g.warp.zs, 2.0f);
    glf.Uniform2f(g.warp.grid, float(w + 1), float(h + 1));
    glf.Uniform2f(g.warp.size, float(w), float(h));
    glf.Uniform2f(g.warp.ox, x_shift, 0.0f);
    glf.Uniform2f(g.warp.srcorg, 0.0f, 0.0f);
    glf.Uniform1f(g.warp.s, float(scale));
    glf.Uniform4fv(g.warp.view, 4, &views.proj[0][0]);
    glf.Uniform1f(g.warp.dbias, 0.0f);
    glf.Uniform1i(g.warp.dbg, g.debug);
    glf.BindVertexArray(g.empty_vao);
    glcap_enable(GL_STENCIL_TEST);
    if (!(older_used && t <= 0.001f)) {
        glf.StencilFunc(GL_ALWAYS, 1, 0xFF);
        glf.StencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
        warp_pass(primary_z, primary_pic, older_primary ? older_rows : newer_rows, w, h);
    }
    if (older_used && t > 0.001f) {
        glf.Clear(GL_DEPTH_BUFFER_BIT);
        glf.StencilFunc(GL_EQUAL, 0, 0xFF);
        glf.StencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
        warp_pass(older_primary ? g.newer.tex : g.older.tex,
                  older_primary ? f->newer_picture->tex : f->older_picture->tex,
                  older_primary ? newer_rows : older_rows, w, h);
    }
    glcap_disable(GL_STENCIL_TEST);
    glf.Disable(GL_DEPTH_TEST);

    glf.UseProgram(g.composite_prog);
    bind_texture(2, older_picture ? f->older_picture->tex : f->newer_picture->tex);
    bind_texture(1, primary_z);
    bind_texture(0, primary_pic);
    glf.Uniform1i(g.composite.src, 0);
    glf.Uniform1i(g.composite.z, 1);
    glf.Uniform1i(g.composite.prev, 2);
    glf.Uniform1i(g.composite.has_prev, !older_primary && older_picture && !g.noprev ? 1 : 0);
    glf.Uniform2f(g.composite.org, float(scale * dx), float(scale * dy));
    glf.Uniform2f(g.composite.zsize, float(2 * w), float(2 * h));
    glf.Uniform2f(g.composite.srcorg, 0.0f, 0.0f);
    glf.Uniform1f(g.composite.s, float(scale));
    glf.Uniform1i(g.composite.dbg, g.debug);
    glf.DrawArrays(GL_TRIANGLES, 0, 3);

    s_report.warp_ms.store(ms_since(start), std::memory_order_relaxed);
    restore(saved);
    s_report.reprojected.fetch_add(1, std::memory_order_relaxed);
    return 1;
}

int fg_reproject(int newer, int older, GLuint target, int dx, int dy, int w, int h, int scale, float t,
                 float x_shift) {
    const FgCaptureSlot* newer_slot = fg_capture_slot(newer);
    if (newer_slot == nullptr) return 0;
    const FgCamFit fit = fg_fit_last();
    uint32_t placed = 0;
    const FgPlaceState* place = fg_present_place(&placed);
    if (place == nullptr || placed < 3 * newer_slot->prims.count) return 0;
    FgPictureCopy* copies = fg_picture_copies();
    const int mine = copies[0].slot.load() == newer ? 0 : 1;
    const RpFrames frames{newer_slot,
                          fg_capture_slot(older),
                          newer,
                          older,
                          fg_counters().flips.load(std::memory_order_relaxed),
                          &fit,
                          place,
                          &copies[mine],
                          &copies[1 - mine]};
    return rp_reproject_frames(&frames, target, dx, dy, w, h, scale, t, x_shift);
}
