// SHA-256: FIPS 180-4 vectors, piecewise feeding, padding boundaries and whole-file hashing.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "runtime/sha256.h"
#include "support/files.h"
#include "support/random_bytes.h"
#include "support/scratch_dir.h"

namespace sha256_test {

namespace {

using testsupport::random_bytes;

using Digest = std::array<uint8_t, 32>;

std::string hex(const Digest& d) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (uint8_t b : d) {
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

Digest compute(const void* data, size_t n) {
    Digest d{};
    psx_sha256_compute(data, n, d.data());
    return d;
}

Digest compute(const std::string& s) { return compute(s.data(), s.size()); }

Digest openssl_digest(const std::vector<uint8_t>& data) {
    Digest d{};
    unsigned int len = 0;
    EXPECT_EQ(EVP_Digest(data.data(), data.size(), d.data(), &len, EVP_sha256(), nullptr), 1);
    EXPECT_EQ(len, 32u);
    return d;
}

TEST(Sha256, FipsVectors) {
    struct Case {
        std::string message;
        const char* digest;
    };
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrs"
         "tnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hex(compute(c.message)), c.digest) << "length " << c.message.size();
    }
}

TEST(Sha256, NullPointerWithZeroLengthIsTheEmptyDigest) {
    EXPECT_EQ(hex(compute(nullptr, 0)), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(Sha256, AgreesWithOpenSslAcrossPaddingBoundaries) {
    // Lengths around 55/56/64 bytes decide whether the length field needs an extra block.
    const auto data = random_bytes(300, 5);
    for (size_t n = 0; n <= data.size(); ++n) {
        std::vector<uint8_t> piece(data.begin(), data.begin() + n);
        ASSERT_EQ(compute(piece.data(), n), openssl_digest(piece)) << "length " << n;
    }
}

TEST(Sha256, PiecewiseEqualsOneShot) {
    for (size_t total : {size_t(0), size_t(1), size_t(63), size_t(64), size_t(65), size_t(200), size_t(4099)}) {
        const auto data = random_bytes(total, uint32_t(total) + 7);
        const Digest whole = compute(data.data(), data.size());
        for (size_t piece : {size_t(1), size_t(63), size_t(64), size_t(65)}) {
            PsxSha256Context ctx;
            psx_sha256_init(&ctx);
            for (size_t at = 0; at < total; at += piece) {
                psx_sha256_update(&ctx, data.data() + at, std::min(piece, total - at));
            }
            Digest d{};
            psx_sha256_final(&ctx, d.data());
            EXPECT_EQ(d, whole) << "total " << total << " piece " << piece;
            EXPECT_EQ(ctx.total_bytes, total);
        }
    }
}

TEST(Sha256, InitResetsAUsedContext) {
    PsxSha256Context ctx;
    psx_sha256_init(&ctx);
    psx_sha256_update(&ctx, "garbage", 7);
    psx_sha256_init(&ctx);
    psx_sha256_update(&ctx, "abc", 3);
    Digest d{};
    psx_sha256_final(&ctx, d.data());
    EXPECT_EQ(d, compute("abc"));
}

class Sha256File : public ::testing::Test {
protected:
    std::string write(const std::string& name, const std::vector<uint8_t>& bytes) {
        const auto path = dir_ / name;
        testsupport::write_bytes(path, bytes);
        return path.string();
    }

    testsupport::ScratchDir scratch_{"sha256"};
    const std::filesystem::path& dir_ = scratch_.path();
};

TEST_F(Sha256File, MissingPathReturnsOneAndLeavesOutputUntouched) {
    Digest d;
    d.fill(0xA5);
    EXPECT_EQ(psx_sha256_file((dir_ / "absent.bin").c_str(), d.data()), 1);
    Digest untouched;
    untouched.fill(0xA5);
    EXPECT_EQ(d, untouched);
}

TEST_F(Sha256File, UnreadablePathReturnsTwoAndLeavesOutputUntouched) {
    // A directory opens but cannot be read.
    Digest d;
    d.fill(0x5A);
    EXPECT_EQ(psx_sha256_file(dir_.c_str(), d.data()), 2);
    Digest untouched;
    untouched.fill(0x5A);
    EXPECT_EQ(d, untouched);
}

TEST_F(Sha256File, FilesOfSeveralSizesEqualComputeOfTheirBytes) {
    const size_t mib = size_t(1) << 20;
    struct Case {
        const char* name;
        size_t size;
    };
    const Case cases[] = {
        {"empty", 0},
        {"small", 1000},
        {"one_block", mib},
        {"three_blocks", 3 * mib},
        {"partial_last_block", 2 * mib + mib / 2 + 17},
    };
    for (const auto& c : cases) {
        const auto bytes = random_bytes(c.size, uint32_t(c.size));
        const auto path = write(c.name, bytes);
        Digest d{};
        ASSERT_EQ(psx_sha256_file(path.c_str(), d.data()), 0) << c.name;
        EXPECT_EQ(d, compute(bytes.data(), bytes.size())) << c.name;
    }
}

}  // namespace

TEST(Sha256Hex, LowerCaseDigitsOfTheDigest) {
    uint8_t digest[32];
    psx_sha256_compute("abc", 3, digest);
    char hex[65];
    psx_sha256_hex(digest, hex);
    EXPECT_STREQ(hex, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace sha256_test
