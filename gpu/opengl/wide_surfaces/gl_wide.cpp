// Wide surfaces of native-wide widescreen: configuration, target selection, clears, read-backs and
// the feedback copy between surfaces.
#include "gpu/opengl/wide_surfaces/gl_wide.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "gpu/opengl/gl_diagnostics.h"
#include "gpu/opengl/gl_internal.h"
#include "gpu/opengl/gl_neighbours.h"
#include "gpu/opengl/gl_settings.h"
#include "gpu/opengl/textured/gl_textured_batch.h"
#include "platform/sdl/sdl3.h"

GlWideState g_gl_wide;

namespace {

constexpr uint32_t kSiteWide = 0x0E01;

GlWideWork s_work;

const char* const kFeedbackVertex = R"(#version 330
uniform vec4 u_rect;
uniform vec2 u_size;
void main() {
    vec2 corner = vec2((gl_VertexID & 1) != 0 ? u_rect.z : u_rect.x, (gl_VertexID & 2) != 0 ? u_rect.w : u_rect.y);
    gl_Position = vec4(corner / u_size * 2.0 - 1.0, 0.0, 1.0);
}
)";

const char* const kFeedbackFragment = R"(#version 330
uniform sampler2D u_src;
uniform float u_dst_scale;
uniform vec2 u_src_delta;
uniform vec3 u_mod;
uniform int u_raw;
uniform int u_accurate;
out vec4 frag;
void main() {
    vec2 n = gl_FragCoord.xy / u_dst_scale + u_src_delta;
    float src_scale = float(textureSize(u_src, 0).y) / 512.0;
    vec4 c = texelFetch(u_src, ivec2(n * src_scale), 0);
    if (c.a < 0.5 && c.rgb == vec3(0.0)) discard;
    vec3 k = floor(floor(c.rgb * 255.0 + 0.5) / 8.0);
    vec3 rgb = u_accurate != 0 ? k * 8.0 / 255.0 : k / 31.0;
    if (u_raw == 0) rgb = clamp(rgb * u_mod / 255.0 * 2.0, 0.0, 1.0);
    frag = vec4(rgb, 1.0);
}
)";

struct FeedbackUniforms {
    GLint rect = -1, size = -1, dst_scale = -1, src_delta = -1, mod = -1, raw = -1, accurate = -1, src = -1;
} s_fb;

double ms_since(uint64_t start) {
    return static_cast<double>(SDL_GetPerformanceCounter() - start) * 1000.0 /
           static_cast<double>(SDL_GetPerformanceFrequency());
}

void flush_two_batches(void) { gl_flush_batches(kSiteWide); }

int slot_of_fbo(GLuint fbo) {
    for (int i = 0; i < kWideSlots; ++i)
        if (fbo != 0 && g_gl_wide.slots[i].fbo == fbo) return i;
    return -1;
}

// Rows of a clear in surface pixels; false when none remain.
bool clear_rows(int y, int h, int* r0, int* r1) {
    const int s = g_gl_scale.internal_scale;
    *r0 = std::max(y * s, 0);
    *r1 = std::min((y + h) * s, 512 * s);
    return *r1 > *r0;
}

void clear_band(GLuint fbo, int x, int r0, int w, int r1, uint16_t colour) {
    const int s = g_gl_scale.internal_scale;
    const bool accurate = gl_renderer_settings().accurate_blending != 0;
    const int c5[3] = {colour & 31, (colour >> 5) & 31, (colour >> 10) & 31};
    float rgb[3];
    for (int i = 0; i < 3; ++i)
        rgb[i] = accurate ? static_cast<float>(c5[i] * 8) / 255.0f : static_cast<float>(c5[i]) / 31.0f;
    gl_bind_fb_redirect(GL_FRAMEBUFFER, fbo);
    glf.Viewport(0, 0, g_gl_wide.width * s, 512 * s);
    glf.Enable(GL_SCISSOR_TEST);
    glf.Scissor(x, r0, w, r1 - r0);
    glf.ClearColor(rgb[0], rgb[1], rgb[2], (colour & 0x8000) ? 1.0f : 0.0f);
    glf.ClearStencil((colour & 0x8000) ? 1 : 0);
    glf.StencilMask(0xFF);
    glf.Clear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glf.Disable(GL_SCISSOR_TEST);
    gl_bind_fb_redirect(GL_FRAMEBUFFER, 0);
}

