// EDC and P/Q parity of encoded Mode 1 and Mode 2 Form 1 sectors.
#include "devices/cdrom/sector_ecc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace sector_ecc_test {

namespace {

uint8_t gf_mul(uint8_t a, uint8_t b) {
    uint8_t r = 0;
    while (b) {
        if (b & 1) r ^= a;
        a = uint8_t((a << 1) ^ ((a & 0x80) ? 0x1D : 0));
        b >>= 1;
    }
    return r;
}

// Both syndromes of one Reed-Solomon codeword c[0..n-1]: sum c_i and sum c_i * 2^(n-1-i).
bool codeword_ok(const std::vector<uint8_t>& c) {
    uint8_t s0 = 0, s1 = 0;
    for (uint8_t v : c) {
        s0 ^= v;
        s1 = uint8_t(gf_mul(s1, 2) ^ v);
    }
    return s0 == 0 && s1 == 0;
}

// Checks all 86 P codewords (26 bytes) and all 52 Q codewords (45 bytes) over bytes 12..2351.
bool parity_ok(const uint8_t* sector) {
    const uint8_t* s = sector + 12;
    for (uint32_t major = 0; major < 86; ++major) {
        std::vector<uint8_t> c;
        for (uint32_t i = 0; i < 26; ++i) c.push_back(s[major + 86 * i]);
        if (!codeword_ok(c)) return false;
    }
    for (uint32_t major = 0; major < 52; ++major) {
        std::vector<uint8_t> c;
        uint32_t index = (major >> 1) * 86 + (major & 1);
        for (uint32_t i = 0; i < 43; ++i) {
            c.push_back(s[index]);
            index = (index + 88) % 2236;
        }
        c.push_back(s[2236 + major]);
        c.push_back(s[2236 + 52 + major]);
        if (!codeword_ok(c)) return false;
    }
    return true;
}

uint32_t le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }

std::vector<uint8_t> random_user_data(uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> d(CD_SECTOR_USER_BYTES);
    for (auto& b : d) b = uint8_t(rng());
    return d;
}

TEST(SectorEcc, EdcMatchesTheCatalogueCheckValue) {
    const char* text = "123456789";
    EXPECT_EQ(cd_sector_edc(reinterpret_cast<const uint8_t*>(text), 9), 0x6EC2EDC4u);
    EXPECT_EQ(cd_sector_edc(nullptr, 0), 0u);
}

TEST(SectorEcc, Mode1SectorLayoutEdcAndParity) {
    struct Case {
        uint32_t lba;
        uint8_t m, s, f;
    };
    for (const Case& c : {Case{0, 0x00, 0x02, 0x00}, Case{16, 0x00, 0x02, 0x16}, Case{4499, 0x01, 0x01, 0x74},
                          Case{333000 - 151, 0x73, 0x59, 0x74}}) {
        const auto user = random_user_data(c.lba);
        uint8_t sector[CD_SECTOR_RAW_BYTES];
        std::memset(sector, 0xA5, sizeof sector);
        cd_sector_encode_mode1(sector, user.data(), c.lba);
        EXPECT_EQ(std::memcmp(sector, cd_sector_sync, 12), 0);
        EXPECT_EQ(sector[12], c.m) << c.lba;
        EXPECT_EQ(sector[13], c.s) << c.lba;
        EXPECT_EQ(sector[14], c.f) << c.lba;
        EXPECT_EQ(sector[15], 1);
        EXPECT_EQ(std::memcmp(sector + 16, user.data(), 2048), 0);
        EXPECT_EQ(le32(sector + 2064), cd_sector_edc(sector, 2064));
        for (int i = 2068; i < 2076; ++i) EXPECT_EQ(sector[i], 0) << i;
        EXPECT_TRUE(parity_ok(sector)) << c.lba;
    }
}

TEST(SectorEcc, Mode2Form1SubheaderEdcAndParityWithZeroedHeader) {
    const auto user = random_user_data(7);
    const uint8_t subheader[4] = {1, 2, 0x28 | 0x80, 0};  // Form 2 bit set on purpose: it is cleared
    uint8_t sector[CD_SECTOR_RAW_BYTES];
    cd_sector_encode_mode2_form1(sector, user.data(), 200, subheader);
    EXPECT_EQ(sector[15], 2);
    const uint8_t expected_sub[8] = {1, 2, 0x88, 0, 1, 2, 0x88, 0};
    EXPECT_EQ(std::memcmp(sector + 16, expected_sub, 8), 0);
    EXPECT_EQ(std::memcmp(sector + 24, user.data(), 2048), 0);
    EXPECT_EQ(le32(sector + 2072), cd_sector_edc(sector + 16, 2056));
    // The parity covers the header as zeros, so it only verifies with the header cleared.
    EXPECT_FALSE(parity_ok(sector));
    uint8_t cleared[CD_SECTOR_RAW_BYTES];
    std::memcpy(cleared, sector, sizeof cleared);
    std::memset(cleared + 12, 0, 4);
    EXPECT_TRUE(parity_ok(cleared));
}

TEST(SectorEcc, RecomputingParityOverAnEncodedSectorChangesNothing) {
    const auto user = random_user_data(99);
    uint8_t sector[CD_SECTOR_RAW_BYTES];
    cd_sector_encode_mode1(sector, user.data(), 1234);
    uint8_t again[CD_SECTOR_RAW_BYTES];
    std::memcpy(again, sector, sizeof again);
    std::memset(again + CD_SECTOR_ECC_P_OFFSET, 0, CD_SECTOR_RAW_BYTES - CD_SECTOR_ECC_P_OFFSET);
    cd_sector_compute_ecc(again);
    EXPECT_EQ(std::memcmp(sector, again, sizeof sector), 0);
}

TEST(SectorEcc, ASingleFlippedUserBitBreaksEdcAndParity) {
    const auto user = random_user_data(5);
    uint8_t sector[CD_SECTOR_RAW_BYTES];
    cd_sector_encode_mode1(sector, user.data(), 42);
    sector[1000] ^= 0x10;
    EXPECT_NE(le32(sector + 2064), cd_sector_edc(sector, 2064));
    EXPECT_FALSE(parity_ok(sector));
}

}  // namespace

}  // namespace sector_ecc_test
