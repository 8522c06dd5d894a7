// Geometry batching: untextured and textured vertices gathered in the two mapped vertex buffers and
// recorded into the colour image as batches, with the stencil passes of the mask bit; the GPU copy.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "gpu/gp0/line_walk.h"
#include "gpu/software/sw_backend.h"
#include "gpu/vulkan/vk_internal.h"

void vk_pack_before_texturing(int page_x, int page_y, int mode, int clut_x, int clut_y);

namespace {

constexpr int kGeoVertices = 65536;
constexpr int kTexVertices = 24576;

// Each vertex also carries its triangle's integer vertices (and colours, and texture coordinates)
// for the fragment shaders' exact walk of the software rasteriser.
struct GeoVertex {
    float x, y, r, g, b, a;
    int32_t tri[6];
    int32_t colours[3];
    int32_t shaded;
};
struct TexVertex {
    float x, y, u, v, r, g, b, a, page_x, page_y, clut_x, clut_y, mode, raw, rect[4], w;
    int32_t tri[6];
    int32_t exact, pad;
    int32_t us[3], vs[3], colours[3];
};
static_assert(sizeof(GeoVertex) == 64 && sizeof(TexVertex) == 144, "vertex layouts");

// The triangle being put: its integer vertices and 24-bit colours, and whether the fragment shader
// walks it exactly (Gouraud triangles at integer positions).
struct GeoTriangle {
    int32_t tri[6];
    int32_t colours[3];
    int32_t shaded;
};

struct Batch {
    int base, count;
    int blend, set_mask, check_mask, filter;
    int window[4];
};

Batch geo{0, 0, -2, 0, 0, 0, {}};
Batch tex{0, 0, -2, 0, 0, 0, {}};
bool box_valid = false;
float box[4];  // x0, y0, x1, y1

// The sprite whose two triangles are being put: its corner, size, first texel and texel span (end
// minus start).
struct SpriteSpan {
    int x, y, w, h, u0, v0, du, dv;
};
SpriteSpan sprite;

// Where the untextured batch is drawn: the colour image and the active wide surface, the colour
// image only, or the wide surface only at wide x (a band across the whole wide width).
enum class GeoTarget { both, colour_only, wide_only };
GeoTarget geo_target = GeoTarget::both;

bool images_exist() { return g_vk.vram_ready && g_vk.device != VK_NULL_HANDLE; }
int current_blend() { return g_vkd.semi ? g_vkd.semi_mode : -1; }

// A 5-bit channel as the colour image holds it: c * 8 out of 255.
float channel5(int c) { return float(c * 8) / 255.0f; }

void begin_main_pass(VkCommandBuffer cmd) {
    vk_img_to(cmd, g_vk.colour, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
    vk_begin_vram_pass(cmd);
}

void set_area_scissor(VkCommandBuffer cmd) {
    const int s = g_vk.scale;
    const int x0 = std::max(g_vkd.area_x0, 0), y0 = std::max(g_vkd.area_y0, 0);
    const int x1 = std::min(g_vkd.area_x1, 1023), y1 = std::min(g_vkd.area_y1, 511);
    VkRect2D scissor{{x0 * s, y0 * s}, {0, 0}};
    if (x1 >= x0 && y1 >= y0) scissor.extent = {uint32_t((x1 - x0 + 1) * s), uint32_t((y1 - y0 + 1) * s)};
    vkf.vkCmdSetScissor(cmd, 0, 1, &scissor);
}

void grow_box(float x, float y) {
    if (!box_valid) {
        box[0] = std::floor(x), box[1] = std::floor(y), box[2] = std::ceil(x), box[3] = std::ceil(y);
        box_valid = true;
        return;
    }
    box[0] = std::min(box[0], std::floor(x));
    box[1] = std::min(box[1], std::floor(y));
    box[2] = std::max(box[2], std::ceil(x));
    box[3] = std::max(box[3], std::ceil(y));
}

void grow_dirty_in_area(int x0, int y0, int x1, int y1) {
    vk_dirty_grow(std::max({x0, g_vkd.area_x0, 0}), std::max({y0, g_vkd.area_y0, 0}),
                  std::min({x1, g_vkd.area_x1, 1023}), std::min({y1, g_vkd.area_y1, 511}));
}

GeoVertex* geo_vertices() { return static_cast<GeoVertex*>(g_vk.geo_buffer.mapped); }
TexVertex* tex_vertices() { return static_cast<TexVertex*>(g_vk.tex_buffer.mapped); }

}  // namespace

void vk_batches_reset(void) {
    geo = {0, 0, -2, 0, 0, 0, {}};
    tex = {0, 0, -2, 0, 0, 0, {}};
    box_valid = false;
    geo_target = GeoTarget::both;
}

// Moves the unrecorded vertices to the start of each buffer.
void vk_batches_rewind(void) {
    if (geo.base != 0 && geo.count > 0 && geo_vertices())
        std::memmove(geo_vertices(), geo_vertices() + geo.base, size_t(geo.count) * sizeof(GeoVertex));
    if (tex.base != 0 && tex.count > 0 && tex_vertices())
        std::memmove(tex_vertices(), tex_vertices() + tex.base, size_t(tex.count) * sizeof(TexVertex));
    geo.base = tex.base = 0;
}

// Draws the untextured batch into the open pass with the position constants (bias, x offset, half
// width, guard band) and the stencil reference, and ends the pass.
static void draw_geometry_pass(VkCommandBuffer cmd, VkPipeline pipeline, uint32_t reference, const float (&head)[4]) {
    vkf.vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
    vkf.vkCmdSetStencilReference(cmd, VK_STENCIL_FACE_FRONT_AND_BACK, reference);
    int32_t block[5] = {};
    std::memcpy(block, head, sizeof head);
    block[4] = geo.blend == 3 ? 1 : 0;
    vkf.vkCmdPushConstants(cmd, g_vk.pl_geo, VK_SHADER_STAGE_VERTEX_BIT, 0, 20, block);
    const VkDeviceSize offset = 0;
    vkf.vkCmdBindVertexBuffers(cmd, 0, 1, &g_vk.geo_buffer.buffer, &offset);
    vkf.vkCmdDraw(cmd, uint32_t(geo.count), 1, uint32_t(geo.base), 0);
    vkf.vkCmdEndRenderPass(cmd);
}

void flush_geometry(void) {
    if (geo.count <= 0 || !images_exist()) return;
    VkCommandBuffer cmd = begin_oneshot();
    const int stencil = geo.check_mask ? (geo.set_mask ? 2 : 1) : 0;
    VkPipeline pipeline = cmd ? get_pipeline(0, geo.blend + 1, stencil, 0) : VK_NULL_HANDLE;
    ++g_vk_stats.geo;
    const uint32_t reference = uint32_t(geo.check_mask ? 0 : geo.set_mask);
    if (pipeline != VK_NULL_HANDLE && geo_target != GeoTarget::wide_only) {
        begin_main_pass(cmd);
        set_area_scissor(cmd);
        vk_set_guard_viewport(cmd);
        draw_geometry_pass(cmd, pipeline, reference, {vk_bias(), 0.0f, 512.0f, vk_guard_band()});
        vk_img_to(cmd, g_vk.colour, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
        g_vk.pending_work = true;
    }
    if (pipeline != VK_NULL_HANDLE && geo_target != GeoTarget::colour_only && wide_pass_begin(cmd)) {
        const float xoff = geo_target == GeoTarget::wide_only ? 0.0f : vk_wide_xoff();
        draw_geometry_pass(cmd, pipeline, reference, {vk_bias(), xoff, float(vk_wide_width()) / 2.0f, 1.0f});
        g_vk.pending_work = true;
    }
    if (box_valid && geo_target != GeoTarget::wide_only)
        grow_dirty_in_area(int(box[0]), int(box[1]), int(box[2]), int(box[3]));
    box_valid = false;
    geo_target = GeoTarget::both;
    geo.base += geo.count;
    geo.count = 0;
}

// Draws the textured batch into the open render pass: pixels passing the mask test first (pass 1 or
// the semi-transparent pass), then the rest (pass 2); ends the pass. With the mask test on, the
// mask bits a triangle sets protect its pixels from the triangles after it, so the two passes run
// triangle by triangle.
static void draw_tex_passes(VkCommandBuffer cmd, VkPipeline a, VkPipeline b, int32_t* block, bool semi, int check,
                            int set) {
    const VkShaderStageFlags stages = VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT;
    const VkDeviceSize offset = 0;
    vkf.vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, g_vk.pl_tex, 0, 1, &g_vk.tex_set, 0, nullptr);
    vkf.vkCmdBindVertexBuffers(cmd, 0, 1, &g_vk.tex_buffer.buffer, &offset);
    const int step = 3;
    for (int first = tex.base; first < tex.base + tex.count; first += step) {
        block[3] = semi ? 1 : 0;
        block[7] = 0;
        vkf.vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, a);
        vkf.vkCmdSetStencilReference(cmd, VK_STENCIL_FACE_FRONT_AND_BACK, uint32_t(check ? 0 : set));
        vkf.vkCmdPushConstants(cmd, g_vk.pl_tex, stages, 0, 48, block);
        vkf.vkCmdDraw(cmd, uint32_t(step), 1, uint32_t(first), 0);
        block[3] = 2;
        block[7] = semi && tex.blend == 3 ? 1 : 0;
        vkf.vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, b);
        vkf.vkCmdSetStencilReference(cmd, VK_STENCIL_FACE_FRONT_AND_BACK, uint32_t(check ? 0 : 1));
        vkf.vkCmdPushConstants(cmd, g_vk.pl_tex, stages, 0, 48, block);
        vkf.vkCmdDraw(cmd, uint32_t(step), 1, uint32_t(first), 0);
    }
    vkf.vkCmdEndRenderPass(cmd);
}

