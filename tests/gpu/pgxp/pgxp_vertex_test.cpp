// Precise vertices: the acceptance windows and tolerance, the vertex lookup with its wrap
// adjustment and fallback, the SXY FIFO's shadows, precise NCLIP, projection and word lookups.
#include <gtest/gtest.h>

#include "gpu/gte/gte_precision.h"
#include "pgxp_fixture.h"

namespace pgxp_vertex_test {

namespace {

using namespace pgxptest;

class PgxpVertex : public Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        pgxp_set_enabled(1);
    }
    void TearDown() override {
        gte_geometry_correction_set(0);
        Fixture::TearDown();
    }
    int lookup(uint32_t address, uint32_t w, int32_t* x = nullptr, int32_t* y = nullptr, uint32_t* z = nullptr) {
        int32_t lx = 0, ly = 0;
        uint32_t lz = 0;
        const int v = pgxp_get_precise_vertex(address, w, int16_t(w << 5) >> 5, int16_t((w >> 16) << 5) >> 5, &lx, &ly, &lz);
        if (x) *x = lx;
        if (y) *y = ly;
        if (z) *z = lz;
        return v;
    }
};

struct WindowRow {
    const char* name;
    int16_t word_x;     // the integer x in the word (y is 0, shadow y exact)
    double precise_x;
    int preserve;
    float tolerance;
    int verdict;
    bool keeps_depth;
};

class PgxpWindows : public PgxpVertex, public ::testing::WithParamInterface<WindowRow> {};

