// The OpenGL renderer on the display's driver (Mesa llvmpipe under Xvfb here) against the software
// renderer: frame cost of the demo scene and of a 2,000-triangle scene at internal scale 1 and 4,
// with the GL draw calls per frame as a counter, the cost of one 2 MiB upload flush, and of one
// present of the demo scene into the 640 x 480 window plain, with bloom and with FXAA. Each GL
// frame ends with glFinish so that the GPU's work is in the time. Without a display the GL figures
// are skipped. A live internal-scale change 4 -> 2 -> 4 of the demo scene is timed per change, and
// the emulation thread's cost of a demo-scene frame at scale 4 with the render thread off and on.
// Textured triangles with replacement textures off and on with a pack open that replaces none.
// A render pass over the 2,000-triangle scene at scale 1: the frame alone (0), the frame with one
// pass drawing the scene again (1; its time over the frame's is the pass's ratio) and an empty pass
// (2: the checkpoint and restore alone).
#include <benchmark/benchmark.h>

#include <SDL2/SDL.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "backend_scenes.h"
#include "gl_bench_context.h"
#include "gpu/backend.h"
#include "gpu/gpu_host_hooks.h"
#include "gpu/hd_textures/hd_textures.h"
#include "gpu/hd_textures/hd_textures_image.h"
#include "gpu/hd_textures/hd_textures_session.h"
#include "gpu/opengl/resolution/gl_dynres.h"
#include "gpu/opengl/gl_internal.h"
#include "gpu/opengl/render_thread/gl_render_thread.h"
#include "gpu/opengl/gl_services.h"
#include "gpu/opengl/gl_settings.h"
#include "gpu/software/sw_backend.h"
#include "gpu/vram.h"
#include "gpu/widescreen/views/ws_render_pass.h"
#include "runtime/memory/memory.h"
#include "bench/timed_pass.h"

namespace {

namespace fs = std::filesystem;

int g_scale = 0;
uint64_t g_draw_calls = 0;
PFNGLDRAWARRAYSPROC g_real_draw = nullptr;

void APIENTRY counting_draw(GLenum mode, GLint first, GLsizei count) {
    ++g_draw_calls;
    g_real_draw(mode, first, count);
}

}  // namespace

bool gl_bench_at(int scale) {
    if (g_scale == scale) return true;
    if (g_scale != 0) gl_renderer_shutdown();
    g_scale = 0;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_Window* window = bench_window("psxzorv gl bench", SDL_WINDOW_OPENGL);
    if (window == nullptr) return false;
    GL_BACKEND.set_scale(scale);
    gl_renderer_set_swap_interval(0);
    if (!gl_renderer_init_context(window)) return false;
    g_real_draw = glf.DrawArrays;
    glf.DrawArrays = counting_draw;
    g_scale = scale;
    GL_BACKEND.init(bench_vram().data());
    GL_BACKEND.set_draw_area(0, 0, 1023, 511);
    return true;
}

void gl_bench_count_draws(int on) { glf.DrawArrays = on ? counting_draw : g_real_draw; }

