// Donor media: plain files, N64 images in any byte order, cooked and raw PlayStation discs, and
// files found inside a Mode-2 donor.
#include <gtest/gtest.h>

#include <cstring>

#include "mods/runtime/mod_media.h"
#include "mods/runtime/mod_services.h"
#include "runtime/sha256.h"
#include "support/child_process.h"
#include "support/files.h"
#include "support/guest_disc.h"
#include "support/scratch_dir.h"

namespace mod_media_test {

namespace fs = std::filesystem;
using namespace PSXZorvV4;

namespace {

std::string sha_hex(const std::string& bytes) {
    uint8_t digest[32];
    psx_sha256_compute(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), digest);
    char hex[65];
    psx_sha256_hex(digest, hex);
    return std::string(hex, 64);
}

struct Loaded {
    bool ok;
    std::string error;
    std::string bytes;
};

Loaded load(const fs::path& path, const std::string& format, uint64_t size, const std::string& sha) {
    std::shared_ptr<const std::vector<uint8_t>> out = std::make_shared<const std::vector<uint8_t>>(1, 0);
    std::string error = "stale";
    const bool ok = load_mod_media(path, format, size, sha, out, &error);
    EXPECT_EQ(ok, out != nullptr);
    return {ok, error, out ? std::string(out->begin(), out->end()) : std::string()};
}

TEST(ModMedia, PlainFilesAndLimits) {
    testsupport::ScratchDir dir{"mod_media"};
    const std::string content = "donor bytes";
    ASSERT_TRUE(testsupport::write_text(dir.path() / "donor.bin", content));
    const std::string sha = sha_hex(content);
    std::string upper = sha;
    for (char& c : upper) c = char(std::toupper(c));
    const struct {
        std::string format;
        uint64_t size;
        std::string sha;
        std::string error;
    } cases[] = {
        {"file", content.size(), sha, ""},
        {"file", content.size() + 1, sha, "donor file size does not match"},
        {"file", content.size(), std::string(64, '0'), "donor SHA-256 does not match"},
        {"file", content.size(), upper, "invalid donor size or SHA-256"},
        {"file", 0, sha, "invalid donor size or SHA-256"},
        {"file", 536870913, sha, "invalid donor size or SHA-256"},
        {"psx-mode2", 1051200001, sha, "invalid donor size or SHA-256"},
        {"gba-rom", content.size(), sha, "unsupported donor media format"},
        {"n64-rom", content.size(), sha, "invalid N64 ROM size"},
    };
    for (const auto& c : cases) {
        const Loaded got = load(dir.path() / "donor.bin", c.format, c.size, c.sha);
        EXPECT_EQ(got.error, c.error) << c.format << " " << c.size;
        EXPECT_EQ(got.ok, c.error.empty());
        if (got.ok) {
            EXPECT_EQ(got.bytes, content);
        }
    }
    EXPECT_FALSE(load(dir.path() / "missing.bin", "file", 4, sha).ok);
}

TEST(ModMedia, N64ByteOrdersGiveTheSameBytes) {
    testsupport::ScratchDir dir{"mod_media"};
    std::string big(64, '\0');
    const uint8_t header[4] = {0x80, 0x37, 0x12, 0x40};
    std::memcpy(big.data(), header, 4);
    for (size_t i = 4; i < big.size(); ++i) big[i] = char(i * 7);
    std::string swapped16 = big, swapped32 = big;
    for (size_t i = 0; i < big.size(); i += 2) std::swap(swapped16[i], swapped16[i + 1]);
    for (size_t i = 0; i < big.size(); i += 4) {
        for (int k = 0; k < 4; ++k) swapped32[i + k] = big[i + 3 - k];
    }
    std::string unknown = big;
    unknown[0] = 0x12;
    const std::string sha = sha_hex(big);
    for (const auto& [name, bytes] : std::vector<std::pair<std::string, std::string>>{
             {"big.z64", big}, {"v64.v64", swapped16}, {"n64.n64", swapped32}}) {
        ASSERT_TRUE(testsupport::write_text(dir.path() / name, bytes));
        const Loaded got = load(dir.path() / name, "n64-rom", 64, sha);
        EXPECT_TRUE(got.ok) << name << ": " << got.error;
        EXPECT_EQ(got.bytes, big) << name;
    }
    ASSERT_TRUE(testsupport::write_text(dir.path() / "odd.z64", unknown));
    EXPECT_EQ(load(dir.path() / "odd.z64", "n64-rom", 64, sha).error, "unrecognized N64 ROM byte order");
}

// A mastered ISO (2,048-byte sectors) and its raw Mode-2 image with a cue sheet.
struct DonorDisc : ::testing::Test {
    testsupport::ScratchDir dir{"mod_media_disc"};
    std::string iso, cue, bin, iso_bytes, mode2_bytes;

