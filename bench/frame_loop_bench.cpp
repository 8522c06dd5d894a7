// Host time of one frame-loop pass: headless, and windowed through the SDL software present.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "frontend/audio/host_audio_setup.h"
#include "frontend/frame_loop/frame_loop.h"
#include "frontend/frame_loop/host_menus/host_osd.h"
#include "frontend/frame_loop/presenting/present_cadence.h"
#include "frontend/frame_loop/presenting/presentation_state.h"
#include "frontend/game_run/game_window.h"
#include "frontend/startup/startup_state.h"
#include "gpu/display.h"
#include "gpu/gpu_registers.h"
#include "gpu/vram.h"
#include "runtime/clock/host_frame.h"
#include "timed_pass.h"

namespace {

void display_320x240() {
    gpu_reset_state(1);
    gpu_write_gp1(0x05000000);
    gpu_write_gp1(0x06000000 | (0xC60u << 12) | 0x260u);
    gpu_write_gp1(0x07000000 | (256u << 10) | 16u);
    gpu_write_gp1(0x08000001);
    gpu_write_gp1(0x03000000);
    uint16_t* vram = gpu_get_vram_ptr();
    for (int y = 0; y < 240; ++y) {
        for (int x = 0; x < 320; ++x) vram[y * 1024 + x] = uint16_t((x ^ y) & 0x7FFF);
    }
}

void BM_FrameLoopHeadlessPass(benchmark::State& state) {
    frame_loop_reset();
    const FrameLoopConfig config{.headless = 1};
    frame_loop_init(&config);
    display_320x240();
    for (auto _ : state) timed_pass(sdl_vblank_present);
    frame_loop_reset();
    psx_host_frame_counter_register(nullptr);
}
BENCHMARK(BM_FrameLoopHeadlessPass);

// Opens a 640-wide game window through SDL's `video_driver`, without sound, over a frame loop that
// does not wait for the pacer and a 320 x 240 display; false, with the benchmark skipped, when no
// window opens.
bool open_uncapped_window(benchmark::State& state, const char* video_driver) {
    setenv("SDL_VIDEODRIVER", video_driver, 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    presentation_state().window_width = 640;
    if (open_game_window(StartupState{}, "") != -1) {
        state.SkipWithError(SDL_GetError());
        return false;
    }
    frame_loop_reset();
    present_cadence_reset();
    psx_mod_set_native_vblank_rate(0);  // uncapped: count the host work, not the pacer
    const FrameLoopConfig config{};
    frame_loop_init(&config);
    display_320x240();
    return true;
}

void close_uncapped_window() {
    host_audio_shutdown();
    close_game_window();
    presentation_state_reset();
    frame_loop_reset();
    present_cadence_reset();
    psx_host_frame_counter_register(nullptr);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void BM_FrameLoopSoftwarePresentPass(benchmark::State& state) {
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    presentation_state().hidden_window = 1;
    if (!open_uncapped_window(state, "dummy")) return;
    host_osd_push("Fast forward: 2.5x (locked)", 1000000);
    for (auto _ : state) sdl_vblank_present();
    host_osd_reset();
    close_uncapped_window();
}
BENCHMARK(BM_FrameLoopSoftwarePresentPass)->Unit(benchmark::kMicrosecond);

// A window frame's host work beyond the emulation with the software renderer, as a player gets it:
// a window on the X display (Xvfb with Mesa here) through SDL's own choice of renderer, a 320 x 240
// picture whose middle 80 rows change every frame (a scene over a still background), at 1x.
// scripts/bench-counts.sh counts it per frame.
void BM_WindowSoftwarePresentFrame(benchmark::State& state) {
    if (std::getenv("DISPLAY") == nullptr) {
        state.SkipWithError("no X display");
        return;
    }
    if (!open_uncapped_window(state, "x11")) return;
    uint16_t* vram = gpu_get_vram_ptr();
    uint16_t shade = 0;
    const auto frame = [&] {
        ++shade;
        for (int y = 80; y < 160; ++y)
            for (int x = 0; x < 320; ++x) vram[y * 1024 + x] = uint16_t((x + y + shade) & 0x7FFF);
        sdl_vblank_present();
    };
    for (int i = 0; i < 3; ++i) frame();  // the first presents set the texture and the window up
    for (auto _ : state) timed_pass(frame);
    close_uncapped_window();
}
BENCHMARK(BM_WindowSoftwarePresentFrame)->Unit(benchmark::kMicrosecond);

// The same window per vblank with a new picture every `range(0)` vblanks (0: a still picture): 2 is
// the demo's 3D scene, drawn at 30 pictures a second. Mesa's llvmpipe draws on the presenting
// thread here (LP_NUM_THREADS=0), so that the counted work includes the driver's drawing and swap.
void BM_WindowSoftwarePresentCadence(benchmark::State& state) {
    if (std::getenv("DISPLAY") == nullptr) {
        state.SkipWithError("no X display");
        return;
    }
    setenv("LP_NUM_THREADS", "0", 1);
    if (!open_uncapped_window(state, "x11")) return;
    uint16_t* vram = gpu_get_vram_ptr();
    const int every = int(state.range(0));
    const int vblanks = std::max(every, 1);  // one pass: a new picture and the vblanks that repeat it
    uint16_t shade = 0;
    const auto pass = [&] {
        for (int v = 0; v < vblanks; ++v) {
            if (every > 0 && v == 0) {
                ++shade;
                for (int y = 80; y < 160; ++y)
                    for (int x = 0; x < 320; ++x) vram[y * 1024 + x] = uint16_t((x + y + shade) & 0x7FFF);
            }
            sdl_vblank_present();
        }
    };
    for (int i = 0; i < 3; ++i) pass();
    for (auto _ : state) timed_pass(pass);
    state.SetItemsProcessed(int64_t(state.iterations()) * vblanks);
    close_uncapped_window();
    unsetenv("LP_NUM_THREADS");
}
BENCHMARK(BM_WindowSoftwarePresentCadence)->Arg(1)->Arg(2)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {

// The CPU conversion of a 320 x 240 display alone, the part of the software present the frame
// loop does itself.
void BM_DisplayConversion320x240(benchmark::State& state) {
    display_320x240();
    GpuDisplayInfo info{};
    gpu_get_display_info(&info);
    std::vector<uint32_t> buffer(size_t(info.width) * info.height);
    for (auto _ : state) {
        for (uint32_t y = 0; y < info.height; ++y) {
            for (uint32_t x = 0; x < info.width; ++x) buffer[y * info.width + x] = gpu_display_pixel_argb(&info, x, y);
        }
        benchmark::DoNotOptimize(buffer.data());
    }
}
BENCHMARK(BM_DisplayConversion320x240)->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {

// The same conversion a row at a time, as the present step does it, for 15-bit and 24-bit displays.
void BM_DisplayRowsConversion(benchmark::State& state) {
    display_320x240();
    GpuDisplayInfo info{};
    gpu_get_display_info(&info);
    info.width = uint32_t(state.range(0));
    info.height = uint32_t(state.range(1));
    info.depth24 = uint32_t(state.range(2));
    std::vector<uint32_t> buffer(size_t(info.width) * info.height);
    for (auto _ : state) {
        gpu_display_rows_argb(&info, buffer.data(), info.width, info.width, info.height);
        benchmark::DoNotOptimize(buffer.data());
    }
}
BENCHMARK(BM_DisplayRowsConversion)
    ->Args({320, 240, 0})
    ->Args({640, 480, 0})
    ->Args({320, 240, 1})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
