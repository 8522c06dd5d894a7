// CHD reader on missing, damaged, truncated and unsupported files, and metadata lookups.
#include "devices/chd/chd.h"

#include "tools/chd_fixtures/chd_fixture.h"
#include "tools/chd_fixtures/chd_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace chd_errors_test {

namespace {

using chd_fixture::Disc;
using chd_fixture::TempDir;
using Bytes = std::vector<uint8_t>;

uint64_t be(const Bytes& f, size_t at, int bytes) {
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v = (v << 8) | f[at + i];
    return v;
}

void put_be(Bytes& f, size_t at, uint64_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i, v >>= 8) f[at + i] = uint8_t(v);
}

chd_error open_status(const std::string& path) {
    static int not_a_handle;
    chd_file* chd = reinterpret_cast<chd_file*>(&not_a_handle);  // must be cleared on failure
    const chd_error err = chd_open(path.c_str(), CHD_OPEN_READ, nullptr, &chd);
    if (err == CHDERR_NONE) {
        chd_close(chd);
    } else {
        EXPECT_EQ(chd, nullptr);
    }
    return err;
}

// Reads every hunk; returns the per-hunk results and fills `hunks` with the data of good reads.
std::vector<chd_error> read_all(const std::string& path, std::vector<Bytes>& hunks) {
    std::vector<chd_error> results;
    chd_file* chd = nullptr;
    EXPECT_EQ(chd_open(path.c_str(), CHD_OPEN_READ, nullptr, &chd), CHDERR_NONE);
    if (!chd) return results;
    const chd_header* h = chd_get_header(chd);
    hunks.assign(h->totalhunks, Bytes(h->hunkbytes));
    for (uint32_t n = 0; n < h->totalhunks; ++n) results.push_back(chd_read(chd, n, hunks[n].data()));
    chd_close(chd);
    return results;
}

// A chdman CD image of the test disc (skips the test without chdman).
class ChdDamage : public testing::Test {
protected:
    void SetUp() override {
        if (chd_fixture::find_chdman().empty()) GTEST_SKIP() << "chdman is not installed";
        disc_ = chd_fixture::master_disc(dir_.path(), "disc", 77);
    }
    std::string make(const std::string& codecs, uint32_t hunk_bytes = 0) {
        const std::string path = dir_.file(codecs + ".chd");
        EXPECT_TRUE(chd_fixture::chdman_createcd(dir_.file("disc.cue"), path, codecs, hunk_bytes));
        return path;
    }
    TempDir dir_{PSXZORV_TEST_TMP};
    Disc disc_;
};

TEST(ChdOpen, MissingFileAndBadArguments) {
    TempDir dir{PSXZORV_TEST_TMP};
    EXPECT_EQ(open_status(dir.file("nothing.chd")), CHDERR_FILE_NOT_FOUND);
    EXPECT_EQ(open_status(dir.file("no/such/folder.chd")), CHDERR_FILE_NOT_FOUND);
    EXPECT_EQ(open_status(dir.path()), CHDERR_INVALID_FILE);
    chd_fixture::write_file(dir.file("empty.chd"), {});
    EXPECT_EQ(open_status(dir.file("empty.chd")), CHDERR_INVALID_FILE);

    chd_file* chd = nullptr;
    EXPECT_EQ(chd_open(nullptr, CHD_OPEN_READ, nullptr, &chd), CHDERR_INVALID_PARAMETER);
    EXPECT_EQ(chd_open(dir.file("x").c_str(), CHD_OPEN_READ, nullptr, nullptr), CHDERR_INVALID_PARAMETER);
    EXPECT_EQ(chd_open(dir.file("x").c_str(), 2, nullptr, &chd), CHDERR_INVALID_PARAMETER);
    EXPECT_EQ(chd_get_header(nullptr), nullptr);
    uint8_t buf[16];
    EXPECT_EQ(chd_read(nullptr, 0, buf), CHDERR_INVALID_PARAMETER);
    EXPECT_EQ(chd_get_metadata(nullptr, 0, 0, buf, 16, nullptr, nullptr, nullptr), CHDERR_INVALID_PARAMETER);
    chd_close(nullptr);
    EXPECT_STREQ(chd_error_string(CHDERR_METADATA_NOT_FOUND), "can't find metadata");
}

