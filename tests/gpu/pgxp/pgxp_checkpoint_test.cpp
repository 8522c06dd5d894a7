// Precise-geometry checkpoints, the session arming that switches precise geometry on, and the
// ordering-table hints.
#include <gtest/gtest.h>

#include <cstring>

#include "gpu/enhancements.h"
#include "gpu/gte/gte_precision.h"
#include "gpu/pgxp/ot_hints.h"
#include "gpu/pgxp/pgxp_requests.h"
#include "gpu/pgxp/pgxp_session.h"
#include "pgxp_fixture.h"
#include "support/scratch_dir.h"

namespace pgxp_checkpoint_test {

namespace {

using namespace pgxptest;

class PgxpCheckpoint : public Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        pgxp_set_enabled(1);
    }
};

TEST_F(PgxpCheckpoint, TwoWritesToOneSlotRollBackToTheValueBeforeTheFirst) {
    const uint32_t a = 0x80040000;
    store_precise(a, 1, fx(1.25), 0);
    pgxp_checkpoint_begin();
    store_precise(a, 2, fx(2.5), 0);
    store_precise(a, 3, fx(3.75), 0);
    store_precise(0x1F800020, 4, fx(4.5), 0);
    load_word(8, a, 3);
    pgxp_checkpoint_rollback();
    const Shadow s = shadow(0, a);
    EXPECT_EQ(s.live, 1);
    EXPECT_EQ(s.value, 1u);
    EXPECT_EQ(s.x, int32_t(fx(1.25)));
    EXPECT_EQ(shadow(0, 0x1F800020).live, 0);
    EXPECT_EQ(shadow(1, 8).live, 0);  // registers saved whole
    pgxp_checkpoint_rollback();       // at depth 0: nothing
    EXPECT_EQ(shadow(0, a).value, 1u);
}

TEST_F(PgxpCheckpoint, NestedCheckpointsRestoreOnlyAtTheOutermostRollback) {
    const uint32_t a = 0x80041000;
    store_precise(a, 1, fx(1.5), 0);
    pgxp_checkpoint_begin();
    pgxp_checkpoint_begin();
    store_precise(a, 2, fx(2.5), 0);
    pgxp_checkpoint_rollback();
    EXPECT_EQ(shadow(0, a).value, 2u);
    pgxp_checkpoint_rollback();
    EXPECT_EQ(shadow(0, a).value, 1u);
}

TEST_F(PgxpCheckpoint, AGenerationWrapInsideRestoresRegistersThenInvalidatesEverything) {
    const uint32_t a = 0x80042000;
    store_precise(a, 1, fx(1.5), 0);
    load_word(8, a, 1);
    pgxp_test_set_generation(0xFFFFFFF0u);
    store_precise(a, 1, fx(1.5), 0);
    load_word(8, a, 1);
    pgxp_checkpoint_begin();
    pgxp_test_set_generation(0xFFFFFFFFu);
    pgxp_invalidate_all();
    EXPECT_EQ(pgxp_test_generation(), 1u);
    pgxp_checkpoint_rollback();
    // The saved generation came back and the broken journal then moved it on.
    EXPECT_EQ(pgxp_test_generation(), 0xFFFFFFF1u);
    EXPECT_EQ(shadow(1, 8).live, 0);
    EXPECT_EQ(shadow(1, 8).value, 1u);  // restored, then dead
}

TEST_F(PgxpCheckpoint, GeometryCorrectionRollsBackWithTheRenderPass) {
    gte_geometry_correction_set(1);
    gte_geometry_correction_record(10, 10, int32_t(fx(10.25)), int32_t(fx(10.5)));
    const uint32_t epoch = gte_precision_epoch();
    gte_precision_checkpoint_begin();
    gte_geometry_correction_record(20, 20, int32_t(fx(20.25)), int32_t(fx(20.5)));
    gte_geometry_correction_record(10, 10, int32_t(fx(10.75)), int32_t(fx(10.5)));  // a conflict
    int32_t x = 0, y = 0;
    EXPECT_EQ(gte_geometry_correction_lookup(word(10, 10), &x, &y), 0);
    gte_precision_checkpoint_rollback();
    EXPECT_EQ(gte_precision_epoch(), epoch);
    EXPECT_EQ(gte_geometry_correction_lookup(word(10, 10), &x, &y), 1);
    EXPECT_EQ(x, int32_t(fx(10.25)));
    EXPECT_EQ(gte_geometry_correction_lookup(word(20, 20), &x, &y), 0);
    // Saturated positions are never recorded.
    gte_geometry_correction_record(0x3FF, 5, 1, 1);
    EXPECT_EQ(gte_geometry_correction_lookup(word(0x3FF, 5), &x, &y), 0);
    gte_geometry_correction_set(0);
}

