// Upload tracking of hash-named packs: fragments cut by overwrites, wrapping uploads, serials, the
// debug listing, and the "HDT1" blob's rules.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "gpu/textures/hd_texture_pack.h"
#include "pack_files.h"
#include "support/scratch_dir.h"

namespace hd_texture_tracking_test {

namespace {

class HdTracking : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(pack_files::write_png(dir_.file("1-2.png"), 1, 1, pack_files::solid(1, 1, 0xFFFFFFFF)));
        char message[256];
        ASSERT_EQ(hd_texture_pack_create(dir_.path().c_str(), &pack_, message, sizeof message), 1) << message;
    }
    void TearDown() override { hd_texture_pack_destroy(pack_); }

    uint32_t upload(int x, int y, uint32_t w, uint32_t h, uint16_t fill = 1) {
        std::vector<uint16_t> words(size_t(w) * h, fill);
        uint32_t hash = 0;
        EXPECT_EQ(hd_texture_pack_track_upload(pack_, x, y, w, h, words.data(), words.size(), &hash), 1);
        return hash;
    }
    std::string listing(int x, int y, size_t size = 4096, int* count = nullptr) {
        std::vector<char> buffer(size, 'z');
        const int n = hd_texture_pack_debug_uploads_at(pack_, x, y, buffer.data(), buffer.size());
        if (count != nullptr) *count = n;
        return buffer.data();
    }
    std::vector<uint8_t> save() {
        uint8_t* blob = nullptr;
        size_t size = 0;
        if (!hd_texture_pack_tracking_state_save(pack_, &blob, &size)) return {};
        std::vector<uint8_t> out(blob, blob + size);
        std::free(blob);
        return out;
    }

    testsupport::ScratchDir dir_{"hd_tracking"};
    HdTexturePack* pack_ = nullptr;
};

TEST_F(HdTracking, AWrappingUploadIsFourFragments) {
    upload(1000, 500, 48, 20);
    EXPECT_EQ(listing(1010, 505),
              "{\"serial\":1,\"hash\":\"" + [] {
                  char h[9];
                  std::vector<uint16_t> w(48 * 20, 1);
                  std::snprintf(h, sizeof h, "%08x", hd_texture_crc32_words_le(w.data(), w.size()));
                  return std::string(h);
              }() + "\",\"w\":48,\"h\":20,\"rect\":[1000,500,24,12],\"src\":[0,0],\"in_pack\":0}");
    const struct {
        int x, y;
        const char* rect;
    } cases[] = {{5, 505, "[0,500,24,12],\"src\":[24,0]"},
                 {1001, 3, "[1000,0,24,8],\"src\":[0,12]"},
                 {23, 7, "[0,0,24,8],\"src\":[24,12]"}};
    for (const auto& c : cases) EXPECT_NE(listing(c.x, c.y).find(c.rect), std::string::npos) << c.x;
    EXPECT_EQ(listing(500, 200), "");
}

TEST_F(HdTracking, OverwritesCutFragmentsAndDropEmptiedUploads) {
    upload(0, 0, 64, 64);
    hd_texture_pack_invalidate(pack_, 16, 16, 8, 8);
    const struct {
        int x, y;
        const char* rect;
    } pieces[] = {{0, 0, "[0,0,64,16],\"src\":[0,0]"},
                  {0, 30, "[0,24,64,40],\"src\":[0,24]"},
                  {0, 16, "[0,16,16,8],\"src\":[0,16]"},
                  {30, 16, "[24,16,40,8],\"src\":[24,16]"}};
    for (const auto& p : pieces) EXPECT_NE(listing(p.x, p.y).find(p.rect), std::string::npos) << p.rect;
    EXPECT_EQ(listing(17, 17), "");
    for (const auto& bad : {std::array<uint32_t, 2>{0, 8}, {1025, 8}, {8, 0}, {8, 513}}) {
        hd_texture_pack_invalidate(pack_, 0, 0, bad[0], bad[1]);
        EXPECT_NE(listing(0, 0).find("[0,0,64,16]"), std::string::npos);
    }
    upload(0, 0, 64, 64);
    EXPECT_EQ(hd_texture_pack_tracking_upload_count(pack_), 1u);
    EXPECT_NE(listing(0, 0).find("\"serial\":2"), std::string::npos);
    hd_texture_pack_reset_tracking(pack_);
    EXPECT_EQ(hd_texture_pack_tracking_upload_count(pack_), 0u);
    upload(0, 0, 4, 4);
    EXPECT_NE(listing(0, 0).find("\"serial\":3"), std::string::npos);
}

