// CRC-32: standard check values, raw register chaining and agreement with the bytewise algorithm.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "runtime/crc32.h"
#include "support/random_bytes.h"

namespace crc32_test {

namespace {

using testsupport::random_bytes;

// The textbook one-bit-at-a-time register step, independent of the tables under test.
uint32_t bitwise_update(uint32_t crc, const uint8_t* p, size_t n) {
    while (n--) {
        crc ^= *p++;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
        }
    }
    return crc;
}

TEST(Crc32, StandardCheckValues) {
    struct Case {
        const char* text;
        uint32_t crc;
    };
    const Case cases[] = {
        {"123456789", 0xCBF43926u},
        {"a", 0xE8B7BE43u},
        {"abc", 0x352441C2u},
        {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(crc32_compute(c.text, std::strlen(c.text)), c.crc) << c.text;
        EXPECT_EQ(~crc32_update(0xFFFFFFFFu, c.text, std::strlen(c.text)), c.crc) << c.text;
    }
}

TEST(Crc32, EmptyInput) {
    EXPECT_EQ(crc32_compute("", 0), 0u);
    EXPECT_EQ(crc32_compute(nullptr, 0), 0u);
    EXPECT_EQ(crc32_update(0xFFFFFFFFu, nullptr, 0), 0xFFFFFFFFu);
    EXPECT_EQ(crc32_update(0x12345678u, "x", 0), 0x12345678u);
}

TEST(Crc32, RegisterIsRawWithoutInversion) {
    // From a zero register, zero bytes keep the register at zero; a standard CRC would not.
    const uint8_t zeros[32] = {};
    EXPECT_EQ(crc32_update(0, zeros, sizeof(zeros)), 0u);
    EXPECT_NE(crc32_compute(zeros, sizeof(zeros)), 0u);
}

TEST(Crc32, AgreesWithBitwiseAtEveryLengthAndStartRegister) {
    const auto data = random_bytes(300, 1);
    for (uint32_t start : {0xFFFFFFFFu, 0u, 0xDEADBEEFu}) {
        for (size_t n = 0; n <= data.size(); ++n) {
            ASSERT_EQ(crc32_update(start, data.data(), n), bitwise_update(start, data.data(), n))
                << "length " << n << " start " << start;
        }
    }
}

TEST(Crc32, AgreesWithBitwiseOnLargeRandomBuffers) {
    for (uint32_t seed = 10; seed < 14; ++seed) {
        const auto data = random_bytes(100000 + seed * 13, seed);
        EXPECT_EQ(crc32_compute(data.data(), data.size()), ~bitwise_update(0xFFFFFFFFu, data.data(), data.size()));
    }
}

TEST(Crc32, UnalignedStarts) {
    const auto data = random_bytes(4096 + 16, 2);
    for (size_t offset = 0; offset < 16; ++offset) {
        for (size_t n : {size_t(7), size_t(8), size_t(9), size_t(63), size_t(4096)}) {
            EXPECT_EQ(crc32_update(0xFFFFFFFFu, data.data() + offset, n),
                      bitwise_update(0xFFFFFFFFu, data.data() + offset, n))
                << "offset " << offset << " length " << n;
        }
    }
}

TEST(Crc32, SplitFeedingEqualsOneCall) {
    const auto data = random_bytes(1000, 3);
    const uint32_t whole = crc32_update(0xFFFFFFFFu, data.data(), data.size());
    for (size_t split = 0; split <= data.size(); ++split) {
        uint32_t r = crc32_update(0xFFFFFFFFu, data.data(), split);
        r = crc32_update(r, data.data() + split, data.size() - split);
        ASSERT_EQ(r, whole) << "split at " << split;
    }
}

TEST(Crc32, FirstCallsFromSeveralThreadsAgree) {
    const auto data = random_bytes(65536, 4);
    const uint32_t expected = ~bitwise_update(0xFFFFFFFFu, data.data(), data.size());
    std::vector<uint32_t> results(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < results.size(); ++i) {
        threads.emplace_back([&, i] { results[i] = crc32_compute(data.data(), data.size()); });
    }
    for (auto& t : threads) {
        t.join();
    }
    for (uint32_t r : results) {
        EXPECT_EQ(r, expected);
    }
}

}  // namespace

}  // namespace crc32_test
