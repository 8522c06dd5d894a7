// The open BIOS booting the demo disc from reset through the interpreter (fake drive, real clock,
// interrupts and software GPU) until the demo returns: host time per run and guest instructions
// interpreted per host second.
#ifdef PSXZORV_OPENBIOS
#include <benchmark/benchmark.h>

#include <string>

#include "bios/openbios_run.h"
#include "runtime/clock/clock.h"

namespace {

void BM_OpenBiosDemoDiscRun(benchmark::State& state) {
    using namespace openbios_test;
    const std::string disc = std::string(PSXZORV_DEMO_DIR) + "/demo.iso";
    CPUState cpu;
    double instructions = 0, cycles = 0;
    for (auto _ : state) {
        state.PauseTiming();
        machine_reset(cpu, PSXZORV_OPENBIOS);
        const bool inserted = fake_cdrom::insert(disc);
        const uint64_t start_cycle = psx_get_cycle_count();
        state.ResumeTiming();
        const bool ended = inserted && machine_boot(cpu);
        state.PauseTiming();
        instructions += double(g_instructions);
        cycles += double(psx_get_cycle_count() - start_cycle);
        machine_release();
        state.ResumeTiming();
        if (!ended) {
            state.SkipWithError("the demo run did not end");
            break;
        }
    }
    state.counters["guest_insns_per_s"] = benchmark::Counter(instructions, benchmark::Counter::kIsRate);
    state.counters["guest_cycles_per_run"] = benchmark::Counter(cycles, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_OpenBiosDemoDiscRun)->Unit(benchmark::kMillisecond);

}  // namespace
#endif