// Header and chain damage on a small zstd image (no chdman needed), each with its error.
TEST(ChdOpen, DamagedHeadersAreRefusedWithTheirError) {
    TempDir dir{PSXZORV_TEST_TMP};
    Bytes data(4096 * 12);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7 / 5);
    const std::string good = dir.file("good.chd");
    ASSERT_TRUE(chd_writer::write(good, CHD_MAKE_TAG('z', 's', 't', 'd'), 4096, 512, data,
                                  {{CHD_MAKE_TAG('T', 'E', 'S', 'T'), 0, {'a', 'b', 0}}}));
    const Bytes original = chd_fixture::read_file(good);
    ASSERT_EQ(open_status(good), CHDERR_NONE);
    const uint64_t file_size = original.size();

    struct Case {
        const char* name;
        std::function<void(Bytes&)> damage;
        chd_error expected;
    };
    const Case cases[] = {
        {"magic", [](Bytes& f) { f[0] = 'X'; }, CHDERR_INVALID_FILE},
        {"version 4", [](Bytes& f) { put_be(f, 12, 4, 4); }, CHDERR_UNSUPPORTED_VERSION},
        {"version 6", [](Bytes& f) { put_be(f, 12, 6, 4); }, CHDERR_UNSUPPORTED_VERSION},
        {"header length", [](Bytes& f) { put_be(f, 8, 100, 4); }, CHDERR_INVALID_FILE},
        {"hunk size 0", [](Bytes& f) { put_be(f, 56, 0, 4); }, CHDERR_INVALID_FILE},
        {"huge hunk size", [](Bytes& f) { put_be(f, 56, 0xFFFFFFF0u, 4); }, CHDERR_INVALID_FILE},
        {"unit size 0", [](Bytes& f) { put_be(f, 60, 0, 4); }, CHDERR_INVALID_FILE},
        {"unknown codec", [](Bytes& f) { put_be(f, 16, CHD_MAKE_TAG('a', 'b', 'c', 'd'), 4); }, CHDERR_CODEC_ERROR},
        {"parent", [](Bytes& f) { f[110] = 1; }, CHDERR_REQUIRES_PARENT},
        {"huge logical size", [](Bytes& f) { put_be(f, 32, ~0ull, 8); }, CHDERR_INVALID_FILE},
        {"map past the end", [=](Bytes& f) { put_be(f, 40, file_size, 8); }, CHDERR_INVALID_FILE},
        {"metadata past the end", [=](Bytes& f) { put_be(f, 48, file_size - 4, 8); }, CHDERR_INVALID_FILE},
        {"metadata chain loop", [](Bytes& f) { put_be(f, be(f, 48, 8) + 8, be(f, 48, 8), 8); }, CHDERR_INVALID_FILE},
        {"metadata length", [](Bytes& f) { put_be(f, be(f, 48, 8) + 5, 0xFFFFFF, 3); }, CHDERR_INVALID_FILE},
        {"map length", [](Bytes& f) { put_be(f, be(f, 40, 8), 0xFFFFFFFF, 4); }, CHDERR_INVALID_FILE},
        {"map CRC", [](Bytes& f) { f[be(f, 40, 8) + 10] ^= 0x40; }, CHDERR_DECOMPRESSION_ERROR},
    };
    for (const Case& c : cases) {
        Bytes f = original;
        c.damage(f);
        chd_fixture::write_file(dir.file("bad.chd"), f);
        EXPECT_EQ(open_status(dir.file("bad.chd")), c.expected) << c.name;
    }
}

TEST_F(ChdDamage, TruncatedCompressedImagesDoNotOpen) {
    const Bytes original = chd_fixture::read_file(make("cdlz,cdzl,cdfl"));
    for (size_t size : {size_t(0), size_t(15), size_t(100), size_t(124), original.size() / 2, original.size() - 1}) {
        chd_fixture::write_file(dir_.file("cut.chd"), Bytes(original.begin(), original.begin() + long(size)));
        EXPECT_NE(open_status(dir_.file("cut.chd")), CHDERR_NONE) << size;
    }
}

