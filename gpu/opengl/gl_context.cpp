// The OpenGL context and the renderer's lifetime: init, shutdown, swap interval, bezel and the
// capability cache.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "gpu/gte/gte_postfx_projection.h"
#include "gpu/hd_textures/movies/fmv_hd.h"
#include "gpu/opengl/resolution/gl_dynres.h"
#include "gpu/opengl/gl_gpu_timers.h"
#include "gpu/opengl/drawing/gl_hd_cache.h"
#include "gpu/opengl/drawing/gl_hires_window.h"
#include "gpu/opengl/gl_internal.h"
#include "gpu/opengl/interpolation/gl_interp_history.h"
#include "gpu/opengl/presenting/gl_local_views.h"
#include "gpu/opengl/render_passes/gl_render_passes.h"
#include "gpu/opengl/gl_neighbours.h"
#include "gpu/opengl/interpolation/gl_pass_surfaces.h"
#include "gpu/opengl/postfx/gl_postfx.h"
#include "gpu/opengl/presenting/gl_present_timing.h"
#include "gpu/opengl/presenting/gl_present_xr.h"
#include "gpu/opengl/resolution/gl_scale_choice.h"
#include "gpu/opengl/gl_settings.h"
#include "gpu/opengl/gl_shaders.h"
#include "gpu/opengl/drawing/gl_texture_banks.h"
#include "gpu/opengl/textured/gl_textured.h"
#include "gpu/opengl/presenting/host_hud_draw.h"
#include "gpu/opengl/wide_surfaces/gl_wide.h"
#include "gpu/opengl/presenting/gl_window_swap.h"
#include "gpu/widescreen/views/ws_openxr.h"
#include "platform/sdl/sdl3.h"
#include "runtime/env_switch.h"