TEST_F(HdTracking, ListingStopsAtTheLastWholeObject) {
    upload(0, 0, 8, 8);
    upload(4, 4, 8, 8);
    int count = -1;
    const std::string both = listing(5, 1, 4096, &count);
    EXPECT_EQ(count, 1);  // the newer upload does not hold (5, 1)
    const std::string full = listing(2, 2, 4096, &count);
    EXPECT_EQ(count, 1);
    upload(100, 100, 8, 8);
    upload(104, 100, 8, 8);
    const std::string two = listing(103, 100, 4096, &count);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(listing(105, 100, 10, &count), "");
    EXPECT_EQ(count, 0);
    char untouched[4] = "abc";
    EXPECT_EQ(hd_texture_pack_debug_uploads_at(pack_, 0, 0, untouched, 0), 0);
    EXPECT_STREQ(untouched, "abc");
}

TEST_F(HdTracking, BlobRoundTripsAndCarriesSerials) {
    upload(1000, 500, 48, 20);
    upload(0, 0, 64, 64);
    hd_texture_pack_invalidate(pack_, 16, 16, 8, 8);
    const std::vector<uint8_t> blob = save();
    // The second upload took the wrapping one's fragment at (0, 0): three and four fragments.
    ASSERT_EQ(blob.size(), 24u + 20 * 2 + 12 * (3 + 4));
    EXPECT_EQ(std::memcmp(blob.data(), "HDT1", 4), 0);
    HdTexturePack* other = nullptr;
    ASSERT_EQ(hd_texture_pack_create(dir_.path().c_str(), &other, nullptr, 0), 1);
    ASSERT_EQ(hd_texture_pack_tracking_state_load(other, blob.data(), blob.size()), 1);
    EXPECT_EQ(hd_texture_pack_tracking_upload_count(other), 2u);
    uint8_t* again = nullptr;
    size_t size = 0;
    ASSERT_EQ(hd_texture_pack_tracking_state_save(other, &again, &size), 1);
    EXPECT_EQ(std::vector<uint8_t>(again, again + size), blob);
    std::free(again);
    std::vector<uint16_t> words(4, 9);
    hd_texture_pack_track_upload(other, 500, 300, 2, 2, words.data(), 4, nullptr);
    char text[512];
    hd_texture_pack_debug_uploads_at(other, 500, 300, text, sizeof text);
    EXPECT_NE(std::string(text).find("\"serial\":3"), std::string::npos);
    hd_texture_pack_destroy(other);
}

std::vector<uint8_t> header(uint64_t next, uint32_t count, uint32_t version = 1, uint32_t reserved = 0) {
    std::vector<uint8_t> b = {'H', 'D', 'T', '1'};
    auto put = [&](uint64_t v, int n) {
        for (int i = 0; i < n; ++i) b.push_back(uint8_t(v >> (8 * i)));
    };
    put(version, 4);
    put(next, 8);
    put(count, 4);
    put(reserved, 4);
    return b;
}

void add_upload(std::vector<uint8_t>& b, uint64_t serial, uint16_t w, uint16_t h,
                const std::vector<std::array<uint16_t, 6>>& fragments) {
    auto put = [&](uint64_t v, int n) {
        for (int i = 0; i < n; ++i) b.push_back(uint8_t(v >> (8 * i)));
    };
    put(serial, 8);
    put(0x1234, 4);
    put(w, 2);
    put(h, 2);
    put(fragments.size(), 4);
    for (const auto& f : fragments) {
        for (const uint16_t v : f) put(v, 2);
    }
}