    void SetUp() override {
        if (testsupport::run_child({"sh", "-c", "command -v xorriso"}).status != 0) GTEST_SKIP() << "no xorriso";
        const fs::path tree = dir.path() / "tree";
        fs::create_directories(tree / "DATA");
        ASSERT_TRUE(testsupport::write_text(tree / "SYSTEM.CNF", "BOOT = cdrom:\\SLUS_000.01;1\r\n"));
        std::string payload(5000, '\0');
        for (size_t i = 0; i < payload.size(); ++i) payload[i] = char('a' + i % 23);
        ASSERT_TRUE(testsupport::write_text(tree / "DATA" / "FILE.BIN", payload));
        iso = dir.file("donor.iso");
        ASSERT_TRUE(testsupport::master_iso(tree, iso));
        cue = dir.file("donor.cue");
        ASSERT_EQ(testsupport::run_child({PSXZORV_TOOLS_DIR "/discmaster", iso, cue}, true).status, 0);
        bin = dir.file("donor.bin");
        iso_bytes = testsupport::read_text(iso);
        const std::string raw = testsupport::read_text(bin);
        ASSERT_EQ(raw.size() % 2352, 0u);
        for (size_t at = 0; at < raw.size(); at += 2352) mode2_bytes += raw.substr(at + 16, 2336);
    }
};

TEST_F(DonorDisc, CookedAndRawImagesAsPsxDisc) {
    for (const std::string& path : {iso, cue}) {
        const Loaded got = load(path, "psx-disc", iso_bytes.size(), sha_hex(iso_bytes));
        EXPECT_TRUE(got.ok) << path << ": " << got.error;
        EXPECT_TRUE(got.bytes == iso_bytes) << path;
    }
    EXPECT_EQ(load(iso, "psx-disc", iso_bytes.size() + 2048, sha_hex(iso_bytes)).error,
              "donor data-track size does not match");
    EXPECT_EQ(load(dir.file("none.cue"), "psx-disc", 2048, sha_hex(iso_bytes)).error, "cannot open donor disc");
}

TEST_F(DonorDisc, Mode2NeedsRawSectors) {
    const Loaded got = load(cue, "psx-mode2", mode2_bytes.size(), sha_hex(mode2_bytes));
    EXPECT_TRUE(got.ok) << got.error;
    EXPECT_TRUE(got.bytes == mode2_bytes);
    EXPECT_EQ(load(iso, "psx-mode2", iso_bytes.size() / 2048 * 2336, sha_hex(mode2_bytes)).error,
              "donor requires raw Mode-2 sectors (BIN/CUE or raw ISO); cooked ISO loses XA media");
    EXPECT_EQ(load(cue, "psx-mode2", mode2_bytes.size() - 2336, sha_hex(mode2_bytes)).error,
              "Mode-2 donor data-track size does not match");
}

TEST_F(DonorDisc, VolumeSmallerThanItsTrackIsRefused) {
    const std::string padded = dir.file("padded.iso");
    ASSERT_TRUE(testsupport::write_text(padded, iso_bytes + std::string(2048 * 4, '\0')));
    EXPECT_EQ(load(padded, "psx-disc", iso_bytes.size() + 2048 * 4, sha_hex(iso_bytes)).error,
              "donor data-track size does not match");
}

TEST_F(DonorDisc, FilesInsideAMode2Donor) {
    const ModMode2Disc disc(reinterpret_cast<const uint8_t*>(mode2_bytes.data()), mode2_bytes.size());
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(disc.read("DATA/FILE.BIN", bytes));
    ASSERT_EQ(bytes.size(), 5000u);
    EXPECT_EQ(bytes[0], 'a');
    EXPECT_EQ(bytes[4999], uint8_t('a' + 4999 % 23));
    const struct {
        const char* path;
        bool found;
    } cases[] = {
        {"/DATA/FILE.BIN", true}, {"data\\file.bin", true}, {"//data//FILE.bin", true}, {"SYSTEM.CNF", true},
        {"DATA/FILE.BIN;1", false}, {"./DATA/FILE.BIN", false}, {"DATA/../SYSTEM.CNF", false},
        {"DATA", false}, {"SYSTEM.CNF/X", false}, {"DATA/NONE.BIN", false}, {"", false},
    };
    uint32_t first_lba = 0, first_size = 0;
    ASSERT_TRUE(disc.find("DATA/FILE.BIN", first_lba, first_size));
    for (const auto& c : cases) {
        uint32_t lba = 77, size = 77;
        EXPECT_EQ(disc.find(c.path, lba, size), c.found) << c.path;
        if (!c.found) {
            EXPECT_EQ(lba + size, 0u) << c.path;
        }
    }
    const ModMode2Disc short_view(reinterpret_cast<const uint8_t*>(mode2_bytes.data()), 16 * 2336);
    EXPECT_FALSE(short_view.read("SYSTEM.CNF", bytes));
    EXPECT_TRUE(bytes.empty());
}

}  // namespace

}  // namespace mod_media_test
