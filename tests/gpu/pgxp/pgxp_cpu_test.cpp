// Precise geometry through CPU instructions: loads, stores, ALU operations, multiplies and COP2
// moves, each checked against the shadow it leaves.
#include <gtest/gtest.h>

#include "pgxp_fixture.h"

namespace pgxp_cpu_test {

namespace {

using namespace pgxptest;

class PgxpCpu : public Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        pgxp_set_enabled(1);
    }
    // Register r gets a precise {x, y} for value through memory.
    void precise_register(uint32_t r, uint32_t value, double x, double y, uint32_t z = 0) {
        store_precise(0x80010000 + 4 * r, value, fx(x), fx(y), z);
        load_word(r, 0x80010000 + 4 * r, value);
    }
};

TEST_F(PgxpCpu, LoadsCopyWordsAndTakeTheLoadedHalf) {
    const uint32_t w = word(100, 50);
    store_precise(0x80020000, w, fx(100.25), fx(50.75), 7);
    load_word(8, 0x80020000, w);
    Shadow s = shadow(1, 8);
    EXPECT_EQ(s.flags, 7u);
    EXPECT_EQ(s.x, int32_t(fx(100.25)));
    EXPECT_EQ(s.z, 7u);
    // LH of the high half, after the low half of the memory word changed: only the loaded half counts.
    psx_pgxp_store(nullptr, i_type(0x28, 0, 0, 0), 0x80020000, 0x77);  // SB into the low half
    psx_pgxp_load(nullptr, i_type(0x21, 0, 9, 2), 0x80020002, 50);
    s = shadow(1, 9);
    EXPECT_EQ(s.flags, 3u);
    EXPECT_EQ(s.x, int32_t(fx(50.75)));
    EXPECT_EQ(s.y, 0);
    // LB: plain.
    psx_pgxp_load(nullptr, i_type(0x20, 0, 10, 0), 0x80020000, 0x77);
    EXPECT_EQ(shadow(1, 10).flags, 0u);
    // Loads into register 0 write nothing.
    psx_pgxp_load(nullptr, i_type(0x23, 0, 0, 0), 0x80020000, w);
    EXPECT_EQ(shadow(1, 0).live, 0);
}

TEST_F(PgxpCpu, StoresOfHalvesTakeTheScalarWhenItLiesWithinTheWindow) {
    pgxp_set_cpu_mode(1);
    struct Row {
        int16_t stored;  // LO and the half stored
        bool valid, rounded;
    };
    // LO's scalar is 51 / 4 = 12.75 whatever the integer quotient the guest kept.
    const Row rows[] = {{12, true, false}, {13, true, true}, {11, true, true}, {10, false, false}, {14, false, false}};
    for (const Row& r : rows) {
        pgxp_invalidate_all();
        precise_register(8, 51, 51.0, 0.0);
        precise_register(9, 4, 4.0, 0.0);
        const uint32_t lo = uint32_t(int32_t(r.stored));
        psx_pgxp_muldiv(nullptr, r_type(0x1A, 8, 9, 0), 3, lo, 51, 4);
        psx_pgxp_alu(nullptr, r_type(0x12, 0, 0, 10), lo, lo, 0);  // MFLO $10
        psx_pgxp_store(nullptr, i_type(0x29, 0, 10, 2), 0x80021002, lo);
        const Shadow s = shadow(0, 0x80021000);
        EXPECT_EQ((s.flags & PGXP_Y_VALID) != 0, r.valid) << r.stored;
        EXPECT_EQ((s.flags & PGXP_Y_ROUNDED) != 0, r.rounded) << r.stored;
        EXPECT_EQ(s.value, lo << 16) << r.stored;
        if (r.valid) {
            EXPECT_EQ(s.y, int32_t(fx(12.75))) << r.stored;
        }
    }
}

struct AluRow {
    const char* name;
    uint32_t word;        // the instruction
    uint32_t a, b;        // operands as passed to the hook
    uint32_t result;
    int cpu_mode;
    uint32_t flags;       // of the destination (register 10)
    double x, y;          // expected precise halves when valid
};

class PgxpAlu : public PgxpCpu, public ::testing::WithParamInterface<AluRow> {};

