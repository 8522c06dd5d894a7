// Back-end entries of textured primitives: the software mirror around them, the thin-strip
// completion of textured triangles at raised scales, and sprites.
#include "gpu/opengl/gl_internal.h"
#include "gpu/opengl/textured/gl_textured.h"
#include "gpu/opengl/textured/gl_textured_draw.h"
#include "gpu/opengl/textured/gl_textured_strip.h"
#include "gpu/software/sw_backend.h"

namespace {

int current_blend() { return g_glb.semi ? g_glb.blend_mode : -1; }

// Runs `draw_gl` with the software renderer drawing the same primitive where the mirror rule asks:
// before the OpenGL draw, or after it in HD-texture mode.
template <typename Software, typename Gl>
void textured_entry(Software draw_sw, Gl draw_gl) {
    glb_prologue();
    if (!gl_ready()) {
        draw_sw();
        return;
    }
    const bool mirror = gl_mirror_wanted() != 0;
    const bool after = g_gl_ctx.hd_texture_mode != 0;
    int saved = 0;
    if (mirror && !after) {
        gl_mirror_enter(&saved);
        draw_sw();
        gl_mirror_leave(saved);
    }
    draw_gl();
    if (mirror && after) {
        gl_mirror_enter(&saved);
        draw_sw();
        gl_mirror_leave(saved);
    }
}

void hand_on_triangle(const int xs[3], const int ys[3], const int us[3], const int vs[3], const float colours[9],
                      uint16_t clut_x, uint16_t clut_y, uint16_t texpage, int raw) {
    const int blend = current_blend();
    int us1[3], vs1[3], xs2[3], ys2[3], us2[3], vs2[3];
    float colours1[9], colours2[9];
    if (g_gl_scale.internal_scale >= 2 &&
        psx_thin_tri_strip(xs, ys, us, vs, colours, us1, vs1, colours1, xs2, ys2, us2, vs2, colours2)) {
        gpu_textured_triangle(xs, ys, us1, vs1, colours1, texpage, clut_x, clut_y, raw, blend, nullptr);
        gpu_textured_triangle(xs2, ys2, us2, vs2, colours2, texpage, clut_x, clut_y, raw, blend, nullptr);
        return;
    }
    gpu_textured_triangle(xs, ys, us, vs, colours, texpage, clut_x, clut_y, raw, blend, nullptr);
}

void channel_colours(uint32_t c, float* out) {
    out[0] = (c & 0xFF) / 255.0f;
    out[1] = ((c >> 8) & 0xFF) / 255.0f;
    out[2] = ((c >> 16) & 0xFF) / 255.0f;
}

}  // namespace

extern "C" {

void glb_draw_textured_triangle(int x0, int y0, int u0, int v0, int x1, int y1, int u1, int v1, int x2, int y2,
                                int u2, int v2, uint16_t clut_x, uint16_t clut_y, uint16_t texpage) {
    textured_entry(
        [&] { sw_draw_textured_triangle(x0, y0, u0, v0, x1, y1, u1, v1, x2, y2, u2, v2, clut_x, clut_y, texpage); },
        [&] {
            const int xs[3] = {x0, x1, x2}, ys[3] = {y0, y1, y2}, us[3] = {u0, u1, u2}, vs[3] = {v0, v1, v2};
            const float r = g_glb.mod_r / 255.0f, g = g_glb.mod_g / 255.0f, b = g_glb.mod_b / 255.0f;
            const float colours[9] = {r, g, b, r, g, b, r, g, b};
            hand_on_triangle(xs, ys, us, vs, colours, clut_x, clut_y, texpage, g_glb.raw);
        });
    gl_clear_arming();
}

void glb_draw_shaded_textured_triangle(int x0, int y0, int u0, int v0, uint32_t c0, int x1, int y1, int u1, int v1,
                                       uint32_t c1, int x2, int y2, int u2, int v2, uint32_t c2, uint16_t clut_x,
                                       uint16_t clut_y, uint16_t texpage, int raw) {
    textured_entry(
        [&] {
            sw_draw_shaded_textured_triangle(x0, y0, u0, v0, c0, x1, y1, u1, v1, c1, x2, y2, u2, v2, c2, clut_x,
                                             clut_y, texpage, raw);
        },
        [&] {
            const int xs[3] = {x0, x1, x2}, ys[3] = {y0, y1, y2}, us[3] = {u0, u1, u2}, vs[3] = {v0, v1, v2};
            float colours[9];
            channel_colours(c0, &colours[0]);
            channel_colours(c1, &colours[3]);
            channel_colours(c2, &colours[6]);
            hand_on_triangle(xs, ys, us, vs, colours, clut_x, clut_y, texpage, raw);
        });
    gl_clear_arming();
}

void glb_draw_textured_rect(int x, int y, int w, int h, int u, int v, int clut_x, int clut_y, uint16_t texpage) {
    textured_entry([&] { sw_draw_textured_rect(x, y, w, h, u, v, clut_x, clut_y, texpage); },
                   [&] {
                       gpu_textured_rect(x, y, w, h, u, v, u + w, v + h, clut_x, clut_y, texpage, current_blend());
                   });
}

void glb_draw_textured_rect_scaled(int x, int y, int w, int h, int u0, int v0, int u1, int v1, uint16_t clut_x,
                                   uint16_t clut_y, uint16_t texpage) {
    textured_entry([&] { sw_draw_textured_rect_scaled(x, y, w, h, u0, v0, u1, v1, clut_x, clut_y, texpage); },
                   [&] { gpu_textured_rect(x, y, w, h, u0, v0, u1, v1, clut_x, clut_y, texpage, current_blend()); });
}

}  // extern "C"
