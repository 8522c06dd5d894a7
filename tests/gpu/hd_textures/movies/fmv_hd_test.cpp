// HD movies: the index.bin ranges, and lookups through a movie folder made here: recognition by
// the luminance grid, the disc-position gate, frames decoded on the threads, timing inside a
// signature frame and the tracking reset when the cycle count goes back.
#include <gtest/gtest.h>
#include <zlib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "gpu/hd_textures/movies/fmv_hd.h"
#include "gpu/textures/pack_files.h"
#include "support/eventually.h"
#include "support/scratch_dir.h"

namespace fmv_hd_test {

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kGrid = 4;
constexpr int kPicture = 32;
constexpr uint64_t kSecond = 33868800;

struct Header {
    const char* magic = "FMVHD003";
    uint32_t n = 3, gw = kGrid, gh = kGrid, f = 1, rate_num = 0, rate_den = 0;
    uint32_t crop_w = 0, crop_h = 0, ref_w = 0, ref_h = 0;
    int32_t crop_x = -1, crop_y = -1, first_lba = 100, last_lba = 200;
    std::vector<uint32_t> lbas = {100, 120, 140};
};

void put32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

// Grey level of grid cell (c, r) of signature frame j: every frame's cells differ by 60 and more.
uint8_t level(uint32_t j, uint32_t c, uint32_t r) { return uint8_t(20 + 60 * j + 8 * c + 2 * r); }

std::vector<uint8_t> index_bin(const Header& h) {
    std::vector<uint8_t> b(h.magic, h.magic + 8);
    for (const uint32_t v : {h.n, h.gw, h.gh, h.f, h.rate_num, h.rate_den, h.crop_w, h.crop_h, h.ref_w, h.ref_h,
                             uint32_t(h.crop_x), uint32_t(h.crop_y)})
        put32(b, v);
    const bool v3 = std::strcmp(h.magic, "FMVHD003") == 0;
    if (v3) {
        put32(b, uint32_t(h.first_lba));
        put32(b, uint32_t(h.last_lba));
    }
    for (uint32_t j = 0; j < h.n; ++j)
        for (uint32_t r = 0; r < h.gh; ++r)
            for (uint32_t c = 0; c < h.gw; ++c) b.push_back(level(j, c, r));
    if (v3)
        for (const uint32_t lba : h.lbas) put32(b, lba);
    return b;
}

// The displayed picture of signature frame j: grey cells of its grid.
std::vector<uint32_t> picture(uint32_t j) {
    std::vector<uint32_t> pixels(kPicture * kPicture);
    const int cell = kPicture / int(kGrid);
    for (int y = 0; y < kPicture; ++y)
        for (int x = 0; x < kPicture; ++x) {
            const uint32_t v = level(j, uint32_t(x / cell), uint32_t(y / cell));
            pixels[size_t(y) * kPicture + size_t(x)] = v | v << 8 | v << 16;
        }
    return pixels;
}

TEST(FmvHdIndex, RangesOfTheHeaderAndTheData) {
    const auto with = [](auto change) {
        Header h;
        change(h);
        return index_bin(h);
    };
    std::vector<uint8_t> short_file = index_bin(Header{});
    short_file.pop_back();
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        bool legacy;
        bool ok;
    } cases[] = {
        {"version 3", index_bin(Header{}), false, true},
        {"version 2 without the switch", with([](Header& h) { h.magic = "FMVHD002"; }), false, false},
        {"version 2 with it", with([](Header& h) { h.magic = "FMVHD002"; }), true, true},
        {"other magic", with([](Header& h) { h.magic = "FMVHD004"; }), true, false},
        {"no signature frame", with([](Header& h) { h.n = 0; h.lbas.clear(); }), false, false},
        {"65 columns", with([](Header& h) { h.gw = 65; }), false, false},
        {"0 rows", with([](Header& h) { h.gh = 0; }), false, false},
        {"2^30 frames per signature", with([](Header& h) { h.f = 1u << 30; }), false, false},
        {"N x F past 2,147,483,615", with([](Header& h) { h.f = 715827872; }), false, false},
        {"crop x -2", with([](Header& h) { h.crop_x = -2; }), false, false},
        {"reference width 8,193", with([](Header& h) { h.ref_w = 8193; }), false, false},
        {"last LBA before the first", with([](Header& h) { h.last_lba = 99; }), false, false},
        {"LBA table not increasing", with([](Header& h) { h.lbas = {100, 120, 120}; }), false, false},
        {"LBA past 2^30", with([](Header& h) { h.lbas = {100, 120, (1u << 30) + 1}; }), false, false},
        {"a byte short", short_file, false, false},
        {"shorter than a header", std::vector<uint8_t>(55, 'F'), false, false},
    };
    for (const auto& c : cases) {
        FmvHdIndex index;
        EXPECT_EQ(fmv_hd_index_parse(c.bytes.data(), c.bytes.size(), c.legacy, &index), c.ok) << c.name;
    }
    FmvHdIndex index;
    ASSERT_TRUE(fmv_hd_index_parse(index_bin(Header{}).data(), index_bin(Header{}).size(), false, &index));
    EXPECT_EQ(index.version, 3);
    EXPECT_EQ(index.grids.size(), 3u * kGrid * kGrid);
    EXPECT_EQ(index.lbas, (std::vector<uint32_t>{100, 120, 140}));
}

