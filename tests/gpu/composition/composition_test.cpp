// Composition of partial matches: base layer colours and alpha, parts over it, masks, limits, cache.
#include "gpu/hd_textures/composition/composition.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace composition_test {

using hd_composition::Cache;
using hd_composition::DecodedParts;

struct Fixture {
    std::vector<uint16_t> vram = std::vector<uint16_t>(1024 * 512);
    uint16_t palette[256] = {};

    HdTextureDrawQuery query(uint16_t page_x, uint8_t depth, uint8_t u0, uint8_t u1, uint8_t v0, uint8_t v1,
                             uint16_t clut_x = 0, uint16_t clut_y = 0) const {
        return HdTextureDrawQuery{page_x, 0, depth, u0, u1, v0, v1, clut_x, clut_y, vram.data(), vram.size()};
    }
};

DuckTextureMatch part(uint64_t entry, int x, int y, int w, int h, bool semi = false) {
    DuckTextureMatch m{};
    m.entry = entry;
    m.image_x = m.part_x = x;
    m.image_y = m.part_y = y;
    m.image_w = m.part_w = uint16_t(w);
    m.image_h = m.part_h = uint16_t(h);
    m.key.semi_transparent = semi ? 1 : 0;
    return m;
}

void lend(DuckTexturePixels* slot, const std::vector<uint8_t>& rgba, uint32_t w, uint32_t h) {
    slot->pixels = rgba.data();
    slot->width = w;
    slot->height = h;
    slot->stride = w * 4;
}

const uint8_t* at(const hd_composition::Composition& c, uint32_t x, uint32_t y) {
    return &c.pixels[(size_t(y) * c.width + x) * 4];
}

