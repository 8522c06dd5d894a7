// Frame generation on the cube guest program (gte_cube) at internal scale 2 with the render thread:
// one real frame every two vertical blanks of a 120 Hz display, drawn into two buffers in turn, with
// generation forced. BM_GlFgCubeRenderThread reports the render thread's cost of one generated frame
// as a ratio to a real frame's, each the larger of its processor and GPU time as the renderer
// measures them ("generated_to_real"). BM_GlFgCubeEmulationThread times the emulation thread's part
// of a frame (the program run by the interpreter, its GP0 and GTE work, the presents and frame
// boundaries) with frame generation off (0) and on (1); scripts/bench-counts.sh counts it per frame.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "bench/guest_program.h"
#include "bench/timed_pass.h"
#include "gl_bench_context.h"
#include "gpu/backend.h"
#include "gpu/gpu_registers.h"
#include "gpu/gte/gte_fg_source.h"
#include "gpu/gte/gte_interp_ops.h"
#include "gpu/opengl/framegen/gl_frame_gen.h"
#include "gpu/opengl/gl_services.h"
#include "gpu/opengl/gl_settings.h"
#include "gpu/opengl/render_thread/gl_render_thread.h"
#include "gpu/opengl/render_thread/render_ring.h"
#include "guest/guest.h"
#include "guest/video/gte_cube.h"
#include "runtime/clock/host_frame.h"
#include "runtime/dma/dma.h"
#include "runtime/interpreter/interp.h"
#include "runtime/memory/memory.h"

namespace {

struct Cube {
    CPUState cpu{};
    uint32_t entry = 0, halt = 0;
    uint64_t vblanks = 100;
    int frame = 0;
};

Cube g_cube;

// Guest memory on a zero ROM, the GPU, DMA and the GTE's interpreter operations, the GL renderer at
// scale 2 and the render thread with frame generation `on` (forced), and the program loaded.
bool cube_start(benchmark::State& state, int on) {
    if (!gl_bench_at(2)) {
        state.SkipWithError("no OpenGL context");
        return false;
    }
    std::string rom(524288, '\0');
    char path[] = "/tmp/psxzorv_bench_rom_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0 || write(fd, rom.data(), rom.size()) != ssize_t(rom.size())) {
        state.SkipWithError("no ROM file");
        return false;
    }
    close(fd);
    memory_init(path);
    unlink(path);
    dma_init();
    gpu_register_runtime_hooks();
    gte_register_interpreter_ops();
    g_cube = Cube{};
    psx_host_frame_counter_register(&g_cube.vblanks);
    gr_install_table(&GL_BACKEND, GR_BACKEND_OPENGL);
    gpu_reset_state(1);
    gl_bench_count_draws(0);  // the render thread draws
    ::setenv("PSX_FRAME_GEN_FORCE", "1", 1);
    gl_renderer_set_frame_generation(on);
    ::unsetenv("PSX_FRAME_GEN_FORCE");
    gl_renderer_frame_gen_configure(120.0, 30.0);
    if (gl_renderer_render_thread_start(2) != 1) {
        state.SkipWithError("render thread refused");
        return false;
    }
    gl_renderer_render_thread_measure(1);
    return prepare_guest_cpu(state, "gte_cube", &g_cube.cpu, &g_cube.entry, &g_cube.halt);
}

void cube_stop() {
    gl_renderer_set_frame_generation(0);
    gl_renderer_render_thread_measure(0);
    gl_renderer_render_thread_stop();
    gte_fg_source_set(0);
    gl_bench_count_draws(1);
    gr_install_table(nullptr, GR_BACKEND_SOFTWARE);
    psx_host_frame_counter_register(nullptr);
    interp_set_gte_ops(nullptr);
}

// The emulation thread's part of one real frame: the program draws the cube's next turn (to and fro
// over four) into the buffer not shown, which is then shown for two vertical blanks.
void cube_frame() {
    static const uint32_t kTurns[6] = {0, 1, 2, 3, 2, 1};
    Cube& c = g_cube;
    const uint32_t top = (c.frame & 1) ? 256 : 0;
    std::memset(&c.cpu, 0, sizeof c.cpu);
    memory_install_cpu_accessors(&c.cpu);
    c.cpu.ld_which = 32;
    psx_write_word(CUBE_FRAME_ADDR, kTurns[c.frame % 6]);
    psx_write_word(CUBE_BUFFER_ADDR, top);
    psx_write_word(GUEST_DONE_ADDR, 0);
    run_guest_to_halt(&c.cpu, c.entry, c.halt);
    ++c.frame;
    for (int vblank = 0; vblank < 2; ++vblank) {
        gl_renderer_present_vram(0, int(top), 320, 240, 0, 1);
        ++c.vblanks;
        gl_renderer_render_thread_frame_boundary();
    }
}

void BM_GlFgCubeRenderThread(benchmark::State& state) {
    if (!cube_start(state, 1)) {
        cube_stop();
        return;
    }
    // The source table is turned on by the first frame, the pair for generation made by the next two.
    for (int i = 0; i < 3; ++i) cube_frame();
    rt_drain();
    uint64_t real0[6] = {}, real1[6] = {}, gen0[3] = {}, gen1[3] = {};
    gl_renderer_render_thread_costs(real0);
    gl_renderer_frame_gen_costs(&gen0[0], &gen0[1], &gen0[2]);
    // At the guest's pace: the generated frames of a real frame are shown a display refresh apart.
    auto next = std::chrono::steady_clock::now();
    for (auto _ : state) {
        cube_frame();
        next += std::chrono::microseconds(33333);
        std::this_thread::sleep_until(next);
    }
    rt_drain();
    // The last generated frames' timings are collected at the following present.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    cube_frame();
    rt_drain();
    gl_renderer_render_thread_costs(real1);
    gl_renderer_frame_gen_costs(&gen1[0], &gen1[1], &gen1[2]);
    const double real_frames = double(real1[0] - real0[0]), measured = double(gen1[1] - gen0[1]);
    if (real_frames < 1 || measured < 1) {
        state.SkipWithError("no generated frame was measured");
    } else {
        const double real_ms = double(real1[1] - real0[1]) * 1e-6 / real_frames;
        const double gen_ms = double(gen1[2] - gen0[2]) * 1e-6 / measured;
        state.counters["real_ms"] = real_ms;
        state.counters["generated_ms"] = gen_ms;
        state.counters["generated_to_real"] = gen_ms / real_ms;
        state.counters["generated_per_real"] = double(gen1[0] - gen0[0]) / real_frames;
    }
    cube_stop();
}
BENCHMARK(BM_GlFgCubeRenderThread)->Iterations(60)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_GlFgCubeEmulationThread(benchmark::State& state) {
    if (cube_start(state, int(state.range(0)))) {
        for (int i = 0; i < 3; ++i) cube_frame();
        for (auto _ : state) timed_pass(cube_frame);
        state.SetItemsProcessed(int64_t(state.iterations()));
    }
    cube_stop();
}
BENCHMARK(BM_GlFgCubeEmulationThread)->ArgName("fg")->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

}  // namespace