class FmvHdLookup : public ::testing::Test {
protected:
    void SetUp() override { gpu_fmv_hd_shutdown(); }
    void TearDown() override { gpu_fmv_hd_shutdown(); }

    // A root with liste.txt naming one movie among lines that are ignored, the movie's index and
    // one 8 x 8 frame picture of its own colour per high-resolution frame.
    void make_movie(const Header& h) {
        const fs::path movie = dir_.path() / "intro";
        fs::create_directories(movie / "frames");
        ASSERT_TRUE(pack_files::write_bytes((dir_.path() / "liste.txt").string(),
                                            {'#', 'x', '\r', '\n', '.', '.', '\n', 'a', '/', 'b', '\n', 'c', ':', '\n',
                                             '\n', 'i', 'n', 't', 'r', 'o', '\r'}));
        ASSERT_TRUE(pack_files::write_bytes((movie / "index.bin").string(), index_bin(h)));
        for (uint32_t i = 0; i < h.n * h.f; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "%06u.png", i);
            ASSERT_TRUE(pack_files::write_png((movie / "frames" / name).string(), 8, 8,
                                              pack_files::solid(8, 8, 0x10000000u * (i + 1) | 0xFF)));
        }
    }

    // Looks the picture up until the frame with `red` shows (the threads decode meanwhile); the red
    // of the frame shown, or -1 when none showed within a wait's cap.
    int shown(const std::vector<uint32_t>& pixels, const GpuFmvPosition& at, int red) {
        GpuFmvHdFrame frame{};
        int last = -1;
        const int looks = int(std::chrono::milliseconds(testsupport::kProductWait).count() / 5);
        for (int i = 0; i < looks && last != red; ++i) {
            if (gpu_fmv_hd_lookup(pixels.data(), kPicture, kPicture, 0, &at, &frame) == 1) last = frame.pixels[0];
            else if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return last;
    }

    testsupport::ScratchDir dir_{"fmv_hd"};
    testsupport::ScopedEnv root_{"PSX_FMV_HD_DIR", dir_.path().c_str()};
};

TEST_F(FmvHdLookup, ThePictureOfEachSignatureFrameShowsItsFrameWhereTheDiscIs) {
    make_movie(Header{});
    uint64_t hd_before = 0, misses_before = 0;  // the counters outlive a shutdown
    gpu_fmv_hd_stats(&hd_before, nullptr, &misses_before);
    for (uint32_t j = 0; j < 3; ++j) {
        const GpuFmvPosition at{1000 + j, j, 0, 1, 100, int32_t(100 + 20 * j), j};
        EXPECT_EQ(shown(picture(j), at, int(0x10 * (j + 1))), int(0x10 * (j + 1))) << j;
    }
    // Frame 1's picture while the disc delivers signature frame 2's data, and outside the stream.
    GpuFmvHdFrame frame{};
    const GpuFmvPosition elsewhere{2000, 9, 0, 1, 100, 140, 9};
    EXPECT_EQ(gpu_fmv_hd_lookup(picture(1).data(), kPicture, kPicture, 0, &elsewhere, &frame), 0);
    const GpuFmvPosition other_stream{2001, 10, 0, 1, 300, 320, 10};
    EXPECT_EQ(gpu_fmv_hd_lookup(picture(0).data(), kPicture, kPicture, 0, &other_stream, &frame), 0);
    uint64_t hd = 0, queries = 0, misses = 0;
    gpu_fmv_hd_stats(&hd, &queries, &misses);
    EXPECT_GE(hd - hd_before, 3u);
    EXPECT_EQ(misses - misses_before, 2u);
    EXPECT_GT(queries, misses);
    char json[1024];
    ASSERT_GT(gpu_fmv_hd_debug_json(json, sizeof json), 0);
    EXPECT_NE(std::string(json).find("\"init\":1,\"enabled\":1,\"movies\":1,"), std::string::npos) << json;
}

TEST_F(FmvHdLookup, TimeInsideASignatureFrameAndTheResetWhenTheCycleCountGoesBack) {
    Header h;
    h.f = 2;
    h.rate_num = 1;  // one signature frame a second: its second frame from half a second on
    make_movie(h);
    const std::vector<uint32_t> first = picture(0);
    EXPECT_EQ(shown(first, GpuFmvPosition{kSecond, 1, 0, 1, 100, 100, 7}, 0x10), 0x10);
    EXPECT_EQ(shown(first, GpuFmvPosition{kSecond * 19 / 10, 2, 0, 1, 100, 100, 7}, 0x20), 0x20);
    // A savestate load took the cycle count back, still past the half second: tracking starts over.
    EXPECT_EQ(shown(first, GpuFmvPosition{kSecond * 16 / 10, 3, 0, 1, 100, 100, 7}, 0x10), 0x10);
}

