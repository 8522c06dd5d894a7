// Row conversion of the displayed picture: pixel for pixel what the one-pixel fetch gives, for
// 15-bit and 24-bit displays, every width, wrapping starts and every screen model.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_backend.h"
#include "gpu/display.h"
#include "gpu/screen_color.h"
#include "gpu/vram.h"

namespace display_rows_test {

namespace {

struct RowsCase {
    const char* name;
    uint32_t x, y, width, height, depth24;
    int screen_kind;
};

// VRAM filled with every bit pattern, the mask bit included.
void fill_vram() {
    uint16_t* vram = gpu_get_vram_ptr();
    uint32_t seed = 0x1234567u;
    for (uint32_t i = 0; i < 1024 * 512; ++i) {
        seed = seed * 1664525u + 1013904223u;
        vram[i] = uint16_t(seed >> 16);
    }
}

class DisplayRows : public testing::TestWithParam<RowsCase> {
protected:
    void SetUp() override {
        gpu_test_reset();
        fill_vram();
    }
    void TearDown() override {
        gpu_set_screen_kind(SCREEN_KIND_RAW);
        gpu_test_reset();
    }
};

TEST_P(DisplayRows, MatchTheOnePixelFetch) {
    const RowsCase& c = GetParam();
    gpu_set_screen_kind(c.screen_kind);
    GpuDisplayInfo info{};
    info.x = c.x;
    info.y = c.y;
    info.width = c.width;
    info.height = info.frame_height = c.height;
    info.depth24 = c.depth24;
    // A stride wider than the picture: the gap between rows stays untouched.
    const uint32_t stride = c.width + 3;
    std::vector<uint32_t> rows(size_t(stride) * c.height, 0x12345678u);
    gpu_display_rows_argb(&info, rows.data(), stride, c.width, c.height);
    for (uint32_t y = 0; y < c.height; ++y) {
        for (uint32_t x = 0; x < c.width; ++x) {
            ASSERT_EQ(rows[size_t(y) * stride + x], gpu_display_pixel_argb(&info, x, y)) << "column " << x << " row " << y;
        }
        ASSERT_EQ(rows[size_t(y) * stride + c.width], 0x12345678u) << "row " << y;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Displays, DisplayRows,
    testing::Values(RowsCase{"w256", 0, 0, 256, 224, 0, SCREEN_KIND_RAW},
                    RowsCase{"w320", 64, 16, 320, 240, 0, SCREEN_KIND_RAW},
                    RowsCase{"w368pal", 8, 0, 368, 288, 0, SCREEN_KIND_RAW},
                    RowsCase{"w512interlaced", 0, 0, 512, 480, 0, SCREEN_KIND_RAW},
                    RowsCase{"w640", 384, 0, 640, 480, 0, SCREEN_KIND_RAW},
                    RowsCase{"wrapsRightEdge", 900, 0, 320, 240, 0, SCREEN_KIND_RAW},
                    RowsCase{"wrapsBottomEdge", 0, 400, 320, 240, 0, SCREEN_KIND_RAW},
                    RowsCase{"w1", 5, 3, 1, 2, 0, SCREEN_KIND_RAW},
                    RowsCase{"w13WrapsAfterSeven", 1017, 10, 13, 3, 0, SCREEN_KIND_RAW},
                    RowsCase{"crtModel", 0, 0, 320, 240, 0, SCREEN_KIND_CRT},
                    RowsCase{"compositeModel", 700, 300, 640, 240, 0, SCREEN_KIND_COMPOSITE},
                    RowsCase{"trinitronModel", 0, 0, 256, 240, 0, SCREEN_KIND_TRINITRON},
                    RowsCase{"depth24w320", 0, 0, 320, 240, 1, SCREEN_KIND_RAW},
                    RowsCase{"depth24w640", 0, 0, 640, 480, 1, SCREEN_KIND_RAW},
                    RowsCase{"depth24PastRowEnd", 700, 0, 640, 240, 1, SCREEN_KIND_RAW},
                    RowsCase{"depth24OddStart", 513, 500, 368, 288, 1, SCREEN_KIND_RAW},
                    RowsCase{"depth24IgnoresScreenModel", 0, 0, 320, 240, 1, SCREEN_KIND_CRT}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DisplayRowsModel, ScreenModelChangeTakesEffectOnTheNextConversion) {
    gpu_test_reset();
    gpu_get_vram_ptr()[0] = 0;
    GpuDisplayInfo info{};
    info.width = info.height = info.frame_height = 1;
    uint32_t pixel = 0;
    gpu_display_rows_argb(&info, &pixel, 1, 1, 1);
    EXPECT_EQ(pixel, 0xFF000000u);
    gpu_set_screen_kind(SCREEN_KIND_TRINITRON);
    gpu_display_rows_argb(&info, &pixel, 1, 1, 1);
    EXPECT_EQ(pixel, 0xFF070707u) << "the model lifts black";
    gpu_set_screen_kind(SCREEN_KIND_RAW);
    gpu_display_rows_argb(&info, &pixel, 1, 1, 1);
    EXPECT_EQ(pixel, 0xFF000000u);
    gpu_test_reset();
}

}  // namespace

}  // namespace display_rows_test
