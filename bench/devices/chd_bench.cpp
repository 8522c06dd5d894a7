// CHD reader throughput: sequential hunk reads of a CD image, counted as 2048-byte sector reads.
#include "devices/chd/chd.h"

#include "tools/chd_fixtures/chd_fixture.h"
#include "tools/chd_fixtures/chd_writer.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kFrameBytes = 2448;

// The test disc packed with chdman's cdlz and huff and, through an uncompressed chdman image, with cdzs.
struct Images {
    chd_fixture::TempDir dir{"/tmp"};
    std::string cdlz, huff, cdzs;
    bool ok = false;

    Images() {
        if (chd_fixture::find_chdman().empty()) return;
        chd_fixture::master_disc(dir.path(), "disc", 2024);
        cdlz = dir.file("cdlz.chd");
        huff = dir.file("huff.chd");
        cdzs = dir.file("cdzs.chd");
        const std::string plain = dir.file("plain.chd");
        if (!chd_fixture::chdman_createcd(dir.file("disc.cue"), cdlz, "cdlz", 0) ||
            !chd_fixture::chdman_createcd(dir.file("disc.cue"), huff, "huff", 0) ||
            !chd_fixture::chdman_createcd(dir.file("disc.cue"), plain, "none", 0))
            return;
        chd_file* chd = nullptr;
        if (chd_open(plain.c_str(), CHD_OPEN_READ, nullptr, &chd) != CHDERR_NONE) return;
        const chd_header* h = chd_get_header(chd);
        std::vector<uint8_t> data(size_t(h->totalhunks) * h->hunkbytes);
        bool read_ok = true;
        for (uint32_t n = 0; n < h->totalhunks; ++n)
            read_ok = read_ok && chd_read(chd, n, &data[size_t(n) * h->hunkbytes]) == CHDERR_NONE;
        data.resize(size_t(h->logicalbytes));
        std::vector<chd_writer::Metadata> meta;
        for (uint32_t i = 0;; ++i) {
            chd_writer::Metadata m{};
            uint32_t len = 0;
            if (chd_get_metadata(chd, 0, i, nullptr, 0, &len, &m.tag, &m.flags) != CHDERR_NONE) break;
            m.data.resize(len);
            chd_get_metadata(chd, 0, i, m.data.data(), len, &len, nullptr, nullptr);
            meta.push_back(m);
        }
        const uint32_t hunk_bytes = h->hunkbytes;
        chd_close(chd);
        ok = read_ok &&
             chd_writer::write(cdzs, CHD_MAKE_TAG('c', 'd', 'z', 's'), hunk_bytes, kFrameBytes, data, meta);
    }
};

Images& images() {
    static Images instance;
    return instance;
}

// Reads every hunk in order and copies the 2048 user bytes of each frame out, as a sector read does.
void sequential_sectors(benchmark::State& state, const std::string& path) {
    if (!images().ok) {
        state.SkipWithError("chdman is not installed or the images could not be made");
        return;
    }
    chd_file* chd = nullptr;
    if (chd_open(path.c_str(), CHD_OPEN_READ, nullptr, &chd) != CHDERR_NONE) {
        state.SkipWithError("cannot open the image");
        return;
    }
    const chd_header* h = chd_get_header(chd);
    const uint32_t frames_per_hunk = h->hunkbytes / kFrameBytes;
    std::vector<uint8_t> hunk(h->hunkbytes);
    uint8_t sector[2048];
    int64_t sectors = 0;
    for (auto _ : state) {
        for (uint32_t n = 0; n < h->totalhunks; ++n) {
            if (chd_read(chd, n, hunk.data()) != CHDERR_NONE) {
                state.SkipWithError("hunk read failed");
                break;
            }
            for (uint32_t f = 0; f < frames_per_hunk; ++f) {
                std::memcpy(sector, &hunk[size_t(f) * kFrameBytes + 24], sizeof sector);
                benchmark::DoNotOptimize(sector);
            }
            sectors += frames_per_hunk;
        }
    }
    state.SetItemsProcessed(sectors);
    chd_close(chd);
}

void BM_ChdSequentialSectors_cdlz(benchmark::State& state) { sequential_sectors(state, images().cdlz); }
void BM_ChdSequentialSectors_huff(benchmark::State& state) { sequential_sectors(state, images().huff); }
void BM_ChdSequentialSectors_cdzs(benchmark::State& state) { sequential_sectors(state, images().cdzs); }

BENCHMARK(BM_ChdSequentialSectors_cdlz)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChdSequentialSectors_huff)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChdSequentialSectors_cdzs)->Unit(benchmark::kMillisecond);

}  // namespace