TEST_F(ChdDamage, TruncatedUncompressedImageFailsOnlyTheMissingHunks) {
    const std::string path = make("none");
    std::vector<Bytes> good;
    const std::vector<chd_error> before = read_all(path, good);
    Bytes f = chd_fixture::read_file(path);
    const size_t hunk_bytes = size_t(be(f, 56, 4));
    ASSERT_GT(f.size(), hunk_bytes / 2);
    f.resize(f.size() - hunk_bytes / 2);
    chd_fixture::write_file(path, f);
    std::vector<Bytes> hunks;
    const std::vector<chd_error> after = read_all(path, hunks);
    ASSERT_EQ(after.size(), before.size());
    for (size_t n = 0; n + 1 < after.size(); ++n) {
        ASSERT_EQ(after[n], CHDERR_NONE) << n;
        EXPECT_EQ(hunks[n], good[n]) << n;
    }
    EXPECT_EQ(after.back(), CHDERR_READ_ERROR);
}

TEST_F(ChdDamage, UncompressedMapEntryZeroReadsAsZeros) {
    const std::string path = make("none");
    Bytes f = chd_fixture::read_file(path);
    put_be(f, be(f, 40, 8) + 4 * 3, 0, 4);
    chd_fixture::write_file(path, f);
    std::vector<Bytes> hunks;
    const std::vector<chd_error> results = read_all(path, hunks);
    ASSERT_GT(results.size(), 4u);
    EXPECT_EQ(results[3], CHDERR_NONE);
    EXPECT_EQ(hunks[3], Bytes(hunks[3].size(), 0));
    EXPECT_NE(hunks[2], Bytes(hunks[2].size(), 0));
}

// Any single damaged byte of a compressed map (header or Huffman stream) stops the open.
TEST_F(ChdDamage, EveryCorruptMapByteIsRefused) {
    const std::string path = make("cdlz,cdzl,cdfl", 9792);
    const Bytes original = chd_fixture::read_file(path);
    const size_t map = size_t(be(original, 40, 8));
    ASSERT_LT(map, original.size());
    for (size_t at = map; at < original.size(); ++at) {
        if (at == map + 15) continue;  // the reserved byte
        Bytes f = original;
        f[at] ^= 0xFF;  // every byte holds at least one used bit; the last may end in padding
        chd_fixture::write_file(dir_.file("bad.chd"), f);
        EXPECT_NE(open_status(dir_.file("bad.chd")), CHDERR_NONE) << "map byte " << at - map;
    }
}

// A damaged byte inside the hunk data fails the hunk holding it (and the hunks that repeat it)
// with a clear error; every other hunk still reads back unchanged.
void expect_damage_confined(const std::string& path, const std::string& scratch) {
    std::vector<Bytes> good;
    for (chd_error e : read_all(path, good)) ASSERT_EQ(e, CHDERR_NONE);
    const Bytes original = chd_fixture::read_file(path);
    const uint64_t map = be(original, 40, 8);
    for (int step = 1; step < 16; ++step) {
        const size_t at = size_t(map * step / 16);
        Bytes f = original;
        for (size_t i = at; i < at + 3; ++i) f[i] ^= 0xA5;
        chd_fixture::write_file(scratch, f);
        std::vector<Bytes> hunks;
        const std::vector<chd_error> results = read_all(scratch, hunks);
        ASSERT_EQ(results.size(), good.size());
        size_t failed = 0;
        for (size_t n = 0; n < results.size(); ++n) {
            if (results[n] != CHDERR_NONE) {
                EXPECT_EQ(results[n], CHDERR_DECOMPRESSION_ERROR) << "offset " << at << " hunk " << n;
                ++failed;
            } else {
                EXPECT_EQ(hunks[n], good[n]) << "offset " << at << " hunk " << n << " read back wrong data";
            }
        }
        EXPECT_GE(failed, 1u) << "offset " << at;
    }
}

TEST_F(ChdDamage, CorruptHunkDataIsDetected) {
    for (const char* codecs : {"cdlz", "cdzl", "cdfl"}) {
        SCOPED_TRACE(codecs);
        expect_damage_confined(make(codecs, 9792), dir_.file("bad.chd"));
    }
}

