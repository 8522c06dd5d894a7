// The frame blend and the flash guard over small frames with padded rows.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "frontend/frame_loop/presenting/frame_blend.h"

namespace frame_blend_test {

namespace {

// A frame of one colour with two padding words per row, which the filters must not touch.
struct Frame {
    Frame(int w, int h, uint32_t colour) : width(w), height(h), words(size_t(w + 2) * h, kPad) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) at(x, y) = colour;
    }
    uint32_t& at(int x, int y) { return words[size_t(y) * (width + 2) + x]; }
    uint32_t* data() { return words.data(); }
    int pitch() const { return (width + 2) * 4; }
    bool padding_intact() const {
        for (int y = 0; y < height; ++y)
            if (words[size_t(y) * (width + 2) + width] != kPad || words[size_t(y) * (width + 2) + width + 1] != kPad)
                return false;
        return true;
    }
    static constexpr uint32_t kPad = 0xDEADBEEFu;
    int width, height;
    std::vector<uint32_t> words;
};

uint32_t grey(uint32_t v, uint32_t alpha = 0xFF) { return alpha << 24 | v << 16 | v << 8 | v; }

class FrameBlend : public testing::Test {
protected:
    void TearDown() override { zorv_frame_blend_destroy(blend_); }
    int apply(Frame& f) { return zorv_frame_blend_apply(blend_, f.data(), f.width, f.height, f.pitch()); }
    int hold(Frame& f) { return zorv_frame_blend_apply_holding(blend_, f.data(), f.width, f.height, f.pitch()); }
    ZorvFrameBlend* blend_ = zorv_frame_blend_create();
};

TEST_F(FrameBlend, OutputIsTheMeanOfThisAndThePreviousInput) {
    Frame a(3, 2, 0x00000000), b(3, 2, 0x02FF0202), c(3, 2, 0x02FF0606);
    a.at(1, 1) = 0x01000000;
    EXPECT_EQ(apply(a), 0);
    EXPECT_EQ(a.at(0, 0), 0x00000000u) << "first frame shown unchanged";
    EXPECT_EQ(apply(b), 1);
    EXPECT_EQ(b.at(0, 0), 0x017F0101u) << "per-byte mean rounded down, alpha too";
    EXPECT_EQ(b.at(1, 1), 0x017F0101u) << "0x01 and 0x02 give 0x01";
    EXPECT_EQ(apply(c), 1);
    EXPECT_EQ(c.at(2, 1), 0x02FF0404u) << "mean of the inputs B and C, not of the blended B";
    EXPECT_TRUE(c.padding_intact());
}

TEST_F(FrameBlend, HoldingBlendsWithoutReplacingTheStoredFrame) {
    Frame a(2, 2, grey(0x10)), c(2, 2, grey(0x50));
    EXPECT_EQ(hold(a), 0) << "nothing stored yet";
    EXPECT_EQ(a.at(0, 0), grey(0x10));
    EXPECT_EQ(apply(a), 0);
    for (int i = 0; i < 2; ++i) {
        Frame b(2, 2, grey(0x30));
        EXPECT_EQ(hold(b), 1);
        EXPECT_EQ(b.at(1, 1), grey(0x20)) << "hold " << i;
    }
    EXPECT_EQ(apply(c), 1);
    EXPECT_EQ(c.at(0, 1), grey(0x30)) << "mean(A, C): the held frames were not stored";
}

TEST_F(FrameBlend, ASizeChangeRestartsWithThatFrame) {
    Frame a(2, 2, grey(0x10)), b(4, 1, grey(0x30)), c(4, 1, grey(0x50));
    apply(a);
    EXPECT_EQ(apply(b), 0);
    EXPECT_EQ(b.at(3, 0), grey(0x30));
    EXPECT_EQ(apply(c), 1);
    EXPECT_EQ(c.at(3, 0), grey(0x40));
    Frame d(4, 1, grey(0x70));
    zorv_frame_blend_reset(blend_);
    EXPECT_EQ(apply(d), 0) << "after a reset the frame is only stored";
    Frame e(1, 1, grey(0x10));
    EXPECT_EQ(hold(e), 0) << "a held frame of a new size is neither blended nor stored";
    Frame f(1, 1, grey(0x30));
    EXPECT_EQ(apply(f), 0);
}

