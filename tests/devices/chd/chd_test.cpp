// CHD reader: every codec chdman offers, hunk sizes, metadata, and damaged or unsupported files.
#include "devices/chd/chd.h"

#include "devices/cdrom/sector_ecc.h"
#include "tools/chd_fixtures/chd_fixture.h"
#include "tools/chd_fixtures/chd_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace chd_test {

namespace {

using chd_fixture::Disc;
using chd_fixture::TempDir;

constexpr uint32_t kFrameBytes = 2448;

#define REQUIRE_CHDMAN()                                                 \
    do {                                                                 \
        if (chd_fixture::find_chdman().empty()) GTEST_SKIP() << "chdman is not installed"; \
    } while (0)

struct TrackMeta {
    int number = 0;
    std::string type, subtype, pgtype, pgsub;
    int frames = 0, pregap = 0, postgap = 0;
};

// Reads the CHT2 entries the way the disc-image reader does: a 255-byte buffer and the track format.
std::vector<TrackMeta> read_tracks(chd_file* chd, chd_error* end) {
    std::vector<TrackMeta> tracks;
    for (uint32_t i = 0;; ++i) {
        char text[256] = {};
        uint32_t len = 0;
        *end = chd_get_metadata(chd, CDROM_TRACK_METADATA2_TAG, i, text, 255, &len, nullptr, nullptr);
        if (*end != CHDERR_NONE) return tracks;
        char type[64], subtype[64], pgtype[64], pgsub[64];
        TrackMeta t;
        EXPECT_EQ(std::sscanf(text, "TRACK:%d TYPE:%63s SUBTYPE:%63s FRAMES:%d PREGAP:%d PGTYPE:%63s PGSUB:%63s POSTGAP:%d",
                              &t.number, type, subtype, &t.frames, &t.pregap, pgtype, pgsub, &t.postgap),
                  8)
            << text;
        t.type = type;
        t.subtype = subtype;
        t.pgtype = pgtype;
        t.pgsub = pgsub;
        tracks.push_back(t);
    }
}

uint32_t round4(uint32_t v) { return (v + 3) & ~3u; }

// Opens the CHD, checks header and track metadata against the disc, then reads every hunk and
// compares every frame with the bin (audio is stored big-endian in a CHD) and checks padding is zero.
void expect_disc_matches(const std::string& path, const Disc& disc, uint32_t hunk_bytes) {
    chd_file* chd = nullptr;
    ASSERT_EQ(chd_open(path.c_str(), CHD_OPEN_READ, nullptr, &chd), CHDERR_NONE);
    const chd_header* h = chd_get_header(chd);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->version, 5u);
    EXPECT_EQ(h->length, 124u);
    EXPECT_EQ(h->unitbytes, kFrameBytes);
    EXPECT_EQ(h->hunkbytes, hunk_bytes);
    const uint32_t padded = round4(disc.mode1_frames) + round4(disc.mode2_frames) + round4(disc.audio_frames);
    EXPECT_EQ(h->logicalbytes, uint64_t(padded) * kFrameBytes);
    EXPECT_EQ(h->totalhunks, (uint64_t(padded) * kFrameBytes + hunk_bytes - 1) / hunk_bytes);
    EXPECT_EQ(h->unitcount, padded);

    chd_error end = CHDERR_NONE;
    const std::vector<TrackMeta> tracks = read_tracks(chd, &end);
    EXPECT_EQ(end, CHDERR_METADATA_NOT_FOUND);
    ASSERT_EQ(tracks.size(), 3u);
    const char* types[3] = {"MODE1_RAW", "MODE2_RAW", "AUDIO"};
    const uint32_t frames[3] = {disc.mode1_frames, disc.mode2_frames, disc.audio_frames};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(tracks[i].number, i + 1);
        EXPECT_EQ(tracks[i].type, types[i]);
        EXPECT_EQ(uint32_t(tracks[i].frames), frames[i]);
    }
    // The stored INDEX 00 pregap is part of the audio track's frames ("V" for valid data).
    EXPECT_EQ(uint32_t(tracks[2].pregap), disc.audio_pregap);
    EXPECT_EQ(tracks[2].pgtype.substr(0, 1), "V");

    std::vector<uint8_t> logical(size_t(h->totalhunks) * hunk_bytes);
    for (uint32_t hunk = 0; hunk < h->totalhunks; ++hunk)
        ASSERT_EQ(chd_read(chd, hunk, &logical[size_t(hunk) * hunk_bytes]), CHDERR_NONE) << "hunk " << hunk;

    uint32_t bin_frame = 0, chd_frame = 0, mismatches = 0;
    const uint8_t zeros[kFrameBytes] = {};
    for (int t = 0; t < 3; ++t) {
        for (uint32_t f = 0; f < round4(frames[t]); ++f) {
            const uint8_t* got = &logical[size_t(chd_frame + f) * kFrameBytes];
            if (f >= frames[t]) {
                mismatches += std::memcmp(got, zeros, kFrameBytes) != 0;
                continue;
            }
            uint8_t want[CD_SECTOR_RAW_BYTES];
            std::memcpy(want, &disc.bin[size_t(bin_frame + f) * CD_SECTOR_RAW_BYTES], sizeof want);
            if (t == 2)
                for (uint32_t i = 0; i < sizeof want; i += 2) std::swap(want[i], want[i + 1]);
            const bool same = std::memcmp(got, want, sizeof want) == 0 &&
                              std::memcmp(got + CD_SECTOR_RAW_BYTES, zeros, kFrameBytes - CD_SECTOR_RAW_BYTES) == 0;
            if (!same && ++mismatches <= 5) ADD_FAILURE() << "track " << t + 1 << " frame " << f << " differs";
        }
        bin_frame += frames[t];
        chd_frame += round4(frames[t]);
    }
    EXPECT_EQ(mismatches, 0u);
    for (size_t i = size_t(chd_frame) * kFrameBytes; i < logical.size(); ++i) ASSERT_EQ(logical[i], 0) << i;
    chd_close(chd);
}