// Odd hunks are random and stay stored uncompressed: there only the hunk CRC can see the damage.
TEST(ChdZstdDamage, CorruptHunkDataIsDetected) {
    TempDir dir{PSXZORV_TEST_TMP};
    Bytes data(4096 * 24);
    std::mt19937 rng(3);
    for (size_t i = 0; i < data.size(); ++i) data[i] = (i / 4096) % 2 ? uint8_t(rng()) : uint8_t((i * i) >> 9);
    ASSERT_TRUE(chd_writer::write(dir.file("z.chd"), CHD_MAKE_TAG('z', 's', 't', 'd'), 4096, 512, data, {}));
    expect_damage_confined(dir.file("z.chd"), dir.file("bad.chd"));
}

TEST_F(ChdDamage, HunkIndexOutOfRange) {
    chd_file* chd = nullptr;
    ASSERT_EQ(chd_open(make("cdzl").c_str(), CHD_OPEN_READ, nullptr, &chd), CHDERR_NONE);
    const chd_header* h = chd_get_header(chd);
    Bytes buf(h->hunkbytes);
    EXPECT_EQ(chd_read(chd, h->totalhunks - 1, buf.data()), CHDERR_NONE);
    EXPECT_EQ(chd_read(chd, h->totalhunks, buf.data()), CHDERR_HUNK_OUT_OF_RANGE);
    EXPECT_EQ(chd_read(chd, 0xFFFFFFFFu, buf.data()), CHDERR_HUNK_OUT_OF_RANGE);
    chd_close(chd);
}

TEST_F(ChdDamage, ImageWithAParentIsRefused) {
    const std::string parent = make("cdzl");
    const std::string child = dir_.file("child.chd");
    ASSERT_TRUE(chd_fixture::chdman_createcd(dir_.file("disc.cue"), child, "cdzl", 0, parent));
    EXPECT_EQ(open_status(child), CHDERR_REQUIRES_PARENT);
}

TEST_F(ChdDamage, MetadataLookups) {
    chd_file* chd = nullptr;
    ASSERT_EQ(chd_open(make("cdlz").c_str(), CHD_OPEN_READ, nullptr, &chd), CHDERR_NONE);
    char text[256] = {};
    uint32_t len = 0, tag = 0;
    uint8_t flags = 0;
    ASSERT_EQ(chd_get_metadata(chd, CDROM_TRACK_METADATA2_TAG, 1, text, 255, &len, &tag, &flags), CHDERR_NONE);
    const std::string full(text);
    EXPECT_EQ(full.rfind("TRACK:2 TYPE:MODE2_RAW ", 0), 0u) << full;
    EXPECT_EQ(tag, CDROM_TRACK_METADATA2_TAG);
    EXPECT_GE(len, full.size());

    // A short buffer gets a prefix; the length result is still the whole entry.
    char small[8];
    uint32_t small_len = 0;
    ASSERT_EQ(chd_get_metadata(chd, CDROM_TRACK_METADATA2_TAG, 1, small, 8, &small_len, nullptr, nullptr),
              CHDERR_NONE);
    EXPECT_EQ(std::string(small, 8), full.substr(0, 8));
    EXPECT_EQ(small_len, len);

    // Tag 0 matches every entry in chain order.
    ASSERT_EQ(chd_get_metadata(chd, 0, 2, text, 255, &len, &tag, nullptr), CHDERR_NONE);
    EXPECT_EQ(tag, CDROM_TRACK_METADATA2_TAG);
    EXPECT_EQ(std::string(text).rfind("TRACK:3 TYPE:AUDIO ", 0), 0u);

    EXPECT_EQ(chd_get_metadata(chd, CDROM_TRACK_METADATA2_TAG, 3, text, 255, &len, nullptr, nullptr),
              CHDERR_METADATA_NOT_FOUND);
    EXPECT_EQ(chd_get_metadata(chd, CDROM_TRACK_METADATA_TAG, 0, text, 255, &len, nullptr, nullptr),
              CHDERR_METADATA_NOT_FOUND);
    chd_close(chd);
}

}  // namespace

}  // namespace chd_errors_test
