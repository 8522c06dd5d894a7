// Emoji in launcher texts: the scanner's sequences, the flags sheet and its rendering, and the
// display rewrite with its sprite cache and limits.
#include <gtest/gtest.h>

#include <stb_image_write.h>

#include <cstring>
#include <string>
#include <vector>

#include "launcher/emoji/emoji_display.h"
#include "launcher/emoji/emoji_flags.h"
#include "launcher/emoji/emoji_scan.h"
#include "support/scratch_dir.h"

namespace emoji_test {

namespace {

const char kUs[] = "\xF0\x9F\x87\xBA\xF0\x9F\x87\xB8";  // regional indicators U, S
const char kFr[] = "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7";  // F, R

TEST(EmojiScan, SequencesAndTheirByteLengths) {
    struct Case {
        const char* name;
        std::string text;
        int found;
        size_t start;
        size_t length;
    };
    const Case cases[] = {
        {"plain text", "hello", 0, 0, 0},
        {"grinning face after text", "hi \xF0\x9F\x98\x80!", 1, 3, 4},
        {"flag pair", std::string("go ") + kUs, 1, 3, 8},
        {"lone regional indicator", "\xF0\x9F\x87\xBA x", 1, 0, 4},
        {"three indicators: a pair first", std::string(kUs) + "\xF0\x9F\x87\xAB", 1, 0, 8},
        {"keycap with selector", "1\xEF\xB8\x8F\xE2\x83\xA3", 1, 0, 7},
        {"keycap without selector", "#\xE2\x83\xA3", 1, 0, 4},
        {"digit without keycap mark", "123", 0, 0, 0},
        {"thumbs up with skin tone", "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", 1, 0, 8},
        {"skin tone on a skin tone is not taken", "\xF0\x9F\x8F\xBB\xF0\x9F\x8F\xBC", 1, 0, 4},
        {"heart needs its selector", "\xE2\x9D\xA4 \xE2\x9D\xA4\xEF\xB8\x8F", 1, 4, 6},
        {"copyright without selector", "\xC2\xA9 2026", 0, 0, 0},
        {"family by joiners", "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7", 1, 0, 18},
        {"joiner with nothing after it", "\xF0\x9F\x91\xA8\xE2\x80\x8D", 1, 0, 4},
        {"joiner before plain text", "\xF0\x9F\x91\xA8\xE2\x80\x8Dx", 1, 0, 4},
        {"tag run with cancel tag (England)",
         "\xF0\x9F\x8F\xB4\xF3\xA0\x81\xA7\xF3\xA0\x81\xA2\xF3\xA0\x81\xA5\xF3\xA0\x81\xAE\xF3\xA0\x81\xA7\xF3\xA0\x81\xBF",
         1, 0, 28},
        {"tag run without cancel tag", "\xF0\x9F\x8F\xB4\xF3\xA0\x81\xA7\xF3\xA0\x81\xA2", 1, 0, 4},
        {"broken bytes are stepped over", "\xFF\x80\xF0\x9F\x98\x80", 1, 2, 4},
        {"truncated sequence", "\xF0\x9F\x98", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        size_t start = 99;
        size_t length = 99;
        ASSERT_EQ(zorv_emoji_scan(c.text.data(), c.text.size(), 0, &start, &length), c.found);
        if (c.found) {
            EXPECT_EQ(start, c.start);
            EXPECT_EQ(length, c.length);
        }
    }
    size_t start = 0;
    size_t length = 0;
    const std::string two = std::string(kUs) + "-" + kFr;
    ASSERT_EQ(zorv_emoji_scan(two.data(), two.size(), 1, &start, &length), 1) << "from inside the first";
    EXPECT_EQ(start, 4u);
    EXPECT_EQ(length, 4u) << "the second indicator of the first pair, alone";
    EXPECT_EQ(zorv_emoji_scan(nullptr, 4, 0, &start, &length), 0);
    EXPECT_EQ(zorv_emoji_scan("a", 1, 0, nullptr, &length), 0);
}

TEST(EmojiScan, Utf8Decoding) {
    const struct {
        std::string bytes;
        uint32_t cp;
        size_t length;
    } cases[] = {
        {"", 0, 0},         {"A", 'A', 1},           {"\xC3\xA9", 0xE9, 2},  {"\xE2\x82\xAC", 0x20AC, 3},
        {"\xF0\x9F\x98\x80", 0x1F600, 4}, {"\x80", 0xFFFD, 1}, {"\xC3", 0xFFFD, 1}, {"\xF8\x80\x80\x80", 0xFFFD, 1},
        {"\xED\xA0\x80", 0xD800, 3},  // surrogates are not rejected
    };
    for (const auto& c : cases) {
        size_t length = 9;
        EXPECT_EQ(utf8_decode(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size(), &length), c.cp);
        EXPECT_EQ(length, c.length);
    }
    EXPECT_TRUE(is_emoji_text_default(0x2764));
    EXPECT_FALSE(is_emoji_text_default(0x1F600));
}

// A 26 x 26 sheet of 4 x 2 cells: US opaque red, FR with its left half transparent and its right
// half blue at alpha 128, every other cell transparent.
class EmojiFlagsSheet : public testing::Test {
protected:
    void SetUp() override {
        zorv_emoji_flags_unload();
        emoji_sprite_cache_reset();
        const int w = 26 * 4;
        const int h = 26 * 2;
        std::vector<unsigned char> rgba(size_t(w) * h * 4, 0);
        const auto cell = [&](int row, int column, int x, int y) {
            return rgba.data() + (size_t(row * 2 + y) * w + size_t(column * 4 + x)) * 4;
        };
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 4; ++x) {
                unsigned char* us = cell('U' - 'A', 'S' - 'A', x, y);
                us[0] = 255;
                us[3] = 255;
                if (x >= 2) {
                    unsigned char* fr = cell('F' - 'A', 'R' - 'A', x, y);
                    fr[2] = 200;
                    fr[3] = 128;
                }
            }
        }
        path_ = dir_.file("flags.png");
        ASSERT_NE(stbi_write_png(path_.c_str(), w, h, 4, rgba.data(), w * 4), 0);
        ASSERT_EQ(zorv_emoji_flags_load(path_.c_str()), 1);
    }
    void TearDown() override {
        zorv_emoji_flags_unload();
        emoji_sprite_cache_reset();
    }
    testsupport::ScratchDir dir_{"emoji"};
    std::string path_;
};

TEST_F(EmojiFlagsSheet, PresenceCodesAndRendering) {
    EXPECT_EQ(zorv_emoji_flags_has('U', 'S'), 1);
    EXPECT_EQ(zorv_emoji_flags_has('u', 's'), 1);
    EXPECT_EQ(zorv_emoji_flags_has('F', 'R'), 1);
    EXPECT_EQ(zorv_emoji_flags_has('D', 'E'), 0);
    EXPECT_EQ(zorv_emoji_flags_has('U', '1'), 0);
    EXPECT_EQ(zorv_emoji_flags_has(0x100 + 'U', 'S'), 1) << "only the low byte counts";
    char first = 0;
    char second = 0;
    EXPECT_EQ(zorv_emoji_flags_code(kUs, 8, &first, &second), 1);
    EXPECT_EQ(first, 'U');
    EXPECT_EQ(second, 'S');
    EXPECT_EQ(zorv_emoji_flags_code(kUs, 7, nullptr, nullptr), 0);
    EXPECT_EQ(zorv_emoji_flags_code("\xF0\x9F\x87\xA5\xF0\x9F\x87\xB8", 8, nullptr, nullptr), 0);

    EmojiImage image{};
    ASSERT_EQ(zorv_emoji_render(kUs, 8, 4, &image), 1);
    EXPECT_EQ(image.width, 8) << "4 x 2 cells scale to twice as wide as high";
    EXPECT_EQ(image.height, 4);
    EXPECT_EQ(image.pixels[0], 255);
    EXPECT_EQ(image.pixels[3], 255);
    zorv_emoji_free(&image);
    EXPECT_EQ(image.pixels, nullptr);
    ASSERT_EQ(zorv_emoji_flags_render('F', 'R', 1, &image), 1);
    ASSERT_EQ(image.width, 2);
    // Left half transparent; right half blue 200 at alpha 128.
    const unsigned char expected[8] = {0, 0, 0, 0, 0, 0, 200, 128};
    EXPECT_EQ(std::memcmp(image.pixels, expected, 8), 0);
    zorv_emoji_free(&image);
    ASSERT_EQ(zorv_emoji_flags_render('F', 'R', 2, &image), 1) << "a box over two half-covered pixels";
    EXPECT_EQ(image.width, 4);
    zorv_emoji_free(&image);
    EXPECT_EQ(zorv_emoji_render("\xF0\x9F\x98\x80", 4, 16, &image), 0) << "no colour-emoji backend";
    EXPECT_EQ(zorv_emoji_render(kUs, 8, 0, &image), 0);
    EXPECT_EQ(zorv_emoji_flags_render('D', 'E', 8, &image), 0);
    EXPECT_EQ(zorv_emoji_backend_available(), 0);
}

TEST_F(EmojiFlagsSheet, DisplaySwapsRenderedSequencesForPrivateUseCodePoints) {
    char out[64];
    const std::string text = std::string("hi ") + kUs + " \xF0\x9F\x98\x80 " + kUs;
    emoji_display(text.c_str(), out, sizeof out);
    EXPECT_EQ(std::string(out), text) << "no sprite size yet: the text stands";
    emoji_sprite_cache().sprite_size = 16;
    emoji_display(text.c_str(), out, sizeof out);
    EXPECT_EQ(std::string(out), "hi \xF3\xB0\x80\x80 \xF0\x9F\x98\x80 \xF3\xB0\x80\x80");
    const EmojiSpriteCache& cache = emoji_sprite_cache();
    ASSERT_EQ(cache.sprites.size(), 2u) << "the flag, and the face that did not render";
    EXPECT_TRUE(cache.sprites[0].rendered);
    EXPECT_EQ(cache.sprites[0].code_point, 0xF0000u);
    EXPECT_EQ(cache.sprites[0].pixels.size(), size_t(32 * 16 * 4));
    EXPECT_FALSE(cache.sprites[1].rendered);
    EXPECT_EQ(cache.pixel_bytes, uint64_t(32 * 16 * 4));
    EXPECT_TRUE(cache.dirty);
    // Cuts: the private-use form needs four bytes, the plain text is cut to the room.
    char small[6];
    emoji_display(text.c_str(), small, sizeof small);
    EXPECT_STREQ(small, "hi ");
    emoji_display("abcdefgh", small, sizeof small);
    EXPECT_STREQ(small, "abcde");
    emoji_display(nullptr, small, sizeof small);
    EXPECT_STREQ(small, "");
    emoji_display("x", small, 1);
    EXPECT_STREQ(small, "");
}

TEST_F(EmojiFlagsSheet, TheCacheStopsAtItsLimits) {
    EmojiSpriteCache& cache = emoji_sprite_cache();
    cache.sprite_size = 16;
    char out[32];
    struct Limit {
        const char* name;
        size_t sprites;
        uint64_t bytes;
        bool made;
    };
    const Limit limits[] = {{"room", 1023, 0, true},
                            {"1,024 entries", 1024, 0, false},
                            {"8 MiB of pixels", 0, 8u * 1024 * 1024, false},
                            {"just under 8 MiB", 0, 8u * 1024 * 1024 - 1, true}};
    for (const Limit& l : limits) {
        SCOPED_TRACE(l.name);
        emoji_sprite_cache_reset();
        cache.sprite_size = 16;
        cache.sprites.resize(l.sprites);
        cache.pixel_bytes = l.bytes;
        emoji_display(kUs, out, sizeof out);
        EXPECT_EQ(cache.sprites.size(), l.sprites + (l.made ? 1 : 0));
        EXPECT_EQ(std::string(out) == kUs, !l.made) << "without a sprite the sequence stands";
    }
}

}  // namespace

}  // namespace emoji_test
