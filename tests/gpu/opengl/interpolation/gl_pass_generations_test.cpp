// Render-pass generations for frame interpolation: the oldest-slot and flip-match rules, expiry by
// age, the oldest matching choice, the expiry of the active generation without a match, and
// activation per source interval.
#include <gtest/gtest.h>

#include <cstdint>

#include "gpu/opengl/interpolation/gl_pass_generations.h"
#include "gpu/widescreen/views/ws_render_pass_gens.h"

namespace gl_pass_generations_test {

namespace {

TEST(RenderPassGenerationSlots, OldestValidSlotFirstOnATie) {
    const uint64_t stamps[4] = {9, 4, 4, 1};
    const struct {
        uint32_t mask;
        int count;
        int oldest;
    } cases[] = {
        {0x0, 4, -1}, {0xF, 4, 3}, {0x7, 4, 1}, {0x6, 4, 1}, {0x1, 4, 0}, {0xF, 3, 1}, {0x8, 3, -1}, {0xF, 0, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(render_pass_generation_oldest(c.mask, stamps, c.count), c.oldest) << c.mask << "/" << c.count;
    EXPECT_EQ(render_pass_generation_oldest(0xF, nullptr, 4), -1);
}

TEST(RenderPassGenerationSlots, FlipMatchNeedsTheIdentityAndTheStartRule) {
    const uint32_t id[3] = {0, 320, 240}, other[3] = {0, 320, 224};
    const struct {
        int flip_shown;
        int x, y;
        const uint32_t* shown_id;
        int match;
    } cases[] = {
        {0, 0, 0, id, 1},      // same flip
        {0, 0, 240, id, 0},    // another display start
        {1, 0, 240, id, 1},    // made before the flip now shown
        {1, 0, 0, id, 0},
        {0, 0, 0, other, 0},   // another picture size
        {1, 0, 240, other, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(render_pass_gen_flip_matches(c.flip_shown, 0, 0, id, c.x, c.y, c.shown_id), c.match)
            << c.flip_shown << " " << c.y;
}

class PassGenerations : public ::testing::Test {
protected:
    void SetUp() override {
        pass_generations_reset();
        gl_renderer_pass_set_flip_shown(0);
    }
    void TearDown() override {
        pass_generations_reset();
        gl_renderer_pass_set_flip_shown(0);
    }
    static void make(int index, uint64_t cycle, uint64_t stamp, uint32_t frames = 1, int y = 0) {
        PassGeneration& g = *pass_generation_record(index);
        g = PassGeneration{};
        g.valid = 1;
        g.cycle = cycle;
        g.stamp = stamp;
        g.frames = frames;
        g.flip_y = y;
        g.identity[1] = 320;
        g.identity[2] = 240;
    }
    static PassGenerationFrame frame(uint64_t cycle, int y = 0) {
        return PassGenerationFrame{cycle, 1000, 0, y, {0, 320, 240}};
    }
};

TEST_F(PassGenerations, OldestMatchingGenerationIsSelected) {
    make(0, 5000, 7);
    make(1, 5000, 3, 1, 240);  // another flip
    make(2, 5000, 5);
    EXPECT_EQ(pass_generation_choose(frame(6000)), 2);
    ASSERT_EQ(pass_generation_activate(100000, 16667), 1);
    EXPECT_EQ(pass_generation_active(), 2) << "the choice is the one activated";
    EXPECT_EQ(pass_generation_record(3), nullptr);
}

TEST_F(PassGenerations, TooOldOrFutureGenerationsAreDropped) {
    const struct {
        uint64_t made;
        uint32_t frames;
        bool kept;
    } cases[] = {
        {10000 - 4000, 1, true},  // exactly four vblank periods old
        {10000 - 4001, 1, false},
        {10000 - 8000, 2, true},  // a two-frame generation lives twice as long
        {10000 - 8001, 2, false},
        {10001, 1, false},        // from the future
    };
    for (const auto& c : cases) {
        pass_generations_reset();
        make(0, c.made, 1, c.frames);
        EXPECT_EQ(pass_generation_choose(frame(10000)), c.kept ? 0 : -1) << c.made;
        EXPECT_EQ(pass_generation_record(0)->valid, c.kept ? 1 : 0) << c.made;
    }
}

TEST_F(PassGenerations, ActivationLastsItsFramesAndANewFrameWithoutMatchExpiresIt) {
    make(1, 5000, 1, 2);
    ASSERT_EQ(pass_generation_choose(frame(5500)), 1);
    const PassGenerationCounts before = pass_generation_counts();
    ASSERT_EQ(pass_generation_activate(100000, 16667), 1);
    EXPECT_EQ(pass_generation_active(), 1);
    EXPECT_EQ(pass_generation_record(1)->start, 100000u);
    EXPECT_EQ(pass_generation_record(1)->duration, 33334u);
    EXPECT_EQ(pass_generation_counts().activated, before.activated + 1);
    EXPECT_EQ(pass_generation_activate(120000, 16667), 0) << "nothing selected";

    // Consumed, it is not chosen again; the frame has no match, so the active one expires.
    EXPECT_EQ(pass_generation_choose(frame(6000)), -1);
    EXPECT_EQ(pass_generation_active(), -1);
    EXPECT_EQ(pass_generation_record(1)->valid, 0);
    EXPECT_EQ(pass_generation_counts().expired, before.expired + 1);
    EXPECT_EQ(pass_generation_choose(frame(6500)), -1);
    EXPECT_EQ(pass_generation_counts().expired, before.expired + 1) << "nothing active, nothing expires";
}

TEST_F(PassGenerations, FlipShownChoosesGenerationsOfThePreviousFlip) {
    make(0, 5000, 1, 1, 0);
    gl_renderer_pass_set_flip_shown(1);
    EXPECT_EQ(pass_generation_choose(frame(5500, 0)), -1);
    EXPECT_EQ(pass_generation_choose(frame(5500, 240)), 0);
}

}  // namespace

}  // namespace gl_pass_generations_test
