// Guest cycle clock: the cost of one charge and of one service pass with every device idle.
#include <benchmark/benchmark.h>

#include "devices/cdrom/cdrom.h"
#include "devices/mdec/mdec.h"
#include "devices/sio/sio.h"
#include "devices/spu/spu.h"
#include "gpu/gpu_registers.h"
#include "runtime/clock/clock.h"
#include "runtime/clock/timers.h"
#include "runtime/clock/vblank_clock.h"
#include "runtime/dma/dma.h"

static void install_idle_machine() {
    psx_cycles_reset_for_boot();
    timers_init();
    interrupts_init();
    dma_init();
    cdrom_register_runtime_hooks();
    sio_register_runtime_hooks();
    spu_register_runtime_hooks();
    mdec_register_runtime_hooks();
    gpu_register_runtime_hooks();
}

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