bool feedback_program(void) {
    if (g_gl_wide.feedback_prog != 0) return true;
    const GLuint p = build_program_ex(kFeedbackVertex, kFeedbackFragment, 0);
    if (p == 0) return false;
    g_gl_wide.feedback_prog = p;
    s_fb.rect = glf.GetUniformLocation(p, "u_rect");
    s_fb.size = glf.GetUniformLocation(p, "u_size");
    s_fb.dst_scale = glf.GetUniformLocation(p, "u_dst_scale");
    s_fb.src_delta = glf.GetUniformLocation(p, "u_src_delta");
    s_fb.mod = glf.GetUniformLocation(p, "u_mod");
    s_fb.raw = glf.GetUniformLocation(p, "u_raw");
    s_fb.accurate = glf.GetUniformLocation(p, "u_accurate");
    s_fb.src = glf.GetUniformLocation(p, "u_src");
    return true;
}

// Rows [r0, r0 + n) of the slot's surface as BGRA bytes in a buffer the caller frees; null when no
// buffer could be had.
uint32_t* read_rows(const GlWideSlot& slot, int r0, int w, int n) {
    auto* out = static_cast<uint32_t*>(std::malloc(static_cast<size_t>(w) * static_cast<size_t>(n) * 4));
    if (out == nullptr) return nullptr;
    gl_bind_fb_redirect(GL_READ_FRAMEBUFFER, slot.fbo);
    glf.PixelStorei(GL_PACK_ALIGNMENT, 4);
    glf.ReadPixels(0, r0, w, n, GL_BGRA, GL_UNSIGNED_BYTE, out);
    gl_bind_fb_redirect(GL_READ_FRAMEBUFFER, 0);
    return out;
}

}  // namespace

const GlWideState& gl_wide_state(void) { return g_gl_wide; }

int slot_of_key(int key) {
    for (int i = 0; i < kWideSlots; ++i)
        if (g_gl_wide.slots[i].fbo != 0 && g_gl_wide.slots[i].key == key) return i;
    return -1;
}

void wide_rows_widen(int slot, int lo, int hi) {
    if (slot < 0 || slot >= kWideSlots || hi <= lo) return;
    GlWideSlot& s = g_gl_wide.slots[slot];
    const bool empty = s.rows_hi <= s.rows_lo;
    s.rows_lo = empty ? lo : std::min(s.rows_lo, lo);
    s.rows_hi = empty ? hi : std::max(s.rows_hi, hi);
}

GlWideWork wide_work_take(void) {
    const GlWideWork w = s_work;
    s_work = GlWideWork{};
    return w;
}

int wide_target_active(void) { return g_gl_wide.bound != 0; }

GLuint wide_fbo_for_key(int key, int* width, int* height) {
    const int i = slot_of_key(key);
    if (i < 0 || g_gl_wide.width <= 0) return 0;
    if (width) *width = g_gl_wide.width * g_gl_wide.slots[i].scale;
    if (height) *height = 512 * g_gl_wide.slots[i].scale;
    return g_gl_wide.slots[i].fbo;
}

GLuint wide_fbo_for(int key) {
    GlWideState& w = g_gl_wide;
    if (w.width <= 0) return 0;
    if (const int i = slot_of_key(key); i >= 0) return w.slots[i].fbo;
    const int limit = g_gl_scale.gpu_dim_limit;
    const int s = std::max(g_gl_scale.internal_scale, g_gl_scale.dynres_ceiling);
    if (limit > 0 && (w.width * s > limit || 512 * s > limit)) {
        if (!w.limit_logged) {
            std::printf("psxzorv: GL native-wide surface %dx%d at %dx exceeds the GPU limit %d; presenting 4:3\n",
                        w.width * s, 512 * s, s, limit);
            w.limit_logged = 1;
        }
        return 0;
    }
    for (int i = 0; i < kWideSlots; ++i) {
        GlWideSlot& slot = w.slots[i];
        if (slot.fbo != 0) continue;
        GLuint tex = 0, rb = 0, fbo = 0;
        if (!wide_alloc_surface(g_gl_scale.internal_scale, &tex, &rb, &fbo)) return 0;
        slot = GlWideSlot{fbo, tex, rb, key, g_gl_scale.internal_scale, 0, 0, 0, 0, 0, 0};
        ++s_work.allocations;
        return fbo;
    }
    return 0;
}

