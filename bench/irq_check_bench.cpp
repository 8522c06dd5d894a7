// Interrupt check: the cost of the paths a block boundary takes when nothing is delivered.
#include <benchmark/benchmark.h>

#include "runtime/clock/clock.h"
#include "runtime/clock/vblank_clock.h"
#include "runtime/exceptions/exception.h"
#include "runtime/exceptions/interrupts.h"
#include "runtime/exceptions/irq_check.h"

static CPUState s_cpu = {};

static void setup(uint32_t sr, uint32_t pending) {
    psx_cycles_reset_for_boot();
    interrupts_init();
    s_cpu.cop0[PSX_COP0_SR] = sr;
    i_mask = pending;
    if (pending != 0) psx_irq_raise(PSX_IRQ_VBLANK, 0);
}

// Nothing pending: path C.
static void BM_CheckNothingPending(benchmark::State& state) {
    setup(0x401, 0);
    for (auto _ : state) {
        psx_check_interrupts_at(&s_cpu, 0x80010000);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CheckNothingPending);

// A pending line masked by SR: path B.
static void BM_CheckPendingMasked(benchmark::State& state) {
    setup(0x001, 1);
    for (auto _ : state) {
        psx_check_interrupts_at(&s_cpu, 0x80010000);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CheckPendingMasked);

// The scheduler's dispatch entry with nothing pending.
static void BM_DispatchEntryNothingPending(benchmark::State& state) {
    setup(0x401, 0);
    for (auto _ : state) {
        psx_check_interrupts_dispatch_entry(&s_cpu, 0x80010000);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DispatchEntryNothingPending);