namespace {

constexpr const char* kPipelineFailed = "psxzorv: GL pipeline init failed \xE2\x80\x94 falling back to software renderer\n";

void* lookup(const char* name) { return SDL_GL_GetProcAddress(name); }

const char* gl_text(GLenum name) {
    const GLubyte* s = glf.GetString(name);
    return s ? reinterpret_cast<const char*>(s) : "?";
}

void drain_errors() {
    for (int i = 0; i < 64 && glf.GetError() != GL_NO_ERROR; ++i) {
    }
}

int apply_swap_interval(int interval) { return SDL_GL_SetSwapInterval(interval) == 0 ? 1 : 0; }

void delete_surfaces() {
    hiw_queue_reset();
    hiw_release_tiles();
    hiw_target_release();
    if (g_gl.hr_fbo) glf.DeleteFramebuffers(1, &g_gl.hr_fbo);
    if (g_gl.scratch_fbo) glf.DeleteFramebuffers(1, &g_gl.scratch_fbo);
    if (g_gl.hr_rb) glf.DeleteRenderbuffers(1, &g_gl.hr_rb);
    GLuint textures[2] = {g_gl.hr_tex, g_gl.scratch_tex};
    glf.DeleteTextures(2, textures);
    g_gl.hr_fbo = g_gl.scratch_fbo = g_gl.hr_rb = g_gl.hr_tex = g_gl.scratch_tex = 0;
    g_gl.scratch_w = g_gl.scratch_h = 0;
}

// The scaled VRAM surface, its depth-stencil and the copy scratch at scale s.
int allocate_surfaces(int s, void*) {
    if (!hr_alloc_surface(s, &g_gl.hr_tex, &g_gl.hr_rb, &g_gl.hr_fbo)) return 0;
    drain_errors();
    g_gl.scratch_w = s <= 2 ? 1024 * s : 2048;
    g_gl.scratch_h = s <= 2 ? 512 * s : std::min(512 * s, 2048);
    g_gl.scratch_tex = make_tex(GL_RGBA8, g_gl.scratch_w, g_gl.scratch_h, GL_RGBA, GL_UNSIGNED_BYTE);
    bool ok = glf.GetError() == GL_NO_ERROR;
    ok = ok && make_fbo(&g_gl.scratch_fbo, g_gl.scratch_tex, 0);
    ok = ok && glf.GetError() == GL_NO_ERROR;
    if (!ok) delete_surfaces();
    return ok ? 1 : 0;
}

GLuint vertex_array(GLuint* buffer) {
    GLuint vao = 0;
    glf.GenVertexArrays(1, &vao);
    glf.BindVertexArray(vao);
    glf.GenBuffers(1, buffer);
    glf.BindBuffer(GL_ARRAY_BUFFER, *buffer);
    return vao;
}

void attribute(GLuint location, int components, int stride, int offset) {
    glf.VertexAttribPointer(location, components, GL_FLOAT, GL_FALSE, stride,
                            reinterpret_cast<const void*>(static_cast<intptr_t>(offset)));
    glf.EnableVertexAttribArray(location);
}

void make_vertex_arrays() {
    g_gl.flat_vao = vertex_array(&g_gl.flat_vbo);
    // Position, colour and code, then the exact walk's corners and colours.
    attribute(0, 2, 48, 0);
    attribute(1, 4, 48, 8);
    attribute(2, 3, 48, 24);
    attribute(3, 3, 48, 36);
    g_gl.tex_vao = vertex_array(&g_gl.tex_vbo);
    const int tex_layout[16][2] = {{2, 0},  {2, 8},  {4, 16}, {2, 32}, {2, 40}, {1, 48},  {1, 52},   {4, 56},
                                   {1, 72}, {1, 76}, {1, 80}, {4, 84}, {2, 100}, {1, 140}, {4, 108}, {4, 124}};
    for (GLuint i = 0; i < 16; ++i) attribute(i, tex_layout[i][0], 144, tex_layout[i][1]);
    g_gl.copy_vao = vertex_array(&g_gl.copy_vbo);
    attribute(0, 2, 8, 0);
    glf.GenVertexArrays(1, &g_gl.full_vao);
    glf.BindVertexArray(0);
    glf.BindBuffer(GL_ARRAY_BUFFER, 0);
}

GLint loc(GLuint program, const char* name) { return glf.GetUniformLocation(program, name); }

void look_up_uniforms() {
    GlFlatUniforms& f = g_gl_u.flat;
    const GLuint fp = g_gl.flat_prog;
    f = {loc(fp, "u_bcls"),  loc(fp, "u_badd"),   loc(fp, "u_xoff"),     loc(fp, "u_xhalf"),
         loc(fp, "u_xscale"), loc(fp, "u_xcenter"), loc(fp, "u_shift"),    loc(fp, "u_zbias"),
         loc(fp, "u_dither"), loc(fp, "u_accurate"), loc(fp, "u_skip_field"), loc(fp, "u_quarter"),
         loc(fp, "u_guard")};
    GlTexCommonUniforms& t = g_gl_u.tex;
    const GLuint tp = g_gl.tex_prog;
    t = {loc(tp, "u_bcls"),     loc(tp, "u_xoff"),   loc(tp, "u_xhalf"),    loc(tp, "u_xscale"),
         loc(tp, "u_xcenter"),  loc(tp, "u_shift"),  loc(tp, "u_zbias"),    loc(tp, "u_dither"),
         loc(tp, "u_accurate"), loc(tp, "u_skip_field"), loc(tp, "u_maskset"), loc(tp, "u_guard")};
    for (GlCopyUniforms* c : {&g_gl_u.copy, &g_gl_u.wide_copy}) {
        const GLuint p = c == &g_gl_u.copy ? g_gl.copy_prog : g_gl.wide_copy_prog;
        *c = {loc(p, "u_src"),   loc(p, "u_stp_pass"), loc(p, "u_maskset"), loc(p, "u_src_div"),
              loc(p, "u_src_off"), loc(p, "u_shift"), loc(p, "u_xoff"),    loc(p, "u_xhalf")};
    }
    g_gl_u.pack_hr = loc(g_gl.pack_prog, "u_hr");
    g_gl_u.pack_scale = loc(g_gl.pack_prog, "u_scale");
    g_gl_u.stencil_src = loc(g_gl.stencil_prog, "u_src");
    g_gl_u.stencil_off = loc(g_gl.stencil_prog, "u_off");
}

void look_up_present_uniforms() {
    const GLuint p = g_gl.present_prog;
    g_gl_u.present = {loc(p, "u_tex"),   loc(p, "u_uv_rect"), loc(p, "u_tex_size"), loc(p, "u_sharp_scale"),
                      loc(p, "u_sharp"), loc(p, "u_gamma"),   loc(p, "u_chroma"),   loc(p, "u_scanline"),
                      loc(p, "u_scanline_strength"), loc(p, "u_scanline_lines"), loc(p, "u_scanline_scale"),
                      loc(p, "u_expand")};
    const GLuint plain = g_gl.present_plain_prog;
    g_gl_u.present_plain = {loc(plain, "u_tex"), loc(plain, "u_uv_rect"), loc(plain, "u_expand")};
}

void set_program_shift(GLuint program, GLint shift, GLint xoff, GLint xhalf, GLint xscale, GLint xcenter) {
    glf.UseProgram(program);
    glf.Uniform1f(shift, g_gl_u.surface_shift);
    if (xoff >= 0) glf.Uniform1f(xoff, 0.0f);
    if (xhalf >= 0) glf.Uniform1f(xhalf, 512.0f);
    if (xscale >= 0) glf.Uniform1f(xscale, 1.0f);
    if (xcenter >= 0) glf.Uniform1f(xcenter, 0.0f);
}

// Fails init: the context goes, the renderer stays uninitialised.
int fail_pipeline() {
    std::printf("%s", kPipelineFailed);
    SDL_GL_DestroyContext(static_cast<SDL_GLContext>(g_gl_ctx.context));
    g_gl_ctx.context = nullptr;
    g_gl_ctx.initialised = 0;
    gl_functions_clear();
    return 0;
}

void reset_coherence() {
    g_gl_coh.upload_count = 0;
    g_gl_coh.pack = GlRect{};
    g_gl_coh.stencil_rebuild = GlRect{};
    g_gl_coh.stale = GlRect{};
    g_gl_coh.cpu_stale = 0;
    g_gl_coh.mask_stencil_current = 1;
    g_gl_coh.depth24_mode = 0;
    g_gl_coh.depth24_band = GlRect{};
    for (uint64_t& row : g_gl_present.cells) row = ~0ull;
    g_gl_present.state_word = -1;
}

}  // namespace