void wide_free_all(void) {
    if (g_gl_ctx.context != nullptr) hiw_flush_queue();
    for (GlWideSlot& slot : g_gl_wide.slots) {
        if (g_gl_ctx.context != nullptr) {
            if (slot.fbo) glf.DeleteFramebuffers(1, &slot.fbo);
            if (slot.tex) glf.DeleteTextures(1, &slot.tex);
            if (slot.rb) glf.DeleteRenderbuffers(1, &slot.rb);
        }
        slot = GlWideSlot{};
    }
    g_gl_wide.bound = 0;
}

void wide_slot_exchange(int slot, GLuint* tex, GLuint* rb, GLuint* fbo, int* scale) {
    if (slot < 0 || slot >= kWideSlots) return;
    GlWideSlot& s = g_gl_wide.slots[slot];
    std::swap(s.tex, *tex);
    std::swap(s.rb, *rb);
    std::swap(s.fbo, *fbo);
    std::swap(s.scale, *scale);
}

void wide_target_use(GLuint framebuffer, int key) {
    if (gl_ready()) flush_two_batches();
    g_gl_wide.bound = framebuffer;
    g_gl_wide.origin = key;
}

void gl_wide_release_objects(void) {
    wide_free_all();
    if (g_gl_ctx.context != nullptr && g_gl_wide.feedback_prog != 0 && glf.DeleteProgram)
        glf.DeleteProgram(g_gl_wide.feedback_prog);
    g_gl_wide.feedback_prog = 0;
}

void gl_wide_reset(void) {
    gl_wide_release_objects();
    g_gl_wide = GlWideState{};
    s_work = GlWideWork{};
}

void wide_band_scissor_x(int x, int width) {
    const int s = g_gl_scale.internal_scale;
    const int y = std::max(g_glb.area_y1, 0);
    const int y2 = g_glb.area_y2;
    const int height = std::max(y2 + 1 > 512 ? 512 - y : y2 - y + 1, 0);
    glf.Enable(GL_SCISSOR_TEST);
    glf.Scissor(x * s, y * s, width * s, height * s);
}

void wide_target_begin(int x_shift, GLint xoff_location, GLint xhalf_location) {
    const GlWideState& ws = g_gl_wide;
    const int s = g_gl_scale.internal_scale;
    if (gl_renderer_get_ws_ablate() != 3) gl_bind_fb_redirect(GL_FRAMEBUFFER, ws.bound);
    if (hiw_active()) {
        GLint program = 0;
        glf.GetIntegerv(GL_CURRENT_PROGRAM, &program);
        const GLint shift = static_cast<GLuint>(program) == g_gl.tex_prog ? g_gl_u.tex.shift : g_gl_u.flat.shift;
        glf.Uniform1f(shift, 0.5f / static_cast<float>(s) - 0.015625f);
    }
    glf.Viewport(0, 0, ws.width * s, 512 * s);
    wide_band_scissor_x(ws.left_clip, ws.width - ws.left_clip - ws.right_clip);
    glf.Uniform1f(xoff_location, static_cast<float>(x_shift));
    glf.Uniform1f(xhalf_location, static_cast<float>(ws.width) / 2.0f);
}