// Register 8 holds (100.25, 50.5) for word(100, 50); register 9 holds (3.5, 0) for 3.
TEST_P(PgxpAlu, LeavesTheShadowThePartGives) {
    const AluRow& r = GetParam();
    pgxp_set_cpu_mode(r.cpu_mode);
    precise_register(8, word(100, 50), 100.25, 50.5);
    precise_register(9, 3, 3.5, 0.0);
    psx_pgxp_alu(nullptr, r.word, r.result, r.a, r.b);
    const uint32_t dest = (r.word >> 26) == 0 ? (r.word >> 11) & 31 : (r.word >> 16) & 31;
    const Shadow s = shadow(1, dest);
    EXPECT_EQ(s.live, 1);
    EXPECT_EQ(s.value, r.result);
    EXPECT_EQ(s.flags & 0x33, r.flags);
    if (r.flags & PGXP_X_VALID) {
        EXPECT_EQ(s.x, int32_t(fx(r.x)));
    }
    if (r.flags & PGXP_Y_VALID) {
        EXPECT_EQ(s.y, int32_t(fx(r.y)));
    }
}

const uint32_t kW = word(100, 50);

INSTANTIATE_TEST_SUITE_P(
    Table, PgxpAlu,
    ::testing::Values(
        AluRow{"addu_zero_copies", r_type(0x21, 8, 0, 10), kW, 0, kW, 0, 3, 100.25, 50.5},
        AluRow{"addu_two_registers_plain_outside_cpu_mode", r_type(0x21, 8, 9, 10), kW, 3, kW + 3, 0, 0, 0, 0},
        AluRow{"addu_two_registers_in_cpu_mode", r_type(0x21, 8, 9, 10), kW, 3, kW + 3, 1, 3, 103.75, 50.5},
        AluRow{"addu_carry_between_halves_plain", r_type(0x21, 8, 9, 10), word(-1, 50), 3, word(-1, 50) + 3, 1, 0, 0,
               0},
        AluRow{"subu_in_cpu_mode", r_type(0x23, 8, 9, 10), kW, 3, kW - 3, 1, 3, 96.75, 50.5},
        AluRow{"or_with_zero_copies", r_type(0x25, 0, 8, 10), 0, kW, kW, 0, 3, 100.25, 50.5},
        AluRow{"andi_keeps_low_11_bits", i_type(0x0C, 8, 10, 0x7FF), kW, 0x7FF, 100, 0, 3, 100.25, 0},
        AluRow{"andi_clearing_bit_6_drops_x", i_type(0x0C, 8, 10, 0x3BF), kW, 0x3BF, 100 & 0x3BF, 0, 2, 0, 0},
        AluRow{"ori_into_empty_low_half", i_type(0x0D, 0, 10, 0x1234), 0, 0x1234, 0x1234, 0, 3, 0x1234, 0},
        AluRow{"lui_exact_high_half", i_type(0x0F, 0, 10, 0x0042), 0, 0x42, 0x00420000, 0, 3, 0, 0x42},
        AluRow{"sll_16_moves_x_up_in_cpu_mode", r_type(0x00, 0, 8, 10, 16), kW, 16, 100u << 16, 1, 3, 0, 100.25},
        AluRow{"sll_15_plain", r_type(0x00, 0, 8, 10, 15), kW, 15, kW << 15, 1, 0, 0, 0},
        AluRow{"srl_16_moves_y_down", r_type(0x02, 0, 8, 10, 16), kW, 16, 50, 1, 3, 50.5, 0},
        AluRow{"addiu_zero_copies", i_type(0x09, 8, 10, 0), kW, 0, kW, 0, 3, 100.25, 50.5},
        AluRow{"addiu_offset_in_cpu_mode", i_type(0x09, 8, 10, 5), kW, 5, kW + 5, 1, 3, 105.25, 50.5},
        AluRow{"addiu_offset_plain_outside_cpu_mode", i_type(0x09, 8, 10, 5), kW, 5, kW + 5, 0, 0, 0, 0},
        AluRow{"slt_plain", r_type(0x2A, 8, 9, 10), 0, 0, 0, 1, 0, 0, 0}),
    [](const ::testing::TestParamInfo<AluRow>& info) { return std::string(info.param.name); });