extern "C" int gl_renderer_init_context(void* window_handle) {
    SDL_Window* window = static_cast<SDL_Window*>(window_handle);
    g_gl_ctx.window = window;
    g_gl.present_w = g_gl.present_h = 0;
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    g_gl_ctx.cap_stencil = g_gl_ctx.cap_blend = 0xFF;
    if (context == nullptr) {
        std::printf("psxzorv: GL context creation failed (%s)\n", SDL_GetError());
        return 0;
    }
    if (SDL_GL_MakeCurrent(window, context) != 0) {
        std::printf("psxzorv: MakeCurrent failed (%s)\n", SDL_GetError());
        SDL_GL_DestroyContext(context);
        return 0;
    }
    g_gl_ctx.context = context;
    g_gl_ctx.swap_interval = swap_watchdog_vsync_off() ? 0 : gl_renderer_swap_interval();
    if (!apply_swap_interval(g_gl_ctx.swap_interval) && g_gl_ctx.swap_interval < 0) {
        apply_swap_interval(1);
        g_gl_ctx.swap_interval = 1;
        gl_renderer_set_swap_interval(1);
    }
    if (!g_gl_ctx.cap_cache_read) {
        const char* v = env_switch_text("PSX_GL_CAP_CACHE");
        g_gl_ctx.cap_cache_on = (v == nullptr || *v == '\0' || *v != '0') ? 1 : 0;
        g_gl_ctx.cap_cache_read = 1;
    }
    const int loaded = gl_functions_load(lookup);
    if (glf.Disable) {
        glf.Disable(GL_DEPTH_TEST);
        glf.Disable(GL_CULL_FACE);
    }
    if (glf.GetString) {
        std::printf("psxzorv: OpenGL context created (%s; %s)\n", gl_text(GL_VERSION), gl_text(GL_RENDERER));
        g_gl_ctx.nvidia = std::strstr(gl_text(GL_VENDOR), "NVIDIA") != nullptr ? 1 : 0;
    }
    if (!loaded) return fail_pipeline();

    // Present-side objects.
    g_gl.present_tex = make_tex(GL_RGBA8, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE);
    g_gl.present_prog = build_program_ex(kGlPresentVertex, kGlPresentFragment, 0);
    g_gl.present_plain_prog = build_program_ex(kGlPresentVertex, kGlPresentPlainFragment, 0);
    g_gl.interp_prog = build_program_ex(kGlPresentVertex, kGlInterpFragment, 0);
    if (g_gl.present_prog == 0 || g_gl.present_plain_prog == 0 || g_gl.interp_prog == 0) return fail_pipeline();
    glf.GenVertexArrays(1, &g_gl.empty_vao);
    look_up_present_uniforms();
    for (GLuint& t : g_gl.interp_tex) t = make_tex(GL_RGBA8, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE);

    // Internal scale.
    GlScaleInput in;
    in.requested = g_gl_scale.requested_scale;
    GLint dims[2] = {0, 0};
    glf.GetIntegerv(GL_MAX_TEXTURE_SIZE, &in.max_texture);
    glf.GetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &in.max_renderbuffer);
    glf.GetIntegerv(GL_MAX_VIEWPORT_DIMS, dims);
    g_gl_u.guard = 4.0f;
    while (g_gl_u.guard > 1.0f && (g_gl_u.guard * 1024.0f > float(dims[0]) || g_gl_u.guard * 512.0f > float(dims[1])))
        g_gl_u.guard /= 2.0f;
    in.max_viewport_w = dims[0];
    in.max_viewport_h = dims[1];
    drain_errors();
    in.max_dim_env = env_switch_text("PSX_GL_MAX_DIM");
    in.budget_env = env_switch_text("PSX_GL_VRAM_BUDGET_MB");
    in.hires_env = env_switch_text("PSX_GL_HIRES_WINDOW");
    const GlScaleOutcome choice = gl_choose_scale(in);
    std::printf("%s", choice.message.c_str());
    g_gl_scale.gpu_dim_limit = choice.limit;
    g_gl_scale.vram_budget_bytes = choice.budget_bytes;
    g_gl_scale.hires_window = choice.hires_window;
    g_gl_scale.internal_scale = choice.internal_scale;
    g_gl_scale.surface_scale = choice.surface_scale;
    g_gl_scale.scale_clamp_reasons = choice.clamp_reasons;

    // Drawing programs and surfaces.
    g_gl_scale.surface_retries = 0;
    g_gl.flat_prog = build_program_ex(kGlFlatVertex, gl_flat_fragment_source(), 0);
    g_gl.tex_prog = build_program_ex(gl_textured_vertex_source(), gl_textured_fragment_source(), 1);
    g_gl.copy_prog = build_program_ex(kGlCopyVertex, kGlCopyFragment, 0);
    g_gl.wide_copy_prog = build_program_ex(kGlWideCopyVertex, kGlCopyFragment, 0);
    g_gl.pack_prog = build_program_ex(kGlFullVertex, kGlPackFragment, 0);
    g_gl.stencil_prog = build_program_ex(kGlFullVertex, kGlStencilFragment, 0);
    if (g_gl.staging == nullptr) g_gl.staging = static_cast<uint8_t*>(std::malloc(1024 * 512 * 4));
    if (!g_gl.flat_prog || !g_gl.tex_prog || !g_gl.copy_prog || !g_gl.wide_copy_prog || !g_gl.pack_prog ||
        !g_gl.stencil_prog || !g_gl.staging)
        return fail_pipeline();
    const uint32_t zero = 0;
    g_gl.native_tex = make_tex(GL_RGBA8, 1024, 512, GL_RGBA, GL_UNSIGNED_BYTE);
    glf.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &zero);
    g_gl.raw_tex = make_tex(GL_R16UI, 1024, 512, GL_RED_INTEGER, GL_UNSIGNED_SHORT);
    glf.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 1, 1, GL_RED_INTEGER, GL_UNSIGNED_SHORT, &zero);
    glf.Finish();

    std::string retry_log;
    const int s = gl_scale_allocate(g_gl_scale.surface_scale, allocate_surfaces, nullptr, &g_gl_scale.surface_retries,
                                    &retry_log);
    std::printf("%s", retry_log.c_str());
    if (s == 0) return fail_pipeline();
    if (s != g_gl_scale.surface_scale) g_gl_scale.surface_scale = g_gl_scale.internal_scale = s;
    g_gl_scale.surface_scale_allocated = s;
    if (!make_fbo(&g_gl.raw_fbo, g_gl.raw_tex, 0)) return fail_pipeline();
    gl_rows_rewritten(0, 511);
    if (g_gl_scale.hires_window) hiw_target_create();

    // Uniforms.
    glf.UseProgram(g_gl.tex_prog);
    gl_textured_program_init(g_gl.tex_prog);
    look_up_uniforms();
    g_gl_u.surface_shift = 0.5f / static_cast<float>(g_gl_scale.surface_scale) - 1.0f / 64.0f;
    g_gl_u.window_shift = 0.5f / static_cast<float>(g_gl_scale.internal_scale) - 1.0f / 64.0f;
    gl_apply_shared_uniforms(1);
    const GlFlatUniforms& f = g_gl_u.flat;
    set_program_shift(g_gl.flat_prog, f.shift, f.xoff, f.xhalf, f.xscale, f.xcenter);
    const GlTexCommonUniforms& t = g_gl_u.tex;
    set_program_shift(g_gl.tex_prog, t.shift, t.xoff, t.xhalf, t.xscale, t.xcenter);
    set_program_shift(g_gl.copy_prog, g_gl_u.copy.shift, -1, -1, -1, -1);
    glf.UseProgram(0);

    make_vertex_arrays();

    gl_bind_fb_redirect(GL_FRAMEBUFFER, g_gl.hr_fbo);
    glf.Disable(GL_SCISSOR_TEST);
    glf.ClearColor(0, 0, 0, 0);
    glf.ClearStencil(0);
    glf.StencilMask(0xFF);
    glf.Clear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    gl_bind_fb_redirect(GL_FRAMEBUFFER, 0);

    reset_coherence();
    g_gl_ctx.initialised = 1;
    up_add(0, 0, 1023, 511);
    g_gl_scale.dynres_ceiling = 0;

    const GlRendererSettings& settings = gl_renderer_settings();
    if (settings.dynamic_resolution && !g_gl_scale.hires_window && !settings.cpu_auth_dual &&
        g_gl_scale.surface_scale >= 2) {
        if (dyn_resources()) {
            g_gl_scale.dynres_ceiling = g_gl_scale.surface_scale;
            std::printf("psxzorv: GL dynamic resolution: levels 1x..%dx (surfaces allocated at the level, ceiling %dx)\n",
                        g_gl_scale.surface_scale, g_gl_scale.surface_scale);
        } else {
            std::printf("psxzorv: GL dynamic resolution unavailable (step resources failed); the scale stays %dx\n",
                        g_gl_scale.surface_scale);
        }
    }
    gl_gpu_timers_create(env_switch_text("PSX_GL_PERF"), env_switch_text("PSX_FRAME_TRACE"));
    const char* windowed = g_gl_scale.hires_window ? " windowed" : "";
    if (settings.cpu_auth_dual)
        std::printf("psxzorv: GL GPU pipeline ready (dual-raster, internal scale %dx%s, SW@1x authority, no FBO readback)\n",
                    g_gl_scale.internal_scale, windowed);
    else
        std::printf("psxzorv: GL GPU pipeline ready (internal scale %dx%s, mask-bit stencil, texture window, GPU copy/upload)\n",
                    g_gl_scale.internal_scale, windowed);
    std::printf("psxzorv: GL textured batching = %s\n", gl_batch_policy_name());
    return 1;
}

