// Memory-card save through the serial port: 64 sector writes, each flushed to disk before the
// guest gets its end byte. Host time per save, and the part of it the emulation thread spends
// waiting for the card file to be published.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "devices/sio/memcard.h"
#include "devices/sio/sio.h"

namespace {

constexpr uint32_t kData = 0x1F801040;
constexpr uint32_t kCtrl = 0x1F80104A;
constexpr int kSectors = 64;
constexpr uint32_t kByteAndAck = 1088 + 170;

struct BenchCards {
    std::filesystem::path dir;
    BenchCards() {
        dir = std::filesystem::temp_directory_path() / ("psxzorv-sio-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
    }
    ~BenchCards() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

// Exchanges one byte as a driver would: write, wait a byte time and the ACK delay, read.
inline void exchange(uint8_t tx) {
    sio_write(kData, tx);
    sio_advance(kByteAndAck);
    sio_read(kData);
    sio_write(kCtrl, 0x1013);
}

void BM_CardSave64Sectors(benchmark::State& state) {
    static BenchCards cards;
    memcard_init(cards.dir.c_str());
    sio_init();
    std::vector<uint8_t> data(128);
    double flush_seconds = 0;
    uint8_t round = 0;
    for (auto _ : state) {
        ++round;
        for (int sector = 64; sector < 64 + kSectors; ++sector) {
            for (int i = 0; i < 128; ++i) data[i] = uint8_t(round + sector + i);
            uint8_t sum = uint8_t((sector >> 8) ^ (sector & 0xFF));
            for (uint8_t b : data) sum ^= b;
            sio_write(kCtrl, 0x1003);
            for (uint8_t b : {uint8_t(0x81), uint8_t('W'), uint8_t(0), uint8_t(0), uint8_t(sector >> 8), uint8_t(sector)}) exchange(b);
            for (uint8_t b : data) exchange(b);
            // The checksum byte is where the sector is written and the card file published.
            const auto before = std::chrono::steady_clock::now();
            exchange(sum);
            flush_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
            for (int i = 0; i < 3; ++i) exchange(0);
            sio_write(kCtrl, 0);
        }
        if (memcard_last_flush_result(0) != 0) state.SkipWithError("the card file could not be written");
    }
    state.counters["flush_ms_per_save"] = benchmark::Counter(flush_seconds * 1000.0 / double(state.iterations()));
    state.counters["saves_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    memcard_reset_all();
}
BENCHMARK(BM_CardSave64Sectors)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