void flush_tex_batch(void) {
    if (tex.count <= 0 || !images_exist()) return;
    VkCommandBuffer cmd = begin_oneshot();
    ++g_vk_stats.tex;
    const bool semi = tex.blend >= 0;
    const int check = tex.check_mask, set = tex.set_mask;
    VkPipeline a = cmd ? get_pipeline(1, 0, check ? (set ? 2 : 1) : 0, 0) : VK_NULL_HANDLE;
    VkPipeline b = cmd ? get_pipeline(1, semi ? tex.blend + 1 : 0, check ? 2 : 0, semi ? 0 : 1) : VK_NULL_HANDLE;
    if (a != VK_NULL_HANDLE && b != VK_NULL_HANDLE) {
        vk_img_to(cmd, g_vk.raw, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
        begin_main_pass(cmd);
        set_area_scissor(cmd);
        vk_set_guard_viewport(cmd);
        int32_t block[12] = {};
        const float head[3] = {vk_bias(), 0.0f, 512.0f}, guard = vk_guard_band(), no_guard = 1.0f;
        std::memcpy(block, head, sizeof head);
        std::memcpy(&block[6], &guard, sizeof guard);
        block[4] = set;
        block[5] = tex.filter;
        std::memcpy(&block[8], tex.window, sizeof tex.window);
        draw_tex_passes(cmd, a, b, block, semi, check, set);
        vk_img_to(cmd, g_vk.colour, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
        if (wide_pass_begin(cmd)) {
            const float wide_head[2] = {vk_wide_xoff(), float(vk_wide_width()) / 2.0f};
            std::memcpy(&block[1], wide_head, sizeof wide_head);
            std::memcpy(&block[6], &no_guard, sizeof no_guard);
            draw_tex_passes(cmd, a, b, block, semi, check, set);
        }
        g_vk.pending_work = true;
    }
    tex.base += tex.count;
    tex.count = 0;
}

void vk_flush_batches(void) {
    flush_tex_batch();
    flush_geometry();
}

void vk_untextured_entry(void) {
    vk_flush_cpu_upload();
    flush_tex_batch();
    const int blend = current_blend();
    if (geo.count > 0 && (blend != geo.blend || g_vkd.set_mask != geo.set_mask || g_vkd.check_mask != geo.check_mask))
        flush_geometry();
    if (geo.count == 0) {
        geo.blend = blend;
        geo.set_mask = g_vkd.set_mask;
        geo.check_mask = g_vkd.check_mask;
    }
}

static void make_room_geo(int n) {
    if (geo.count + geo.base + n > kGeoVertices) {
        flush_geometry();
        if (geo.base >= kGeoVertices - n + 1) vk_gpu_sync_internal();
    }
}

static void put_geo(float x, float y, uint32_t c, bool colours24, const GeoTriangle& t) {
    GeoVertex& v = geo_vertices()[geo.base + geo.count++];
    v.x = x;
    v.y = y;
    std::memcpy(v.tri, t.tri, sizeof v.tri);
    std::memcpy(v.colours, t.colours, sizeof v.colours);
    v.shaded = t.shaded;
    if (colours24) {
        v.r = float(c & 255) / 255.0f;
        v.g = float((c >> 8) & 255) / 255.0f;
        v.b = float((c >> 16) & 255) / 255.0f;
    } else {
        v.r = channel5(int(c & 31));
        v.g = channel5(int((c >> 5) & 31));
        v.b = channel5(int((c >> 10) & 31));
    }
    v.a = float(geo.set_mask);
    grow_box(x, y);
}

void tri3(uint32_t c0, uint32_t c1, uint32_t c2, float x0, float y0, float x1, float y1, float x2, float y2,
          bool colours24) {
    const GeoTriangle t{{int32_t(x0), int32_t(y0), int32_t(x1), int32_t(y1), int32_t(x2), int32_t(y2)},
                        {int32_t(c0 & 0xFFFFFF), int32_t(c1 & 0xFFFFFF), int32_t(c2 & 0xFFFFFF)},
                        colours24 && !g_vkd.precise_on ? 1 : 0};
    if (g_vkd.precise_on) {
        x0 = g_vkd.precise_x[0], x1 = g_vkd.precise_x[1], x2 = g_vkd.precise_x[2];
        y0 = g_vkd.precise_y[0], y1 = g_vkd.precise_y[1], y2 = g_vkd.precise_y[2];
    }
    g_vkd.precise_on = false;
    g_vkd.persp_on = false;
    if (geo_vertices() == nullptr) return;
    make_room_geo(3);
    put_geo(x0, y0, c0, colours24, t);
    put_geo(x1, y1, c1, colours24, t);
    put_geo(x2, y2, c2, colours24, t);
}

// One line point as a one-pixel square.
static void line_point(int x, int y, uint16_t colour) {
    make_room_geo(6);
    const GeoTriangle t{};
    const float x0 = float(x), y0 = float(y), x1 = float(x + 1), y1 = float(y + 1);
    put_geo(x0, y0, colour, false, t);
    put_geo(x1, y0, colour, false, t);
    put_geo(x1, y1, colour, false, t);
    put_geo(x0, y0, colour, false, t);
    put_geo(x1, y1, colour, false, t);
    put_geo(x0, y1, colour, false, t);
}

// The console's line as the software rasteriser draws it, one point at a time.
void line_points(int x0, int y0, int x1, int y1, uint16_t c0, uint16_t c1) {
    if (geo_vertices() == nullptr) return;
    const LineShade shade(x0, y0, x1, y1, c0, c1);
    line_walk(x0, y0, x1, y1, [&](int k, int x, int y) { line_point(x, y, shade.at(k)); });
}

void vk_flat_rect(int x, int y, int w, int h, uint16_t colour) {
    if (w <= 0 || h <= 0) return;
    vk_untextured_entry();
    const float x0 = float(x), y0 = float(y), x1 = float(x + w), y1 = float(y + h);
    const int visible = vk_wide_width() - 2 * vk_wide_margin(), key = vk_wide_target_key();
    const bool fills_view = vk_wide_active() && visible >= 1 && x <= key && x + w - key >= visible;
    // The primitives gathered before it still go to both targets.
    if (fills_view) flush_geometry();
    tri3(colour, colour, colour, x0, y0, x1, y0, x1, y1, false);
    tri3(colour, colour, colour, x0, y0, x1, y1, x0, y1, false);
    if (!fills_view) return;
    // A rectangle over the whole visible view is drawn across the whole wide width, margins too.
    geo_target = GeoTarget::colour_only;
    flush_geometry();
    geo_target = GeoTarget::wide_only;
    const float right = float(vk_wide_width());
    tri3(colour, colour, colour, 0.0f, y0, right, y0, right, y1, false);
    tri3(colour, colour, colour, 0.0f, y0, right, y1, 0.0f, y1, false);
    flush_geometry();
}

// The UV range of one coordinate for the affine rule: g is the edge direction sign.
static void clamp_range(int c0, int c1, int c2, int g, int* lo, int* hi, bool* raise) {
    int mn = std::min({c0, c1, c2}), mx = std::max({c0, c1, c2});
    if (mn < mx) {
        if (g > 0) --mx;
        if (g < 0) ++mn;
    }
    if ((mn ^ mx) >= 256) {
        mn = 0;
        mx = 255;
    } else {
        mn &= 255;
        mx &= 255;
    }
    *lo = mn;
    *hi = mx;
    *raise = g < 0;
}

void vk_textured_triangle(const int* xs, const int* ys, const int* us, const int* vs, const uint32_t* colours,
                           uint16_t page, int clut_x, int clut_y, int blend, int raw, const int* rect) {
    flush_geometry();
    vk_flush_cpu_upload();
    int mode = (page >> 7) & 3;
    if (mode == 3) mode = 2;
    const int page_x = (page & 15) * 64, page_y = (page & 16) ? 256 : 0;
    vk_pack_before_texturing(page_x, page_y, mode, clut_x, clut_y);
    const int window[4] = {g_vkd.tw_mask_x, g_vkd.tw_mask_y, g_vkd.tw_off_x, g_vkd.tw_off_y};
    if (tex.count > 0 && (blend >= 0 || tex.blend >= 0 || tex.set_mask != g_vkd.set_mask ||
                          tex.check_mask != g_vkd.check_mask || tex.filter != g_vkd.filter ||
                          std::memcmp(tex.window, window, sizeof window) != 0))
        flush_tex_batch();
    if (tex.base + tex.count >= kTexVertices - 2) {
        flush_tex_batch();
        if (tex.base >= kTexVertices - 2) vk_gpu_sync_internal();
    }
    if (tex.count == 0) {
        tex.blend = blend;
        tex.set_mask = g_vkd.set_mask;
        tex.check_mask = g_vkd.check_mask;
        tex.filter = g_vkd.filter;
        std::memcpy(tex.window, window, sizeof window);
    }
    const bool precise = g_vkd.precise_on, persp = g_vkd.persp_on;
    g_vkd.precise_on = g_vkd.persp_on = false;
    int uc[3] = {us[0], us[1], us[2]}, vc[3] = {vs[0], vs[1], vs[2]};
    int r[4];
    if (rect != nullptr) {
        std::memcpy(r, rect, sizeof r);
    } else if (persp) {
        for (int axis = 0; axis < 2; ++axis) {
            const int* c = axis == 0 ? uc : vc;
            int mn = std::min({c[0], c[1], c[2]}), mx = std::max({c[0], c[1], c[2]});
            if ((mn ^ mx) >= 256) mn = 0, mx = 255;
            else mn &= 255, mx &= 255;
            r[axis] = mn;
            r[axis + 2] = mx;
        }
    } else {
        const int area = (xs[1] - xs[0]) * (ys[2] - ys[0]) - (xs[2] - xs[0]) * (ys[1] - ys[0]);
        for (int axis = 0; axis < 2; ++axis) {
            int* c = axis == 0 ? uc : vc;
            int g = 0;
            if (area != 0) {
                const int gx = c[0] * (ys[1] - ys[2]) + c[1] * (ys[2] - ys[0]) + c[2] * (ys[0] - ys[1]);
                const int gy = c[0] * (xs[2] - xs[1]) + c[1] * (xs[0] - xs[2]) + c[2] * (xs[1] - xs[0]);
                g = gy == 0 ? gx : (gx == 0 ? gy : 0);
                if (area < 0) g = -g;
            }
            bool raise = false;
            clamp_range(c[0], c[1], c[2], g, &r[axis], &r[axis + 2], &raise);
            if (raise)
                for (int i = 0; i < 3; ++i) ++c[i];
        }
    }
    if (tex_vertices() == nullptr) return;
    float px[3], py[3];
    for (int i = 0; i < 3; ++i) {
        px[i] = precise ? g_vkd.precise_x[i] : float(xs[i]);
        py[i] = precise ? g_vkd.precise_y[i] : float(ys[i]);
    }
    // Affine unfiltered triangles take their texels and colours from the exact walk (1), sprites
    // their texels from the exact sprite step (2).
    const int exact = persp || precise || g_vkd.filter ? 0 : rect == nullptr ? 1 : 2;
    // A sprite's corners, first texel and span take the places of the triangle's corners and texels.
    const int sprite_xy[6] = {sprite.x, sprite.y, sprite.x + sprite.w, sprite.y + sprite.h, 0, 0};
    const int sprite_us[3] = {sprite.u0, sprite.du, 0}, sprite_vs[3] = {sprite.v0, sprite.dv, 0};
    for (int i = 0; i < 3; ++i) {
        TexVertex& v = tex_vertices()[tex.base + tex.count++];
        for (int k = 0; k < 3; ++k) {
            v.tri[2 * k] = exact == 2 ? sprite_xy[2 * k] : xs[k];
            v.tri[2 * k + 1] = exact == 2 ? sprite_xy[2 * k + 1] : ys[k];
            v.us[k] = exact == 2 ? sprite_us[k] : us[k];
            v.vs[k] = exact == 2 ? sprite_vs[k] : vs[k];
            v.colours[k] = int32_t(colours[k] & 0xFFFFFF);
        }
        v.exact = exact;
        v.pad = 0;
        v.x = px[i];
        v.y = py[i];
        v.u = float(uc[i]);
        v.v = float(vc[i]);
        v.r = float(colours[i] & 255) / 255.0f;
        v.g = float((colours[i] >> 8) & 255) / 255.0f;
        v.b = float((colours[i] >> 16) & 255) / 255.0f;
        v.a = 1.0f;
        v.page_x = float(page_x);
        v.page_y = float(page_y);
        v.clut_x = float(clut_x);
        v.clut_y = float(clut_y);
        v.mode = float(mode);
        v.raw = float(raw);
        for (int k = 0; k < 4; ++k) v.rect[k] = float(r[k]);
        v.w = persp ? g_vkd.persp_w[i] : 0.0f;
    }
    const int extra = precise ? 1 : 0;
    grow_dirty_in_area(std::min({xs[0], xs[1], xs[2]}), std::min({ys[0], ys[1], ys[2]}),
                       std::max({xs[0], xs[1], xs[2]}) + extra, std::max({ys[0], ys[1], ys[2]}) + extra);
}

void vk_textured_rect(int x, int y, int w, int h, int u0, int v0, int u1, int v1, int clut_x, int clut_y,
                       uint16_t page, int blend) {
    if (w <= 0 || h <= 0) return;
    int c0[2] = {u0, v0}, c1[2] = {u1, v1}, rect[4];
    for (int axis = 0; axis < 2; ++axis) {
        int hi = std::max(c0[axis], c1[axis]), lo = std::min(c0[axis], c1[axis]);
        const bool increases = c1[axis] > c0[axis], decreases = c1[axis] < c0[axis];
        if (lo < hi && increases) --hi;
        if (lo < hi && decreases) ++lo;
        if ((lo ^ hi) < 256) {
            rect[axis] = lo & 255;
            rect[axis + 2] = hi & 255;
        } else {
            rect[axis] = 0;
            rect[axis + 2] = 255;
        }
        if (decreases) {
            ++c0[axis];
            ++c1[axis];
        }
    }
    const uint32_t colour = uint32_t(g_vkd.mod_r) | uint32_t(g_vkd.mod_g) << 8 | uint32_t(g_vkd.mod_b) << 16;
    const uint32_t colours[3] = {colour, colour, colour};
    sprite = SpriteSpan{x, y, w, h, u0, v0, u1 - u0, v1 - v0};
    const int xa[3] = {x, x + w, x}, ya[3] = {y, y, y + h};
    const int ua[3] = {c0[0], c1[0], c0[0]}, va[3] = {c0[1], c0[1], c1[1]};
    vk_textured_triangle(xa, ya, ua, va, colours, page, clut_x, clut_y, blend, g_vkd.raw, rect);
    const int xb[3] = {x + w, x, x + w}, yb[3] = {y, y + h, y + h};
    const int ub[3] = {c1[0], c0[0], c1[0]}, vb[3] = {c0[1], c1[1], c1[1]};
    vk_textured_triangle(xb, yb, ub, vb, colours, page, clut_x, clut_y, blend, g_vkd.raw, rect);
}

void vkb_copy_rect(int sx, int sy, int dx, int dy, int w, int h) {
    if (w <= 0 || h <= 0) return;
    sx &= 1023, sy &= 511, dx &= 1023, dy &= 511;
    if (!g_vk.ready) {
        sw_copy_rect(sx, sy, dx, dy, w, h);
        return;
    }
    vk_flush_cpu_upload();
    flush_tex_batch();
    flush_geometry();
    const int cw = std::min({w, 1024 - sx, 1024 - dx}), ch = std::min({h, 512 - sy, 512 - dy});
    const bool overlaps_rows = sy != dy && sx < dx + w && dx < sx + w && sy < dy + h && dy < sy + h;
    if (cw < w || ch < h || overlaps_rows) {
        // A copy that wraps at a VRAM edge, or reads rows it has already written, is made on the
        // exact CPU copy and uploaded.
        vk_ensure_cpu();
        sw_copy_rect(sx, sy, dx, dy, w, h);
        vk_up_add_transfer(dx, dy, w, h);
        return;
    }
    sw_copy_rect(sx, sy, dx, dy, w, h);
    ++g_vk_stats.copy;
    const int s = g_vk.scale;
    VkCommandBuffer cmd = begin_oneshot();
    VkPipeline p1 = cmd ? get_pipeline(2, 0, g_vkd.check_mask ? (g_vkd.set_mask ? 2 : 1) : 0, 0) : VK_NULL_HANDLE;
    VkPipeline p2 = cmd ? get_pipeline(2, 0, g_vkd.check_mask ? 2 : 0, 0) : VK_NULL_HANDLE;
    if (p1 != VK_NULL_HANDLE && p2 != VK_NULL_HANDLE) {
        vk_img_to(cmd, g_vk.colour, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
        vk_img_to(cmd, g_vk.scratch, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
        VkImageCopy region{};
        region.srcSubresource = region.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        region.srcOffset = region.dstOffset = {sx * s, sy * s, 0};
        region.extent = {uint32_t(cw * s), uint32_t(ch * s), 1};
        vkf.vkCmdCopyImage(cmd, g_vk.colour.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, g_vk.scratch.image,
                           VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
        g_vk.pending_work = true;
        ++g_vk_stats.blit;
        VkDescriptorSet set = vk_take_blit_set(g_vk.scratch.view);
        cmd = begin_oneshot();
        vk_img_to(cmd, g_vk.scratch, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
        begin_main_pass(cmd);
        const VkRect2D scissor{{dx * s, dy * s}, {uint32_t(cw * s), uint32_t(ch * s)}};
        vkf.vkCmdSetScissor(cmd, 0, 1, &scissor);
        vkf.vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, g_vk.pl_blit, 0, 1, &set, 0, nullptr);
        int32_t block[12] = {0, 1, g_vkd.set_mask, 1, s * (sx - dx), s * (sy - dy), 0, 0, dx, dy, dx + cw, dy + ch};
        const float bias = vk_bias();
        std::memcpy(&block[0], &bias, 4);
        const VkShaderStageFlags stages = VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT;
        vkf.vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, p1);
        vkf.vkCmdSetStencilReference(cmd, VK_STENCIL_FACE_FRONT_AND_BACK,
                                     uint32_t(g_vkd.check_mask ? 0 : g_vkd.set_mask));
        vkf.vkCmdPushConstants(cmd, g_vk.pl_blit, stages, 0, 48, block);
        vkf.vkCmdDraw(cmd, 6, 1, 0, 0);
        block[1] = 2;
        vkf.vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, p2);
        vkf.vkCmdSetStencilReference(cmd, VK_STENCIL_FACE_FRONT_AND_BACK, uint32_t(g_vkd.check_mask ? 0 : 1));
        vkf.vkCmdPushConstants(cmd, g_vk.pl_blit, stages, 0, 48, block);
        vkf.vkCmdDraw(cmd, 6, 1, 0, 0);
        vkf.vkCmdEndRenderPass(cmd);
        vk_img_to(cmd, g_vk.colour, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
        g_vk.pending_work = true;
    }
    vk_dirty_grow(dx, dy, dx + cw - 1, dy + ch - 1);
}