extern "C" void gl_renderer_shutdown(void) {
    gl_renderer_render_thread_stop();
    gpu_fmv_hd_shutdown();
    psx_host_set_hud_draw_cb(nullptr, nullptr);  // a plugin's HUD draws with this context's objects
    psx_openxr_shutdown();
    if (g_gl_ctx.context == nullptr) return;
    gl_texture_banks_delete_all();
    hd_gl_cache_delete_all();
    gl_wide_release_objects();
    hiw_release_tiles();
    hiw_target_release();
    dyn_release_gl();
    postfx_release_gl();
    gte_postfx_projection_enable(0);
    interp_release_gl();
    gl_render_pass_release_gl();
    gl_render_pass_plan_reset();
    gl_present_xr_release();
    local_views_release_gl();
    gl_renderer_set_bezel(nullptr, 0, 0);
    ensure_cpu();
    gl_gpu_timers_delete();
    gl_perf_present_reset();
    SDL_GL_DestroyContext(static_cast<SDL_GLContext>(g_gl_ctx.context));
    g_gl_ctx.context = nullptr;
    g_gl_ctx.initialised = 0;
    std::free(g_gl.staging);
    g_gl = GlObjects{};
    g_gl_present = GlPresentState{};
    g_flat_batch.count = g_flat_batch.line_count = 0;
    gl_functions_clear();
}