class PgxpArming : public Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        psx_pgxp_session_reset();
    }
    void TearDown() override {
        psx_pgxp_session_reset();
        gte_geometry_correction_set(0);
        gpu_texture_correction_set(0);
        Fixture::TearDown();
    }
    testsupport::ScopedEnv g{"PSX_GEOMETRY_CORRECTION", nullptr}, t{"PSX_PERSPECTIVE_TEXTURING", nullptr},
        c{"PSX_PGXP_CPU_MODE", nullptr}, k{"PSX_PGXP_CULLING", nullptr};
};

TEST_F(PgxpArming, ArmingSwitchesPreciseGeometryOnWithTheSettings) {
    PsxPgxpSessionSettings s{};
    s.geometry_correction = 1;
    s.cpu_mode = 1;
    s.tolerance = 2.0f;
    s.tolerance_given = 1;
    s.position_fallback = 0;
    s.preserve_projection = 1;
    psx_pgxp_session_arm(&s, nullptr);
    EXPECT_EQ(gte_geometry_correction_enabled(), 1);
    EXPECT_EQ(pgxp_enabled(), 1);
    EXPECT_EQ(pgxp_active(), 1);
    EXPECT_EQ(pgxp_cpu_mode(), 1);
    EXPECT_EQ(pgxp_tolerance(), 2.0f);
    EXPECT_EQ(pgxp_position_fallback(), 1);  // not given: on
    EXPECT_EQ(pgxp_preserve_projection(), 1);
    // Without wishes everything goes off again and the defaults return.
    const PsxPgxpSessionSettings none{};
    psx_pgxp_session_arm(&none, nullptr);
    EXPECT_EQ(pgxp_enabled(), 0);
    EXPECT_EQ(pgxp_cpu_mode(), 0);
    EXPECT_EQ(pgxp_tolerance(), 0.5f);
}

