// Textured triangles: cull, sampling limits, filter, pack before sampling, dirty marks, depth
// decision, draw class, batch break and the three vertices; sprites as two such triangles.
#include "gpu/opengl/textured/gl_textured_draw.h"

#include <algorithm>
#include <cmath>

#include "gpu/gpu_host_hooks.h"
#include "gpu/opengl/drawing/gl_batch_policy.h"
#include "gpu/opengl/drawing/gl_hd_cache.h"
#include "gpu/opengl/gl_internal.h"
#include "gpu/opengl/gl_neighbours.h"
#include "gpu/opengl/gl_settings.h"
#include "gpu/opengl/drawing/gl_texture_banks.h"
#include "gpu/opengl/textured/gl_textured.h"
#include "gpu/opengl/textured/gl_textured_batch.h"
#include "gpu/opengl/textured/gl_textured_depth.h"
#include "gpu/opengl/textured/gl_textured_seam.h"
#include "gpu/opengl/textured/gl_textured_tri_log.h"
#include "gpu/opengl/textured/gl_textured_vertex.h"
#include "gpu/hd_textures/hd_textures_image.h"

namespace {

constexpr uint32_t kSiteBeforeTextured = 0x7301;
constexpr uint32_t kSiteStandAlone = 0x7302;

int s_sprite_in_progress;
// The sprite in progress: its corner and size, first texel and texel span (end minus start).
struct SpriteSpan {
    int x, y, w, h, u0, v0, du, dv;
};
SpriteSpan s_sprite;
float s_projected_u[3], s_projected_v[3];

bool outside_area(const int xs[3], const int ys[3]) {
    const auto [x_lo, x_hi] = std::minmax({xs[0], xs[1], xs[2]});
    const auto [y_lo, y_hi] = std::minmax({ys[0], ys[1], ys[2]});
    return x_hi < g_glb.area_x1 - 1 || x_lo > g_glb.area_x2 + 1 || y_hi < g_glb.area_y1 - 1 ||
           y_lo > g_glb.area_y2 + 1;
}

}  // namespace

