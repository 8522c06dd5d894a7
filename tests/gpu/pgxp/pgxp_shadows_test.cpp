// Precise-geometry shadows: where they live, generations, suppression, enabling, revalidation,
// capture and restore, the projective scope and the mod request.
#include <gtest/gtest.h>

#include "gpu/pgxp/pgxp_requests.h"
#include "gpu/pgxp/pgxp_words.h"
#include "pgxp_fixture.h"

namespace pgxp_shadows_test {

namespace {

using namespace pgxptest;
using PgxpShadows = Fixture;

TEST_F(PgxpShadows, EveryMappedRangeHasItsOwnShadowsAndNothingElseHasOne) {
    pgxp_set_enabled(1);
    struct Row {
        uint32_t address;
        bool mapped;
    };
    const Row rows[] = {
        {0x80000000, true},  {0x001FFFFC, true},  {0xA0100000, true},  {0x00800000, true}, {0x00FFFFFC, true},
        {0x01000000, false}, {0x1F000000, true},  {0x1F0FFFFC, true},  {0x1F100000, false}, {0x1F800000, true},
        {0x9F8003FC, true},  {0x1F800400, false}, {0xC0000000, false}, {0x1F801810, false},
    };
    for (const Row& r : rows) {
        int live = 0;
        EXPECT_EQ(pgxp_debug_shadow(0, r.address, &live, nullptr, nullptr, nullptr, nullptr, nullptr), r.mapped ? 1 : 0)
            << std::hex << r.address;
    }
    // The scratchpad has 256 shadows, its mirrors share them; RAM mirrors share theirs.
    store_precise(0x1F800010, 5, fx(5.25), 0);
    EXPECT_EQ(shadow(0, 0x9F800010).x, int32_t(fx(5.25)));
    store_precise(0x80000010, 6, fx(6.5), 0);
    EXPECT_EQ(shadow(0, 0x00200010).x, int32_t(fx(6.5)));  // 2 MiB mirror
    EXPECT_EQ(shadow(0, 0x00800010).live, 0);               // the mod window is separate
}

TEST_F(PgxpShadows, AGenerationWrapClearsEverythingAndRestartsAtOne) {
    pgxp_set_enabled(1);
    store_precise(0x80001000, 7, fx(7.5), 0);
    pgxp_test_set_generation(0xFFFFFFFFu);
    store_precise(0x80001004, 8, fx(8.5), 0);
    ASSERT_EQ(shadow(0, 0x80001004).live, 1);
    pgxp_invalidate_all();
    EXPECT_EQ(pgxp_test_generation(), 1u);
    const Shadow s = shadow(0, 0x80001004);
    EXPECT_EQ(s.live, 0);
    EXPECT_EQ(s.value, 0u);  // cleared, not only dead
}

TEST_F(PgxpShadows, InvalidationDuringSuppressionWaitsForTheOutermostEnd) {
    pgxp_set_enabled(1);
    store_precise(0x80002000, 9, fx(9.25), 0);
    const uint32_t generation = pgxp_test_generation();
    pgxp_suppress_begin();
    pgxp_suppress_begin();
    EXPECT_EQ(pgxp_test_active(), 0);
    pgxp_invalidate_all();
    EXPECT_EQ(pgxp_test_generation(), generation);
    pgxp_suppress_end();
    EXPECT_EQ(pgxp_test_generation(), generation);
    EXPECT_EQ(pgxp_test_active(), 0);
    pgxp_suppress_end();
    EXPECT_EQ(pgxp_test_generation(), generation + 1);
    EXPECT_EQ(pgxp_test_active(), 1);
    EXPECT_EQ(shadow(0, 0x80002000).live, 0);
    pgxp_suppress_end();  // at depth 0: nothing
    EXPECT_EQ(pgxp_test_generation(), generation + 1);
}

TEST_F(PgxpShadows, EnablingTwiceAndRepeatingProjectionTrackingDoNotInvalidate) {
    pgxp_set_enabled(1);
    const uint32_t generation = pgxp_test_generation();
    pgxp_set_enabled(1);
    EXPECT_EQ(pgxp_test_generation(), generation);
    pgxp_set_projection_tracking(0);
    EXPECT_EQ(pgxp_test_generation(), generation);
    pgxp_set_projection_tracking(1);
    EXPECT_EQ(pgxp_test_generation(), generation + 1);
    pgxp_set_enabled(0);
    EXPECT_EQ(pgxp_enabled(), 0);
    EXPECT_EQ(pgxp_active(), 0);
    EXPECT_EQ(pgxp_test_generation(), generation + 2);
}

TEST_F(PgxpShadows, SettersNormaliseAndTheHooksDoNothingWhileInactive) {
    pgxp_set_cpu_mode(5);
    pgxp_set_culling(-2);
    pgxp_set_position_fallback(0);
    EXPECT_EQ(pgxp_cpu_mode(), 1);
    EXPECT_EQ(pgxp_culling(), 1);
    EXPECT_EQ(pgxp_position_fallback(), 0);
    store_precise(0x80003000, 3, fx(3.5), 0);  // disabled: no shadow is written
    int live = 1;
    pgxp_debug_shadow(0, 0x1F800000, &live, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(live, 0);
}

TEST_F(PgxpShadows, ACopyForAWordWhoseHighHalfChangedKeepsOnlyX) {
    pgxp_set_enabled(1);
    pgxp_set_projection_tracking(1);
    const uint32_t w = word(100, 50);
    store_precise(0x80004000, w, fx(100.25), fx(50.5), 300);
    load_word(8, 0x80004000, w);
    // MTC2 of register 8 with a value whose high half differs.
    const uint32_t changed = word(100, 51);
    psx_pgxp_cop2(nullptr, 0x48800000u | 8u << 16 | 13u << 11, changed, 0);
    const Shadow s = shadow(2, 13);
    EXPECT_EQ(s.live, 1);
    EXPECT_EQ(s.value, changed);
    EXPECT_EQ(s.flags, uint32_t(PGXP_X_VALID));
    EXPECT_EQ(s.x, int32_t(fx(100.25)));
}

TEST_F(PgxpShadows, CaptureAndRestoreOnlyInsideACheckpointWithMatchingRecords) {
    pgxp_set_enabled(1);
    const uint32_t w = word(20, 30), a = 0x80005000;
    store_precise(a, w, fx(20.5), fx(30.25), 9);
    PGXPWordShadow captured{};
    ASSERT_EQ(pgxp_capture_word_shadow(a, w, &captured), 1);
    EXPECT_EQ(captured.address, 0x5000u);
    EXPECT_EQ(captured.live, 1u);
    EXPECT_EQ(captured.x, int32_t(fx(20.5)));
    EXPECT_EQ(captured.z, 9);
    PGXPWordShadow other{};
    ASSERT_EQ(pgxp_capture_word_shadow(a, w + 1, &other), 1);
    EXPECT_EQ(other.live, 0u);
    EXPECT_EQ(pgxp_capture_word_shadow(a + 2, w, &other), 0);
    EXPECT_EQ(pgxp_capture_word_shadow(0xC0000000, w, &other), 0);
    EXPECT_EQ(pgxp_capture_word_shadow(a, w, nullptr), 0);

    EXPECT_EQ(pgxp_restore_word_shadow(a, w, &captured), 0);  // no checkpoint
    pgxp_checkpoint_begin();
    store_precise(a, w, fx(21.0), fx(30.0), 0);
    PGXPWordShadow bad = captured;
    bad.value = w + 1;
    EXPECT_EQ(pgxp_restore_word_shadow(a, w, &bad), 0);  // the value differs from the record
    bad = captured;
    bad.live = 2;
    EXPECT_EQ(pgxp_restore_word_shadow(a, w, &bad), 0);
    bad = captured;
    bad.address = 0x80005000;  // not canonical
    EXPECT_EQ(pgxp_restore_word_shadow(a, w, &bad), 0);
    EXPECT_EQ(pgxp_restore_word_shadow(a + 4, w, &captured), 0);  // another word
    ASSERT_EQ(pgxp_restore_word_shadow(a, w, &captured), 1);
    EXPECT_EQ(shadow(0, a).x, int32_t(fx(20.5)));
    ASSERT_EQ(pgxp_restore_relocated_word_shadow(a + 4, w, &captured), 1);
    EXPECT_EQ(shadow(0, a + 4).y, int32_t(fx(30.25)));
    pgxp_checkpoint_rollback();
    EXPECT_EQ(shadow(0, a + 4).live, 0);
    EXPECT_EQ(shadow(0, a).x, int32_t(fx(20.5)));
}

TEST_F(PgxpShadows, TheProjectiveScopeEnablesForItsDurationAndForcesCpuMode) {
    PgxpProjectiveScope scope{};
    ASSERT_EQ(pgxp_projective_scope_begin(&scope), 1);
    EXPECT_EQ(pgxp_projective_scope_begin(&scope), 0);  // already open
    EXPECT_EQ(pgxp_enabled(), 1);
    EXPECT_EQ(pgxp_cpu_mode(), 1);
    pgxp_projective_scope_end(&scope);
    EXPECT_EQ(scope.open, 0);
    EXPECT_EQ(pgxp_enabled(), 0);
    EXPECT_EQ(pgxp_cpu_mode(), 0);
    EXPECT_EQ(pgxp_projective_scope_begin(nullptr), 0);
}

TEST_F(PgxpShadows, AModRequestWithoutWantRecordsNothing) {
    pgxp_mod_request(0, 1, 1);
    int cpu = 1, culling = 1;
    EXPECT_EQ(pgxp_mod_request_take(&cpu, &culling), 0);
    EXPECT_EQ(cpu, 0);
    EXPECT_EQ(culling, 0);
    pgxp_mod_request(1, 1, 0);
    EXPECT_EQ(pgxp_mod_request_take(&cpu, &culling), 1);
    EXPECT_EQ(cpu, 1);
    EXPECT_EQ(culling, 0);
    EXPECT_EQ(pgxp_mod_requested(nullptr, nullptr), 0);
}

TEST_F(PgxpShadows, BusStoresKillTheWordShadow) {
    pgxp_set_enabled(1);
    store_precise(0x80006000, 1, fx(1.5), 0);
    pgxp_invalidate_word(0x80006000);
    EXPECT_EQ(shadow(0, 0x80006000).live, 0);
}

}  // namespace

}  // namespace pgxp_shadows_test
