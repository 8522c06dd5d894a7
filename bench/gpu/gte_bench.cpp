// GTE commands per second through gte_execute: RTPS, RTPT, NCLIP, AVSZ3, NCDS and MVMVA.
#include <benchmark/benchmark.h>

#include "gpu/gte/gte.h"
#include "gpu/gte/gte_fast.h"
#include "gpu/pgxp/pgxp.h"
#include "runtime/clock/clock.h"
#include "runtime/clock/latency.h"
#include "bench/timed_pass.h"

namespace {

// A plausible scene: a rotated view, a light setup and a vertex in front of the camera.
CPUState scene() {
    CPUState cpu{};
    const uint32_t ctrl[32] = {0x0000'0F00, 0x0100'0200, 0x0000'0F80, 0xFF00'0080, 0x0F00,  // RT
                               0x40,        -0x20u,      0x1000,                             // TR
                               0x0400'0800, 0x0000'0200, 0x0100'0A00, 0x0300'0100, 0x0C00,  // LLM
                               0x80,        0x60,        0x40,                               // BK
                               0x0800'1000, 0x0400'0200, 0x0C00'0600, 0x0800'0400, 0x1000,  // LCM
                               0x100,       0x200,       0x300,                              // FC
                               160 << 16,   120 << 16,   0x200,       -0x1000u,   0x1400000, 0x155, 0x100, 0};
    for (uint32_t i = 0; i < 32; ++i) gte_write_ctrl(&cpu, i, ctrl[i]);
    const uint32_t data[8] = {0x0040'FFC0, 0x0100, 0xFFC0'0040, 0x0180, 0x0020'0020, 0x0140, 0x3080'8080, 0};
    for (uint32_t i = 0; i < 8; ++i) gte_write_data(&cpu, i, data[i]);
    gte_write_data(&cpu, 8, 0x800);
    return cpu;
}

void run(benchmark::State& state, uint32_t command) {
    CPUState cpu = scene();
    for (auto _ : state) {
        timed_pass([&] {
            gte_execute(&cpu, command);
            benchmark::DoNotOptimize(cpu.gte_data);
        });
        // Keep the inputs steady: commands write back IR, MAC and the FIFOs.
        cpu.gte_data[8] = 0x800;
    }
    state.counters["commands/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_GteRtps(benchmark::State& state) { run(state, 0x0080001); }  // sf
void BM_GteRtpt(benchmark::State& state) { run(state, 0x0080030); }
void BM_GteNcds(benchmark::State& state) { run(state, 0x0080413); }  // sf, lm
void BM_GteMvmva(benchmark::State& state) { run(state, 0x0080012); }  // sf, RT x V0 + TR

void BM_GteNclip(benchmark::State& state) { run(state, 0x0000006); }
void BM_GteAvsz3(benchmark::State& state) { run(state, 0x000002D); }

// RTPS as the interpreter issues it in a run: guest work between commands (so no wait), the
// stall check, then the command.
void BM_GteRtpsAfterWork(benchmark::State& state) {
    CPUState cpu = scene();
    for (auto _ : state) {
        psx_advance_cycles(20);
        psx_gte_stall(&cpu);
        gte_execute(&cpu, 0x0080001);
        benchmark::DoNotOptimize(cpu.gte_data);
        cpu.gte_data[8] = 0x800;
    }
    state.counters["commands/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// Commands through the general path that unpacks and writes back every register.
void run_exact(benchmark::State& state, uint32_t command) {
    gte_set_exact_only(1);
    run(state, command);
    gte_set_exact_only(0);
}

void BM_GteRtpsExact(benchmark::State& state) { run_exact(state, 0x0080001); }
void BM_GteNcdsExact(benchmark::State& state) { run_exact(state, 0x0080413); }
void BM_GteMvmvaExact(benchmark::State& state) { run_exact(state, 0x0080012); }

// The projections without the AVX2 lanes.
void run_scalar(benchmark::State& state, uint32_t command) {
    PSXZorv::GTE::gte_set_avx2(0);
    run(state, command);
    PSXZorv::GTE::gte_set_avx2(1);
}

void BM_GteRtpsScalar(benchmark::State& state) { run_scalar(state, 0x0080001); }
void BM_GteRtptScalar(benchmark::State& state) { run_scalar(state, 0x0080030); }

// RTPS with precise geometry on: the SXY push and the precise position recorded per vertex.
void BM_GteRtpsPrecise(benchmark::State& state) {
    pgxp_set_enabled(1);
    run(state, 0x0080001);
    pgxp_set_enabled(0);
}

BENCHMARK(BM_GteRtps);
BENCHMARK(BM_GteRtpsPrecise);
BENCHMARK(BM_GteRtpsScalar);
BENCHMARK(BM_GteRtptScalar);
BENCHMARK(BM_GteRtpsAfterWork);
BENCHMARK(BM_GteRtpsExact);
BENCHMARK(BM_GteNclip);
BENCHMARK(BM_GteAvsz3);
BENCHMARK(BM_GteRtpt);
BENCHMARK(BM_GteNcds);
BENCHMARK(BM_GteMvmva);
BENCHMARK(BM_GteNcdsExact);
BENCHMARK(BM_GteMvmvaExact);

}  // namespace