TEST_F(PgxpCpu, DivideOfTheMostNegativeByMinusOneLeavesNoScalar) {
    pgxp_set_cpu_mode(1);
    precise_register(8, 0x80000000u, 0, 0);
    precise_register(9, 0xFFFFFFFFu, -1.0, -1.0);
    psx_pgxp_muldiv(nullptr, r_type(0x1A, 8, 9, 0), 0, 0x80000000u, 0x80000000u, 0xFFFFFFFFu);
    psx_pgxp_alu(nullptr, r_type(0x12, 0, 0, 10), 0x80000000u, 0x80000000u, 0);
    // Without a scalar, SW of register 10 copies only the (plain) shadow.
    psx_pgxp_store(nullptr, i_type(0x2B, 0, 10, 0), 0x80022000, 0x80000000u);
    EXPECT_EQ(shadow(0, 0x80022000).flags, 0u);
}

TEST_F(PgxpCpu, MultiplyAndDivideScalarsReachAStoredWord) {
    pgxp_set_cpu_mode(1);
    // 7.5 * 2 = 15 exactly, LO = 15: SW stores x = 15.0 exact.
    precise_register(8, 7, 7.5, 0.0);
    precise_register(9, 2, 2.0, 0.0);
    psx_pgxp_muldiv(nullptr, r_type(0x18, 8, 9, 0), 0, 14, 7, 2);
    psx_pgxp_alu(nullptr, r_type(0x12, 0, 0, 10), 14, 14, 0);
    psx_pgxp_store(nullptr, i_type(0x2B, 0, 10, 0), 0x80022004, 14);
    Shadow s = shadow(0, 0x80022004);
    EXPECT_EQ(s.flags, 0x13u);  // floor(15.0) != 14: rounded
    EXPECT_EQ(s.x, int32_t(fx(15.0)));
    // Outside CPU mode no scalar is made.
    pgxp_set_cpu_mode(0);
    psx_pgxp_muldiv(nullptr, r_type(0x18, 8, 9, 0), 0, 14, 7, 2);
    psx_pgxp_alu(nullptr, r_type(0x12, 0, 0, 10), 14, 14, 0);
    psx_pgxp_store(nullptr, i_type(0x2B, 0, 10, 0), 0x80022008, 14);
    s = shadow(0, 0x80022008);
    EXPECT_EQ(s.flags, 0u);
}

TEST_F(PgxpCpu, Cop2MovesKeepTheShadowAndMirrorSxyp) {
    const uint32_t w = word(40, 60);
    precise_register(8, w, 40.5, 60.25, 11);
    // MTC2 $8, SXYP (the GTE pushes first, then the hook copies).
    pgxp_gte_reg_written(15, w);
    psx_pgxp_cop2(nullptr, 0x48800000u | 8u << 16 | 15u << 11, w, 0);
    // MFC2 $9, SXY2.
    psx_pgxp_cop2(nullptr, 0x48000000u | 9u << 16 | 14u << 11, w, 0);
    const Shadow s = shadow(1, 9);
    EXPECT_EQ(s.flags, 7u);
    EXPECT_EQ(s.x, int32_t(fx(40.5)));
    EXPECT_EQ(s.z, 11u);
    // CFC2 outside CPU mode is plain.
    psx_pgxp_cop2(nullptr, 0x48400000u | 9u << 16 | 3u << 11, w, 0);
    EXPECT_EQ(shadow(1, 9).flags, 0u);
    // LWC2 into SXYP then SWC2 of SXY2.
    store_precise(0x80023000, w, fx(40.75), fx(60.0), 0);
    pgxp_gte_reg_written(15, w);
    psx_pgxp_cop2(nullptr, i_type(0x32, 0, 15, 0), w, 0x80023000);
    psx_pgxp_cop2(nullptr, i_type(0x3A, 0, 14, 0), w, 0x80023004);
    EXPECT_EQ(shadow(0, 0x80023004).x, int32_t(fx(40.75)));
}

TEST_F(PgxpCpu, UnalignedWordStoresKillAndByteStoresDropTheirHalf) {
    const uint32_t w = word(10, 20);
    store_precise(0x80024000, w, fx(10.5), fx(20.5), 3);
    psx_pgxp_store(nullptr, i_type(0x28, 0, 0, 0), 0x80024003, 0);  // SB into the high half
    Shadow s = shadow(0, 0x80024000);
    EXPECT_EQ(s.flags, uint32_t(PGXP_X_VALID));
    EXPECT_EQ(s.value, w & 0x00FFFFFF);
    psx_pgxp_store(nullptr, i_type(0x2A, 0, 8, 0), 0x80024001, 0);  // SWL, not whole
    EXPECT_EQ(shadow(0, 0x80024000).live, 0);
}

}  // namespace

}  // namespace pgxp_cpu_test
