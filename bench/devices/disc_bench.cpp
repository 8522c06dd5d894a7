// Disc-image reads: sequential 2048-byte sectors per second from a cooked image, a bin/cue and a CHD.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "devices/cdrom/iso_reader.h"
#include "tools/chd_fixtures/chd_fixture.h"

namespace {

constexpr uint32_t bench_sectors = 8192;  // 19 MiB of raw sectors

// Writes the benchmark discs once per process into a temporary folder removed at exit.
struct BenchDiscs {
    std::filesystem::path dir;
    BenchDiscs() {
        dir = std::filesystem::temp_directory_path() / ("psxzorv-disc-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        std::ofstream iso(dir / "disc.iso", std::ios::binary);
        std::ofstream bin(dir / "disc.bin", std::ios::binary);
        std::vector<char> user(2048);
        std::vector<char> raw(2352, 0);
        std::memset(raw.data() + 1, 0xFF, 10);
        raw[15] = 2;
        for (uint32_t lba = 0; lba < bench_sectors; ++lba) {
            std::memset(user.data(), int(lba & 0xFF), user.size());
            std::memcpy(raw.data() + 24, user.data(), user.size());
            iso.write(user.data(), std::streamsize(user.size()));
            bin.write(raw.data(), std::streamsize(raw.size()));
        }
        iso.close();
        bin.close();
        std::ofstream(dir / "disc.cue") << "FILE \"disc.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n";
        // chdman's default CD codecs; without chdman the CHD benchmark reports an error instead.
        if (!chd_fixture::find_chdman().empty()) {
            chd_fixture::chdman_createcd((dir / "disc.cue").string(), (dir / "disc.chd").string(), "cdlz,cdzl,cdfl", 0);
        }
    }
    ~BenchDiscs() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

const BenchDiscs& discs() {
    static BenchDiscs instance;
    return instance;
}

void read_sequential(benchmark::State& state, const std::string& name, bool raw) {
    PS1::ISOReader reader;
    if (!reader.Open((discs().dir / name).string())) {
        state.SkipWithError("cannot open the benchmark disc");
        return;
    }
    uint8_t sector[2352];
    uint32_t lba = 0;
    for (auto _ : state) {
        bool ok = raw ? reader.ReadRawSector(lba, sector) : reader.ReadSector(lba, sector);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(sector);
        lba = lba + 1 == bench_sectors ? 0 : lba + 1;
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.SetBytesProcessed(int64_t(state.iterations()) * (raw ? 2352 : 2048));
}

void BM_DiscReadSectorIso(benchmark::State& state) {
    read_sequential(state, "disc.iso", false);
}
void BM_DiscReadSectorBinCue(benchmark::State& state) {
    read_sequential(state, "disc.cue", false);
}
void BM_DiscReadRawSectorBinCue(benchmark::State& state) {
    read_sequential(state, "disc.cue", true);
}

void BM_DiscReadSectorChd(benchmark::State& state) {
    read_sequential(state, "disc.chd", false);
}

BENCHMARK(BM_DiscReadSectorIso);
BENCHMARK(BM_DiscReadSectorBinCue);
BENCHMARK(BM_DiscReadRawSectorBinCue);
BENCHMARK(BM_DiscReadSectorChd);

}  // namespace