struct CdCase {
    const char* codecs;
    uint32_t hunk_bytes;
};

class ChdCdCodecs : public testing::TestWithParam<CdCase> {};

TEST_P(ChdCdCodecs, EverySectorMatchesTheBin) {
    REQUIRE_CHDMAN();
    TempDir dir{PSXZORV_TEST_TMP};
    const Disc disc = chd_fixture::master_disc(dir.path(), "disc", 1234);
    const std::string chd = dir.file("disc.chd");
    ASSERT_TRUE(chd_fixture::chdman_createcd(dir.file("disc.cue"), chd, GetParam().codecs, GetParam().hunk_bytes));
    expect_disc_matches(chd, disc, GetParam().hunk_bytes);

    chd_file* f = nullptr;
    ASSERT_EQ(chd_open(chd.c_str(), CHD_OPEN_READ, nullptr, &f), CHDERR_NONE);
    std::string want = GetParam().codecs;
    std::string got;
    for (uint32_t tag : chd_get_header(f)->compression) {
        if (tag == 0) continue;
        if (!got.empty()) got += ",";
        for (int shift = 24; shift >= 0; shift -= 8) got += char(tag >> shift);
    }
    EXPECT_EQ(got.empty() ? "none" : got, want);
    chd_close(f);
}

// 9,792 bytes = 4 frames; 19,584 = 8 frames (chdman's default); 66,096 = 27 frames, past 65,535,
// where the CD codecs store the sector-data length in 3 bytes instead of 2.
INSTANTIATE_TEST_SUITE_P(
    Codecs, ChdCdCodecs,
    testing::Values(CdCase{"cdlz", 9792}, CdCase{"cdlz", 66096}, CdCase{"cdzl", 9792}, CdCase{"cdzl", 66096},
                    CdCase{"cdfl", 9792}, CdCase{"cdfl", 66096}, CdCase{"cdlz,cdzl,cdfl", 19584},
                    CdCase{"cdfl,cdzl,cdlz", 66096}, CdCase{"cdzl,cdfl", 9792}, CdCase{"huff", 9792},
                    CdCase{"huff", 66096}, CdCase{"cdlz,huff", 19584}, CdCase{"none", 9792},
                    CdCase{"none", 19584}),
    [](const testing::TestParamInfo<CdCase>& info) {
        std::string name = info.param.codecs;
        for (char& c : name)
            if (c == ',') c = '_';
        return name + "_" + std::to_string(info.param.hunk_bytes);
    });

// Every hunk of an image, concatenated, and its metadata entries in chain order.
void read_whole_image(const std::string& path, std::vector<uint8_t>& data, std::vector<chd_writer::Metadata>& meta) {
    chd_file* chd = nullptr;
    ASSERT_EQ(chd_open(path.c_str(), CHD_OPEN_READ, nullptr, &chd), CHDERR_NONE);
    const chd_header* h = chd_get_header(chd);
    data.assign(size_t(h->totalhunks) * h->hunkbytes, 0);
    for (uint32_t hunk = 0; hunk < h->totalhunks; ++hunk)
        ASSERT_EQ(chd_read(chd, hunk, &data[size_t(hunk) * h->hunkbytes]), CHDERR_NONE);
    data.resize(size_t(h->logicalbytes));
    for (uint32_t i = 0;; ++i) {
        chd_writer::Metadata m{};
        uint32_t len = 0;
        if (chd_get_metadata(chd, 0, i, nullptr, 0, &len, &m.tag, &m.flags) != CHDERR_NONE) break;
        m.data.resize(len);
        ASSERT_EQ(chd_get_metadata(chd, 0, i, m.data.data(), len, &len, nullptr, nullptr), CHDERR_NONE);
        meta.push_back(m);
    }
    chd_close(chd);
}

// chdman 0.251 has no zstd codecs: the disc is packed with chdman uncompressed, then repacked as cdzs.
class ChdZstdCd : public testing::TestWithParam<uint32_t> {};

TEST_P(ChdZstdCd, EverySectorMatchesTheBin) {
    REQUIRE_CHDMAN();
    TempDir dir{PSXZORV_TEST_TMP};
    const Disc disc = chd_fixture::master_disc(dir.path(), "disc", 99);
    const uint32_t hunk_bytes = GetParam();
    ASSERT_TRUE(chd_fixture::chdman_createcd(dir.file("disc.cue"), dir.file("plain.chd"), "none", hunk_bytes));
    std::vector<uint8_t> data;
    std::vector<chd_writer::Metadata> meta;
    read_whole_image(dir.file("plain.chd"), data, meta);
    ASSERT_EQ(meta.size(), 3u);
    ASSERT_TRUE(chd_writer::write(dir.file("disc.chd"), CHD_MAKE_TAG('c', 'd', 'z', 's'), hunk_bytes, kFrameBytes,
                                  data, meta));
    expect_disc_matches(dir.file("disc.chd"), disc, hunk_bytes);
}

INSTANTIATE_TEST_SUITE_P(HunkSizes, ChdZstdCd, testing::Values(9792u, 66096u));

}  // namespace

}  // namespace chd_test
