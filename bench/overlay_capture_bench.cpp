// Overlay capture on the emulation thread: what a DMA over executed pages costs before the writer
// thread takes the snapshot (the copies of RAM and the evidence bitmaps), and the evidence scan of
// a DMA over pages that ran no code.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "runtime/coherence/overlay_capture.h"
#include "runtime/interpreter/interp.h"
#include "runtime/memory/memory.h"
#include "runtime/overlay/capture/capture_file.h"
#include "runtime/trace/fntrace.h"

namespace {

bool boot() {
    std::string rom(524288, '\0');
    char path[] = "/tmp/psxzorv_bench_cap_rom_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0 || write(fd, rom.data(), rom.size()) != ssize_t(rom.size())) return false;
    close(fd);
    memory_init(path);
    unlink(path);
    return true;
}

// The snapshot a DMA over one executed page makes before it is queued.
void BM_CaptureSnapshotOfExecutedPage(benchmark::State& state) {
    if (!boot()) return state.SkipWithError("no machine");
    g_dirty_ram_exec_pc_bitmap[0x60000 >> 7] = 1;
    for (auto _ : state) {
        CaptureSnapshot* snapshot = capture_snapshot_create(0x60000, 0x61000);
        benchmark::DoNotOptimize(snapshot);
        capture_snapshot_free(snapshot);
    }
    g_dirty_ram_exec_pc_bitmap[0x60000 >> 7] = 0;
    ++g_dirty_ram_exec_marks_cleared;
}
BENCHMARK(BM_CaptureSnapshotOfExecutedPage);

// A 32 KiB DMA over pages without executed code: the scan only.
void BM_CaptureDmaOverUnexecutedPages(benchmark::State& state) {
    if (!boot()) return state.SkipWithError("no machine");
    overlay_capture_set_enabled(1);
    fntrace_restore_game_started(1);
    const uint8_t byte = 0;
    overlay_capture_on_dma(0x1000, 1, &byte);  // arms the capture latch
    for (auto _ : state) overlay_capture_before_dma(0x100000, 0x8000);
    overlay_capture_reset();
    fntrace_restore_game_started(0);
}
BENCHMARK(BM_CaptureDmaOverUnexecutedPages);

}  // namespace