void gpu_textured_triangle(const int xs[3], const int ys[3], const int us_in[3], const int vs_in[3],
                           const float colours[9], uint16_t texpage, int clut_x, int clut_y, int raw, int blend,
                           const int* limits_in) {
    const GlRendererSettings& set = gl_renderer_settings();
    const bool precise = g_glb.precise_on != 0;
    const bool perspective = g_glb.perspective_on != 0;
    const bool depth_armed = g_glb.depth_on != 0;

    if (!wide_target_active() && !hiw_active() && !precise && !perspective && !depth_armed && set.pgxp_seam == 0 &&
        outside_area(xs, ys)) {
        ++g_gl_coh.prims_culled;
        return;
    }

    const bool dither_ok = set.dithering != 0 && g_glb.dither && !raw && !s_sprite_in_progress;
    const GLuint bank = gl_bank_selected_texture();
    const int filter = tex_filter_field(bank != 0, g_glb.texture_filter, limits_in != nullptr, g_glb.projected, precise,
                                        perspective, set.texture_lod);

    int us[3] = {us_in[0], us_in[1], us_in[2]};
    int vs[3] = {vs_in[0], vs_in[1], vs_in[2]};
    TexTriangleShared shared{};
    if (limits_in) std::copy(limits_in, limits_in + 4, shared.limits);
    else tex_triangle_limits(xs, ys, us, vs, perspective, shared.limits);

    shared.page = tex_page_decode(texpage);
    shared.clut_x = clut_x;
    shared.clut_y = clut_y;
    shared.raw = raw;
    shared.semi = tex_semi_code(blend, dither_ok);
    shared.window = g_glb.tw_word & 0xFFFFF;
    shared.filter = filter;
    // At scale 1 the texels of a plain affine triangle come from the console's exact plane through
    // its corners' coordinates, not from interpolated floats.
    const auto [ex_lo, ex_hi] = std::minmax({xs[0], xs[1], xs[2]});
    const auto [ey_lo, ey_hi] = std::minmax({ys[0], ys[1], ys[2]});
    // A sprite's texels step from its first texel by the pixel's share of the span, truncated, as
    // the software rasteriser steps stretched and mirrored sprites.
    const bool exact_texels = g_gl_scale.internal_scale == 1 && !hiw_active() && !wide_target_active() && !precise &&
                              !perspective && !g_glb.projected && bank == 0 && (filter & 31) == 0;
    const SpriteSpan& sp = s_sprite;
    const auto fits = [](int a) { return a >= -2048 && a < 2048; };
    const bool exact_sprite = exact_texels && s_sprite_in_progress && fits(sp.x) && fits(sp.y) && fits(sp.w) &&
                              fits(sp.h) && fits(sp.du) && fits(sp.dv);
    const bool exact = exact_texels && !s_sprite_in_progress && ex_hi - ex_lo <= 1023 && ey_hi - ey_lo <= 511 &&
                       ex_lo >= -2048 && ey_lo >= -2048 && ex_hi < 2048 && ey_hi < 2048;
    for (int i = 0; i < 3; ++i) {
        shared.exact_xy[i] = exact ? static_cast<float>((xs[i] + 2048) | (ys[i] + 2048) << 12) : -1.0f;
        shared.exact_uv[i] = exact ? static_cast<float>((us_in[i] & 255) | (vs_in[i] & 255) << 8) : -1.0f;
        int rgb = 0;
        for (int k = 0; k < 3; ++k) rgb |= static_cast<int>(std::lround(colours[i * 3 + k] * 255.0f)) << (8 * k);
        shared.exact_c[i] = exact ? static_cast<float>(rgb) : -1.0f;
    }
    if (exact_sprite) {
        shared.exact_xy[0] = static_cast<float>((sp.x + 2048) | (sp.y + 2048) << 12);
        shared.exact_xy[1] = static_cast<float>((sp.w + 2048) | (sp.h + 2048) << 12);
        shared.exact_xy[2] = -2.0f;
        shared.exact_uv[0] = static_cast<float>((sp.u0 & 255) | (sp.v0 & 255) << 8);
        shared.exact_uv[1] = static_cast<float>((sp.du + 2048) | (sp.dv + 2048) << 12);
    }

    flush_cpu_upload();
    // A bank's texels are its own texture: only a live CLUT is read from VRAM.
    if (bank == 0) flush_pack_if_sampling(shared.page.x, shared.page.y, shared.page.depth, clut_x, clut_y);
    else if (gl_bank_live_clut()) flush_pack_if_sampling(-1, 0, shared.page.depth, clut_x, clut_y);

    // A replacement image the GL cache cannot hold leaves the console texture (replacement mode 0).
    GpuHdTextureImage image{};
    GLuint replacement = 0;
    const bool hd = g_gl_ctx.hd_texture_mode != 0 && bank == 0;
    if (hd && gpu_hd_textures_acquire_gl_draw(texpage, clut_x, clut_y, shared.limits, shared.window, blend >= 0,
                                              &image)) {
        replacement = hd_gl_cache_texture(image);
        if (replacement != 0) {
            shared.hd_rect[0] = static_cast<float>(image.origin_x);
            shared.hd_rect[1] = static_cast<float>(image.origin_y);
            shared.hd_rect[2] = static_cast<float>(image.extent_w);
            shared.hd_rect[3] = static_cast<float>(image.extent_h);
            shared.hd_mode = image.kind;
            gpu_hd_textures_note_applied();
        }
    }

    mark_prim_dirty(xs, ys, 3);
    ++g_gl_coh.textured_tris;
    if (g_flat_batch.count > 0) {
        batch_site_note(1, kSiteBeforeTextured);
        flush_flat_batch_impl();
    }

    TexBatchKey key{};
    key.backdrop_gate = bd_prim_gate(xs, 3, 1);
    // Only a primitive drawn on a bank asks the mod runtime; the blend is the kind it judges.
    const int bank_batchable =
        bank != 0 ? gpu_mod_texture_bank_batchable(1, g_glb.check_mask, static_cast<uint32_t>(blend)) : 0;
    const GlBatchPolicy policy = gl_batch_classify(blend, g_glb.check_mask, bank != 0, bank_batchable);
    key.bank = static_cast<int>(bank);
    key.replacement = replacement;
    key.live_clut = bank != 0 ? gl_bank_live_clut() : 0;
    key.draw_class = policy.draw_class;
    key.filter = filter;
    key.set_mask = g_glb.set_mask;
    key.window = shared.window;

    if (blend == -1 && set.pgxp_depth && precise && depth_armed &&
        std::min({g_glb.depth_z[0], g_glb.depth_z[1], g_glb.depth_z[2]}) >= depth_near_limit()) {
        depth_before_tri();
        key.depth_mode = 1;
    }
    const int post_mask = pfx_mask_wanted();
    key.bloom_3d = (post_mask && precise && depth_armed) ? 1 : 0;

    TexBatchRuleInputs rule{policy.stand_alone, g_glb.check_mask, set.texture_window_batching, post_mask, 0};
    const int box[4] = {std::min({xs[0], xs[1], xs[2]}), std::min({ys[0], ys[1], ys[2]}),
                        std::max({xs[0], xs[1], xs[2]}), std::max({ys[0], ys[1], ys[2]})};
    tex_batch_prepare(key, rule, box);

    float* out = tex_batch_next3();
    for (int i = 0; i < 3; ++i) {
        const float x = precise ? g_glb.precise_x[i] : static_cast<float>(xs[i]);
        const float y = precise ? g_glb.precise_y[i] : static_cast<float>(ys[i]);
        const float q = perspective ? g_glb.perspective_w[i] : 0.0f;
        float* v = out + i * kTexVertexFloats;
        const float u = g_glb.projected ? s_projected_u[i] : static_cast<float>(us[i]);
        const float tv = g_glb.projected ? s_projected_v[i] : static_cast<float>(vs[i]);
        tex_vertex_fill(v, x, y, u, tv, &colours[i * 3], q, shared);
    }
    if (precise && depth_armed) {
        float z[3] = {g_glb.depth_z[0], g_glb.depth_z[1], g_glb.depth_z[2]};
        if (key.depth_mode == 1 && set.pgxp_seam != 0) {
            const SeamLayout layout{kTexVertexFloats, 4, 2, perspective ? 19 : -1};
            seam_grow(out, layout, seam_amount(set.pgxp_seam, g_gl_scale.internal_scale), set.pgxp_color_perspective,
                      z);
        }
        for (int i = 0; i < 3; ++i) out[i * kTexVertexFloats + 7] = tex_depth_code(z[i], set.pgxp_color_perspective);
    }
    pgxp_tri_log_tri('T', key.depth_mode, blend, out, kTexVertexFloats);
    tex_batch_commit3();
    if (policy.stand_alone) tex_batch_flush_at(kSiteStandAlone);
    if (hd) gpu_hd_textures_release_image(&image);
}

