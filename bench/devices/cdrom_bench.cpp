// CD-ROM drive: guest cycles per host second while the drive streams data at double speed and a
// stand-in for the guest takes every sector (acknowledge, want-data, 512 words as DMA would); the
// host cost of a sector of data and of CD audio under each reference timing model against the
// default drive; polling of the drive's registers.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "devices/cdrom/cdrom.h"
#include "devices/spu/spu_cd_audio.h"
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

constexpr uint32_t kModelSectors = 256;

// A folder of its own with a cooked data image, a one-track audio disc (bin and cue) and a tape
// of small words for the reference clock; removed at the end.
struct ModelFiles {
    std::string dir;
    ModelFiles() {
        char pattern[] = "/tmp/psxzorv_cdrom_models_XXXXXX";
        if (mkdtemp(pattern) == nullptr) return;
        dir = pattern;
        std::vector<unsigned char> bytes(2048);
        write("data.iso", [&](FILE* f) {
            for (uint32_t lba = 0; lba < kModelSectors; ++lba) {
                for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(lba * 7 + i);
                std::fwrite(bytes.data(), 1, bytes.size(), f);
            }
        });
        bytes.resize(2352);
        write("audio.bin", [&](FILE* f) {
            for (uint32_t lba = 0; lba < kModelSectors; ++lba) {
                for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(lba * 3 + i * 5);
                std::fwrite(bytes.data(), 1, bytes.size(), f);
            }
        });
        write("audio.cue", [](FILE* f) { std::fputs("FILE audio.bin BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n", f); });
        write("tape.bin", [](FILE* f) {
            const uint32_t count = 1048576;
            std::fwrite("PSX-CD-RNG1\0\0\0\0\0", 1, 16, f);
            std::fwrite(&count, 4, 1, f);
            for (uint32_t i = 0; i < count; ++i) {
                const uint32_t word = i % 1000;
                std::fwrite(&word, 4, 1, f);
            }
        });
    }
    ~ModelFiles() {
        for (const char* name : {"data.iso", "audio.bin", "audio.cue", "tape.bin"}) std::remove(path(name).c_str());
        if (!dir.empty()) rmdir(dir.c_str());
    }
    std::string path(const char* name) const { return dir + "/" + name; }
    template <class Fill>
    void write(const char* name, Fill fill) {
        FILE* f = std::fopen(path(name).c_str(), "wb");
        if (f == nullptr) return;
        fill(f);
        std::fclose(f);
    }
};

const char* const kModelVariables[] = {"PSX_CD_TOC_SEEK_MODEL",    "PSX_CD_EXPLICIT_SEEK_MODEL",
                                       "PSX_CD_READ_START_MODEL",  "PSX_CD_SOURCE_CLOCK_TAPE",
                                       "PSX_CD_DRIVE_MODEL",       "PSX_CD_CDDA_MODEL",
                                       "PSX_CD_DMA_MODEL",         "PSX_INPUT_ROUTE_FILE"};

// Model 0: the default drive; 1: the reference clock with its seek and pipeline models; 2: the
// clock with the reference drive model; 3: the clock with reference CD audio; 4: the reference DMA
// FIFO alone.
void set_model_env(const ModelFiles& files, int model) {
    for (const char* v : kModelVariables) unsetenv(v);
    if (model >= 1 && model <= 3) {
        setenv("PSX_CD_TOC_SEEK_MODEL", "octoshock-2.2.2", 1);
        setenv("PSX_CD_EXPLICIT_SEEK_MODEL", "octoshock-2.2.2", 1);
        setenv("PSX_CD_READ_START_MODEL", "octoshock-2.2.2-pipeline", 1);
        setenv("PSX_CD_SOURCE_CLOCK_TAPE", files.path("tape.bin").c_str(), 1);
    }
    if (model == 2) setenv("PSX_CD_DRIVE_MODEL", "nymashock-1.29.0", 1);
    if (model == 3) setenv("PSX_CD_CDDA_MODEL", "octoshock-2.3", 1);
    if (model == 4) {
        setenv("PSX_CD_DMA_MODEL", "octoshock-2.2.2", 1);
        setenv("PSX_INPUT_ROUTE_FILE", "route.bin", 1);
    }
}

// Runs guest time until the drive answers (at most 10 million cycles), taking each interrupt.
uint8_t answer_of(uint8_t cmd, std::initializer_list<uint8_t> params) {
    command(cmd, params);
    for (int i = 0; i < 10000; ++i) {
        psx_advance_cycles(1000);
        if (const uint8_t kind = take_interrupt()) return kind;
    }
    return 0;
}

// One sector period of guest time (451,584 cycles at single speed) in 1,000-cycle steps, taking
// every interrupt; answers the data sectors delivered.
uint64_t sector_period_of_guest_time() {
    uint64_t sectors = 0;
    for (int i = 0; i < 452; ++i) {
        psx_advance_cycles(1000);
        if (take_interrupt() == 1) ++sectors;
    }
    return sectors;
}

}  // namespace

// Host cost of a data sector read at single speed under each drive model (arg): the guest's
// stand-in takes every sector; the stream starts again before the image's end.
static void BM_CdromDriveModelRead(benchmark::State& state) {
    ModelFiles files;
    set_model_env(files, int(state.range(0)));
    start_drive_devices(files.path("data.iso").c_str());
    i_mask = 1u << PSX_IRQ_CDROM;
    uint64_t sectors = 0;
    for (auto _ : state) {
        answer_of(0x02, {0x00, 0x02, 0x00});
        answer_of(0x06, {});
        timed_pass([&] {
            for (uint32_t s = 0; s < kModelSectors / 2; ++s) sectors += sector_period_of_guest_time();
        });
        answer_of(0x09, {});
        for (int i = 0; i < 10000 && take_interrupt() != 2; ++i) psx_advance_cycles(1000);
    }
    state.SetItemsProcessed(int64_t(sectors));
    cdrom_init(nullptr);
    for (const char* v : kModelVariables) unsetenv(v);
}
BENCHMARK(BM_CdromDriveModelRead)->ArgName("model")->Arg(0)->Arg(1)->Arg(2)->Arg(4);

// Host cost of a CD-audio sector played into the SPU's CD input: arg 0 the default drive, 3 the
// reference CD-audio model; the track plays again from its start before its end.
static void BM_CdromDriveModelAudio(benchmark::State& state) {
    ModelFiles files;
    set_model_env(files, int(state.range(0)));
    start_drive_devices(files.path("audio.cue").c_str());
    i_mask = 1u << PSX_IRQ_CDROM;
    uint64_t sectors = 0;
    int16_t frames[2 * 588 * 4];
    for (auto _ : state) {
        answer_of(0x03, {0x01});
        const uint64_t before = spu_cd_audio_pushed();
        timed_pass([&] {
            for (uint32_t s = 0; s < kModelSectors / 2; ++s) {
                sector_period_of_guest_time();
                while (spu_cd_audio_pop(frames, 588 * 4) != 0) {
                }
            }
        });
        sectors += (spu_cd_audio_pushed() - before) / 588;
        answer_of(0x09, {});
        for (int i = 0; i < 10000 && take_interrupt() != 2; ++i) psx_advance_cycles(1000);
    }
    state.SetItemsProcessed(int64_t(sectors));
    cdrom_init(nullptr);
    for (const char* v : kModelVariables) unsetenv(v);
}
BENCHMARK(BM_CdromDriveModelAudio)->ArgName("model")->Arg(0)->Arg(3);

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
