// Motion sets over guest RAM: merging, pairing by tag within the distance and angle limits and the
// frame gap, blends written back by kind (angles the shorter way, halves away from zero), blend_at
// before and after preparation, and rotations by quaternion interpolation.
#include <gtest/gtest.h>

#include <cmath>

#include "mods/runtime/views/motion_sets.h"
#include "runtime/memory/memory.h"
#include "tests/runtime/memory/memory_fixture.h"

namespace motion_sets_test {

namespace {

constexpr uint32_t kBase = 0x80100000;

// A rotation of `degrees` about z in 4.12 fixed point, rows.
PSXMotionMatrix about_z(double degrees, int32_t tx = 0) {
    const double a = degrees * M_PI / 180.0;
    PSXMotionMatrix m{};
    const double r[9] = {std::cos(a), -std::sin(a), 0, std::sin(a), std::cos(a), 0, 0, 0, 1};
    for (int i = 0; i < 9; ++i) m.rotation[i] = int16_t(std::lround(r[i] * 4096));
    m.translation[0] = tx;
    return m;
}

class MotionSets : public ::testing::Test {
protected:
    void SetUp() override {
        memtest::boot();
        set_ = psx_motion_set_create(8);
        ASSERT_NE(set_, nullptr);
    }
    void TearDown() override { psx_motion_set_destroy(set_); }
    // Two frames: `before` and then `after` written at the address, tracked as `kind`.
    uint32_t two_frames(uint8_t kind, void (*write)(uint32_t value), uint32_t before, uint32_t after,
                        uint32_t gap = 1, const PSXMotionLimits* limits = nullptr, PSXMotionStats* stats = nullptr) {
        psx_motion_begin(set_, 10);
        write(before);
        EXPECT_EQ(psx_motion_track(set_, kind, kBase, 1), 1);
        psx_motion_begin(set_, 10 + gap);
        write(after);
        EXPECT_EQ(psx_motion_track(set_, kind, kBase, 1), 1);
        return psx_motion_prepare(set_, limits, stats);
    }
    PSXMotionSet* set_ = nullptr;
};

void write_word(uint32_t v) { psx_write_word(kBase, v); }
void write_halves(uint32_t v) {
    for (uint32_t i = 0; i < 3; ++i) psx_write_half(kBase + 2 * i, v);
}

TEST_F(MotionSets, WordsAndAnglesBlendAndAreWrittenBack) {
    ASSERT_EQ(two_frames(PSX_MOTION_WORD, write_word, 0, 3), 1u);
    psx_motion_apply(set_, 0.5);
    EXPECT_EQ(psx_read_word(kBase), 2u) << "1.5 rounds away from zero";
    ASSERT_EQ(two_frames(PSX_MOTION_ANGLES, write_halves, 4090, 10), 1u);
    psx_motion_apply(set_, 0.5);
    EXPECT_EQ(psx_read_half(kBase), 2u) << "4090 + 8 = 4098, kept to 12 bits";
}

TEST_F(MotionSets, PairingFollowsTheGapAndTheLimits) {
    const PSXMotionLimits limits{10, 0};
    const struct Row {
        const char* label;
        uint32_t gap, after, pairs;
    } rows[] = {
        {"within 10", 1, 10, 1}, {"beyond 10", 1, 11, 0}, {"gap 2 doubles the limit", 2, 20, 1},
        {"gap 9", 9, 1, 0},      {"gap 0", 0, 1, 0},
    };
    for (const Row& r : rows) {
        psx_motion_invalidate(set_);
        PSXMotionStats stats{};
        EXPECT_EQ(two_frames(PSX_MOTION_WORD, write_word, 0, r.after, r.gap, &limits, &stats), r.pairs) << r.label;
        EXPECT_EQ(stats.pairs, r.pairs) << r.label;
    }
    // Another tag is no partner.
    psx_motion_invalidate(set_);
    psx_motion_begin(set_, 1);
    psx_motion_track(set_, PSX_MOTION_WORD, kBase, 1);
    psx_motion_begin(set_, 2);
    psx_motion_track(set_, PSX_MOTION_WORD, kBase, 2);
    PSXMotionStats stats{};
    EXPECT_EQ(psx_motion_prepare(set_, nullptr, &stats), 0u);
    EXPECT_EQ(stats.unmatched, 1u);
}

TEST_F(MotionSets, TheLastTrackedValueOfAFrameIsKeptAndFoundBeforeAndAfterPreparing) {
    psx_motion_begin(set_, 1);
    psx_write_word(kBase, 100);
    psx_motion_track(set_, PSX_MOTION_WORD, kBase, 7);
    psx_motion_begin(set_, 2);
    psx_write_word(kBase, 0);
    psx_motion_track(set_, PSX_MOTION_WORD, kBase, 7);
    psx_write_word(kBase, 200);
    psx_motion_track(set_, PSX_MOTION_WORD, kBase, 7);
    int32_t value = 0;
    EXPECT_EQ(psx_motion_blend_at(set_, PSX_MOTION_WORD, kBase, &value, 0.5), 0) << "not prepared";
    EXPECT_EQ(value, 200);
    PSXMotionStats stats{};
    ASSERT_EQ(psx_motion_prepare(set_, nullptr, &stats), 1u);
    EXPECT_EQ(stats.entries, 1u);
    EXPECT_EQ(psx_motion_blend_at(set_, PSX_MOTION_WORD, kBase, &value, 0.25), 1);
    EXPECT_EQ(value, 125);
    EXPECT_EQ(psx_motion_blend_at(set_, PSX_MOTION_WORD, kBase + 4, &value, 0.25), -1);
    EXPECT_EQ(psx_motion_track(set_, 8, kBase, 0), 0) << "no kind 8";
}

TEST_F(MotionSets, RotationsBlendByQuaternionsAndRefuseAChangeOfHandedness) {
    PSXMotionMatrix out{};
    const PSXMotionMatrix a = about_z(0, 0), b = about_z(90, 3);
    ASSERT_EQ(psx_motion_blend_matrix(&a, &b, &out, 0.5, M_PI), 1);
    const PSXMotionMatrix half = about_z(45);
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(out.rotation[i], half.rotation[i], 1) << i;
    EXPECT_EQ(out.translation[0], 2);
    ASSERT_EQ(psx_motion_blend_matrix(&a, &b, &out, 0.5, M_PI / 4), 0) << "90 degrees beyond 45";
    EXPECT_EQ(out.rotation[1], b.rotation[1]);
    // A turn of 179 degrees pairs with the default limit; a mirrored rotation does not.
    psx_motion_begin(set_, 1);
    psx_motion_write_matrix(kBase, &a, 1);
    psx_motion_track(set_, PSX_MOTION_ROTATION, kBase, 0);
    psx_motion_begin(set_, 2);
    const PSXMotionMatrix turned = about_z(179);
    psx_motion_write_matrix(kBase, &turned, 1);
    psx_motion_track(set_, PSX_MOTION_ROTATION, kBase, 0);
    EXPECT_EQ(psx_motion_prepare(set_, nullptr, nullptr), 1u);
    psx_motion_begin(set_, 3);
    PSXMotionMatrix mirrored = turned;
    for (int i = 6; i < 9; ++i) mirrored.rotation[i] = int16_t(-mirrored.rotation[i]);
    psx_motion_write_matrix(kBase, &mirrored, 1);
    psx_motion_track(set_, PSX_MOTION_ROTATION, kBase, 0);
    PSXMotionStats stats{};
    EXPECT_EQ(psx_motion_prepare(set_, nullptr, &stats), 0u);
    EXPECT_EQ(stats.rejected, 1u);
}

TEST_F(MotionSets, IdentityHashAndLifetime) {
    EXPECT_EQ(psx_motion_identity(0, 0, 0), 0xE23C62B5u);  // FNV-1a of twelve zero bytes
    EXPECT_EQ(psx_motion_set_create(0), nullptr);
    psx_motion_set_destroy(nullptr);
    psx_motion_invalidate(set_);
    EXPECT_EQ(psx_motion_track(set_, PSX_MOTION_WORD, kBase, 0), 0) << "no frame begun";
    int32_t value = 0;
    EXPECT_EQ(psx_motion_blend_at(set_, PSX_MOTION_WORD, kBase, &value, 0.5), -1);
}

}  // namespace

}  // namespace motion_sets_test
