// One PNG capture of a 1280 x 960 picture: the filtered copy, the stored-block stream and the write.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "gpu/png_writer.h"

namespace {

void BM_PngCapture1280x960(benchmark::State& state) {
    const int width = 1280, height = 960;
    std::vector<uint8_t> rgb(size_t(width) * height * 3);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t(i * 13);
    FILE* file = std::tmpfile();
    for (auto _ : state) {
        std::rewind(file);
        benchmark::DoNotOptimize(png_write_rgb(file, rgb.data(), width, height));
    }
    std::fclose(file);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(rgb.size()));
}
BENCHMARK(BM_PngCapture1280x960)->Unit(benchmark::kMillisecond);

}  // namespace
