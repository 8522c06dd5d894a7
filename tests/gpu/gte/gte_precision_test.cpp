// Precision epochs and the geometry-correction table, filled by real RTPS commands: what is
// recorded, what a lookup answers and counts, speculative sections, the epoch's wrap and
// render-pass rollbacks that cannot be undone exactly.
#include <gtest/gtest.h>

#include <cstdint>

#include "gpu/gte/gte.h"
#include "gpu/gte/gte_internal.h"
#include "gpu/gte/gte_precision.h"
#include "gte_test_support.h"
#include "tests/gpu/pgxp/pgxp_fixture.h"

namespace gte_precision_test {

namespace {

using pgxptest::word;

struct Stats {
    uint32_t lookups = 0, hits = 0, stale = 0, conflicts = 0;
    bool operator==(const Stats& o) const {
        return lookups == o.lookups && hits == o.hits && stale == o.stale && conflicts == o.conflicts;
    }
};

Stats stats() {
    Stats s;
    gte_geometry_correction_stats(&s.lookups, &s.hits, &s.stale, &s.conflicts);
    return s;
}

// H 200 over depth 400 halves the vertex: x = 10 lands on 5.0, x = 11 on 5.5 (both SX 5).
void rtps(GteRig& rig, int16_t x, int16_t y) {
    rig.vertex(0, x, y, 400);
    rig.run(gte_command(kRTPS));
}

constexpr int32_t fixed(double v) { return int32_t(v * 65536.0); }

class PrecisionEpochs : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        pgxptest::reset();
        gte_set_exact_only(GetParam());
        rig.identity_view(200);
    }
    void TearDown() override {
        while (PSXZorv::GTE::precision_speculative_depth() != 0) gte_precision_speculative_end();
        // A wrap empties the table: no entry of these tests comes back when a later epoch
        // reaches the value it was written in.
        gte_precision_test_set_epoch(0xFFFFFFFFu);
        gte_precision_timeline_invalidate();
        gte_geometry_correction_set(0);
        gte_set_exact_only(0);
        pgxptest::reset();
    }
    GteRig rig;
};