namespace {

// 2,000 Gouraud triangles of about 60 pixels each over a 320 x 240 area.
void triangle_scene(const GpuBackend& t) {
    t.set_draw_area(0, 0, 319, 239);
    t.fill_rect(0, 0, 320, 240, 0);
    for (int i = 0; i < 2000; ++i) {
        const int x = (i * 37) % 300, y = (i * 53) % 220;
        t.draw_gouraud_triangle(x, y, 0x0000FF, x + 12, y + 3, 0x00FF00, x + 4, y + 11, uint32_t(i * 0x10101) & 0xFFFFFF);
    }
}

void finish_gl_frame() {
    gl_renderer_flush_cpu_uploads();
    glf.Finish();
}

// One GL frame of the scene per iteration, with the draw calls per frame as a counter.
void gl_frame(benchmark::State& state, void (*scene)(const GpuBackend&)) {
    if (!gl_bench_at(int(state.range(0)))) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    g_draw_calls = 0;
    for (auto _ : state) {
        scene(GL_BACKEND);
        finish_gl_frame();
    }
    state.counters["draw_calls_per_frame"] = double(g_draw_calls) / double(state.iterations());
}

void BM_GlDemoScene(benchmark::State& state) { gl_frame(state, draw_demo_scene); }
BENCHMARK(BM_GlDemoScene)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

void BM_GlTriangles2000(benchmark::State& state) { gl_frame(state, triangle_scene); }
BENCHMARK(BM_GlTriangles2000)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

void BM_GlUploadFlush2MiB(benchmark::State& state) {
    if (!gl_bench_at(int(state.range(0)))) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    std::vector<uint16_t> block(1024 * 512, 0x1234);
    for (auto _ : state) {
        GL_BACKEND.vram_transfer_in(0, 0, 1024, 512, block.data());
        finish_gl_frame();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 1024 * 512 * 2);
}
BENCHMARK(BM_GlUploadFlush2MiB)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

// Arguments: the internal scale, then the effect (0 none, 1 bloom at strength 1, 2 FXAA).
void BM_GlPresentPostfx(benchmark::State& state) {
    if (!gl_bench_at(int(state.range(0)))) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    const int effect = int(state.range(1));
    gl_renderer_set_bloom(effect == 1 ? 1.0f : 0.0f);
    gl_renderer_set_post_aa(effect == 2 ? 1u : 0u);
    draw_demo_scene(GL_BACKEND);
    finish_gl_frame();
    for (auto _ : state) {
        gl_renderer_invalidate_present();
        gl_renderer_present_vram(0, 0, 320, 240, 0, 1);
        glf.Finish();
    }
    gl_renderer_set_bloom(0.0f);
    gl_renderer_set_post_aa(0);
}
BENCHMARK(BM_GlPresentPostfx)
    ->ArgsProduct({{1, 4}, {0, 1, 2}})
    ->ArgNames({"scale", "effect"})
    ->Unit(benchmark::kMillisecond);

// A live internal-scale change of the demo scene's renderer, 4 -> 2 and back to 4 in each round,
// as the player's resolution setting makes it; the time is per change.
void BM_GlLiveScaleChange(benchmark::State& state) {
    if (!gl_bench_at(4)) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    draw_demo_scene(GL_BACKEND);
    finish_gl_frame();
    for (auto _ : state) {
        const int down = gl_renderer_set_internal_scale_live(2);
        glf.Finish();
        const int up = gl_renderer_set_internal_scale_live(4);
        glf.Finish();
        if (down != 2 || up != 4) {
            state.SkipWithError("live scale change refused");
            break;
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 2);
}
BENCHMARK(BM_GlLiveScaleChange)->Unit(benchmark::kMillisecond);

// One demo-scene frame at scale 4 as the emulation thread sees it: without the render thread it
// draws and waits for the frame (what a present does); with it (argument 1) it records the frame
// and ends it at the frame boundary, which waits only while two frames are in flight. "CPU" is the
// emulation thread's own time, "Time" the wall time a frame.
void BM_GlDemoSceneEmulationThread(benchmark::State& state) {
    if (!gl_bench_at(4)) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    const bool threaded = state.range(0) != 0;
    gr_install_table(&GL_BACKEND, GR_BACKEND_OPENGL);
    gl_bench_count_draws(0);  // the render thread draws: no counting from two threads
    if (threaded && gl_renderer_render_thread_start(2) != 1) {
        state.SkipWithError("render thread refused");
    } else {
        for (auto _ : state) {
            draw_demo_scene(*gl_backend_get());
            if (threaded) {
                gl_renderer_render_thread_frame_boundary();
            } else {
                finish_gl_frame();
            }
        }
    }
    gl_renderer_render_thread_stop();
    gl_bench_count_draws(1);
    gr_install_table(nullptr, GR_BACKEND_SOFTWARE);
}
BENCHMARK(BM_GlDemoSceneEmulationThread)
    ->ArgName("render_thread")
    ->DenseRange(0, 1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// A window frame's host work beyond the emulation with the OpenGL renderer at scale 1 (Mesa's
// llvmpipe under Xvfb here): a 320 x 240 picture that a fill changes every frame, presented to the
// window. The fill is the emulation's part and stays outside the count. The first presents build
// the shaders and are not counted. scripts/bench-counts.sh counts it per frame.
void BM_GlWindowPresentFrame(benchmark::State& state) {
    if (!gl_bench_at(1)) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    gl_bench_count_draws(0);
    uint32_t shade = 0;
    const auto draw = [&shade] {
        shade = (shade + 0x010203) & 0xFFFFFF;
        GL_BACKEND.set_draw_area(0, 0, 319, 239);
        GL_BACKEND.fill_rect(0, 0, 320, 240, shade);
    };
    const auto present = [] { gl_renderer_present_vram(0, 0, 320, 240, 0, 0); };
    for (int i = 0; i < 3; ++i) {
        draw();
        present();
    }
    for (auto _ : state) {
        draw();
        timed_pass(present);
    }
    gl_bench_count_draws(1);
}
BENCHMARK(BM_GlWindowPresentFrame);

// The same frame with the driver's own work in the count: llvmpipe draws on the presenting thread
// (LP_NUM_THREADS=0, read when the context is made: counted alone, as scripts/bench-counts.sh runs
// it), so the count holds the fill's and the present's rasterisation, the hold copy and the swap.
// Argument 0 presents a still picture, which the renderer skips.
void BM_GlWindowPresentFrameWithDriver(benchmark::State& state) {
    setenv("LP_NUM_THREADS", "0", 1);
    const bool ready = gl_bench_at(1);
    unsetenv("LP_NUM_THREADS");
    if (!ready) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    gl_bench_count_draws(0);
    const bool changing = state.range(0) != 0;
    uint32_t shade = 0;
    const auto frame = [&] {
        if (changing) {
            shade = (shade + 0x010203) & 0xFFFFFF;
            GL_BACKEND.set_draw_area(0, 0, 319, 239);
            GL_BACKEND.fill_rect(0, 0, 320, 240, shade);
        }
        gl_renderer_present_vram(0, 0, 320, 240, 0, 0);
    };
    for (int i = 0; i < 3; ++i) frame();
    for (auto _ : state) timed_pass(frame);
    gl_bench_count_draws(1);
}
BENCHMARK(BM_GlWindowPresentFrameWithDriver)->Arg(1)->Arg(0);

// Texture pages 8, 10, 12 and 14 of the lower half of VRAM, 4-bit: apart from the 320 x 240 picture
// the triangles draw into, as a game keeps its textures.
constexpr uint16_t kTexturePages = 8 | 16;

// 1,000 small 4-bit textured triangles at scale 1, each one draw the OpenGL renderer asks the
// replacement session about: replacements off (argument 0) against on with a pack open whose one
// tracked upload none of the triangles samples (1), the common case. scripts/bench-counts.sh
// counts both per primitive and sets the second against the first (at most 5 % more).
void BM_GlTexturedTrianglesReplacement(benchmark::State& state) {
    if (!gl_bench_at(1)) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    const fs::path dir = fs::temp_directory_path() / ("psxzorv_bench_gl_pack_" + std::to_string(::getpid()));
    gpu_hd_textures_bind_vram(bench_vram().data());
    if (state.range(0) == 1) {
        fs::create_directories(dir);
        std::ofstream(dir / "1-2.png") << "x";
        std::ofstream(dir / "Hashes.ini") << "\n";
        char error[256];
        if (!gpu_hd_textures_configure(dir.c_str(), 1, 0, error, sizeof error)) state.SkipWithError(error);
        gpu_hd_textures_track_upload(960, 500, 16, 4, nullptr);
    }
    GL_BACKEND.set_draw_area(0, 0, 319, 239);
    GL_BACKEND.set_color_modulation(128, 128, 128, 1);
    const auto triangles = [] {
        for (int i = 0; i < 1000; ++i) {
            const int x = (i * 37) % 300, y = (i * 53) % 220;
            GL_BACKEND.draw_textured_triangle(x, y, 0, 0, x + 12, y + 3, 15, 0, x + 4, y + 11, 0, 15, 0, 480,
                                              uint16_t(kTexturePages | (i & 6)));
        }
    };
    // One pass first: the texture pages' first use and the shaders are set-up, not per-primitive cost.
    triangles();
    finish_gl_frame();
    for (auto _ : state) {
        timed_pass(triangles);
        finish_gl_frame();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 1000);
    gpu_hd_textures_shutdown();
    gpu_hd_textures_bind_vram(nullptr);
    std::error_code ec;
    fs::remove_all(dir, ec);
}
BENCHMARK(BM_GlTexturedTrianglesReplacement)->ArgName("pack")->DenseRange(0, 1);

void BM_SwDemoScene(benchmark::State& state) {
    sw_renderer_init(bench_vram().data());
    sw_renderer_set_scale(int(state.range(0)));
    for (auto _ : state) draw_demo_scene(SW_BACKEND);
    sw_renderer_set_scale(1);
    sw_renderer_init(gpu_get_vram_ptr());
}
BENCHMARK(BM_SwDemoScene)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

void BM_SwTriangles2000(benchmark::State& state) {
    sw_renderer_init(bench_vram().data());
    sw_renderer_set_scale(int(state.range(0)));
    for (auto _ : state) triangle_scene(SW_BACKEND);
    sw_renderer_set_scale(1);
    sw_renderer_init(gpu_get_vram_ptr());
}
BENCHMARK(BM_SwTriangles2000)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

int netplay_on() { return 1; }

int draw_scene_again(CPUState*, void*, uint32_t) {
    triangle_scene(GL_BACKEND);
    return 1;
}

int draw_nothing(CPUState*, void*, uint32_t) { return 1; }

void BM_GlRenderPassTriangles2000(benchmark::State& state) {
    if (!gl_bench_at(1)) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    // Local views are the pass kind that runs without interpolation: a netplay session is claimed.
    GpuHostHooks hooks{};
    hooks.netplay_active = netplay_on;
    gpu_set_host_hooks(&hooks);
    gl_renderer_set_cpu_auth_dual(1);
    render_pass_reset_session();
    static CPUState cpu{};
    memory_install_cpu_accessors(&cpu);
    const RenderPassRequest request{16, 0, 0, 0, 320, 240};
    const int mode = int(state.range(0));
    for (auto _ : state) {
        if (mode != 2) triangle_scene(GL_BACKEND);
        if (mode != 0)
            psx_mod_render_local_view(&cpu, &request, mode == 1 ? draw_scene_again : draw_nothing, nullptr);
        finish_gl_frame();
    }
    RenderPassStats stats{};
    render_pass_get_stats(&stats);
    if (mode != 0 && stats.local_views != stats.local_view_calls) state.SkipWithError("a pass failed");
    gl_renderer_set_cpu_auth_dual(0);
    gpu_set_host_hooks(nullptr);
}
BENCHMARK(BM_GlRenderPassTriangles2000)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
