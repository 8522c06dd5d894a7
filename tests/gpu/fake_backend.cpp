// Recording back end for GPU tests: every slot call is kept with its arguments.
#include "fake_backend.h"

#include <algorithm>

#include "gpu/gp0/gp0_intake.h"
#include "gpu/gpu_registers.h"
#include "runtime/clock/host_frame.h"

namespace {

std::vector<BackendCall> calls;
std::vector<uint16_t> pixels(1024 * 512);
int area[4] = {0, 0, 1023, 511};

void rec(const char* op, std::vector<double> args = {}) { calls.push_back({op, std::move(args)}); }

void f_init(uint16_t*) { rec("init"); }
void f_set_scale(int f) { rec("set_scale", {double(f)}); }
int f_scale() { return 1; }
void f_set_texture_filter(int f) { rec("set_texture_filter", {double(f)}); }
int f_texture_filter() { return 0; }
void f_set_semi(int e, int m) { rec("set_semi_transparency", {double(e), double(m)}); }
void f_set_mask(int s, int c) { rec("set_mask_bits", {double(s), double(c)}); }
void f_set_window(uint32_t w) { rec("set_texture_window", {double(w)}); }
void f_set_mod(int r, int g, int b, int raw) { rec("set_color_modulation", {double(r), double(g), double(b), double(raw)}); }
void f_set_precise(int e, int32_t a, int32_t b, int32_t c, int32_t d, int32_t f, int32_t g) {
    rec("set_precise_triangle", {double(e), double(a), double(b), double(c), double(d), double(f), double(g)});
}
void f_set_persp(int e, float a, float b, float c) { rec("set_perspective_triangle", {double(e), a, b, c}); }
void f_set_dither(int d) { rec("set_dither", {double(d)}); }
void f_set_skip(int p) { rec("set_skip_field", {double(p)}); }
void f_fill(int x, int y, int w, int h, uint16_t c) { rec("fill_rect", {double(x), double(y), double(w), double(h), double(c)}); }
void f_copy(int a, int b, int c, int d, int e, int f) {
    rec("copy_rect", {double(a), double(b), double(c), double(d), double(e), double(f)});
}
void f_flat_tri(int a, int b, int c, int d, int e, int f, uint16_t col) {
    rec("draw_flat_triangle", {double(a), double(b), double(c), double(d), double(e), double(f), double(col)});
}
void f_gouraud(int a, int b, uint32_t c0, int c, int d, uint32_t c1, int e, int f, uint32_t c2) {
    rec("draw_gouraud_triangle",
        {double(a), double(b), double(c0), double(c), double(d), double(c1), double(e), double(f), double(c2)});
}
void f_tex_tri(int x0, int y0, int u0, int v0, int x1, int y1, int u1, int v1, int x2, int y2, int u2, int v2,
               uint16_t cx, uint16_t cy, uint16_t tp) {
    rec("draw_textured_triangle", {double(x0), double(y0), double(u0), double(v0), double(x1), double(y1), double(u1),
                                   double(v1), double(x2), double(y2), double(u2), double(v2), double(cx), double(cy),
                                   double(tp)});
}
void f_shaded_tex_tri(int x0, int y0, int u0, int v0, uint32_t c0, int x1, int y1, int u1, int v1, uint32_t c1, int x2,
                      int y2, int u2, int v2, uint32_t c2, uint16_t cx, uint16_t cy, uint16_t tp, int raw) {
    rec("draw_shaded_textured_triangle",
        {double(x0), double(y0), double(u0), double(v0), double(c0), double(x1), double(y1), double(u1), double(v1),
         double(c1), double(x2), double(y2), double(u2), double(v2), double(c2), double(cx), double(cy), double(tp),
         double(raw)});
}
void f_flat_rect(int x, int y, int w, int h, uint16_t c) {
    rec("draw_flat_rect", {double(x), double(y), double(w), double(h), double(c)});
}
void f_tex_rect(int x, int y, int w, int h, int u, int v, int cx, int cy, uint16_t tp) {
    rec("draw_textured_rect", {double(x), double(y), double(w), double(h), double(u), double(v), double(cx), double(cy),
                               double(tp)});
}
void f_tex_rect_scaled(int x, int y, int w, int h, int u0, int v0, int u1, int v1, uint16_t cx, uint16_t cy,
                       uint16_t tp) {
    rec("draw_textured_rect_scaled", {double(x), double(y), double(w), double(h), double(u0), double(v0), double(u1),
                                      double(v1), double(cx), double(cy), double(tp)});
}
void f_line(int a, int b, int c, int d, uint16_t col) {
    rec("draw_line", {double(a), double(b), double(c), double(d), double(col)});
}
void f_shaded_line(int a, int b, uint16_t c0, int c, int d, uint16_t c1) {
    rec("draw_shaded_line", {double(a), double(b), double(c0), double(c), double(d), double(c1)});
}
int f_render(uint32_t*, int, int, int, int, int) { return 0; }
void f_vram_write(int x, int y, uint16_t p) { rec("vram_write", {double(x), double(y), double(p)}); }
uint16_t f_vram_read(int x, int y) {
    rec("vram_read", {double(x), double(y)});
    return pixels[(y & 511) * 1024 + (x & 1023)];
}
void f_transfer_in(int x, int y, int w, int h, const uint16_t* src) {
    std::vector<double> args = {double(x), double(y), double(w), double(h)};
    for (int i = 0; i < std::min(w * h, 8); i++) args.push_back(src[i]);
    calls.push_back({"vram_transfer_in", args});
}
void f_transfer_out(int x, int y, int w, int h, uint16_t*) { rec("vram_transfer_out", {double(x), double(y), double(w), double(h)}); }
void f_set_area(int l, int t, int r, int b) {
    rec("set_draw_area", {double(l), double(t), double(r), double(b)});
    area[0] = std::clamp(l, 0, 1023);
    area[1] = std::clamp(t, 0, 511);
    area[2] = std::clamp(r, 0, 1023);
    area[3] = std::clamp(b, 0, 511);
}
void f_get_area(int* l, int* t, int* r, int* b) {
    *l = area[0];
    *t = area[1];
    *r = area[2];
    *b = area[3];
}
void f_set_offset(int x, int y) { rec("set_draw_offset", {double(x), double(y)}); }
void f_wide_configure(int a, int b) { rec("wide_configure", {double(a), double(b)}); }
void f_wide_view(int e, int a, int b, int c) { rec("wide_set_view", {double(e), double(a), double(b), double(c)}); }
void f_wide_target(int x) { rec("wide_set_target", {double(x)}); }
void f_wide_disable() { rec("wide_disable_target"); }
void f_wide_clear(int x, int r, int n, uint16_t c) { rec("wide_clear", {double(x), double(r), double(n), double(c)}); }
void f_wide_clear_margins(int x, int r, int n, uint16_t c, int f) {
    rec("wide_clear_margins", {double(x), double(r), double(n), double(c), double(f)});
}
int f_render_wide(uint32_t*, int, int, int, int) { return 7; }
int f_wide_dump(void*, int, int*, int*, int) { return 9; }
void f_depth(int e, float a, float b, float c) { rec("set_depth_triangle", {double(e), a, b, c}); }
void f_hd_note(int k, int a, int b, int c, int d, int e, int f) {
    rec("hd_texture_note", {double(k), double(a), double(b), double(c), double(d), double(e), double(f)});
}
void f_upload_open(int o) { rec("vram_upload_open", {double(o)}); }
void f_feedback(int a, int b, int c, int d, int e, int f, int g, int h, int i, int j, int k, int l) {
    rec("wide_feedback_rect", {double(a), double(b), double(c), double(d), double(e), double(f), double(g), double(h),
                               double(i), double(j), double(k), double(l)});
}
void f_mode_changed() { rec("display_mode_changed"); }

const GpuBackend fake_table = {
    "fake",         f_init,         f_set_scale,      f_scale,         f_set_texture_filter, f_texture_filter,
    f_set_semi,     f_set_mask,     f_set_window,     f_set_mod,       f_set_precise,        f_set_persp,
    f_set_dither,   f_set_skip,     f_fill,           f_copy,          f_flat_tri,           f_gouraud,
    f_tex_tri,      f_shaded_tex_tri, f_flat_rect,    f_tex_rect,      f_tex_rect_scaled,    f_line,
    f_shaded_line,  f_render,       f_render,         f_vram_write,    f_vram_read,          f_transfer_in,
    f_transfer_out, f_set_area,     f_get_area,       f_set_offset,    f_wide_configure,     f_wide_view,
    f_wide_target,  f_wide_disable, f_wide_clear,     f_wide_clear_margins, f_render_wide,   f_wide_dump,
    f_depth,        f_hd_note,      f_upload_open,    f_feedback,      f_mode_changed,
};

}  // namespace

std::vector<BackendCall>& fake_calls() { return calls; }

std::vector<BackendCall> fake_calls_of(const std::string& op) {
    std::vector<BackendCall> out;
    for (const auto& c : calls)
        if (c.op == op) out.push_back(c);
    return out;
}

std::vector<std::string> fake_ops(bool draws_only) {
    std::vector<std::string> out;
    for (const auto& c : calls)
        if (!draws_only || c.op.rfind("draw_", 0) == 0 || c.op == "fill_rect" || c.op == "copy_rect")
            out.push_back(c.op);
    return out;
}

std::vector<uint16_t>& fake_vram() { return pixels; }
const GpuBackend* fake_backend_table() { return &fake_table; }
GpuBackend fake_backend_copy() { return fake_table; }

void fake_backend_install(int number) {
    gr_install_table(&fake_table, number);
    calls.clear();
}

void gpu_test_reset() {
    psx_host_frame_counter_register(nullptr);
    fake_backend_install();
    gpu_reset_state(1);
    calls.clear();
}

void gp0(std::initializer_list<uint32_t> words) {
    for (uint32_t w : words) gpu_write_gp0(w);
}
