// Rewind: one capture at the default interval (the vblank notes of one interval and the safe-point
// poll that takes the snapshot) and one step back (browser open, move, accept, the load at the
// next safe point), on a machine with varied RAM and VRAM.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "devices/mdec/mdec.h"
#include "devices/power_on.h"
#include "devices/sio/sio.h"
#include "devices/spu/spu.h"
#include "gpu/backend.h"
#include "gpu/gpu_registers.h"
#include "gpu/vram.h"
#include "runtime/clock/timers.h"
#include "runtime/clock/vblank_clock.h"
#include "runtime/dma/dma.h"
#include "runtime/memory/memory.h"
#include "state/rewind/rewind.h"
#include "state/rewind/rewind_config.h"
#include "timed_pass.h"
#include "varied_machine.h"

namespace {

constexpr uint32_t kPc = 0x80012000u;

void boot_machine(CPUState* cpu) {
    boot_varied_machine(cpu, kPc);
    gpu_write_gp1(0x08000001u);
    gpu_write_gp1(0x03000000u);
}

void start_rewind() {
    setenv("PSX_REWIND", "1", 1);
    unsetenv("PSX_REWIND_INTERVAL");
    rewind_config_reset();
    psx_rewind_reset_for_test();
    psx_rewind_set_resume_for_test([](uint32_t) {});
    psx_rewind_configure(1, 2);
}

void stop_rewind() {
    psx_rewind_reset_for_test();
    unsetenv("PSX_REWIND");
    rewind_config_reset();
}

void capture_one_interval(CPUState* cpu, uint32_t interval) {
    for (uint32_t i = 0; i < interval; ++i) {
        psx_rewind_note_frame();
        psx_rewind_poll(cpu, kPc);
    }
}

void BM_RewindCapture(benchmark::State& state) {
    CPUState cpu;
    boot_machine(&cpu);
    start_rewind();
    const uint32_t interval = rewind_config().interval;
    capture_one_interval(&cpu, interval * rewind_config().depth);  // a full ring: captures reuse their memory
    for (auto _ : state) timed_pass([&] { capture_one_interval(&cpu, interval); });
    state.counters["interval"] = double(interval);
    stop_rewind();
}
BENCHMARK(BM_RewindCapture)->Unit(benchmark::kMicrosecond);

void BM_RewindStep(benchmark::State& state) {
    CPUState cpu;
    boot_machine(&cpu);
    start_rewind();
    const uint32_t interval = rewind_config().interval;
    capture_one_interval(&cpu, interval * 8);
    for (auto _ : state) {
        timed_pass([&] {
            psx_rewind_toggle();
            psx_rewind_move(-1);
            psx_rewind_accept();
            psx_rewind_poll(&cpu, kPc);
        });
        state.PauseTiming();
        capture_one_interval(&cpu, interval);  // the history back to its length
        state.ResumeTiming();
    }
    stop_rewind();
}
BENCHMARK(BM_RewindStep)->Unit(benchmark::kMicrosecond);

}  // namespace
