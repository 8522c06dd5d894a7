// Screen colour table: names, the pass-through table and the modelled screens' black and white.
#include <gtest/gtest.h>

#include "gpu/screen_color.h"

namespace screen_color_test {

namespace {

struct Rgb {
    uint8_t r, g, b;
};

Rgb map(const uint8_t* table, uint16_t c) {
    Rgb out;
    color_lut_map555(table, c, &out.r, &out.g, &out.b);
    return out;
}

TEST(ScreenColor, NamesAreExactAndCaseSensitive) {
    int kind = 9;
    EXPECT_EQ(screen_kind_from_name("trinitron", &kind), 1);
    EXPECT_EQ(kind, 3);
    EXPECT_EQ(screen_kind_from_name("CRT", &kind), 0);
    EXPECT_EQ(screen_kind_from_name(nullptr, &kind), 0);
    EXPECT_EQ(screen_kind_from_name("crt ", &kind), 0);
    EXPECT_EQ(kind, 3);
}

TEST(ScreenColor, RawTableExpandsFiveBitChannels) {
    ColorLutParams params = {SCREEN_KIND_RAW, -1.0, 0};
    for (const ColorLutParams* p : std::initializer_list<const ColorLutParams*>{&params, nullptr}) {
        uint8_t* t = color_lut_create(p);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(color_lut_is_passthrough(t), 1);
        Rgb white = map(t, 0x7FFF), red = map(t, 0x0010);
        EXPECT_EQ(white.r + white.g + white.b, 3 * 255);
        EXPECT_EQ(red.r, 132);
        EXPECT_EQ(red.g, 0);
        EXPECT_EQ(red.b, 0);
        color_lut_destroy(t);
    }
    EXPECT_EQ(color_lut_is_passthrough(nullptr), 0);
}

struct ModelCase {
    int kind;
    uint8_t black, white;
};

class ScreenModels : public testing::TestWithParam<ModelCase> {};

TEST_P(ScreenModels, BlackAndWhiteAreGreysInEitherGamut) {
    for (int wide : {0, 1}) {
        ColorLutParams params = {GetParam().kind, -1.0, wide};
        uint8_t* t = color_lut_create(&params);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(color_lut_is_passthrough(t), 0);
        Rgb black = map(t, 0), white = map(t, 0x7FFF);
        EXPECT_EQ(black.r, GetParam().black);
        EXPECT_EQ(black.g, GetParam().black);
        EXPECT_EQ(black.b, GetParam().black);
        EXPECT_EQ(white.r, GetParam().white);
        EXPECT_EQ(white.g, GetParam().white);
        EXPECT_EQ(white.b, GetParam().white);
        Rgb masked = map(t, 0x8000 | 0x1234), plain = map(t, 0x1234);
        EXPECT_EQ(masked.r, plain.r);
        EXPECT_EQ(masked.g, plain.g);
        EXPECT_EQ(masked.b, plain.b);
        color_lut_destroy(t);
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, ScreenModels,
                         testing::Values(ModelCase{SCREEN_KIND_CRT, 13, 246}, ModelCase{SCREEN_KIND_COMPOSITE, 29, 244},
                                         ModelCase{SCREEN_KIND_TRINITRON, 7, 249}),
                         [](const auto& info) { return "Kind" + std::to_string(info.param.kind); });

TEST(ScreenColor, GammaAmountAboveOneCountsAsOne) {
    ColorLutParams one = {SCREEN_KIND_CRT, 1.0, 0}, many = {SCREEN_KIND_CRT, 5.0, 0};
    uint8_t* a = color_lut_create(&one);
    uint8_t* b = color_lut_create(&many);
    for (uint16_t c : {0x0421, 0x2108, 0x4210}) EXPECT_EQ(map(a, c).g, map(b, c).g);
    color_lut_destroy(a);
    color_lut_destroy(b);
}

}  // namespace

}  // namespace screen_color_test
