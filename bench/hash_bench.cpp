// Throughput of CRC-32 and SHA-256 over 1 MiB buffers.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "runtime/crc32.h"
#include "runtime/sha256.h"

namespace {

std::vector<uint8_t> bench_buffer() {
    std::vector<uint8_t> v(size_t(1) << 20);
    uint32_t x = 0x12345678;
    for (auto& b : v) {
        x = x * 1664525u + 1013904223u;
        b = uint8_t(x >> 24);
    }
    return v;
}

void BM_Crc32Compute(benchmark::State& state) {
    const auto data = bench_buffer();
    for (auto _ : state) {
        benchmark::DoNotOptimize(crc32_compute(data.data(), data.size()));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}
BENCHMARK(BM_Crc32Compute);

void BM_Sha256Compute(benchmark::State& state) {
    const auto data = bench_buffer();
    uint8_t digest[32];
    for (auto _ : state) {
        psx_sha256_compute(data.data(), data.size(), digest);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}
BENCHMARK(BM_Sha256Compute);

}  // namespace
