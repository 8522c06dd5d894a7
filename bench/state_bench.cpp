// Savestates of the whole machine: save and load time of the compressed (slot file) and raw
// (rollback, rewind) forms, with the container size as a counter.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "devices/mdec/mdec.h"
#include "devices/power_on.h"
#include "devices/sio/sio.h"
#include "devices/spu/spu.h"
#include "devices/spu/spu_snapshot.h"
#include "gpu/backend.h"
#include "gpu/gpu_registers.h"
#include "gpu/vram.h"
#include "runtime/clock/timers.h"
#include "runtime/clock/vblank_clock.h"
#include "runtime/dma/dma.h"
#include "runtime/memory/memory.h"
#include "state/savestates/boot_state.h"
#include "state/savestates/savestate_slot_writer.h"
#include "state/savestates/savestate_slots.h"
#include "timed_pass.h"
#include "varied_machine.h"

namespace {

// A booted machine whose RAM, VRAM and sound RAM hold varied, partly compressible contents.
void boot_bench_machine(CPUState* cpu) {
    uint32_t x = boot_varied_machine(cpu, 0x80010000u);
    for (uint32_t i = 0; i < 128 * 1024; ++i) spu_get_ram_ptr()[i] = uint8_t((x = x * 1664525u + 1013904223u) >> 24);
}

// state.range(0): 0 compressed buffer, 1 raw buffer.
void BM_StateSave(benchmark::State& state) {
    CPUState cpu;
    boot_bench_machine(&cpu);
    size_t size = 0;
    for (auto _ : state) {
        uint8_t* bytes = nullptr;
        int ok = 0;
        timed_pass([&] {
            ok = state.range(0) == 0 ? boot_state_save_buffer(&cpu, 1, 2, &bytes, &size)
                                     : boot_state_save_buffer_raw(&cpu, 1, 2, &bytes, &size);
        });
        if (!ok) state.SkipWithError("save failed");
        std::free(bytes);
    }
    state.counters["bytes"] = double(size);
}
BENCHMARK(BM_StateSave)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Emulation-thread work of one slot save. state.range(0): 0 the whole save on this thread (state
// and thumbnail compressed and written), 1 the raw copy handed to the slot writer (whose work runs
// outside the timed pass).
void BM_SlotSaveEmulationThread(benchmark::State& state) {
    CPUState cpu;
    boot_bench_machine(&cpu);
    char folder[] = "/tmp/psxzorv_slot_bench_XXXXXX";
    if (mkdtemp(folder) == nullptr) std::abort();
    savestate_configure(folder, 1, 2, "", 0);
    char path[SAVESTATE_PATH_BYTES];
    char thumb_path[SAVESTATE_PATH_BYTES];
    if (!savestate_slot_path(1, path, sizeof path) || !slot_file_path(1, 0, "thumb", thumb_path, sizeof thumb_path)) {
        state.SkipWithError("no slot path");
    }
    for (auto _ : state) {
        int ok = 0;
        timed_pass([&] {
            uint8_t* raw = nullptr;
            size_t capacity = 0;
            size_t size = 0;
            savestate_slot_write_take_buffer(&raw, &capacity);
            ok = boot_state_capture_raw(&cpu, 1, 2, &raw, &capacity, &size);
            if (!ok) return;
            if (state.range(0) == 0) {
                ok = savestate_write_slot_files_raw(1, savestate_thumb_file_bytes(), thumb_path, raw, size, path);
                std::free(raw);
                return;
            }
            savestate_slot_write_queue(1, cpu.pc, raw, size, capacity, path, thumb_path);
        });
        savestate_slot_writes_wait();
        SavestateSlotWriteDone done;
        while (savestate_slot_write_take_done(&done)) ok = ok && done.ok;
        if (!ok) state.SkipWithError("save failed");
    }
    savestate_slot_writer_stop();
    savestate_slots_reset_for_test();
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_SlotSaveEmulationThread)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_StateLoad(benchmark::State& state) {
    CPUState cpu;
    boot_bench_machine(&cpu);
    uint8_t* bytes = nullptr;
    size_t size = 0;
    const int saved = state.range(0) == 0 ? boot_state_save_buffer(&cpu, 1, 2, &bytes, &size)
                                          : boot_state_save_buffer_raw(&cpu, 1, 2, &bytes, &size);
    if (!saved) state.SkipWithError("save failed");
    // The load reports its timings on standard error; keep the figures readable.
    std::fflush(stderr);
    const int kept = dup(2);
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, 2);
    for (auto _ : state) {
        if (!boot_state_load_buffer(bytes, size, 1, 2, &cpu)) state.SkipWithError("load failed");
    }
    std::fflush(stderr);
    if (kept >= 0) dup2(kept, 2);
    if (kept >= 0) close(kept);
    if (null >= 0) close(null);
    std::free(bytes);
    state.counters["bytes"] = double(size);
}
BENCHMARK(BM_StateLoad)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