TEST(FrameFilters, BadArgumentsLeaveTheFrameUntouched) {
    ZorvFrameBlend* blend = zorv_frame_blend_create();
    ZorvFlashGuard* guard = zorv_flash_guard_create();
    Frame stored(2, 2, grey(0));
    zorv_frame_blend_apply(blend, stored.data(), 2, 2, stored.pitch());
    zorv_flash_guard_apply(guard, stored.data(), 2, 2, stored.pitch());
    Frame f(2, 2, grey(0xFF));
    const struct {
        uint32_t* pixels;
        int width, height, pitch;
    } cases[] = {
        {nullptr, 2, 2, 16}, {f.data(), 0, 2, 16}, {f.data(), 2, 0, 16}, {f.data(), -2, 2, 16}, {f.data(), 2, 2, 7},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(zorv_frame_blend_apply(blend, c.pixels, c.width, c.height, c.pitch), 0);
        EXPECT_EQ(zorv_frame_blend_apply_holding(blend, c.pixels, c.width, c.height, c.pitch), 0);
        EXPECT_EQ(zorv_flash_guard_apply(guard, c.pixels, c.width, c.height, c.pitch), 0);
        EXPECT_EQ(f.at(1, 1), grey(0xFF)) << c.width << "x" << c.height << " pitch " << c.pitch;
    }
    EXPECT_EQ(zorv_frame_blend_apply(nullptr, f.data(), 2, 2, f.pitch()), 0);
    EXPECT_EQ(zorv_flash_guard_apply(nullptr, f.data(), 2, 2, f.pitch()), 0);
    EXPECT_EQ(zorv_flash_guard_get_limit(nullptr), 0);
    ZorvFlashGuardStats stats{};
    stats.frames_seen = 99;
    zorv_flash_guard_get_stats(nullptr, &stats);
    EXPECT_EQ(stats.frames_seen, 0u) << "zero-filled for a null state";
    zorv_flash_guard_get_stats(guard, nullptr);
    zorv_flash_guard_get_stats(guard, &stats);
    EXPECT_EQ(stats.frames_seen, 1u) << "rejected frames are not counted";
    zorv_frame_blend_destroy(blend);
    zorv_flash_guard_destroy(guard);
}

class FlashGuard : public testing::Test {
protected:
    void TearDown() override { zorv_flash_guard_destroy(guard_); }
    int apply(Frame& f) { return zorv_flash_guard_apply(guard_, f.data(), f.width, f.height, f.pitch()); }
    // Feeds a uniform grey frame; returns what the guard showed (the blue byte) or -1 when it passed.
    int show(uint32_t level, int w = 8, int h = 4) {
        Frame f(w, h, grey(level));
        const int limited = apply(f);
        EXPECT_TRUE(f.padding_intact());
        EXPECT_EQ(f.at(w - 1, h - 1), f.at(0, 0));
        return limited ? int(f.at(0, 0) & 0xFF) : -1;
    }
    ZorvFlashGuardStats stats() {
        ZorvFlashGuardStats s{};
        zorv_flash_guard_get_stats(guard_, &s);
        return s;
    }
    ZorvFlashGuard* guard_ = zorv_flash_guard_create();
};

TEST_F(FlashGuard, JumpsAboveTheLimitShowLimitOverDOfTheChange) {
    struct Case {
        uint32_t from, to;
        int shown;  // -1: passes unchanged
    };
    const Case cases[] = {
        {100, 112, -1},  // 12 is not above the limit
        {100, 88, -1},
        {0x10, 0x40, 0x1C},  // D 48: weight 64, a quarter of the change
        {0x40, 0x10, 0x34},
        {100, 53, 88},   // D 47: weight 65; -3055 >> 8 rounds down to -12
        {0, 255, 11},    // weight 12: 3060 >> 8
    };
    EXPECT_EQ(zorv_flash_guard_get_limit(guard_), 12);
    for (const Case& c : cases) {
        zorv_flash_guard_reset(guard_);
        EXPECT_EQ(show(c.from), -1) << "first frame only stored";
        EXPECT_EQ(show(c.to), c.shown) << c.from << " -> " << c.to;
    }
    EXPECT_EQ(stats().largest_change, 255);
}

