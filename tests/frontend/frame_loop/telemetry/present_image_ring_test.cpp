// The present image ring: thumbnail widths, the environment switch, wrap-around, freezing,
// RGB565 storage and the box scaling of pictures of any size.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "frontend/frame_loop/telemetry/present_image_ring.h"
#include "support/scratch_dir.h"

namespace present_image_ring_test {

using testsupport::ScopedEnv;

namespace {

class PresentImageRing : public testing::Test {
protected:
    void SetUp() override { present_image_ring_reset(); }
    void TearDown() override { present_image_ring_reset(); }

    // Pushes a width x 120 picture of one RGB colour.
    static void push(uint32_t frame, int width, uint8_t r, uint8_t g, uint8_t b) {
        std::vector<uint8_t> rgba(size_t(width > 0 ? width : 1) * 4 * 120);
        for (size_t i = 0; i < rgba.size(); i += 4) {
            rgba[i] = r;
            rgba[i + 1] = g;
            rgba[i + 2] = b;
            rgba[i + 3] = 0x5A;
        }
        present_image_ring_push(frame, rgba.data(), width, width * 4, 0);
    }
    static uint32_t count() {
        uint32_t n = 0;
        present_image_ring_span(nullptr, nullptr, &n);
        return n;
    }
    // The RGB bytes of a stored picture, found by frame number.
    static std::vector<uint8_t> rgb_of(uint32_t frame, int* width = nullptr) {
        uint8_t* pixels = nullptr;
        int w = 0, h = 0;
        if (!present_image_ring_get_rgb(frame, &pixels, &w, &h)) return {};
        EXPECT_EQ(h, 120);
        std::vector<uint8_t> out(pixels, pixels + size_t(w) * 120 * 3);
        std::free(pixels);
        if (width != nullptr) *width = w;
        return out;
    }
};

TEST_F(PresentImageRing, ThumbnailWidth) {
    const struct {
        int width, height, thumb;
    } cases[] = {{640, 480, 160}, {320, 240, 160}, {1, 1000, 1}, {10000, 100, 720}, {368, 480, 92},
                 {0, 240, 0},     {320, 0, 0},     {-1, 240, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(present_image_ring_thumb_w(c.width, c.height), c.thumb) << c.width << "x" << c.height;
}

TEST_F(PresentImageRing, EnvironmentSwitch) {
    const struct {
        const char* value;
        int accepting;
    } cases[] = {{nullptr, 1}, {"", 1}, {"1", 1}, {"0", 0}, {"00", 0}, {"no", 1}};
    for (const auto& c : cases) {
        ScopedEnv env("PSX_PRESENT_IMAGE_RING", c.value);
        present_image_ring_reset();
        EXPECT_EQ(present_image_ring_accepting(), c.accepting) << (c.value ? c.value : "(unset)");
        push(7, 4, 1, 2, 3);
        EXPECT_EQ(count(), uint32_t(c.accepting)) << (c.value ? c.value : "(unset)");
    }
    ScopedEnv env("PSX_PRESENT_IMAGE_RING", "0");
    present_image_ring_reset();
    EXPECT_EQ(present_image_ring_accepting(), 0);
    env.set("1");
    EXPECT_EQ(present_image_ring_accepting(), 0) << "decided once per run";
}

TEST_F(PresentImageRing, The601stPictureOverwritesSlotZero) {
    for (uint32_t i = 1; i <= 601; ++i) push(1000 + i, 1, uint8_t(i), 0, 0);
    uint32_t lowest = 0, highest = 0, n = 0;
    present_image_ring_sequence_span(&lowest, &highest);
    EXPECT_EQ(lowest, 2u);
    EXPECT_EQ(highest, 601u);
    present_image_ring_span(&lowest, &highest, &n);
    EXPECT_EQ(lowest, 1002u);
    EXPECT_EQ(highest, 1601u);
    EXPECT_EQ(n, 600u);
    uint8_t* pixels = nullptr;
    int w = 0, h = 0;
    uint32_t frame = 0;
    EXPECT_EQ(present_image_ring_get_sequence_rgb(1, &pixels, &w, &h, &frame), 0) << "overwritten";
    ASSERT_EQ(present_image_ring_get_sequence_rgb(601, &pixels, &w, &h, &frame), 1);
    EXPECT_EQ(frame, 1601u);
    EXPECT_EQ(w, 1);
    EXPECT_EQ(pixels[0], 601 & 0xF8);
    std::free(pixels);
}

TEST_F(PresentImageRing, EmptyRingAndMissingOutputs) {
    uint32_t lowest = 9, highest = 9, n = 9;
    present_image_ring_span(&lowest, &highest, &n);
    EXPECT_EQ(lowest, 0u);
    EXPECT_EQ(highest, 0u);
    EXPECT_EQ(n, 0u);
    present_image_ring_sequence_span(&lowest, &highest);
    EXPECT_EQ(lowest, 0u);
    EXPECT_EQ(highest, 0u);
    push(5, 2, 1, 1, 1);
    EXPECT_EQ(present_image_ring_get_rgb(5, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(present_image_ring_get_rgb(6, nullptr, nullptr, nullptr), 0);
    EXPECT_TRUE(rgb_of(6).empty());
}

TEST_F(PresentImageRing, IgnoredPushes) {
    push(1, 0, 9, 9, 9);
    push(2, 721, 9, 9, 9);
    present_image_ring_push(3, nullptr, 4, 16, 0);
    present_image_ring_push_argb(4, nullptr, 4, 4, 4);
    const uint32_t word = 0xFFFFFF;
    present_image_ring_push_argb(5, &word, 0, 1, 1);
    present_image_ring_push_argb(6, &word, 1, 0, 1);
    EXPECT_EQ(count(), 0u);
    push(7, 720, 9, 9, 9);
    EXPECT_EQ(count(), 1u) << "720 pixels wide is the largest picture";

    present_image_ring_set_frozen(5);
    EXPECT_EQ(present_image_ring_frozen(), 1);
    EXPECT_EQ(present_image_ring_accepting(), 0);
    push(8, 4, 9, 9, 9);
    present_image_ring_push_argb(9, &word, 1, 1, 1);
    uint32_t highest = 0;
    present_image_ring_sequence_span(nullptr, &highest);
    EXPECT_EQ(highest, 1u) << "frozen: nothing stored, the count stays";
    EXPECT_FALSE(rgb_of(7).empty()) << "slots stay readable while frozen";
    present_image_ring_set_frozen(0);
    push(8, 4, 9, 9, 9);
    EXPECT_EQ(count(), 2u);
}

TEST_F(PresentImageRing, ColoursAreStoredAsRgb565) {
    const struct {
        uint8_t r, g, b;
        uint8_t out_r, out_g, out_b;
    } cases[] = {{255, 255, 255, 248, 252, 248}, {7, 3, 7, 0, 0, 0}, {8, 4, 8, 8, 4, 8}, {0x9F, 0x6B, 0x31, 0x98, 0x68, 0x30}};
    uint32_t frame = 1;
    for (const auto& c : cases) {
        push(frame, 3, c.r, c.g, c.b);
        const std::vector<uint8_t> rgb = rgb_of(frame++);
        ASSERT_EQ(rgb.size(), 3u * 3 * 120);
        EXPECT_EQ(rgb[rgb.size() - 3], c.out_r);
        EXPECT_EQ(rgb[rgb.size() - 2], c.out_g);
        EXPECT_EQ(rgb[rgb.size() - 1], c.out_b);
    }
}

TEST_F(PresentImageRing, SameFrameNumberReadsTheLowerSlot) {
    push(42, 2, 0xF8, 0, 0);
    push(42, 2, 0, 0, 0xF8);
    const std::vector<uint8_t> rgb = rgb_of(42);
    ASSERT_FALSE(rgb.empty());
    EXPECT_EQ(rgb[0], 0xF8);
    EXPECT_EQ(rgb[2], 0);
    uint8_t* pixels = nullptr;
    uint32_t frame = 0;
    ASSERT_EQ(present_image_ring_get_sequence_rgb(2, &pixels, nullptr, nullptr, &frame), 1);
    EXPECT_EQ(pixels[2], 0xF8) << "by sequence number the second one is reachable";
    EXPECT_EQ(frame, 42u);
    std::free(pixels);
}

TEST_F(PresentImageRing, BottomUpPushPutsTheLastRowOnTop) {
    std::vector<uint8_t> rgba(2 * 4 * 120, 0);
    for (int r = 0; r < 120; ++r) rgba[size_t(r) * 8] = uint8_t(r * 2);  // red of column 0 = 2 x row
    present_image_ring_push(1, rgba.data(), 2, 8, 0);
    present_image_ring_push(2, rgba.data(), 2, 8, 1);
    const std::vector<uint8_t> top_down = rgb_of(1), bottom_up = rgb_of(2);
    ASSERT_EQ(top_down.size(), 2u * 3 * 120);
    ASSERT_EQ(bottom_up.size(), 2u * 3 * 120);
    EXPECT_EQ(top_down[0], 0);
    EXPECT_EQ(top_down[119 * 6], 238 & 0xF8);
    EXPECT_EQ(bottom_up[0], 238 & 0xF8);
    EXPECT_EQ(bottom_up[119 * 6], 0);
}

TEST_F(PresentImageRing, ArgbPicturesAreBoxScaledTo120Rows) {
    // 4 x 240: rows alternate red 0 and 255, columns alternate green 0 and 255; each output pixel
    // averages a 2 x 2 box.
    std::vector<uint32_t> big(4 * 240 + 4 * 240);  // stride of 8 words
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 4; ++x) big[size_t(y) * 8 + x] = uint32_t(y % 2 ? 0xFF0000 : 0) | uint32_t(x % 2 ? 0xFF00 : 0) | 0x40;
    present_image_ring_push_argb(1, big.data(), 4, 240, 8);
    int width = 0;
    std::vector<uint8_t> rgb = rgb_of(1, &width);
    ASSERT_EQ(width, 2);
    for (size_t i = 0; i < rgb.size(); i += 3) {
        ASSERT_EQ(rgb[i], 127 & 0xF8) << i;
        ASSERT_EQ(rgb[i + 1], 127 & 0xFC) << i;
        ASSERT_EQ(rgb[i + 2], 0x40) << i;
    }
    // 1 x 60: each source row covers two output rows, at least one source row per box.
    std::vector<uint32_t> small(60);
    for (int y = 0; y < 60; ++y) small[size_t(y)] = uint32_t(y * 4) << 16;
    present_image_ring_push_argb(2, small.data(), 1, 60, 1);
    rgb = rgb_of(2, &width);
    ASSERT_EQ(width, 2);
    for (int y = 0; y < 120; ++y) {
        EXPECT_EQ(rgb[size_t(y) * 6], (y / 2 * 4) & 0xF8) << y;
        EXPECT_EQ(rgb[size_t(y) * 6 + 3], (y / 2 * 4) & 0xF8) << y;
    }
}

}  // namespace

}  // namespace present_image_ring_test