// The decision of the arming, row by row: settings wishes, mod request R (want, CPU mode,
// culling), session request S (geometry, perspective) and the four environment switches.
TEST_F(PgxpArming, DecisionTable) {
    struct Row {
        const char* name;
        int wish_geometry, wish_perspective, wish_cpu, mod_only, geometry_explicit, perspective_explicit, netplay;
        int mod_want, mod_cpu, mod_culling, session, session_geometry, session_perspective;
        const char *env_geometry, *env_perspective, *env_cpu, *env_culling;  // null: unset
        int geometry, perspective, cpu, culling;
    };
    const char* const u = nullptr;
    const Row rows[] = {
        {"wishes_alone", 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, u, u, u, u, 1, 1, 1, 0},
        {"mod_request_alone", 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, u, u, u, u, 1, 1, 0, 1},
        {"mod_request_cpu_mode", 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, u, u, u, u, 1, 1, 1, 0},
        {"session_decides_with_both", 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 1, u, u, u, u, 0, 1, 0, 0},
        {"both_requests_leave_the_wishes_out", 1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, u, u, u, u, 0, 0, 0, 0},
        {"session_alone_turns_nothing_on", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, u, u, u, u, 0, 0, 0, 0},
        {"mod_only_drops_the_wishes", 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, u, u, u, u, 0, 0, 0, 0},
        {"mod_only_keeps_the_request", 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, u, u, u, u, 1, 1, 0, 0},
        {"explicit_wish_holds_under_mod_only", 1, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, u, u, u, u, 1, 0, 0, 0},
        {"explicit_off_beats_the_request", 0, 0, 0, 0, 1, 0, 0, 1, 0, 1, 0, 0, 0, u, u, u, u, 0, 1, 0, 0},
        {"netplay_never_culls", 0, 0, 0, 0, 0, 0, 1, 1, 0, 1, 0, 0, 0, u, u, u, u, 1, 1, 0, 0},
        {"environment_off_forces_culling_off", 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, "0", u, u, u, 0, 1, 0, 0},
        {"empty_environment_counts_as_off", 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, "", u, u, u, 0, 1, 0, 0},
        {"environment_on", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "1", u, u, u, 1, 0, 0, 0},
        {"environment_beats_an_explicit_off", 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, "1", "on", u, u, 1, 1, 0, 0},
        {"environment_perspective_off", 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, u, "0", u, u, 0, 0, 0, 0},
        {"culling_from_environment", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "1", u, u, "yes", 1, 0, 0, 1},
        {"environment_culling_off_beats_the_request", 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, u, u, u, "0", 1, 1, 0, 0},
        {"environment_cpu_mode_on", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, u, u, "1", u, 0, 0, 1, 0},
        {"environment_cpu_mode_off_beats_both", 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, u, u, "0", u, 1, 1, 0, 0},
    };
    const auto env_value = [](const char* text) { return text ? (text[0] && text[0] != '0' ? 1 : 0) : -1; };
    for (const Row& r : rows) {
        testsupport::ScopedEnv eg("PSX_GEOMETRY_CORRECTION", r.env_geometry),
            et("PSX_PERSPECTIVE_TEXTURING", r.env_perspective), ec("PSX_PGXP_CPU_MODE", r.env_cpu),
            ek("PSX_PGXP_CULLING", r.env_culling);
        if (r.mod_want) pgxp_mod_request(1, r.mod_cpu, r.mod_culling);
        if (r.session) psx_pgxp_session_request_corrections(r.session_geometry, r.session_perspective);
        PsxPgxpSessionSettings s{};
        s.geometry_correction = r.wish_geometry;
        s.perspective_texturing = r.wish_perspective;
        s.cpu_mode = r.wish_cpu;
        s.mod_only = r.mod_only;
        s.geometry_correction_explicit = r.geometry_explicit;
        s.perspective_texturing_explicit = r.perspective_explicit;
        s.netplay = r.netplay;
        PsxPgxpArmReport report{};
        const PsxPgxpArmResult result = psx_pgxp_session_arm(&s, &report);
        EXPECT_EQ(int(result.corrections & 1), r.geometry) << r.name;
        EXPECT_EQ(int((result.corrections >> 32) & 1), r.perspective) << r.name;
        EXPECT_EQ(int(result.modes & 1), r.cpu) << r.name;
        EXPECT_EQ(int((result.modes >> 32) & 1), r.culling) << r.name;
        EXPECT_EQ(gte_geometry_correction_enabled(), r.geometry) << r.name;
        EXPECT_EQ(gpu_texture_correction_enabled(), r.perspective) << r.name;
        EXPECT_EQ(pgxp_cpu_mode(), r.cpu) << r.name;
        EXPECT_EQ(pgxp_culling(), r.culling) << r.name;
        EXPECT_EQ(pgxp_enabled(), r.geometry || r.perspective ? 1 : 0) << r.name;
        const int32_t expected_report[17] = {
            r.wish_geometry, r.wish_perspective, r.wish_cpu, env_value(r.env_geometry),
            env_value(r.env_perspective), env_value(r.env_cpu), env_value(r.env_culling), r.mod_want,
            r.mod_want && r.mod_cpu, r.mod_want && r.mod_culling, r.mod_only, r.netplay, r.geometry_explicit,
            r.perspective_explicit, r.session, r.session ? r.session_geometry : 0, r.session ? r.session_perspective : 0};
        int32_t got[17];
        std::memcpy(got, &report, sizeof got);
        for (int i = 0; i < 17; ++i) EXPECT_EQ(got[i], expected_report[i]) << r.name << " report field " << i;
        // The requests count for one arming.
        EXPECT_EQ(pgxp_mod_requested(nullptr, nullptr), 0) << r.name;
        psx_pgxp_session_reset();
    }
}

TEST(OtHints, OnlyTheTitleWindowIsAcceptedAndCodeWinsOverGlow) {
    auto tag = [](const char* t) {
        return uint32_t(uint8_t(t[0])) | uint32_t(uint8_t(t[1])) << 8 | uint32_t(uint8_t(t[2])) << 16 |
               uint32_t(uint8_t(t[3])) << 24;
    };
    psx_nd_note_wood_batch_ot_tagged(0x800F0100, tag("GLOW"));
    psx_nd_note_wood_batch_ot_tagged(0x800F0200, tag("CODE"));
    psx_nd_note_wood_batch_ot(0x800F0300);
    EXPECT_EQ(psx_nd_wood_batch_ot(), 0x800F0200u);
    psx_nd_note_wood_batch_ot_tagged(0x800F8000, tag("CODE"));  // just past the 32 KiB
    psx_nd_note_wood_batch_ot_tagged(0x800F0202, tag("CODE"));  // not aligned
    EXPECT_EQ(psx_nd_wood_batch_ot(), 0x800F0200u);
    psx_nd_note_sibling_ot_hint(0x800F7FFC);
    EXPECT_EQ(psx_nd_sibling_ot_hint(), 0x800F7FFCu);
    psx_nd_note_sibling_ot_hint(0x800F8000);
    EXPECT_EQ(psx_nd_sibling_ot_hint(), 0x800F7FFCu);
}

}  // namespace

}  // namespace pgxp_checkpoint_test
