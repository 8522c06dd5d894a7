// Stands in for the textured path until its owner is built: textured primitives are drawn by the
// software renderer into the CPU copy and that area is uploaded to the GL surfaces.
#include <algorithm>

#include "gpu/opengl/gl_internal.h"
#include "gpu/opengl/gl_textured.h"
#include "gpu/software/sw_backend.h"

namespace {

constexpr uint32_t kSiteTexturedLeast = 0x7E01;

// The software draw of a textured primitive over the bounding box of its vertices, kept coherent
// with the GL side: stale pixels under it are read back first, the drawn box is uploaded after.
template <typename Draw>
void textured_through_cpu(const int* xs, const int* ys, int n, Draw draw) {
    glb_prologue();
    if (!gl_ready()) {
        draw();
        return;
    }
    int x0 = xs[0], x1 = xs[0], y0 = ys[0], y1 = ys[0];
    for (int i = 1; i < n; ++i) {
        x0 = std::min(x0, xs[i]);
        x1 = std::max(x1, xs[i]);
        y0 = std::min(y0, ys[i]);
        y1 = std::max(y1, ys[i]);
    }
    int a_x1 = 0, a_y1 = 0, a_x2 = 0, a_y2 = 0;
    sw_get_draw_area(&a_x1, &a_y1, &a_x2, &a_y2);
    x0 = std::max(x0, a_x1);
    y0 = std::max(y0, a_y1);
    x1 = std::min(x1, a_x2);
    y1 = std::min(y1, a_y2);
    gl_flush_batches(kSiteTexturedLeast);
    if (!gl_cpu_copy_authority()) ensure_cpu();
    draw();
    if (x1 >= x0 && y1 >= y0) {
        up_add(x0, y0, x1, y1);
        coh_push(9, x0, y0, x1, y1);
    }
}

}  // namespace

void gl_textured_program_init(GLuint) {}

void flush_tex_batch_impl(void) {}
int gl_tex_batch_pending(void) { return 0; }
void gl_tex_batch_forget_bank(GLuint) {}

void depth_before_tri(void) {}
void depth_apply_ex(int depth_mode, int) {
    if (depth_mode == 2) glf.Clear(GL_DEPTH_BUFFER_BIT);
}
void depth_restore_ex(int, int, int) {}
void depth_request_clear(int) {}

extern "C" {

void glb_draw_textured_triangle(int x0, int y0, int u0, int v0, int x1, int y1, int u1, int v1, int x2, int y2,
                                int u2, int v2, uint16_t clut_x, uint16_t clut_y, uint16_t texpage) {
    const int xs[3] = {x0, x1, x2}, ys[3] = {y0, y1, y2};
    textured_through_cpu(xs, ys, 3, [&] {
        sw_draw_textured_triangle(x0, y0, u0, v0, x1, y1, u1, v1, x2, y2, u2, v2, clut_x, clut_y, texpage);
    });
    gl_clear_arming();
}

void glb_draw_shaded_textured_triangle(int x0, int y0, int u0, int v0, uint32_t c0, int x1, int y1, int u1, int v1,
                                       uint32_t c1, int x2, int y2, int u2, int v2, uint32_t c2, uint16_t clut_x,
                                       uint16_t clut_y, uint16_t texpage, int raw) {
    const int xs[3] = {x0, x1, x2}, ys[3] = {y0, y1, y2};
    textured_through_cpu(xs, ys, 3, [&] {
        sw_draw_shaded_textured_triangle(x0, y0, u0, v0, c0, x1, y1, u1, v1, c1, x2, y2, u2, v2, c2, clut_x, clut_y,
                                         texpage, raw);
    });
    gl_clear_arming();
}

void glb_draw_textured_rect(int x, int y, int w, int h, int u, int v, int clut_x, int clut_y, uint16_t texpage) {
    if (w < 1 || h < 1) return;
    const int xs[2] = {x, x + w - 1}, ys[2] = {y, y + h - 1};
    textured_through_cpu(xs, ys, 2, [&] { sw_draw_textured_rect(x, y, w, h, u, v, clut_x, clut_y, texpage); });
}

void glb_draw_textured_rect_scaled(int x, int y, int w, int h, int u0, int v0, int u1, int v1, uint16_t clut_x,
                                   uint16_t clut_y, uint16_t texpage) {
    if (w < 1 || h < 1) return;
    const int xs[2] = {x, x + w - 1}, ys[2] = {y, y + h - 1};
    textured_through_cpu(xs, ys, 2, [&] {
        sw_draw_textured_rect_scaled(x, y, w, h, u0, v0, u1, v1, clut_x, clut_y, texpage);
    });
}

}  // extern "C"
