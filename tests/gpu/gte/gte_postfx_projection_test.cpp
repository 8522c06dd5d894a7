// Publication of the GTE projection for post-processing: published by RTPS/RTPT only while on,
// only on a change, not while replaying, and read consistently by another thread.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "gpu/gte/gte.h"
#include "gpu/gte/gte_hooks.h"
#include "gpu/gte/gte_postfx_projection.h"
#include "gte_test_support.h"

namespace gte_postfx_projection_test {

namespace {

class PostfxProjection : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        gte_postfx_projection_enable(0);
        gte_set_exact_only(GetParam());
    }
    void TearDown() override {
        gte_postfx_projection_enable(0);
        gte_set_exact_only(0);
    }
    // One RTPS with H and the screen offsets.
    void project(uint16_t h, int32_t ofx, int32_t ofy, uint32_t op = kRTPS) {
        rig.identity_view(h);
        rig.ctrl(24, uint32_t(ofx));
        rig.ctrl(25, uint32_t(ofy));
        for (int i = 0; i < 3; ++i) rig.vertex(i, 10, 20, 400);
        rig.run(gte_command(op));
    }
    static bool read(GtePostfxProjection* out) { return gte_postfx_projection_read(out) != 0; }
    GteRig rig;
};

TEST_P(PostfxProjection, PublishesTheLatestProjectionOnlyWhileOn) {
    GtePostfxProjection p{1, 2, 3};
    project(200, 160 << 16, 120 << 16);
    EXPECT_FALSE(read(&p));
    EXPECT_EQ(p.h, 1u);  // left as the caller filled it
    EXPECT_EQ(g_gte_hooks & GTE_HOOKS_PROJECTION, 0u);

    gte_postfx_projection_enable(1);
    EXPECT_NE(g_gte_hooks & GTE_HOOKS_PROJECTION, 0u);
    EXPECT_FALSE(read(&p)) << "nothing published under this control word yet";
    project(200, 160 << 16, 120 << 16);
    ASSERT_TRUE(read(&p));
    EXPECT_EQ(p.h, 200u);
    EXPECT_EQ(p.ofx, 160 << 16);
    EXPECT_EQ(p.ofy, 120 << 16);
    project(0xFFFF, -5, 7, kRTPT);
    ASSERT_TRUE(read(&p));
    EXPECT_EQ(p.h, 0xFFFFu);  // unsigned 16 as in the register
    EXPECT_EQ(p.ofx, -5);
    EXPECT_EQ(p.ofy, 7);

    gte_postfx_projection_enable(1);  // no change: still readable
    EXPECT_TRUE(read(&p));
    gte_postfx_projection_enable(0);
    EXPECT_FALSE(read(&p));
    gte_postfx_projection_enable(1);  // a new control word: the old publication no longer counts
    EXPECT_FALSE(read(&p));
    project(0xFFFF, -5, 7);  // same values, new control word: published again
    EXPECT_TRUE(read(&p));
    EXPECT_FALSE(gte_postfx_projection_read(nullptr));
}

TEST_P(PostfxProjection, NothingIsPublishedWhileReplaying) {
    gte_postfx_projection_enable(1);
    project(200, 0, 0);
    ASSERT_EQ(gte_replay_side_effects_begin(), 1);
    project(300, 1, 1);
    gte_replay_side_effects_end();
    GtePostfxProjection p{};
    ASSERT_TRUE(read(&p));
    EXPECT_EQ(p.h, 200u);
}

// A reader on another thread never sees a mixed record: the writer keeps H = OFX = OFY.
TEST_P(PostfxProjection, ReaderOnAnotherThreadSeesWholeRecords) {
    gte_postfx_projection_enable(1);
    project(1, 1, 1);
    std::atomic<bool> done{false}, started{false};
    std::atomic<int> mixed{0}, read_ok{0};
    std::thread reader([&] {
        while (!done.load(std::memory_order_acquire)) {
            GtePostfxProjection p{};
            if (!read(&p)) continue;
            read_ok.fetch_add(1, std::memory_order_relaxed);
            started.store(true, std::memory_order_release);
            if (int32_t(p.h) != p.ofx || p.ofx != p.ofy) mixed.fetch_add(1, std::memory_order_relaxed);
        }
    });
    while (!started.load(std::memory_order_acquire)) std::this_thread::yield();  // the reads overlap the writes
    for (int i = 0; i < 20000; ++i) {
        const uint16_t v = uint16_t(1 + i % 1000);
        project(v, v, v);
    }
    done.store(true, std::memory_order_release);
    reader.join();
    EXPECT_GT(read_ok.load(), 0);
    EXPECT_EQ(mixed.load(), 0);
    GtePostfxProjection last{};
    ASSERT_TRUE(read(&last));
    EXPECT_EQ(last.h, 1000u);
}

INSTANTIATE_TEST_SUITE_P(Paths, PostfxProjection, ::testing::Values(0, 1),
                         [](const testing::TestParamInfo<int>& i) { return i.param ? "General" : "Fast"; });

}  // namespace

}  // namespace gte_postfx_projection_test