TEST_P(PgxpWindows, DecideTheVerdict) {
    const WindowRow& r = GetParam();
    pgxp_set_preserve_projection(r.preserve);
    pgxp_set_tolerance(r.tolerance);
    const uint32_t w = word(r.word_x, 0), a = 0x80030000;
    store_precise(a, w, fx(r.precise_x), 0, 500);
    int32_t x = 0;
    uint32_t z = 0;
    EXPECT_EQ(lookup(a, w, &x, nullptr, &z), r.verdict);
    EXPECT_EQ(x, r.verdict ? int32_t(fx(r.precise_x)) : int32_t(uint32_t(r.word_x) << 16));
    EXPECT_EQ(z, r.keeps_depth ? 500u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PgxpWindows,
    ::testing::Values(WindowRow{"fraction_of_its_own_integer", 100, 100.25, 0, 0.5f, 2, true},
                      WindowRow{"next_integer_truncation_reject", 101, 100.25, 0, 0.5f, 0, false},
                      WindowRow{"preserve_window_then_tolerance_reject", 100, 103.5, 1, 0.5f, 0, true},
                      WindowRow{"preserve_window_without_tolerance", 100, 103.5, 1, -1.0f, 2, true},
                      WindowRow{"preserve_window_edge_exceeded", 100, 105.0, 1, -1.0f, 0, false},
                      WindowRow{"tolerance_disabled", 100, 100.9, 0, -1.0f, 2, true},
                      WindowRow{"tolerance_0_5_rejects_0_9", 100, 100.9, 0, 0.5f, 0, true},
                      WindowRow{"negative_fraction", -5, -4.75, 0, 0.5f, 2, true}),
    [](const ::testing::TestParamInfo<WindowRow>& info) { return std::string(info.param.name); });

TEST_F(PgxpVertex, PortWordsHaveNoShadowButMayUseTheCorrectionTable) {
    const uint32_t w = word(100, 20);
    int32_t x = 0;
    EXPECT_EQ(lookup(0xFFFFFFFFu, w, &x), 0);
    EXPECT_EQ(x, 100 << 16);
    gte_geometry_correction_set(1);
    gte_geometry_correction_record(100, 20, int32_t(fx(100.375)), int32_t(fx(20.125)));
    int32_t y = 0;
    EXPECT_EQ(lookup(0xFFFFFFFFu, w, &x, &y), 1);
    EXPECT_EQ(x, int32_t(fx(100.375)));
    EXPECT_EQ(y, int32_t(fx(20.125)));
    EXPECT_EQ(pgxp_probe_precise_vertex(0xFFFFFFFFu, w, 100, 20), 1);
    pgxp_set_position_fallback(0);
    EXPECT_EQ(lookup(0xFFFFFFFFu, w), 0);
}

TEST_F(PgxpVertex, GarbageAboveTheElevenBitFieldShiftsThePreciseValue) {
    // Low half 0x0864: bits 11..15 mixed; the GPU reads x = 100.
    const uint32_t w = 0x0864u, a = 0x80031000;
    store_precise(a, w, fx(double(0x0864) + 0.5), 0, 0);
    int32_t x = 0;
    EXPECT_EQ(pgxp_get_precise_vertex(a, w, 100, 0, &x, nullptr, nullptr), 2);
    EXPECT_EQ(x, int32_t(fx(100.5)));
}

TEST_F(PgxpVertex, AValueMismatchCountsAndFallsBack) {
    uint64_t before[27], after[27];
    pgxp_get_stats(before);
    store_precise(0x80032000, word(5, 5), fx(5.5), fx(5.5), 0);
    EXPECT_EQ(lookup(0x80032000, word(6, 5)), 0);
    pgxp_get_stats(after);
    EXPECT_EQ(after[0] - before[0], 1u);  // lookups
    EXPECT_EQ(after[4] - before[4], 1u);  // value_mismatch
    EXPECT_EQ(after[3] - before[3], 1u);  // native
    pgxp_get_stats(before);
    EXPECT_EQ(pgxp_probe_precise_vertex(0x80032000, word(5, 5), 5, 5), 2);
    pgxp_get_stats(after);
    EXPECT_EQ(after[0], before[0]);  // the probe counts nothing
}

TEST_F(PgxpVertex, TheSxyFifoPushesShadowsAndRegisterWritesArePlain) {
    pgxp_gte_push_sxy(int32_t(fx(1.5)), int32_t(fx(2.5)), 10, word(1, 2));
    pgxp_gte_push_sxy(int32_t(fx(3.5)), int32_t(fx(4.5)), 0, word(3, 4));
    pgxp_gte_push_sxy(int32_t(fx(5.5)), int32_t(fx(6.5)), 30, word(5, 6));
    int32_t x = 0, y = 0;
    ASSERT_EQ(pgxp_get_gte_sxy(0, &x, &y), 1);
    EXPECT_EQ(x, int32_t(fx(1.5)));
    ASSERT_EQ(pgxp_get_gte_sxy(3, &x, &y), 1);  // SXYP = SXY2
    EXPECT_EQ(y, int32_t(fx(6.5)));
    EXPECT_EQ(shadow(2, 13).flags, 3u);  // no depth
    EXPECT_EQ(pgxp_get_gte_sxy_checked(2, word(5, 7), 1, &x, &y), 0);
    pgxp_gte_reg_written(15, word(9, 9));  // MTC2 to SXYP pushes a plain value
    EXPECT_EQ(pgxp_get_gte_sxy(2, &x, &y), 0);
    ASSERT_EQ(pgxp_get_gte_sxy(1, &x, &y), 1);
    EXPECT_EQ(x, int32_t(fx(5.5)));
}

TEST_F(PgxpVertex, PreciseNclipUsesTheSubPixelTriangle) {
    // A thin triangle whose integer area is 0 but whose precise area is positive.
    pgxp_test_seed_gte_sxy(0, word(0, 0), 0, 0, 0, 1);
    pgxp_test_seed_gte_sxy(1, word(10, 0), int32_t(fx(10.0)), 0, 0, 1);
    pgxp_test_seed_gte_sxy(2, word(20, 0), int32_t(fx(20.0)), int32_t(fx(0.5)), 0, 1);
    int64_t area = 0;
    ASSERT_EQ(pgxp_gte_nclip_precise(word(0, 0), word(10, 0), word(20, 0), &area), 1);
    EXPECT_EQ(area, int64_t(10) * 65536 * int64_t(fx(0.5)));
    EXPECT_EQ(pgxp_gte_nclip_precise(word(0, 0), word(10, 0), word(21, 0), &area), 0);
    pgxp_test_seed_gte_sxy(1, word(10, 0), int32_t(fx(10.0)), 0, 0, 0);  // dead
    EXPECT_EQ(pgxp_gte_nclip_precise(word(0, 0), word(10, 0), word(20, 0), &area), 0);
}

TEST_F(PgxpVertex, MvmvaWithoutAMatrixWritesPlainResults) {
    pgxp_set_cpu_mode(1);
    PGXPMvmvaRecord r{};
    r.mx = 3;  // no matrix: no scalars at all
    r.cv = 3;
    r.mac[0] = 5;
    r.ir[0] = 5;
    pgxp_gte_mvmva(&r);
    EXPECT_EQ(shadow(2, 9).live, 1);
    EXPECT_EQ(shadow(2, 25).value, 5u);
}

// MVMVA of a rotation element 2.004 (2 in the register) by IR1 = 100: MAC1 = 200 carries 200.4
// into a stored word in CPU mode; a later RTPS kills the scalar, another MVMVA keeps it.
TEST_F(PgxpVertex, MvmvaScalarsFollowMacIntoMemoryUntilTheNextCommand) {
    pgxp_set_cpu_mode(1);
    store_precise(0x80034000, 2, fx(2.004), 0);
    load_word(8, 0x80034000, 2);
    psx_pgxp_cop2(nullptr, 0x48C00000u | 8u << 16 | 0u << 11, 2, 0);  // CTC2 $8, R11R12
    PGXPMvmvaRecord r{};
    r.mx = 0;
    r.v = 3;
    r.cv = 3;
    r.matrix[0] = 2;
    r.vx = 100;
    r.mac[0] = 200;
    r.ir[0] = 200;
    auto stored_x = [](uint32_t address) {
        psx_pgxp_cop2(nullptr, 0x48000000u | 10u << 16 | 25u << 11, 200, 0);  // MFC2 $10, MAC1
        psx_pgxp_store(nullptr, i_type(0x2B, 0, 10, 0), address, 200);
        return shadow(0, address);
    };
    pgxp_gte_mvmva(&r);
    pgxp_gte_op_end(0x12);
    Shadow s = stored_x(0x80034004);
    EXPECT_EQ(s.flags, 3u);
    EXPECT_NEAR(s.x / 65536.0, 200.4, 0.01);
    pgxp_gte_op_end(0x01);
    EXPECT_EQ(stored_x(0x80034008).flags, 0u);
    // With translation 2 (far colour) no scalar is made.
    r.cv = 2;
    pgxp_gte_mvmva(&r);
    EXPECT_EQ(stored_x(0x8003400C).flags, 0u);
}

// Matrix elements below zero: -3.25 is held as -4 (the floor a shift gives) and still counts as
// precise.
TEST_F(PgxpVertex, MvmvaTakesNegativePreciseElementsByTheirFloor) {
    pgxp_set_cpu_mode(1);
    const uint32_t element = uint16_t(-4);
    store_precise(0x80035000, element, fx(-3.25), 0);
    load_word(8, 0x80035000, element);
    psx_pgxp_cop2(nullptr, 0x48C00000u | 8u << 16 | 0u << 11, element, 0);  // CTC2 $8, R11R12
    PGXPMvmvaRecord r{};
    r.v = 3;
    r.cv = 3;
    r.matrix[0] = -4;
    r.vx = 1;
    r.mac[0] = -4;
    r.ir[0] = -4;
    const auto mac1_scalar = [](uint32_t address) {
        psx_pgxp_cop2(nullptr, 0x48000000u | 10u << 16 | 25u << 11, uint32_t(-4), 0);  // MFC2 $10, MAC1
        psx_pgxp_store(nullptr, i_type(0x29, 0, 10, 0), address, uint32_t(-4));         // SH
        return shadow(0, address);
    };
    r.mx = 0;
    pgxp_gte_mvmva(&r);
    const Shadow s = mac1_scalar(0x80035004);
    EXPECT_EQ(s.flags & PGXP_X_VALID, uint32_t(PGXP_X_VALID));
    EXPECT_EQ(s.x, int32_t(fx(-3.25)));
}

// One MVMVA of a row-1 element by IR1 with cv 3, MAC1 = IR1 = result.
void mvmva_by_ir(int16_t element, int16_t ir1, int32_t result) {
    PGXPMvmvaRecord r{};
    r.mx = 0;
    r.v = 3;
    r.cv = 3;
    r.matrix[0] = element;
    r.vx = ir1;
    r.mac[0] = result;
    r.ir[0] = result;
    pgxp_gte_mvmva(&r);
    pgxp_gte_op_end(0x12);
}

// IR1 = 200 carrying 200.4: the scalar of an MVMVA of the rotation element 2.004 by 100.
void precise_ir1_by_scalar() {
    store_precise(0x80036000, 2, fx(2.004), 0);
    load_word(8, 0x80036000, 2);
    psx_pgxp_cop2(nullptr, 0x48C00000u | 8u << 16 | 0u << 11, 2, 0);  // CTC2 $8, R11R12
    mvmva_by_ir(2, 100, 200);
}

// IR1 = 200 carrying 200.4: an MTC2 of a precise word.
void precise_ir1_by_register() {
    store_precise(0x80036000, 200, fx(200.4), 0);
    load_word(8, 0x80036000, 200);
    psx_pgxp_cop2(nullptr, 0x48800000u | 8u << 16 | 9u << 11, 200, 0);  // MTC2 $8, IR1
}

// MVMVA by the IR vector with a plain matrix (element 1) takes IR1's precise value from before the
// command, although its own results replace IR1.
TEST_F(PgxpVertex, MvmvaTakesAPreciseIrVector) {
    const struct {
        const char* name;
        void (*setup)();
    } rows[] = {{"scalar of an earlier MVMVA", precise_ir1_by_scalar}, {"MTC2 of a precise word", precise_ir1_by_register}};
    for (const auto& row : rows) {
        pgxptest::reset();
        pgxp_set_enabled(1);
        pgxp_set_cpu_mode(1);
        row.setup();
        mvmva_by_ir(1, 200, 200);
        psx_pgxp_cop2(nullptr, 0x48000000u | 10u << 16 | 25u << 11, 200, 0);  // MFC2 $10, MAC1
        psx_pgxp_store(nullptr, i_type(0x2B, 0, 10, 0), 0x80036004, 200);
        const Shadow s = shadow(0, 0x80036004);
        EXPECT_EQ(s.flags & 3u, 3u) << row.name;
        EXPECT_NEAR(s.x / 65536.0, 200.4, 0.01) << row.name;
    }
}

TEST_F(PgxpVertex, WordLookupsCountHitsAndMisses) {
    int32_t x = 0, y = 0;
    uint32_t z = 0;
    store_precise(0x80033000, word(1, 1), fx(1.5), fx(1.5), 44);
    EXPECT_EQ(pgxp_load_precise_word(0x80033000, word(1, 1), &x, &y, &z), 1);
    EXPECT_EQ(z, 44u);
    store_precise(0x80033004, word(1, 1), fx(1.5), fx(1.5), 0);
    const void* base = nullptr;
    uint32_t capacity = 0;
    const uint64_t misses = pgxp_word_miss_ring(&base, &capacity);
    struct Row {
        uint32_t address, word;
        uint8_t reason;
    };
    const Row rows[] = {{0x1F801000, 0, 1}, {0x80033100, 0, 1}, {0x80033000, word(2, 1), 2}, {0x80033004, word(1, 1), 4}};
    for (const Row& r : rows) EXPECT_EQ(pgxp_load_precise_word(r.address, r.word, &x, &y, &z), 0);
    ASSERT_EQ(pgxp_word_miss_ring(&base, &capacity), misses + 4);
    for (int i = 0; i < 4; ++i) {
        const uint8_t* record = static_cast<const uint8_t*>(base) + 24 * ((misses + i) % capacity);
        EXPECT_EQ(record[22], rows[i].reason) << i;
    }
}

TEST_F(PgxpVertex, PreciseProjectionAndItsAcceptance) {
    int32_t x = 0, y = 0;
    // MAC1 = 7 << 12, MAC3 = 1000 << 12, H = 300: x = 300 / 1000 * 7 + 160.
    EXPECT_EQ(pgxp_project_precise(int64_t(7) << 12, int64_t(4) << 12, int64_t(1000) << 12, 12, 7, 4, 1000, 300,
                                   160 << 16, 120 << 16, 1, 1, &x, &y),
              1);
    EXPECT_NEAR(x / 65536.0, 162.1, 2e-5);
    EXPECT_NEAR(y / 65536.0, 121.2, 2e-5);
    EXPECT_EQ(pgxp_ppp_accept(x, y, word(162, 121)), 1);
    EXPECT_EQ(pgxp_ppp_accept(x, y, word(163, 121)), 0);
    EXPECT_EQ(pgxp_project_precise(0, 0, int64_t(1000) << 12, 11, 0, 0, 1000, 300, 0, 0, 1, 1, &x, &y), 0);
    EXPECT_EQ(pgxp_project_precise(0, 0, int64_t(100) << 12, 12, 0, 0, 100, 300, 0, 0, 1, 1, &x, &y), 0);  // H >= 2 SZ
    // Saturated IR1 projects only with preserve projection.
    const int64_t wide = int64_t(40000) << 12;
    const int64_t far = int64_t(10000) << 12;
    EXPECT_EQ(pgxp_project_precise(wide, 0, far, 12, 0x7FFF, 0, 10000, 300, 0, 0, 1, 1, &x, &y), 0);
    pgxp_set_preserve_projection(1);
    EXPECT_EQ(pgxp_project_precise(wide, 0, far, 12, 0x7FFF, 0, 10000, 300, 0, 0, 1, 1, &x, &y), 2);
    EXPECT_NEAR(x / 65536.0, 1200.0, 1e-3);
    // Far outside the screen the position is clamped to 2^28 in 16.16.
    EXPECT_EQ(pgxp_project_precise(wide, 0, int64_t(1000) << 12, 12, 0x7FFF, 0, 1000, 300, 0, 0, 1, 1, &x, &y), 2);
    EXPECT_EQ(x, 0x0FFFFFFF);
}

}  // namespace

}  // namespace pgxp_vertex_test
