// The timed reference models against the fast paths: the demo disc run with each DMA model switch
// (milliseconds per frame, to be read as a ratio to the run without models), the raster clock's
// advance, and a source-path triangle against the software renderer's.
#include <benchmark/benchmark.h>

#include <vector>

#include "gpu/software/source/sw_source.h"
#include "gpu/software/sw_backend.h"
#include "runtime/clock/raster_clock.h"

#if defined(PSXZORV_PRODUCT) && defined(PSXZORV_OPENBIOS) && defined(PSXZORV_DEMO_DIR)
#include <nlohmann/json.hpp>

#include <chrono>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "frontend/program_runner.h"
#endif

namespace {

// The raster clock over one frame of CPU cycles, 64 cycles a call (a device service step).
void BM_RasterClockAdvanceFrame(benchmark::State& state) {
    RasterState r = raster_power_on_record();
    uint32_t rises = 0;
    for (auto _ : state) {
        for (uint32_t c = 0; c < 564480; c += 64) rises += input_route_raster_advance(&r, 64);
    }
    benchmark::DoNotOptimize(rises);
}
BENCHMARK(BM_RasterClockAdvanceFrame)->Unit(benchmark::kMicrosecond);

// A 64 x 64 Gouraud triangle: 0 the software renderer, 1 the source drawing path.
void BM_GouraudTriangle(benchmark::State& state) {
    std::vector<uint16_t> vram(1024 * 512, 0);
    sw_renderer_init(vram.data());
    sw_source_texture_control(0, 0);
    const int32_t x[3] = {10, 74, 30}, y[3] = {10, 20, 74};
    const uint32_t c[3] = {0x0000FF, 0x00FF00, 0xFF0000};
    for (auto _ : state) {
        if (state.range(0) == 0) {
            sw_draw_gouraud_triangle(x[0], y[0], c[0], x[1], y[1], c[1], x[2], y[2], c[2]);
        } else {
            uint32_t cycles = 0;
            sw_draw_source_triangle(x, y, c, 1, 0, 0, 0, nullptr, &cycles);
        }
    }
    benchmark::DoNotOptimize(vram.data());
}
BENCHMARK(BM_GouraudTriangle)->ArgName("source")->Arg(0)->Arg(1);

#if defined(PSXZORV_PRODUCT) && defined(PSXZORV_OPENBIOS) && defined(PSXZORV_DEMO_DIR)
// The demo disc along a three-frame input route: 0 no model, 1 the GPU DMA model, 2 the CD DMA
// model, 3 the ordering-table model.
void BM_DemoDiscUnderDmaModel(benchmark::State& state) {
    TempFolder install;
    std::ifstream bios(PSXZORV_OPENBIOS, std::ios::binary);
    std::stringstream bytes;
    bytes << bios.rdbuf();
    write_file(install / "bios" / "openbios.bin", bytes.str());
    // PSXRTI3, 8-byte records, three neutral frames, no extensions.
    std::string route("PSXRTI3\0", 8);
    auto put32 = [&route](uint32_t v) {
        for (int i = 0; i < 4; ++i) route.push_back(static_cast<char>(v >> (8 * i)));
    };
    for (uint32_t v : {3u, 8u, 3u, 0u, 0u}) put32(v);
    for (uint32_t i = 1; i <= 3; ++i) {
        put32(i);
        put32(0xFFFFu);
    }
    write_file(install / "route.rti", route);
    std::map<std::string, std::string> env = {{"PSX_INPUT_ROUTE_FILE", (install / "route.rti").string()}};
    const char* const models[][2] = {{nullptr, nullptr},
                                     {"PSX_GPU_DMA_MODEL", "octoshock-2.2.2-vram-upload"},
                                     {"PSX_CD_DMA_MODEL", "octoshock-2.2.2"},
                                     {"PSX_INPUT_ROUTE_DMA_MODEL", "octoshock-2.2.2-otc"}};
    const auto& model = models[state.range(0)];
    if (model[0] != nullptr) env[model[0]] = model[1];
    double frames = 0, wall_s = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        ProgramRun run(PSXZORV_PRODUCT, install.path(), install.path(),
                       {"--headless", "--data-dir", (install / "data").string(), "--disc",
                        std::string(PSXZORV_DEMO_DIR) + "/demo.iso"},
                       env);
        if (run.finish().exit_status != 0) {
            state.SkipWithError("the product run failed");
            break;
        }
        wall_s += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const nlohmann::json report = nlohmann::json::parse(read_file(install / "psx_last_run_report.json"));
        frames += report["frame"].get<double>();
    }
    state.counters["run_ms_per_frame"] = 1000.0 * wall_s / frames;
}
BENCHMARK(BM_DemoDiscUnderDmaModel)->ArgName("model")->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

}  // namespace
