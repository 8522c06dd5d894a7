// Launcher content digests against published values and OpenSSL.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cctype>
#include <string>
#include <vector>

#include "launcher/setup/content_hashes.h"

namespace content_hashes_test {

namespace {

std::vector<uint8_t> openssl_digest(const EVP_MD* md, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> out(EVP_MD_size(md));
    unsigned int size = 0;
    EVP_Digest(data.data(), data.size(), out.data(), &size, md, nullptr);
    return out;
}

std::vector<uint8_t> pattern(size_t length) {
    std::vector<uint8_t> data(length);
    for (size_t i = 0; i < length; ++i) data[i] = static_cast<uint8_t>(i * 131 + 7);
    return data;
}

TEST(LauncherContentHashes, Crc32CheckValuesAndEmptyBuffer) {
    EXPECT_EQ(zorvui_crc32_compute("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(zorvui_crc32_compute("The quick brown fox jumps over the lazy dog", 43), 0x414FA339u);
    EXPECT_EQ(zorvui_crc32_compute(nullptr, 0), 0u);
}

TEST(LauncherContentHashes, PublishedVectors) {
    uint8_t sha1[20];
    char hex[41];
    zorvui_sha1_compute("abc", 3, sha1);
    zorvui_sha1_hex(sha1, hex);
    EXPECT_STREQ(hex, "a9993e364706816aba3e25717850c26c9cd0d89d");
    zorvui_sha1_compute(nullptr, 0, sha1);
    zorvui_sha1_hex(sha1, hex);
    EXPECT_STREQ(hex, "da39a3ee5e6b4b0d3255bfef95601890afd80709");

    uint8_t sha256[32];
    zorvui_sha256_compute("abc", 3, sha256);
    EXPECT_EQ(sha256[0], 0xba);
    EXPECT_EQ(sha256[31], 0xad);
}

// One and two tail blocks on either side of the 56- and 64-byte boundaries, and longer inputs.
TEST(LauncherContentHashes, DigestsMatchOpenSslAcrossBlockBoundaries) {
    for (size_t length : {0, 1, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 1000, 4096}) {
        SCOPED_TRACE(length);
        const std::vector<uint8_t> data = pattern(length);
        uint8_t sha1[20];
        uint8_t sha256[32];
        zorvui_sha1_compute(data.data(), data.size(), sha1);
        zorvui_sha256_compute(data.data(), data.size(), sha256);
        EXPECT_EQ(std::vector<uint8_t>(sha1, sha1 + 20), openssl_digest(EVP_sha1(), data));
        EXPECT_EQ(std::vector<uint8_t>(sha256, sha256 + 32), openssl_digest(EVP_sha256(), data));
    }
}

TEST(LauncherContentHashes, Sha1HexIsLowerCaseAndTerminated) {
    uint8_t digest[20];
    for (int i = 0; i < 20; ++i) digest[i] = static_cast<uint8_t>(0xA0 + i * 3);
    char hex[42];
    hex[40] = hex[41] = 'X';
    zorvui_sha1_hex(digest, hex);
    EXPECT_EQ(hex[40], '\0');
    EXPECT_EQ(hex[41], 'X');
    for (int i = 0; i < 40; ++i) EXPECT_TRUE(std::isdigit(hex[i]) || (hex[i] >= 'a' && hex[i] <= 'f')) << hex;
    EXPECT_EQ(std::string(hex, 4), "a0a3");
}

}  // namespace

}  // namespace content_hashes_test