TEST_F(HdTracking, BlobRules) {
    auto with = [](uint64_t next, std::initializer_list<std::pair<uint64_t, std::vector<std::array<uint16_t, 6>>>> ups) {
        std::vector<uint8_t> b = header(next, uint32_t(ups.size()));
        for (const auto& [serial, frags] : ups) add_upload(b, serial, 8, 8, frags);
        return b;
    };
    std::vector<uint8_t> trailing = header(1, 0);
    trailing.push_back(0);
    std::vector<uint8_t> short_blob = header(1, 0);
    short_blob.pop_back();
    const struct {
        const char* name;
        std::vector<uint8_t> blob;
        int valid;
    } cases[] = {
        {"empty", header(1, 0), 1},
        {"next serial 0", header(0, 0), 0},
        {"version 2", header(1, 0, 2), 0},
        {"reserved", header(1, 0, 1, 1), 0},
        {"trailing byte", trailing, 0},
        {"short", short_blob, 0},
        {"one upload", with(2, {{1, {{0, 0, 8, 8, 0, 0}}}}), 1},
        {"serial equals next", with(1, {{1, {{0, 0, 8, 8, 0, 0}}}}), 0},
        {"shared serial", with(5, {{1, {{0, 0, 8, 8, 0, 0}}}, {1, {{20, 0, 8, 8, 0, 0}}}}), 0},
        {"overlapping fragments", with(5, {{1, {{0, 0, 4, 8, 0, 0}, {3, 0, 4, 8, 3, 0}}}}), 0},
        {"fragment past its image", with(5, {{1, {{0, 0, 8, 8, 1, 0}}}}), 0},
        {"fragment past VRAM", with(5, {{1, {{1020, 0, 8, 8, 0, 0}}}}), 0},
        {"no fragments", with(5, {{1, {}}}), 0},
        {"too many uploads", header(9000, 8193), 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hd_texture_pack_tracking_state_check(c.blob.data(), c.blob.size()), c.valid) << c.name;
        upload(300, 300, 2, 2);
        EXPECT_EQ(hd_texture_pack_tracking_state_load(pack_, c.blob.data(), c.blob.size()), c.valid) << c.name;
        if (!c.valid) {
            EXPECT_NE(listing(300, 300), "") << c.name << " changed the tracking";
        }
    }
    EXPECT_EQ(hd_texture_pack_tracking_state_check(nullptr, 0), 0);
}

TEST_F(HdTracking, EightThousandOneHundredNinetyThreeUploadsCannotBeSaved) {
    // Uploads of one word each on distinct words, so none cuts another.
    uint16_t word = 5;
    for (int i = 0; i < 8192; ++i)
        ASSERT_EQ(hd_texture_pack_track_upload(pack_, i % 1024, i / 1024, 1, 1, &word, 1, nullptr), 1);
    EXPECT_EQ(save().size(), 24u + 8192 * 32);
    ASSERT_EQ(hd_texture_pack_track_upload(pack_, 0, 100, 1, 1, &word, 1, nullptr), 1);
    uint8_t* blob = reinterpret_cast<uint8_t*>(1);
    size_t size = 7;
    EXPECT_EQ(hd_texture_pack_tracking_state_save(pack_, &blob, &size), 0);
    EXPECT_EQ(blob, nullptr);
    EXPECT_EQ(size, 0u);
}

TEST_F(HdTracking, RefusedArguments) {
    uint16_t words[4] = {};
    uint32_t hash = 7;
    EXPECT_EQ(hd_texture_pack_track_upload(pack_, 0, 0, 0, 1, words, 4, &hash), 0);
    EXPECT_EQ(hash, 0u);
    EXPECT_EQ(hd_texture_pack_track_upload(pack_, 0, 0, 1025, 1, words, 4, nullptr), 0);
    EXPECT_EQ(hd_texture_pack_track_upload(pack_, 0, 0, 2, 2, words, 3, nullptr), 0);
    EXPECT_EQ(hd_texture_pack_track_upload(nullptr, 0, 0, 2, 2, words, 4, nullptr), 0);
    EXPECT_EQ(hd_texture_pack_track_upload(pack_, 0, 0, 2, 2, nullptr, 4, nullptr), 0);
    uint8_t* blob = nullptr;
    size_t size = 0;
    ASSERT_EQ(hd_texture_pack_tracking_state_save(nullptr, &blob, &size), 1);
    EXPECT_EQ(std::vector<uint8_t>(blob, blob + size), header(1, 0));
    std::free(blob);
}

}  // namespace

}  // namespace hd_texture_tracking_test