TEST(Composition, BaseLayerConvertsColoursAndAlpha) {
    Fixture f;
    f.vram[0] = 0;               // transparent
    f.vram[1] = 0x801F;          // red, semi-transparent bit
    f.vram[2] = 0x7C00;          // blue
    f.vram[3] = 0x0421;          // (1,1,1)
    Cache cache;
    const HdTextureDrawQuery q = f.query(0, 2, 0, 3, 0, 0);
    const auto sig = hd_composition::signature(q, nullptr, 0, 0, f.palette);
    DecodedParts none;
    auto c = hd_composition::compose(cache, q, nullptr, none, 0, sig, f.palette, 0);
    ASSERT_TRUE(c);
    ASSERT_EQ(c->width, 4u);
    EXPECT_EQ(std::vector<uint8_t>(at(*c, 0, 0), at(*c, 0, 0) + 4), (std::vector<uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(std::vector<uint8_t>(at(*c, 1, 0), at(*c, 1, 0) + 4), (std::vector<uint8_t>{255, 0, 0, 128}));
    EXPECT_EQ(std::vector<uint8_t>(at(*c, 2, 0), at(*c, 2, 0) + 4), (std::vector<uint8_t>{0, 0, 255, 255}));
    EXPECT_EQ(at(*c, 3, 0)[0], 8);  // (1 x 255 + 15) / 31
    EXPECT_NE(c->key >> 63, 0u);
}

TEST(Composition, PalettesWrapAtTheLineEnd) {
    Fixture f;
    f.vram[10 * 1024 + 1023] = 0x001F;  // entry 0 at column 1023
    f.vram[10 * 1024 + 0] = 0x03E0;     // entry 1 wraps to column 0
    f.vram[0] = 0x0010;                 // texels 0 and 1 use entries 0 and 1
    Cache cache;
    const HdTextureDrawQuery q = f.query(0, 0, 0, 1, 0, 0, 1023, 10);
    const auto sig = hd_composition::signature(q, nullptr, 0, 0, f.palette);
    EXPECT_EQ(f.palette[1], 0x03E0);
    DecodedParts none;
    auto c = hd_composition::compose(cache, q, nullptr, none, 0, sig, f.palette, 0);
    ASSERT_TRUE(c);
    EXPECT_EQ(at(*c, 0, 0)[0], 255);
    EXPECT_EQ(at(*c, 1, 0)[1], 255);
}

TEST(Composition, PartsPaintOverInOrderWithTheirAlphaRules) {
    Fixture f;
    std::fill(f.vram.begin(), f.vram.begin() + 8, uint16_t{0x7FFF});
    // Each part image is 2x the texels: 4 texels wide, 1 high -> 8 x 2 pixels.
    std::vector<uint8_t> green(8 * 2 * 4), black(8 * 2 * 4, 0), half(8 * 2 * 4);
    for (size_t i = 0; i < green.size(); i += 4) {
        green[i + 1] = 255;
        green[i + 3] = 255;
        black[i + 3] = 255;  // opaque black
        half[i] = 200;
        half[i + 3] = 100;
    }
    Cache cache;
    const HdTextureDrawQuery q = f.query(0, 2, 0, 7, 0, 0);
    const DuckTextureMatch parts[4] = {part(1, 0, 0, 4, 1), part(2, 2, 0, 4, 1), part(3, 4, 0, 4, 1, true),
                                       part(4, 6, 0, 2, 1, true)};
    DecodedParts decoded;
    lend(&decoded.slots[0], green, 8, 2);
    lend(&decoded.slots[1], black, 8, 2);     // unmarked: opaque black stays black
    lend(&decoded.slots[2], black, 8, 2);     // marked: opaque black is transparent
    lend(&decoded.slots[3], half, 4, 2);      // marked: alpha below 243 is semi-transparent
    const auto sig = hd_composition::signature(q, parts, 4, 0, f.palette);
    auto c = hd_composition::compose(cache, q, parts, decoded, 4, sig, f.palette, 0);
    for (DuckTexturePixels& slot : decoded.slots) slot = DuckTexturePixels{};
    ASSERT_TRUE(c);
    EXPECT_EQ(c->width, 16u);
    EXPECT_EQ(c->height, 2u);
    EXPECT_EQ(c->mask, 15u);
    EXPECT_EQ(at(*c, 1, 0)[1], 255) << "texel 0: green";
    EXPECT_EQ(at(*c, 5, 0)[1], 0) << "texel 2: the later black part overpaints";
    EXPECT_EQ(at(*c, 5, 0)[3], 255);
    EXPECT_EQ(at(*c, 9, 0)[3], 0) << "texel 4: marked black is transparent";
    EXPECT_EQ(at(*c, 13, 0)[0], 200);
    EXPECT_EQ(at(*c, 13, 0)[3], 128) << "texel 6: semi-transparent";
}

TEST(Composition, APartialMaskIsBuiltThenTheFullOneAgain) {
    Fixture f;
    std::vector<uint8_t> red(4 * 4 * 4, 255);
    Cache cache;
    const HdTextureDrawQuery q = f.query(0, 2, 0, 7, 0, 3);
    const DuckTextureMatch parts[2] = {part(1, 0, 0, 4, 4), part(2, 4, 0, 4, 4)};
    const auto sig = hd_composition::signature(q, parts, 2, 0, f.palette);
    EXPECT_FALSE(hd_composition::find(cache, sig, 3));
    {
        DecodedParts one;
        lend(&one.slots[0], red, 4, 4);
        auto c = hd_composition::compose(cache, q, parts, one, 2, sig, f.palette, 0);
        one.slots[0] = DuckTexturePixels{};
        ASSERT_TRUE(c);
        EXPECT_EQ(c->mask, 1u);
    }
    EXPECT_FALSE(hd_composition::find(cache, sig, 3));
    DecodedParts both;
    lend(&both.slots[0], red, 4, 4);
    lend(&both.slots[1], red, 4, 4);
    auto full = hd_composition::compose(cache, q, parts, both, 2, sig, f.palette, 0);
    for (DuckTexturePixels& slot : both.slots) slot = DuckTexturePixels{};
    ASSERT_TRUE(full);
    EXPECT_EQ(cache.builds, 2u);
    EXPECT_EQ(hd_composition::find(cache, sig, 3), full);
    EXPECT_EQ(cache.hits, 1u);
    f.vram[0] = 1;  // another texel picture: another signature
    EXPECT_NE(hd_composition::signature(q, parts, 2, 0, f.palette), sig);
}

struct SizeCase {
    uint32_t image_w, image_h;  // decoded size of a 16 x 16 texel part
    bool composed;
};

class CompositionSize : public ::testing::TestWithParam<SizeCase> {};

// The exact 64 MiB output (4,096 x 4,096) is left out: building it costs seconds under the sanitizers.
TEST_P(CompositionSize, OutputsUpTo64MiBAnd8192PerSide) {
    Fixture f;
    Cache cache;
    const HdTextureDrawQuery q = f.query(0, 2, 0, 15, 0, 15);
    const DuckTextureMatch parts[1] = {part(1, 0, 0, 16, 16)};
    DecodedParts decoded;
    std::vector<uint8_t> one_pixel(4, 255);
    // Only the size matters for the refusal; a refused build reads no pixels.
    decoded.slots[0] = DuckTexturePixels{one_pixel.data(), GetParam().image_w, GetParam().image_h, 4, nullptr};
    const auto sig = hd_composition::signature(q, parts, 1, 0, f.palette);
    if (GetParam().composed) {
        std::vector<uint8_t> rgba(size_t(GetParam().image_w) * GetParam().image_h * 4, 255);
        decoded.slots[0] = DuckTexturePixels{rgba.data(), GetParam().image_w, GetParam().image_h,
                                             GetParam().image_w * 4, nullptr};
        EXPECT_TRUE(hd_composition::compose(cache, q, parts, decoded, 1, sig, f.palette, 0));
        decoded.slots[0] = DuckTexturePixels{};
    } else {
        EXPECT_FALSE(hd_composition::compose(cache, q, parts, decoded, 1, sig, f.palette, 0));
        decoded.slots[0] = DuckTexturePixels{};
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, CompositionSize,
                         ::testing::Values(SizeCase{64, 48, true}, SizeCase{4096, 4097, false},
                                           SizeCase{8208, 16, false}));

TEST(Composition, PagesReachingPastVramAreRefused) {
    Fixture f;
    Cache cache;
    DecodedParts none;
    const HdTextureDrawQuery eight = f.query(960, 1, 0, 255, 0, 0);
    EXPECT_FALSE(hd_composition::compose(cache, eight, nullptr, none, 0, {}, f.palette, 0));
    const HdTextureDrawQuery four = f.query(960, 0, 0, 255, 0, 0);
    EXPECT_TRUE(hd_composition::compose(cache, four, nullptr, none, 0, {}, f.palette, 0));
}

TEST(Composition, The257thCompositionEvictsTheLeastRecentlyUsed) {
    Fixture f;
    Cache cache;
    DecodedParts none;
    for (uint8_t i = 0; i < 255; ++i) {
        const HdTextureDrawQuery q = f.query(0, 2, i, i, 0, 0);
        ASSERT_TRUE(hd_composition::compose(cache, q, nullptr, none, 0, {i}, f.palette, 0));
    }
    const HdTextureDrawQuery q = f.query(0, 2, 255, 255, 0, 0);
    ASSERT_TRUE(hd_composition::compose(cache, q, nullptr, none, 0, {255}, f.palette, 0));
    ASSERT_EQ(cache.entries.size(), 256u);
    ASSERT_TRUE(hd_composition::find(cache, {0}, 0));  // the first becomes recent
    ASSERT_TRUE(hd_composition::compose(cache, f.query(0, 2, 0, 1, 0, 0), nullptr, none, 0, {999}, f.palette, 0));
    EXPECT_EQ(cache.entries.size(), 256u);
    EXPECT_TRUE(hd_composition::find(cache, {0}, 0));
    EXPECT_FALSE(hd_composition::find(cache, {1}, 0));
}

}  // namespace composition_test