void gl_context_swap_interval_changed(int interval) {
    g_gl_ctx.swap_interval = interval;
    ++g_gl_ctx.swap_interval_changes;
    if (g_gl_ctx.context == nullptr) return;
    gl_acquire("set_swap_interval");
    if (!apply_swap_interval(interval) && interval < 0) {
        apply_swap_interval(1);
        g_gl_ctx.swap_interval = 1;
        gl_renderer_set_swap_interval(1);
    }
}

extern "C" int gl_renderer_get_swap_interval(void) {
    if (g_gl_ctx.context == nullptr) return -2;
    gl_acquire("get_swap_interval");
    return SDL_GL_GetSwapInterval();
}

extern "C" int gl_renderer_set_bezel(const uint8_t* rgba, int width, int height) {
    if (g_gl_ctx.context != nullptr) gl_acquire("set_bezel");
    if (g_gl_ctx.bezel_tex != 0 && glf.DeleteTextures) glf.DeleteTextures(1, &g_gl_ctx.bezel_tex);
    g_gl_ctx.bezel_tex = 0;
    if (rgba == nullptr || width <= 0 || height <= 0) return 1;
    if (!gl_ready()) return 0;
    glf.ActiveTexture(GL_TEXTURE0);
    g_gl_ctx.bezel_tex = make_tex(GL_RGBA8, width, height, GL_RGBA, GL_UNSIGNED_BYTE);
    if (g_gl_ctx.bezel_tex == 0) return 0;
    glf.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glf.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glf.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glf.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    glf.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    return 1;
}

extern "C" int gl_renderer_has_bezel(void) { return g_gl_ctx.bezel_tex != 0 ? 1 : 0; }

namespace {

// The recorded state of a capability the cache keeps, or null.
uint8_t* cached_state(GLenum cap) {
    if (cap == GL_STENCIL_TEST) return &g_gl_ctx.cap_stencil;
    if (cap == GL_BLEND) return &g_gl_ctx.cap_blend;
    return nullptr;
}

}  // namespace

void glcap_enable(GLenum cap) {
    glf.Enable(cap);
    if (uint8_t* s = cached_state(cap); s && g_gl_ctx.cap_cache_on) *s = 1;
}

void glcap_disable(GLenum cap) {
    glf.Disable(cap);
    if (uint8_t* s = cached_state(cap); s && g_gl_ctx.cap_cache_on) *s = 0;
}

bool glcap_is_enabled(GLenum cap) {
    uint8_t* s = cached_state(cap);
    if (s && g_gl_ctx.cap_cache_on && *s != 0xFF) return *s != 0;
    const bool on = glf.IsEnabled(cap) != GL_FALSE;
    if (s && g_gl_ctx.cap_cache_on) *s = on ? 1 : 0;
    return on;
}