extern "C" {

void glb_wide_configure(int width, int margin) {
    const uint64_t start = SDL_GetPerformanceCounter();
    ++s_work.configurations;
    if (gl_ready()) {
        if (g_flat_batch.line_count > 0 || g_flat_batch.line_mode) flush_flat_batch_impl();
        gl_flush_batches(kSiteWide);
        hiw_flush_queue();
    }
    if (width < 1) {
        wide_free_all();
        g_gl_wide.width = 0;
        g_gl_wide.margin = 0;
    } else {
        if (width != g_gl_wide.width) {
            wide_free_all();
            g_gl_wide.limit_logged = 0;
        }
        g_gl_wide.width = width;
        g_gl_wide.margin = margin;
    }
    s_work.ms += ms_since(start);
}

void glb_wide_set_view(int enabled, int x_offset, int left_clip, int right_clip) {
    GlWideState& w = g_gl_wide;
    const int on = enabled ? 1 : 0;
    const int xo = on ? x_offset : 0, lc = on ? left_clip : 0, rc = on ? right_clip : 0;
    if (on == w.view_on && xo == w.view_x && lc == w.left_clip && rc == w.right_clip) return;
    if (gl_ready()) flush_two_batches();
    w.view_on = on;
    w.view_x = xo;
    w.left_clip = lc;
    w.right_clip = rc;
}

void glb_wide_set_target(int key) {
    const uint64_t start = SDL_GetPerformanceCounter();
    ++s_work.selections;
    if (!gl_ready()) {
        g_gl_wide.bound = 0;
    } else {
        flush_two_batches();
        g_gl_wide.bound = wide_fbo_for(key);
        g_gl_wide.origin = key;
    }
    s_work.ms += ms_since(start);
}

void glb_wide_disable_target(void) {
    if (gl_ready()) flush_two_batches();
    g_gl_wide.bound = 0;
}

void glb_wide_clear(int key, int y, int h, uint16_t colour) {
    if (!gl_ready() || gl_renderer_get_ws_ablate() == 1) return;
    const uint64_t start = SDL_GetPerformanceCounter();
    ++s_work.clears;
    tex_batch_flush_at(kSiteWide);  // the untextured batch stays
    hiw_flush_queue();
    if (const GLuint fbo = wide_fbo_for(key)) {
        wide_timing_start();
        int r0 = 0, r1 = 0;
        if (clear_rows(y, h, &r0, &r1)) clear_band(fbo, 0, r0, g_gl_wide.width * g_gl_scale.internal_scale, r1, colour);
        wide_timing_end();
    }
    s_work.ms += ms_since(start);
}

void glb_wide_clear_margins(int key, int y, int h, uint16_t colour, int flags) {
    const GlWideState& w = g_gl_wide;
    if (!gl_ready() || w.margin <= 0 || gl_renderer_get_ws_ablate() == 1) return;
    const uint64_t start = SDL_GetPerformanceCounter();
    ++s_work.clears;
    flush_two_batches();
    hiw_flush_queue();
    const int s = g_gl_scale.internal_scale;
    int r0 = 0, r1 = 0;
    if (const GLuint fbo = wide_fbo_for(key); fbo != 0 && clear_rows(y, h, &r0, &r1) && w.width * s > 2 * w.margin * s) {
        wide_timing_start();
        if (flags & 1) clear_band(fbo, 0, r0, w.margin * s, r1, colour);
        if (flags & 2) clear_band(fbo, w.width * s - w.margin * s, r0, w.margin * s, r1, colour);
        wide_timing_end();
    }
    s_work.ms += ms_since(start);
}

int glb_render_wide_display(uint32_t* dst, int stride_bytes, int key, int y, int h) {
    const int i = slot_of_key(key);
    if (!gl_ready() || g_gl_wide.width <= 0 || i < 0 || dst == nullptr) return 0;
    flush_two_batches();
    flush_cpu_upload();
    hiw_flush_queue();
    wide_blit_center(i);
    glf.Finish();
    const int s = g_gl_scale.internal_scale;
    const int r0 = std::max(y * s, 0);
    const int n = std::min(h * s, 512 * s - r0);
    if (n <= 0) return 0;
    const int w = g_gl_wide.width * s;
    uint32_t* rows = read_rows(g_gl_wide.slots[i], r0, w, n);
    if (rows == nullptr) return 0;
    for (int row = 0; row < n; ++row) {
        auto* out = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(dst) + static_cast<size_t>(row) * stride_bytes);
        const uint32_t* in = rows + static_cast<size_t>(row) * w;
        for (int x = 0; x < w; ++x) out[x] = in[x] | 0xFF000000u;  // opaque
    }
    std::free(rows);
    return w * n;
}

