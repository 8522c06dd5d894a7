// Name-keyed replacement file names: grammar, key rules, canonical names and VRAM word hashes.
#include "gpu/name_keyed_pack/duck_texture_key.h"

#include <gtest/gtest.h>
#include <xxhash.h>

#include <cstring>
#include <string>
#include <vector>

namespace duck_texture_key_test {

const std::string kHash = "0123456789ABCDEF";
const std::string kPal = "FEDCBA9876543210";

struct NameCase {
    std::string name;
    bool accepted;
};

class ParseName : public ::testing::TestWithParam<NameCase> {};

TEST_P(ParseName, AcceptsOnlyWhatTheGrammarAllows) {
    DuckTextureKey key{};
    key.texture_hash = 0x55;
    EXPECT_EQ(duck_texture_parse_name(GetParam().name.c_str(), &key), GetParam().accepted ? 1 : 0) << GetParam().name;
    if (!GetParam().accepted) {
        EXPECT_EQ(key.texture_hash, 0x55u) << "refused name changed the key";
    }
}

const std::string p4 = "texupload-P4-" + kHash + "-" + kPal + "-16x16-0-0-";

INSTANTIATE_TEST_SUITE_P(
    Names, ParseName,
    ::testing::Values(
        NameCase{p4 + "64x16-P0-15.png", true},
        NameCase{p4 + "62x16-P0-15.png", false},  // region width not whole words
        NameCase{p4 + "68x16-P0-15.png", false},  // beyond 16 x 4 texels
        NameCase{p4 + "64x16-P0-16.png", false},  // P4 palette index 16
        NameCase{p4 + "64x16-P5-4.png", false},   // min above max
        NameCase{p4 + "64x16-P0-256.png", false},
        NameCase{p4 + "64x16-0-15.png", false},   // no "P"
        NameCase{p4 + "64x16-P-15.png", false},
        NameCase{p4 + "64X16-P0-15.png", false},  // upper-case X
        NameCase{"texupload-P4-" + kHash + "-" + kPal + "-0x16-0-0-64x16-P0-15.png", false},
        NameCase{p4 + "64x16-P0-15", true},       // no extension
        NameCase{p4 + "64x16-P0-15.PNG", true},
        NameCase{p4 + "64x16-P0-15.JpEg", true},
        NameCase{p4 + "64x16-P0-15.webp", true},
        NameCase{p4 + "64x16-P0-15.gif", false},
        NameCase{p4 + "64x16-P0-15.tag.png", true},  // tag before the extension is ignored
        NameCase{"texupload-P4-" + kHash + "-" + kPal + "-16x16-0.5-0-64x16-P0-15.png", false},
        NameCase{p4 + "64x16-P00-015.png", true},    // leading zeros
        NameCase{p4 + "64x16-P+0-15.png", false},
        NameCase{p4 + "64x16-P0- 15.png", false},
        NameCase{"texupload-C16-" + kHash + "-16x16-0-0-16x16.png", true},
        NameCase{"texupload-C16-" + kHash + "-" + kPal + "-16x16-0-0-16x16-P0-0.png", false},  // C16 with 10
        NameCase{"texupload-P8-" + kHash + "-16x16-0-0-32x16.png", false},                     // P8 with 7
        NameCase{"texupload-STP8-" + kHash + "-" + kPal + "-16x16-0-0-32x16-P0-255.png", true},
        NameCase{"texupload-ST-" + kHash + "-" + kPal + "-16x16-0-0-32x16-P0-255.png", false},
        NameCase{"texupload-stP8-" + kHash + "-" + kPal + "-16x16-0-0-32x16-P0-255.png", false},
        NameCase{"TexUpload-P8-" + kHash + "-" + kPal + "-16x16-0-0-32x16-P0-255.png", false},
        NameCase{"texupload-P8-0x23456789ABCDEF-" + kPal + "-16x16-0-0-32x16-P0-255.png", false},
        NameCase{"texupload-P8-0123456789ABCDEG-" + kPal + "-16x16-0-0-32x16-P0-255.png", false},
        NameCase{"texupload-P8-123456789ABCDEF-" + kPal + "-16x16-0-0-32x16-P0-255.png", false},
        NameCase{"texupload-P8-" + kHash + "-" + kPal + "-16x16-70000-0-32x16-P0-255.png", false},
        NameCase{"texupload-C16-" + kHash + "-1025x1-0-0-1x1.png", false},
        NameCase{"texupload-C16-" + kHash + "-1x513-0-0-1x1.png", false},
        NameCase{"texpage-P8-" + kHash + "-" + kPal + "-128x256-0-0-256x256-P0-255.png", true},
        NameCase{"texpage-P4-" + kHash + "-" + kPal + "-128x256-0-0-256x256-P0-15.png", false},
        NameCase{"texpage-C16-" + kHash + "-128x256-0-0-128x256.png", false},
        NameCase{"texpage-C16-" + kHash + "-256x256-0-0-256x256.png", true},
        NameCase{"dir/" + p4 + "64x16-P0-15.png", false},
        NameCase{"dir\\" + p4 + "64x16-P0-15.png", false},
        NameCase{p4 + "64x16-P0-15" + std::string(200, 'a') + ".png", false},  // over 192 bytes
        NameCase{"", false}, NameCase{".png", false}, NameCase{"vram-write-1.png", false}));

TEST(ParseName, FillsEveryFieldOfTheKey) {
    DuckTextureKey key{};
    ASSERT_EQ(duck_texture_parse_name(("texupload-STP4-" + kHash + "-" + kPal + "-16x8-4-2-12x6-P3-9.jpg").c_str(),
                                      &key),
              1);
    EXPECT_EQ(key.texture_hash, 0x0123456789ABCDEFull);
    EXPECT_EQ(key.palette_hash, 0xFEDCBA9876543210ull);
    EXPECT_EQ(key.source_width, 16);
    EXPECT_EQ(key.source_height, 8);
    EXPECT_EQ(key.region_x, 4);
    EXPECT_EQ(key.region_y, 2);
    EXPECT_EQ(key.region_width, 12);
    EXPECT_EQ(key.region_height, 6);
    EXPECT_EQ(key.source_kind, 0);
    EXPECT_EQ(key.texture_format, 0);
    EXPECT_EQ(key.semi_transparent, 1);
    EXPECT_EQ(key.palette_min, 3);
    EXPECT_EQ(key.palette_max, 9);
}

TEST(ParseName, NullArgumentsAreRefused) {
    DuckTextureKey key{};
    EXPECT_EQ(duck_texture_parse_name(nullptr, &key), 0);
    EXPECT_EQ(duck_texture_parse_name((p4 + "64x16-P0-15.png").c_str(), nullptr), 0);
}

TEST(FormatName, LowerCaseHashesComeBackUpperCaseAndRoundTrip) {
    const std::string lower = "texupload-P8-0123456789abcdef-fedcba9876543210-016x16-0-0-32x16-P0-255";
    DuckTextureKey a{}, b{};
    ASSERT_EQ(duck_texture_parse_name((lower + ".png").c_str(), &a), 1);
    char name[192];
    ASSERT_EQ(duck_texture_format_name(&a, name, sizeof name), 1);
    EXPECT_STREQ(name, "texupload-P8-0123456789ABCDEF-FEDCBA9876543210-16x16-0-0-32x16-P0-255");
    ASSERT_EQ(duck_texture_parse_name(name, &b), 1);
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
    EXPECT_EQ(duck_texture_names::stem(a), name);

    DuckTextureKey c{};
    ASSERT_EQ(duck_texture_parse_name(("texpage-STC16-" + kHash + "-256x256-8-4-16x16.webp").c_str(), &c), 1);
    ASSERT_EQ(duck_texture_format_name(&c, name, sizeof name), 1);
    EXPECT_STREQ(name, ("texpage-STC16-" + kHash + "-256x256-8-4-16x16").c_str());
}

TEST(FormatName, RefusesShortBuffersInvalidKeysAndNulls) {
    DuckTextureKey key{};
    ASSERT_EQ(duck_texture_parse_name(("texupload-C16-" + kHash + "-16x16-0-0-16x16").c_str(), &key), 1);
    const size_t needed = std::strlen(("texupload-C16-" + kHash + "-16x16-0-0-16x16").c_str()) + 1;
    std::vector<char> buffer(needed);
    EXPECT_EQ(duck_texture_format_name(&key, buffer.data(), needed), 1);
    EXPECT_EQ(duck_texture_format_name(&key, buffer.data(), needed - 1), 0);
    EXPECT_EQ(duck_texture_format_name(&key, buffer.data(), 0), 0);
    EXPECT_EQ(duck_texture_format_name(&key, nullptr, needed), 0);
    EXPECT_EQ(duck_texture_format_name(nullptr, buffer.data(), needed), 0);
    key.palette_hash = 1;  // C16 carries no palette
    EXPECT_EQ(duck_texture_format_name(&key, buffer.data(), needed), 0);
    EXPECT_TRUE(duck_texture_names::stem(key).empty());
}

TEST(Numbers, DecimalAndHexFieldsTakeDigitsOnlyAndFit) {
    uint16_t a = 0, b = 0;
    uint32_t u = 0;
    uint64_t h = 0;
    EXPECT_TRUE(duck_texture_names::number("65535", &a));
    EXPECT_FALSE(duck_texture_names::number("65536", &a));
    EXPECT_FALSE(duck_texture_names::number("4294967296", &u));
    EXPECT_FALSE(duck_texture_names::number("", &u));
    EXPECT_FALSE(duck_texture_names::number("-1", &u));
    EXPECT_TRUE(duck_texture_names::number("ffffffffffffffff", &h));
    EXPECT_FALSE(duck_texture_names::number("1ffffffffffffffff", &h));
    EXPECT_FALSE(duck_texture_names::dimensions("4x0", &a, &b));
    EXPECT_TRUE(duck_texture_names::dimensions("4x7", &a, &b));
    EXPECT_EQ(a, 4);
    EXPECT_EQ(b, 7);
    EXPECT_TRUE(duck_texture_names::image_extension("a/b.JPG"));
    EXPECT_FALSE(duck_texture_names::image_extension("a/b.gif"));
}

uint64_t oneshot(const std::vector<uint16_t>& words) {
    std::vector<uint8_t> bytes;
    for (uint16_t w : words) {
        bytes.push_back(static_cast<uint8_t>(w));
        bytes.push_back(static_cast<uint8_t>(w >> 8));
    }
    return XXH3_64bits(bytes.data(), bytes.size());
}

TEST(Hashes, WordHashIsXxh3OfTheLittleEndianBytes) {
    std::vector<uint16_t> words(3000);
    for (size_t i = 0; i < words.size(); ++i) words[i] = static_cast<uint16_t>(i * 2654435761u >> 7);
    EXPECT_EQ(duck_texture_hash_words_le(words.data(), words.size()), oneshot(words));  // several blocks
    EXPECT_EQ(duck_texture_hash_words_le(nullptr, 0), XXH3_64bits(nullptr, 0));
    EXPECT_EQ(duck_texture_hash_words_le(nullptr, 1), 0u);
    std::vector<uint16_t> big(524289, 7);
    EXPECT_EQ(duck_texture_hash_words_le(big.data(), big.size()), 0u);
    EXPECT_NE(duck_texture_hash_words_le(big.data(), big.size() - 1), 0u);
}

TEST(Hashes, RectangleHashEqualsTheHashOfItsRows) {
    std::vector<uint16_t> vram(1024 * 512);
    for (size_t i = 0; i < vram.size(); ++i) vram[i] = static_cast<uint16_t>(i ^ (i >> 9));
    std::vector<uint16_t> rows;
    for (uint32_t y = 100; y < 105; ++y)
        for (uint32_t x = 1000; x < 1024; ++x) rows.push_back(vram[y * 1024 + x]);
    EXPECT_EQ(duck_texture_hash_rect(vram.data(), vram.size(), 1000, 100, 24, 5), oneshot(rows));
    EXPECT_EQ(duck_texture_hash_rect(vram.data(), vram.size(), 7, 9, 1, 1),
              duck_texture_hash_words_le(&vram[9 * 1024 + 7], 1));
    EXPECT_EQ(duck_texture_hash_rect(vram.data(), vram.size(), 1000, 0, 30, 1), 0u);
    EXPECT_EQ(duck_texture_hash_rect(vram.data(), vram.size(), 0, 500, 1, 13), 0u);
    EXPECT_EQ(duck_texture_hash_rect(vram.data(), vram.size(), 0, 0, 0, 1), 0u);
    EXPECT_EQ(duck_texture_hash_rect(vram.data(), vram.size() - 1, 0, 0, 1, 1), 0u);
    EXPECT_EQ(duck_texture_hash_rect(nullptr, vram.size(), 0, 0, 1, 1), 0u);
}

}  // namespace duck_texture_key_test
