// Guest cycle clock: the cost of one charge and of one service pass with every device idle.
#include <benchmark/benchmark.h>

#include "idle_machine.h"
#include "runtime/clock/clock.h"

// One-cycle charges; a service pass falls due every 16,384 of them and is included.
static void BM_ChargeOneCycle(benchmark::State& state) {
    install_idle_machine();
    for (auto _ : state) {
        psx_advance_cycles(1);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(psx_cycle_count);
}
BENCHMARK(BM_ChargeOneCycle);

// One service pass over 64 elapsed cycles with every device registered and idle.
static void BM_ServicePassIdle(benchmark::State& state) {
    install_idle_machine();
    for (auto _ : state) {
        psx_cycle_count += 64;
        psx_devices_service_to_now();
    }
    benchmark::DoNotOptimize(psx_cycle_count);
}
BENCHMARK(BM_ServicePassIdle);
