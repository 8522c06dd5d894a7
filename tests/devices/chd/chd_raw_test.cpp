// CHD reader on raw (non-CD) images: the plain zlib, LZMA, zstd and FLAC codecs and stored hunks.
#include "devices/chd/chd.h"

#include "tools/chd_fixtures/chd_fixture.h"
#include "tools/chd_fixtures/chd_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace chd_raw_test {

namespace {

using chd_fixture::TempDir;

// Hunks of random bytes, zeros (repeated hunks), low-entropy bytes, and 16-bit stereo tones in
// little- and big-endian order, so that every codec wins somewhere and some hunks stay stored.
std::vector<uint8_t> make_raw_data(uint32_t hunk_bytes, uint32_t hunks, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> data(size_t(hunk_bytes) * hunks);
    for (uint32_t h = 0; h < hunks; ++h) {
        uint8_t* p = &data[size_t(h) * hunk_bytes];
        switch (h % 5) {
        case 0:
            for (uint32_t i = 0; i < hunk_bytes; ++i) p[i] = uint8_t(rng());
            break;
        case 1:
            break;
        case 2:
            for (uint32_t i = 0; i < hunk_bytes; ++i) p[i] = uint8_t(rng() % 3);
            break;
        default:
            for (uint32_t s = 0; s < hunk_bytes / 4; ++s) {
                const auto v = uint16_t(int16_t(9000.0 * std::sin(0.03 * double(h * hunk_bytes / 4 + s))));
                const bool big = h % 5 == 4;
                for (int ch = 0; ch < 2; ++ch) {
                    p[s * 4 + ch * 2] = uint8_t(big ? v >> 8 : v);
                    p[s * 4 + ch * 2 + 1] = uint8_t(big ? v : v >> 8);
                }
            }
            break;
        }
    }
    return data;
}

void expect_hunks_match(const std::string& path, const std::vector<uint8_t>& data, uint32_t hunk_bytes) {
    chd_file* chd = nullptr;
    ASSERT_EQ(chd_open(path.c_str(), CHD_OPEN_READ, nullptr, &chd), CHDERR_NONE);
    const chd_header* h = chd_get_header(chd);
    EXPECT_EQ(h->hunkbytes, hunk_bytes);
    EXPECT_EQ(h->logicalbytes, data.size());
    ASSERT_EQ(uint64_t(h->totalhunks) * hunk_bytes, data.size());
    std::vector<uint8_t> hunk(hunk_bytes);
    for (uint32_t n = 0; n < h->totalhunks; ++n) {
        ASSERT_EQ(chd_read(chd, n, hunk.data()), CHDERR_NONE) << "hunk " << n;
        ASSERT_EQ(std::memcmp(hunk.data(), &data[size_t(n) * hunk_bytes], hunk_bytes), 0) << "hunk " << n;
    }
    chd_close(chd);
}

struct RawCase {
    const char* codecs;
    uint32_t hunk_bytes;
};

class ChdRawCodecs : public testing::TestWithParam<RawCase> {};

TEST_P(ChdRawCodecs, EveryHunkMatchesTheInput) {
    if (chd_fixture::find_chdman().empty()) GTEST_SKIP() << "chdman is not installed";
    TempDir dir{PSXZORV_TEST_TMP};
    const uint32_t hunk_bytes = GetParam().hunk_bytes;
    const std::vector<uint8_t> data = make_raw_data(hunk_bytes, 40, hunk_bytes);
    chd_fixture::write_file(dir.file("raw.bin"), data);
    ASSERT_TRUE(chd_fixture::run_program({chd_fixture::find_chdman(), "createraw", "-f", "-i", dir.file("raw.bin"),
                                          "-o", dir.file("raw.chd"), "-hs", std::to_string(hunk_bytes), "-us",
                                          "512", "-c", GetParam().codecs}));
    expect_hunks_match(dir.file("raw.chd"), data, hunk_bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Codecs, ChdRawCodecs,
    testing::Values(RawCase{"zlib", 4096}, RawCase{"lzma", 4096}, RawCase{"flac", 4096}, RawCase{"flac", 16384},
                    RawCase{"lzma,zlib,flac", 16384}, RawCase{"huff", 4096},
                    RawCase{"huff", 16384}, RawCase{"none", 4096}),
    [](const testing::TestParamInfo<RawCase>& info) {
        std::string name = info.param.codecs;
        for (char& c : name)
            if (c == ',') c = '_';
        return name + "_" + std::to_string(info.param.hunk_bytes);
    });

// chdman 0.251 has no zstd: these images come from the fixture writer.
TEST(ChdRaw, ZstdHunksMatchTheInput) {
    TempDir dir{PSXZORV_TEST_TMP};
    for (uint32_t hunk_bytes : {4096u, 16384u}) {
        const std::vector<uint8_t> data = make_raw_data(hunk_bytes, 40, 7);
        ASSERT_TRUE(chd_writer::write(dir.file("z.chd"), CHD_MAKE_TAG('z', 's', 't', 'd'), hunk_bytes, 512, data, {}));
        expect_hunks_match(dir.file("z.chd"), data, hunk_bytes);
    }
}

}  // namespace

}  // namespace chd_raw_test