TEST_F(FlashGuard, KeepsTheCurrentAlphaAndOnlyMeasuresSampledPixels) {
    Frame dark(8, 4, grey(0x10, 0x00));
    apply(dark);
    Frame bright(8, 4, grey(0x40, 0xAB));
    ASSERT_EQ(apply(bright), 1);
    EXPECT_EQ(bright.at(5, 3), grey(0x1C, 0xAB));
    // Only columns 0, 4 of rows 0, 2 are measured: a flash elsewhere passes.
    zorv_flash_guard_reset(guard_);
    Frame base(8, 4, grey(0));
    apply(base);
    Frame unsampled(8, 4, grey(0));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            if (y % 2 == 1 || x % 4 != 0) unsampled.at(x, y) = grey(0xFF);
    EXPECT_EQ(apply(unsampled), 0);
    EXPECT_EQ(unsampled.at(1, 0), grey(0xFF));
}

TEST_F(FlashGuard, ASteadyNewPictureIsEasedOverTwoFrames) {
    EXPECT_EQ(show(0), -1);
    EXPECT_EQ(show(200), 11);  // weight 15
    EXPECT_EQ(show(200), 22);  // D 189, weight 16
    EXPECT_EQ(show(200), -1) << "third frame passes";
    EXPECT_EQ(show(200), -1);
    const ZorvFlashGuardStats s = stats();
    EXPECT_EQ(s.frames_seen, 5u);
    EXPECT_EQ(s.frames_limited, 2u);
    EXPECT_EQ(s.strobe_events, 0u);
    EXPECT_EQ(s.strobe_active, 0);
}

TEST_F(FlashGuard, StrobingKeepsTheGuardEasingForFortyFiveFrames) {
    EXPECT_EQ(show(0), -1);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(show(200), 11) << "bright frame " << i;
        EXPECT_EQ(show(0), -1) << "dark frame " << i << " differs little from the last shown";
    }
    ZorvFlashGuardStats s = stats();
    EXPECT_EQ(s.strobe_events, 1u) << "later reversals only restart the window";
    EXPECT_EQ(s.strobe_active, 1);
    EXPECT_EQ(s.frames_limited, 5u);
    // Inside the window a steady bright picture stays eased past two frames.
    int limited = 0;
    for (int i = 0; i < 50; ++i) limited += show(200) >= 0 ? 1 : 0;
    s = stats();
    EXPECT_GT(limited, 2);
    EXPECT_EQ(s.strobe_active, 0) << "the window closed";
    EXPECT_EQ(show(200), -1);
    zorv_flash_guard_reset(guard_);
    EXPECT_EQ(stats().frames_limited, s.frames_limited) << "a reset keeps the statistics";
}

TEST_F(FlashGuard, LimitZeroTurnsTheGuardOff) {
    const struct {
        int set, stored;
    } limits[] = {{300, 255}, {-5, 0}, {40, 40}, {0, 0}};
    for (const auto& l : limits) {
        zorv_flash_guard_set_limit(guard_, l.set);
        EXPECT_EQ(zorv_flash_guard_get_limit(guard_), l.stored) << l.set;
    }
    EXPECT_EQ(show(0), -1);
    EXPECT_EQ(show(255), -1);
    EXPECT_EQ(stats().frames_seen, 0u) << "nothing counted while off";
}

TEST_F(FlashGuard, ASizeChangeRestartsWithThatFrame) {
    EXPECT_EQ(show(0, 8, 4), -1);
    EXPECT_EQ(show(255, 4, 4), -1) << "a new size is only stored";
    EXPECT_EQ(show(0, 4, 4), 243) << "255 - 12";
}

}  // namespace

}  // namespace frame_blend_test