int glb_wide_dump_full(void* dst, int capacity, int* out_w, int* out_h, int key) {
    const int i = slot_of_key(key);
    if (!gl_ready() || g_gl_wide.width <= 0 || i < 0 || dst == nullptr) return 0;
    tex_batch_flush_at(kSiteWide);
    flush_cpu_upload();
    hiw_flush_queue();
    wide_blit_center(i);
    glf.Finish();
    const int s = g_gl_scale.internal_scale;
    const int w = g_gl_wide.width * s;
    int rows = 512 * s;
    if (capacity > 0 && static_cast<int64_t>(capacity) < static_cast<int64_t>(w) * rows) rows = capacity / w;
    if (rows <= 0) return 0;
    uint32_t* pixels = read_rows(g_gl_wide.slots[i], 0, w, rows);
    if (pixels == nullptr) return 0;
    std::memcpy(dst, pixels, static_cast<size_t>(w) * static_cast<size_t>(rows) * 4);  // GL's bottom-up rows
    std::free(pixels);
    if (out_w) *out_w = w;
    if (out_h) *out_h = rows;
    return w * rows;
}

void glb_wide_feedback_rect(int source_key, int sx, int sy, int dx, int dy, int w, int h, int r, int g, int b,
                            int raw, int blend) {
    GlWideState& ws = g_gl_wide;
    if (w < 1 || h < 1 || !gl_ready() || ws.bound == 0 || ws.width < 1) return;
    flush_two_batches();
    hiw_flush_queue();
    const int src = slot_of_key(source_key);
    const int dst = slot_of_fbo(ws.bound);
    if (src < 0 || ws.slots[src].fbo == ws.bound || !feedback_program()) return;
    const int s = g_gl_scale.internal_scale;
    const int x0 = dx + ws.margin + ws.view_x - ws.origin, y0 = dy;
    const float delta_x = static_cast<float>(sx - source_key + ws.margin + ws.view_x - x0);
    const float delta_y = static_cast<float>(sy - dy);

    gl_bind_fb_redirect(GL_FRAMEBUFFER, ws.bound);
    glf.Viewport(0, 0, ws.width * s, 512 * s);
    wide_band_scissor_x(ws.left_clip, ws.width - ws.left_clip - ws.right_clip);
    glcap_disable(GL_STENCIL_TEST);
    glf.UseProgram(ws.feedback_prog);
    glf.BindVertexArray(g_gl.empty_vao);
    glf.ActiveTexture(GL_TEXTURE0);
    glf.BindTexture(GL_TEXTURE_2D, ws.slots[src].tex);
    glf.Uniform1i(s_fb.src, 0);
    glf.Uniform4f(s_fb.rect, static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(x0 + w),
                  static_cast<float>(y0 + h));
    glf.Uniform2f(s_fb.size, static_cast<float>(ws.width), 512.0f);
    glf.Uniform1f(s_fb.dst_scale, static_cast<float>(s));
    glf.Uniform2f(s_fb.src_delta, delta_x, delta_y);
    glf.Uniform3f(s_fb.mod, static_cast<float>(r), static_cast<float>(g), static_cast<float>(b));
    glf.Uniform1i(s_fb.raw, raw);
    glf.Uniform1i(s_fb.accurate, gl_renderer_settings().accurate_blending);
    if (blend == -1) glcap_disable(GL_BLEND);
    else apply_psx_blend(blend);
    glf.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);

    glf.BindTexture(GL_TEXTURE_2D, 0);
    glcap_disable(GL_BLEND);
    glf.BlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
    glf.Disable(GL_SCISSOR_TEST);
    glf.BindVertexArray(0);
    glf.UseProgram(0);
    gl_bind_fb_redirect(GL_FRAMEBUFFER, 0);
    if (dst >= 0) wst_add(dst, x0, y0, x0 + w, y0 + h);
}

}  // extern "C"