TEST_P(PrecisionEpochs, WhatIsRecordedAndWhatALookupAnswers) {
    struct Case {
        const char* name;
        void (*steps)(GteRig&);
        int16_t sx, sy;  // the looked-up position
        int found;
        int32_t x, y;
        Stats counted;
    };
    const Case cases[] = {
        {"one projection", [](GteRig& r) { rtps(r, 10, 0); }, 5, 0, 1, fixed(5.0), 0, {1, 1, 0, 0}},
        {"two sums on one position conflict",
         [](GteRig& r) {
             rtps(r, 10, 0);
             rtps(r, 11, 0);
         },
         5, 0, 0, 0, 0, {1, 0, 0, 1}},
        {"the same sums twice do not",
         [](GteRig& r) {
             rtps(r, 10, 0);
             rtps(r, 10, 0);
         },
         5, 0, 1, fixed(5.0), 0, {1, 1, 0, 0}},
        {"a conflict ends with its epoch",
         [](GteRig& r) {
             rtps(r, 10, 0);
             rtps(r, 11, 0);
             gte_precision_timeline_invalidate();
             rtps(r, 11, 0);
         },
         5, 0, 1, fixed(5.5), 0, {1, 1, 0, 0}},
        {"an older epoch is stale",
         [](GteRig& r) {
             rtps(r, 10, 0);
             gte_precision_timeline_invalidate();
         },
         5, 0, 0, 0, 0, {1, 0, 1, 0}},
        {"never written", [](GteRig&) {}, 5, 0, 0, 0, 0, {1, 0, 1, 0}},
        {"x saturated at 0x3FF is not recorded", [](GteRig& r) { rtps(r, 3000, 0); }, 0x3FF, 0, 0, 0, 0, {1, 0, 1, 0}},
        {"y saturated at -0x400 is not recorded", [](GteRig& r) { rtps(r, 0, -3000); }, 0, -0x400, 0, 0, 0,
         {1, 0, 1, 0}},
        {"x at 0x3FE is recorded", [](GteRig& r) { rtps(r, 2044, 0); }, 0x3FE, 0, 1, fixed(0x3FE), 0, {1, 1, 0, 0}},
        {"x and y at -0x3FF are recorded", [](GteRig& r) { rtps(r, -2046, -2046); }, -0x3FF, -0x3FF, 1, fixed(-0x3FF),
         fixed(-0x3FF), {1, 1, 0, 0}},
        {"position fallback off records nothing",
         [](GteRig& r) {
             pgxp_set_position_fallback(0);
             rtps(r, 10, 0);
         },
         5, 0, 0, 0, 0, {1, 0, 1, 0}},
        {"a replayed projection records nothing",
         [](GteRig& r) {
             gte_replay_side_effects_begin();
             rtps(r, 10, 0);
             gte_replay_side_effects_end();
         },
         5, 0, 0, 0, 0, {1, 0, 1, 0}},
        {"geometry correction off: no answer, nothing counted",
         [](GteRig& r) {
             rtps(r, 10, 0);
             gte_geometry_correction_set(0);
         },
         5, 0, 0, 0, 0, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pgxp_set_position_fallback(1);
        gte_geometry_correction_set(1);  // a new epoch, the counters at 0
        c.steps(rig);
        int32_t x = -1, y = -1;
        EXPECT_EQ(gte_geometry_correction_lookup_probe(int32_t(word(c.sx, c.sy)), &x, &y), c.found);
        EXPECT_TRUE(stats() == Stats{}) << "the probe counts nothing";
        x = y = -1;
        EXPECT_EQ(gte_geometry_correction_lookup(int32_t(word(c.sx, c.sy)), &x, &y), c.found);
        EXPECT_TRUE(stats() == c.counted);
        if (c.found) {
            EXPECT_EQ(x, c.x);
            EXPECT_EQ(y, c.y);
        } else {
            EXPECT_EQ(x, -1) << "left as the caller filled it";
        }
        EXPECT_EQ(gte_geometry_correction_hits(), c.counted.hits);
    }
}

TEST_P(PrecisionEpochs, ASpeculativeSectionPostponesTheNewEpochToItsOutermostEnd) {
    gte_geometry_correction_set(1);
    rtps(rig, 10, 0);
    const uint32_t epoch = gte_precision_epoch();
    int32_t x = 0, y = 0;
    uint32_t z = 0;

    gte_precision_speculative_begin();
    gte_precision_speculative_begin();
    EXPECT_EQ(gte_geometry_correction_lookup(int32_t(word(5, 0)), &x, &y), 0);
    EXPECT_TRUE(stats() == Stats{}) << "nothing counted inside";
    EXPECT_EQ(gte_precision_load_word(0x80010000, word(5, 0), &x, &y, &z), 0);
    rtps(rig, 11, 0);  // not recorded: no conflict afterwards
    gte_precision_timeline_invalidate();
    EXPECT_EQ(gte_precision_epoch(), epoch);
    gte_precision_speculative_end();
    EXPECT_EQ(gte_precision_epoch(), epoch) << "an inner end";
    gte_precision_speculative_end();
    EXPECT_EQ(gte_precision_epoch(), epoch + 1);
    EXPECT_EQ(gte_geometry_correction_lookup(int32_t(word(5, 0)), &x, &y), 0);
    EXPECT_EQ(stats().stale, 1u);

    // Without an invalidation inside, the section changes nothing.
    rtps(rig, 10, 0);
    gte_precision_speculative_begin();
    rtps(rig, 11, 0);
    gte_precision_speculative_end();
    gte_precision_speculative_end();  // at depth 0: nothing
    EXPECT_EQ(gte_precision_epoch(), epoch + 1);
    ASSERT_EQ(gte_geometry_correction_lookup(int32_t(word(5, 0)), &x, &y), 1);
    EXPECT_EQ(x, fixed(5.0));
}

// An entry written in epoch 1 must not come back to life when the epoch wraps to 1 again.
TEST_P(PrecisionEpochs, TheEpochWrapZeroesTheTableAndContinuesAtOne) {
    gte_geometry_correction_set(1);
    gte_precision_test_set_epoch(0xFFFFFFFFu);
    gte_precision_timeline_invalidate();  // a first wrap: nothing from earlier epochs is left
    ASSERT_EQ(gte_precision_epoch(), 1u);
    rtps(rig, 10, 0);
    gte_precision_test_set_epoch(0xFFFFFFFFu);
    rtps(rig, 40, 0);
    int32_t x = 0, y = 0;
    ASSERT_EQ(gte_geometry_correction_lookup(int32_t(word(20, 0)), &x, &y), 1);
    gte_precision_timeline_invalidate();
    EXPECT_EQ(gte_precision_epoch(), 1u);
    EXPECT_EQ(gte_geometry_correction_lookup(int32_t(word(5, 0)), &x, &y), 0);
    EXPECT_EQ(gte_geometry_correction_lookup(int32_t(word(20, 0)), &x, &y), 0);
    EXPECT_EQ(stats().stale, 2u);
}

// A pass inside which the epoch wrapped cannot be undone exactly: the rollback moves the epoch on
// and every entry, from before the pass or inside it, is stale, also once the epoch counts up to
// the pass's start again.
TEST_P(PrecisionEpochs, ARollbackAcrossTheWrapMovesTheEpochOn) {
    gte_geometry_correction_set(1);
    gte_precision_test_set_epoch(100);
    rtps(rig, 10, 0);
    rtps(rig, 40, 0);
    gte_precision_checkpoint_begin();
    rtps(rig, 41, 0);  // journaled: the entry from before the pass comes back
    gte_precision_test_set_epoch(0xFFFFFFFFu);
    gte_precision_timeline_invalidate();
    rtps(rig, 60, 0);
    gte_precision_checkpoint_rollback();
    EXPECT_EQ(gte_precision_epoch(), 2u);
    int32_t x = 0, y = 0;
    for (int16_t sx : {5, 20, 30}) EXPECT_EQ(gte_geometry_correction_lookup(int32_t(word(sx, 0)), &x, &y), 0) << sx;
    EXPECT_EQ(stats().stale, 3u);

    gte_precision_test_set_epoch(99);
    gte_precision_timeline_invalidate();
    ASSERT_EQ(gte_precision_epoch(), 100u);
    for (int16_t sx : {5, 20}) EXPECT_EQ(gte_geometry_correction_lookup(int32_t(word(sx, 0)), &x, &y), 0) << sx;
}

// A pass whose journal failed cannot be undone exactly either; the next pass is journaled afresh.
TEST_P(PrecisionEpochs, ARollbackWithABrokenJournalMovesTheEpochOn) {
    gte_geometry_correction_set(1);
    const uint32_t epoch = gte_precision_epoch();
    rtps(rig, 10, 0);
    gte_precision_checkpoint_begin();
    rtps(rig, 41, 0);  // journaled
    gte_precision_test_break_journal();
    rtps(rig, 60, 0);  // not journaled
    gte_precision_checkpoint_rollback();
    EXPECT_EQ(gte_precision_epoch(), epoch + 1);
    int32_t x = 0, y = 0;
    for (int16_t sx : {5, 20, 30}) EXPECT_EQ(gte_geometry_correction_lookup(int32_t(word(sx, 0)), &x, &y), 0) << sx;
    EXPECT_EQ(stats().stale, 3u);

    rtps(rig, 10, 0);
    gte_precision_checkpoint_begin();
    rtps(rig, 11, 0);  // a conflict, undone
    rtps(rig, 60, 0);
    gte_precision_checkpoint_rollback();
    EXPECT_EQ(gte_precision_epoch(), epoch + 1);
    ASSERT_EQ(gte_geometry_correction_lookup(int32_t(word(5, 0)), &x, &y), 1);
    EXPECT_EQ(x, fixed(5.0));
    EXPECT_EQ(gte_geometry_correction_lookup(int32_t(word(30, 0)), &x, &y), 0);
}

INSTANTIATE_TEST_SUITE_P(Paths, PrecisionEpochs, ::testing::Values(0, 1),
                         [](const testing::TestParamInfo<int>& i) { return i.param ? "General" : "Fast"; });

}  // namespace

}  // namespace gte_precision_test