TEST_F(FmvHdLookup, AMovieWhoseIndexIsNoRegularFileIsLeftOutWithoutWaiting) {
    make_movie(Header{});
    // A second movie listed first, whose index.bin is a FIFO that no writer ever opens.
    const fs::path fifo = dir_.path() / "stuck" / "index.bin";
    fs::create_directories(fifo.parent_path());
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_TRUE(pack_files::write_bytes((dir_.path() / "liste.txt").string(),
                                        {'s', 't', 'u', 'c', 'k', '\n', 'i', 'n', 't', 'r', 'o', '\n'}));
    std::atomic<bool> done{false}, hung{false};
    std::thread watchdog([&] {
        for (int i = 0; i < 2000 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (done) return;
        hung = true;  // release the reader: open the FIFO's other end
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
    });
    const GpuFmvPosition at{1000, 0, 0, 1, 100, 100, 0};
    EXPECT_EQ(shown(picture(0), at, 0x10), 0x10);
    done = true;
    watchdog.join();
    EXPECT_FALSE(hung);
    char json[1024];
    gpu_fmv_hd_debug_json(json, sizeof json);
    EXPECT_NE(std::string(json).find("\"movies\":1,"), std::string::npos) << json;
}

// A w x h RGBA picture of one colour as a PNG, its rows deflated fast.
void write_solid_png(const fs::path& path, uint32_t w, uint32_t h, const uint8_t rgba[4]) {
    std::vector<uint8_t> rows;
    rows.reserve((size_t(w) * 4 + 1) * h);
    for (uint32_t y = 0; y < h; ++y) {
        rows.push_back(0);
        for (uint32_t x = 0; x < w; ++x) rows.insert(rows.end(), rgba, rgba + 4);
    }
    uLongf length = compressBound(uLong(rows.size()));
    std::vector<uint8_t> idat(length);
    ASSERT_EQ(compress2(idat.data(), &length, rows.data(), uLong(rows.size()), 1), Z_OK);
    idat.resize(length);
    std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    const auto chunk = [&](const char* type, const std::vector<uint8_t>& data) {
        for (int s = 24; s >= 0; s -= 8) file.push_back(uint8_t(data.size() >> s));
        const size_t start = file.size();
        file.insert(file.end(), type, type + 4);
        file.insert(file.end(), data.begin(), data.end());
        const uint32_t crc = uint32_t(crc32(0, file.data() + start, uInt(file.size() - start)));
        for (int s = 24; s >= 0; s -= 8) file.push_back(uint8_t(crc >> s));
    };
    std::vector<uint8_t> ihdr;
    for (const uint32_t v : {w, h})
        for (int s = 24; s >= 0; s -= 8) ihdr.push_back(uint8_t(v >> s));
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
    chunk("IHDR", ihdr);
    chunk("IDAT", idat);
    chunk("IEND", {});
    ASSERT_TRUE(pack_files::write_bytes(path.string(), file));
}

TEST_F(FmvHdLookup, AFrameOfMoreThan16MiPixelsWithin8192ASideShows) {
    make_movie(Header{});
    const uint8_t red[4] = {0x10, 0, 0, 0xFF};
    write_solid_png(dir_.path() / "intro" / "frames" / "000000.png", 4097, 4097, red);
    GpuFmvHdFrame frame{};
    const GpuFmvPosition at{1000, 0, 0, 1, 100, 100, 0};
    int shown_width = 0;
    for (int i = 0; i < 1000 && shown_width == 0; ++i) {
        if (gpu_fmv_hd_lookup(picture(0).data(), kPicture, kPicture, 0, &at, &frame) == 1) shown_width = frame.width;
        else std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(shown_width, 4097);
    EXPECT_EQ(frame.height, 4097);
}

TEST_F(FmvHdLookup, ZeroTurnsTheModuleOff) {
    make_movie(Header{});
    testsupport::ScopedEnv off("PSX_FMV_HD_DIR", "0");
    const GpuFmvPosition at{1, 1, 0, 1, 100, 100, 1};
    GpuFmvHdFrame frame{};
    EXPECT_EQ(gpu_fmv_hd_lookup(picture(0).data(), kPicture, kPicture, 0, &at, &frame), 0);
    char json[1024];
    gpu_fmv_hd_debug_json(json, sizeof json);
    EXPECT_EQ(std::string(json).rfind("\"init\":1,\"enabled\":0,\"movies\":0,", 0), 0u) << json;
}

}  // namespace

}  // namespace fmv_hd_test
