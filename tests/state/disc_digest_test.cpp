// Disc asset digests over a generated bin/cue and an ISO, the cue-sheet rules, and the cache of
// file digests: hits, misses on changed size or modification time, and cancellation.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/sha256.h"
#include "state/savestates/disc_digest.h"
#include "support/bounded_run.h"
#include "support/scratch_dir.h"
#include "support/unreadable_file.h"

namespace disc_digest_test {

namespace {

std::string hex_of(const uint8_t digest[32]) {
    char hex[65];
    psx_sha256_hex(digest, hex);
    return hex;
}

std::string sha_hex(const std::string& bytes) {
    uint8_t d[32];
    psx_sha256_compute(bytes.data(), bytes.size(), d);
    return hex_of(d);
}

std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class DiscDigest : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset() {
        disc_digest_cache_set_path(nullptr);
        disc_digest_cache_cancel(0);
    }
    std::string write(const std::string& name, const std::string& bytes) {
        const std::string path = dir_.file(name);
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    static void set_mtime(const std::string& path, time_t when) {
        struct utimbuf times{when, when};
        utime(path.c_str(), &times);
    }
    testsupport::ScratchDir dir_{"disc_digest"};
};

TEST_F(DiscDigest, SingleImageAndCueComposite) {
    const std::string iso = write("game.iso", std::string(5000, 'I'));
    uint8_t kind = 0, digest[32];
    ASSERT_EQ(disc_digest_path(iso.c_str(), &kind, digest, 0), nullptr);
    EXPECT_EQ(kind, 2);
    EXPECT_EQ(hex_of(digest), sha_hex(std::string(5000, 'I')));

    const std::string t1(2352 * 3, '\x01'), t2(2352, '\x02');
    write("Track 1.bin", t1);
    write("t2.bin", t2);
    const std::string cue_text = "\xEF\xBB\xBF  file \"Track 1.bin\" binary\r\n  TRACK 01 MODE2/2352\n"
                                 "FILES ignored\n\tFILE \"t2.bin\"   BINARY  \n";
    const std::string cue = write("game.CUE", cue_text);
    ASSERT_EQ(disc_digest_path(cue.c_str(), &kind, digest, 0), nullptr);
    EXPECT_EQ(kind, 1);
    EXPECT_EQ(hex_of(digest), sha_hex(sha_hex(cue_text) + "\n" + sha_hex(t1) + "\n" + sha_hex(t2)));
}

TEST_F(DiscDigest, CueSheetRefusals) {
    write("t.bin", "x");
    const struct {
        const char* want;
        std::string cue;
    } cases[] = {
        {"cue FILE line is not a quoted BINARY track", "FILE \"t.bin\" WAVE\n"},
        {"cue FILE line is not a quoted BINARY track", "FILE t.bin BINARY\n"},
        {"cue FILE line is not a quoted BINARY track", "FILE \"t.bin BINARY\n"},
        {"cue FILE line is not a quoted BINARY track", "FILE\"t.bin\" BINARY\n"},
        {"cue FILE line is not a quoted BINARY track", "FILE \"t.bin\" BINARYX\n"},
        {"cue FILE line is not a quoted BINARY track", "FILE \"\" BINARY\n"},
        {"cue sheet has no tracks", "FILES \"t.bin\" BINARY\nREM nothing\n"},
        {"cannot read a cue track", "FILE \"absent.bin\" BINARY\n"},
        {"cue track path too long", "FILE \"" + std::string(4090, 'n') + "\" BINARY\n"},
        {"cannot read the cue sheet", std::string((1u << 20) + 1, ' ')},
    };
    for (const auto& c : cases) {
        const std::string cue = write("bad.cue", c.cue);
        uint8_t kind = 0, digest[32];
        const char* error = disc_digest_path(cue.c_str(), &kind, digest, 0);
        ASSERT_NE(error, nullptr) << c.want;
        EXPECT_STREQ(error, c.want);
    }
    uint8_t kind = 0, digest[32];
    EXPECT_STREQ(disc_digest_path("", &kind, digest, 0), "no disc is mounted");
    EXPECT_STREQ(disc_digest_path(dir_.file("none.iso").c_str(), &kind, digest, 0), "cannot read the disc image");
    EXPECT_STREQ(disc_digest_path(dir_.file("none.cue").c_str(), &kind, digest, 0), "cannot read the disc image");
}

TEST_F(DiscDigest, CacheHitsAndMisses) {
    const std::string cache = dir_.file("disc_digests.tsv");
    disc_digest_cache_set_path(cache.c_str());
    std::string bytes(200000, 'a');
    const std::string image = write("big.bin", bytes);
    set_mtime(image, 1000000);
    uint8_t digest[32];
    ASSERT_EQ(disc_digest_cache_sha256(image.c_str(), digest), 1);
    EXPECT_EQ(hex_of(digest), sha_hex(bytes));
    const std::string line = read_all(cache);
    EXPECT_EQ(line.rfind("200000\t1000000\t", 0), 0u) << line;
    EXPECT_NE(line.find("\t" + sha_hex(bytes) + "\t" + image + "\n"), std::string::npos);

    // A middle byte outside the fingerprinted edges, same size and time: the stored digest is used.
    bytes[100000] = 'b';
    write("big.bin", bytes);
    set_mtime(image, 1000000);
    ASSERT_EQ(disc_digest_cache_sha256(image.c_str(), digest), 1);
    EXPECT_NE(hex_of(digest), sha_hex(bytes));
    uint8_t fresh[32];
    ASSERT_EQ(disc_digest_full_sha256(image.c_str(), fresh), 1);
    EXPECT_EQ(hex_of(fresh), sha_hex(bytes));

    // A changed time, then a changed size, each hash afresh and append a line.
    set_mtime(image, 2000000);
    ASSERT_EQ(disc_digest_cache_sha256(image.c_str(), digest), 1);
    EXPECT_EQ(hex_of(digest), sha_hex(bytes));
    bytes.push_back('c');
    write("big.bin", bytes);
    ASSERT_EQ(disc_digest_cache_sha256(image.c_str(), digest), 1);
    EXPECT_EQ(hex_of(digest), sha_hex(bytes));
    std::string text = read_all(cache);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);
}

// Others cannot rewrite the digests the cache vouches for: it is its user's alone under any umask.
TEST_F(DiscDigest, UnderAnOpenUmaskTheCacheIsTheUsersAlone) {
    const std::string cache = dir_.file("disc_digests.tsv");
    disc_digest_cache_set_path(cache.c_str());
    const std::string image = write("game.iso", std::string(3000, 'g'));
    testsupport::ScopedUmask open_umask(0);
    uint8_t digest[32];
    ASSERT_EQ(disc_digest_cache_sha256(image.c_str(), digest), 1);
    struct stat st;
    ASSERT_EQ(stat(cache.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

// A digest cache that is a FIFO, a link to /dev/zero or too large is passed over with a line that
// names it; the disc is hashed afresh and the cache is left as it is.
TEST_F(DiscDigest, ACacheThatIsNoRegularFileOrTooLargeIsNamedAndPassedOver) {
    const std::string bytes(5000, 'q');
    const std::string image = write("disc.bin", bytes);
    for (const testsupport::UnreadableFile& c : testsupport::kUnreadableFiles) {
        const std::string cache = dir_.file(std::string("digests-") + c.kind + ".tsv");
        ASSERT_TRUE(testsupport::make_unreadable_file(cache, c)) << c.kind;
        const testsupport::BoundedRun run = testsupport::run_bounded([&] {
            disc_digest_cache_set_path(cache.c_str());
            uint8_t digest[32];
            if (disc_digest_cache_sha256(image.c_str(), digest) != 1) return 1;
            std::printf("%s\n", hex_of(digest).c_str());
            return 0;
        });
        ASSERT_TRUE(run.finished) << c.kind << ": the cache reader did not end: " << run.output.substr(0, 300);
        EXPECT_EQ(run.code, 0) << c.kind;
        EXPECT_EQ(run.output, "psxzorv: disc digest cache " + cache + " ignored: " + c.reason + "\n" + sha_hex(bytes) +
                                  "\n")
            << c.kind;
    }
    EXPECT_EQ(std::filesystem::file_size(dir_.file("digests-large.tsv")), (uint64_t(16) << 20) + 1);
}

// A disc image that is no regular file is not read: a FIFO would wait, /dev/zero would never end.
TEST_F(DiscDigest, AnImageThatIsNoRegularFileIsNotHashed) {
    const std::string fifo = dir_.file("disc-fifo.bin");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string zero = dir_.file("disc-zero.bin");
    std::filesystem::create_symlink("/dev/zero", zero);
    for (const std::string& image : {fifo, zero}) {
        const testsupport::BoundedRun run = testsupport::run_bounded([&] {
            uint8_t digest[32];
            return disc_digest_full_sha256(image.c_str(), digest);
        });
        ASSERT_TRUE(run.finished) << image;
        EXPECT_EQ(run.code, 0) << image;
    }
}

TEST_F(DiscDigest, CacheLinesMatchExactlyAndTheLastWins) {
    const std::string cache = dir_.file("disc_digests.tsv");
    const std::string image = write("small.iso", std::string(100000, 'z'));
    set_mtime(image, 5000);
    disc_digest_cache_set_path(cache.c_str());
    uint8_t digest[32];
    ASSERT_EQ(disc_digest_cache_sha256(image.c_str(), digest), 1);
    std::string line = read_all(cache);
    // The fingerprint covers bytes 0..65,535 and 34,464..99,999 of a 100,000-byte file.
    const std::string file(100000, 'z');
    const std::string print = sha_hex(file.substr(0, 65536) + file.substr(34464)).substr(0, 16);
    EXPECT_EQ(line.substr(0, line.find('\t', line.find('\t', line.find('\t') + 1) + 1)),
              "100000\t5000\t" + print);
    const std::string fake(64, 'e');
    std::string upper = image;
    upper[upper.size() - 5] = 'S';  // "Small" differs only in case
    std::ofstream(cache, std::ios::app) << "100000\t5000\t" << print << "\t" << std::string(64, 'd') << "\t" << upper
                                         << "\n"
                                         << "100000\t5000\t" << print << "\t" << fake << "\t" << image << "\r\n";
    ASSERT_EQ(disc_digest_cache_sha256(image.c_str(), digest), 1);
    EXPECT_EQ(hex_of(digest), fake);
}

TEST_F(DiscDigest, NoCachePathWritesNothingAndCancelStopsHashing) {
    const std::string image = write("g.iso", std::string(4096, 'q'));
    uint8_t digest[32];
    ASSERT_EQ(disc_digest_cache_sha256(image.c_str(), digest), 1);
    EXPECT_FALSE(std::filesystem::exists(dir_.file("disc_digests.tsv")));
    disc_digest_cache_cancel(1);
    EXPECT_EQ(sha256_file(image.c_str(), digest), 0);
    uint8_t kind = 0;
    EXPECT_STREQ(disc_digest_path(image.c_str(), &kind, digest, 1), "cannot read the disc image");
    disc_digest_cache_cancel(0);
    EXPECT_EQ(sha256_file(image.c_str(), digest), 1);
    EXPECT_EQ(disc_digest_full_sha256("", digest), 0);
}

}  // namespace

}  // namespace disc_digest_test