void gpu_textured_rect(int x, int y, int w, int h, int u0, int v0, int u1, int v1, int clut_x, int clut_y,
                       uint16_t texpage, int blend) {
    if (w < 1 || h < 1) return;
    const float r = g_glb.mod_r / 255.0f, g = g_glb.mod_g / 255.0f, b = g_glb.mod_b / 255.0f;
    const float colours[9] = {r, g, b, r, g, b, r, g, b};
    const TexSpriteCorners c = tex_sprite_corners(u0, v0, u1, v1);
    const int xs1[3] = {x, x + w, x}, ys1[3] = {y, y, y + h};
    const int us1[3] = {c.u0, c.u1, c.u0}, vs1[3] = {c.v0, c.v0, c.v1};
    const int xs2[3] = {x + w, x, x + w}, ys2[3] = {y, y + h, y + h};
    const int us2[3] = {c.u1, c.u0, c.u1}, vs2[3] = {c.v0, c.v1, c.v1};
    s_sprite_in_progress = 1;
    s_sprite = SpriteSpan{x, y, w, h, u0, v0, u1 - u0, v1 - v0};
    gpu_textured_triangle(xs1, ys1, us1, vs1, colours, texpage, clut_x, clut_y, g_glb.raw, blend, c.limits);
    gpu_textured_triangle(xs2, ys2, us2, vs2, colours, texpage, clut_x, clut_y, g_glb.raw, blend, c.limits);
    s_sprite_in_progress = 0;
}

void gl_textured_set_projected_uv(const float u[3], const float v[3]) {
    for (int i = 0; i < 3; ++i) {
        s_projected_u[i] = u[i];
        s_projected_v[i] = v[i];
    }
}
