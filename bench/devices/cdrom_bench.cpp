// CD-ROM drive: guest cycles per host second while the drive streams data at double speed and a
// stand-in for the guest takes every sector (acknowledge, want-data, 512 words as DMA would).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "devices/cdrom/cdrom.h"
#include "runtime/clock/clock.h"
#include "runtime/clock/cycle_charge.h"
#include "runtime/clock/host_frame.h"
#include "runtime/clock/load_timing.h"
#include "runtime/clock/timers.h"
#include "runtime/clock/vblank_clock.h"
#include "runtime/cpu_state.h"
#include "runtime/dma/dma.h"
#include "runtime/exceptions/interrupts.h"
#include "runtime/memory/mmio.h"
#include "bench/drive_devices.h"
#include "bench/timed_pass.h"

namespace {

constexpr uint32_t kSectors = 1024;

// A cooked image of kSectors sectors in a temporary folder of its own, removed at the end.
struct BenchImage {
    std::string dir;
    std::string path;
    BenchImage() {
        char pattern[] = "/tmp/psxzorv_cdrom_bench_XXXXXX";
        if (mkdtemp(pattern) == nullptr) return;
        dir = pattern;
        path = dir + "/stream.iso";
        FILE* f = std::fopen(path.c_str(), "wb");
        std::vector<unsigned char> sector(2048);
        for (uint32_t lba = 0; lba < kSectors; ++lba) {
            for (size_t i = 0; i < sector.size(); ++i) sector[i] = static_cast<unsigned char>(lba * 7 + i);
            std::fwrite(sector.data(), 1, sector.size(), f);
        }
        std::fclose(f);
    }
    ~BenchImage() {
        if (path.empty()) return;
        std::remove(path.c_str());
        rmdir(dir.c_str());
    }
};

void command(uint8_t cmd, std::initializer_list<uint8_t> params) {
    cdrom_write(0x1F801800u, 0);
    for (uint8_t p : params) cdrom_write(0x1F801802u, p);
    cdrom_write(0x1F801801u, cmd);
}

uint8_t take_interrupt() {
    cdrom_write(0x1F801800u, 1);
    const uint8_t kind = static_cast<uint8_t>(cdrom_read(0x1F801803u) & 7);
    if (kind == 0) return 0;
    if (kind == 1) {
        cdrom_write(0x1F801800u, 0);
        cdrom_write(0x1F801803u, 0x80);
        uint32_t sum = 0;
        for (int w = 0; w < 512; ++w) sum += cdrom_dma_read();
        benchmark::DoNotOptimize(sum);
        cdrom_write(0x1F801800u, 1);
    }
    cdrom_write(0x1F801803u, 0x1F);
    i_stat &= ~(1u << PSX_IRQ_CDROM);
    return kind;
}

void start_stream() {
    command(0x02, {0x00, 0x02, 0x00});
    command(0x06, {});
}

}  // namespace

static void BM_CdromStreamDoubleSpeed(benchmark::State& state) {
    BenchImage image;
    start_drive_devices(image.path.c_str());
    i_mask = 1u << PSX_IRQ_CDROM;
    command(0x0E, {0x80});
    for (int i = 0; i < 100000 && take_interrupt() == 0; ++i) psx_advance_cycles(1000);
    start_stream();
    uint64_t cycles = 0;
    uint64_t sectors = 0;
    for (auto _ : state) {
        psx_advance_cycles(33868);  // one millisecond of guest time
        cycles += 33868;
        if (take_interrupt() == 1 && ++sectors % (kSectors - 32) == 0) start_stream();
    }
    state.counters["guest_cycles_per_s"] = benchmark::Counter(double(cycles), benchmark::Counter::kIsRate);
    state.counters["sectors"] = double(sectors);
    cdrom_init(nullptr);
}
BENCHMARK(BM_CdromStreamDoubleSpeed);

namespace {

uint64_t g_probe_calls = 0;
int always_in_handler(void) {
    ++g_probe_calls;
    return 1;
}

}  // namespace

// Host time of 600,000 guest cycles while a first response waits for the guest to leave its
// exception handler (it never does here, so the wait runs out), charged 100 cycles at a time.
static void BM_CdromInterruptHeldForTheHandler(benchmark::State& state) {
    start_drive_devices(nullptr);
    cdrom_set_exception_probe(always_in_handler);
    i_mask = 1u << PSX_IRQ_CDROM;
    g_probe_calls = 0;
    for (auto _ : state) {
        command(0x01, {});
        for (int i = 0; i < 6000; ++i) psx_advance_cycles(100);
        benchmark::DoNotOptimize(take_interrupt());
    }
    state.counters["probe_calls_per_iteration"] = double(g_probe_calls) / double(state.iterations());
    cdrom_set_exception_probe(nullptr);
}
BENCHMARK(BM_CdromInterruptHeldForTheHandler)->Unit(benchmark::kMillisecond);

namespace {

constexpr int kStatusReads = 1000;

uint64_t g_frames = 0;
CPUState g_cpu = {};

// The drive as a polling guest finds it: host frame counter and guest return address registered,
// its interrupt enabled; with `flags`, index 1 selected, which makes the port at 3 the interrupt flags.
void drive_for_polling(bool flags) {
    static CdromHostHooks hooks = {};
    start_drive_devices(nullptr);
    hooks.guest_ra = [] { return g_cpu.r[31]; };
    cdrom_set_host_hooks(&hooks);
    psx_host_frame_counter_register(&g_frames);
    i_mask = 1u << PSX_IRQ_CDROM;
    psx_advance_cycles(1000);
    if (flags) cdrom_write(0x1F801800u, 1);
}

}  // namespace

// A guest polling a drive register through the memory-mapped I/O dispatch, as the product does it:
// host frame counter and guest return address registered, an interrupt enabled. Arg 0: the status
// register; arg 1: the interrupt flags (index 1), which the demo disc's loader polls.
static void BM_CdromStatusRead(benchmark::State& state) {
    drive_for_polling(state.range(0) != 0);
    const uint32_t port = state.range(0) == 0 ? 0x1F801800u : 0x1F801803u;
    uint32_t sum = 0;
    for (auto _ : state) {
        timed_pass([&] {
            for (int i = 0; i < kStatusReads; ++i) sum += mmio_read8(port);
        });
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(int64_t(state.iterations()) * kStatusReads);
    psx_host_frame_counter_register(nullptr);
    cdrom_set_host_hooks(nullptr);
}
BENCHMARK(BM_CdromStatusRead)->Arg(0)->Arg(1);

// The same polling as the product's interpreter makes it: the timed byte load (the drive port
// through the register dispatch with its access cost and load-delay window), the loop's other
// instructions charged through the batch in between, outside the count. Arg 0: the status
// register; arg 1: the interrupt flags, which the BIOS's wait for a CD-ROM interrupt polls.
static void BM_CdromStatusTimedLoad(benchmark::State& state) {
    drive_for_polling(state.range(0) != 0);
    const uint32_t port = state.range(0) == 0 ? 0xBF801800u : 0xBF801803u;
    CPUState cpu = {};
    cpu.ld_which = 32;
    uint32_t sum = 0;
    for (auto _ : state) {
        for (int i = 0; i < kStatusReads; ++i) {
            psx_cyc_charge(5);
            timed_pass([&] { sum += psx_cyc_load_byte(&cpu, port, 2, 1u << 3); });
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(int64_t(state.iterations()) * kStatusReads);
    psx_host_frame_counter_register(nullptr);
    cdrom_set_host_hooks(nullptr);
}
BENCHMARK(BM_CdromStatusTimedLoad)->Arg(0)->Arg(1);
