// Replay identity: the record from the product, the remembered disc digest, and the prefetch thread.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "runtime/sha256.h"
#include "state/savestates/disc_digest.h"
#include "state/replays/replay_identity.h"
#include "support/scratch_dir.h"

namespace replay_identity_test {

namespace {

class ReplayIdentity : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset() {
        replay_digest_thread_join();
        disc_digest_cache_cancel(0);
        disc_digest_cache_set_path(nullptr);
        replay_identity_set_product(nullptr, nullptr, nullptr);
    }
    std::string write(const std::string& name, const std::string& bytes) {
        const std::string path = dir_.file(name);
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    testsupport::ScratchDir dir_{"replay_identity"};
};

TEST_F(ReplayIdentity, RecordFromTheProduct) {
    const std::string disc = write("game.iso", "abc");
    replay_identity_set_product("SLES-01234", disc.c_str(), "C:\\bios\\.hidden.rom.bin");
    InputRouteIdentity id;
    char reason[128] = {};
    ASSERT_EQ(replay_identity_identity(&id, 1, 0, reason, sizeof reason), 1) << reason;
    EXPECT_EQ(id.present, 1);
    EXPECT_STREQ(id.serial, "SLES-01234");
    EXPECT_STREQ(id.bios, ".hidden.rom");
    EXPECT_STREQ(id.boot_mode, "hle-calls");
    EXPECT_EQ(std::string(id.pin), std::string(40, '0'));
    uint8_t want[32];
    psx_sha256_compute("abc", 3, want);
    EXPECT_EQ(id.digest_kind, 2);
    EXPECT_EQ(std::memcmp(id.digest, want, 32), 0);

    // Remembered until the product is set again.
    write("game.iso", "abcd");
    ASSERT_EQ(replay_identity_identity(&id, 0, 0, reason, sizeof reason), 1);
    EXPECT_EQ(std::memcmp(id.digest, want, 32), 0);
    replay_identity_set_product("SLES-01234", disc.c_str(), "scph7502.bin");
    ASSERT_EQ(replay_identity_identity(&id, 0, 0, reason, sizeof reason), 1);
    EXPECT_NE(std::memcmp(id.digest, want, 32), 0);
    EXPECT_STREQ(id.bios, "scph7502");

    replay_identity_set_disc("", disc.c_str());
    EXPECT_EQ(replay_identity_identity(&id, 0, 0, reason, sizeof reason), 0);
    EXPECT_STREQ(reason, "a disc with a boot serial and a BIOS file are required");
    replay_identity_set_disc("SLES-01234", dir_.file("gone.iso").c_str());
    EXPECT_EQ(replay_identity_identity(&id, 0, 0, reason, sizeof reason), 0);
    EXPECT_STREQ(reason, "cannot read the disc image");
}

TEST_F(ReplayIdentity, PrefetchFillsTheCache) {
    const std::string cache = dir_.file("disc_digests.tsv");
    disc_digest_cache_set_path(cache.c_str());
    const std::string disc = write("game.bin", std::string(70000, 'x'));
    {
        std::lock_guard<std::mutex> lock(replay_identity_mutex());
        replay_identity_set_product("SCUS-00001", disc.c_str(), "bios.bin");
    }
    replay_digest_prefetch_start();
    uint8_t kind = 0, digest[32];
    {
        std::lock_guard<std::mutex> lock(replay_identity_mutex());
        ASSERT_EQ(replay_disc_digest(&kind, digest), nullptr);
    }
    replay_digest_thread_join();
    std::ifstream in(cache);
    std::string line;
    ASSERT_TRUE(std::getline(in, line));
    EXPECT_NE(line.find("\t" + disc), std::string::npos);
    // The join leaves the cancel flag set: hashing stops until it is cleared.
    EXPECT_EQ(sha256_file(disc.c_str(), digest), 0);
}

}  // namespace

}  // namespace replay_identity_test
