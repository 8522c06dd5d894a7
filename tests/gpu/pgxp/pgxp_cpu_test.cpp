// Precise geometry through CPU instructions: loads, stores, ALU operations, multiplies and COP2
// moves, each checked against the shadow it leaves.
#include <gtest/gtest.h>

#include "pgxp_fixture.h"
#include "runtime/interpreter/interp_block.h"
#include "runtime/interpreter/interp_pgxp.h"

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

// Every kind of plain word, on registers 8, 9 and 11 (seeded) and the results in 10, 12 and 13.
struct PlainWord {
    uint32_t word;
    interp::MicroOp op;  // a shift's amount in its immediate
};
constexpr PlainWord kPlain[] = {
    {r_type(0x21, 8, 9, 10), {interp::kMicroAddu, 10, 8, 9, 0}},
    {r_type(0x23, 10, 9, 12), {interp::kMicroSubu, 12, 10, 9, 0}},
    {r_type(0x21, 8, 0, 13), {interp::kMicroAddu, 13, 8, 0, 0}},
    {r_type(0x00, 0, 8, 10, 16), {interp::kMicroSll, 10, 0, 8, 16}},
    {r_type(0x02, 0, 11, 12, 16), {interp::kMicroSrl, 12, 0, 11, 16}},
    {r_type(0x03, 0, 11, 13, 16), {interp::kMicroSra, 13, 0, 11, 16}},
    {r_type(0x04, 9, 8, 10), {interp::kMicroSllv, 10, 9, 8, 0}},
    {r_type(0x06, 9, 11, 12), {interp::kMicroSrlv, 12, 9, 11, 0}},
    {r_type(0x07, 9, 11, 13), {interp::kMicroSrav, 13, 9, 11, 0}},
    {r_type(0x24, 8, 11, 10), {interp::kMicroAnd, 10, 8, 11, 0}},
    {r_type(0x25, 0, 11, 12), {interp::kMicroOr, 12, 0, 11, 0}},
    {r_type(0x25, 8, 9, 12), {interp::kMicroOr, 12, 8, 9, 0}},
    {r_type(0x26, 8, 11, 13), {interp::kMicroXor, 13, 8, 11, 0}},
    {r_type(0x27, 8, 11, 10), {interp::kMicroNor, 10, 8, 11, 0}},
    {r_type(0x2A, 11, 8, 12), {interp::kMicroSlt, 12, 11, 8, 0}},
    {r_type(0x2B, 11, 8, 13), {interp::kMicroSltu, 13, 11, 8, 0}},
    {i_type(0x09, 8, 10, 5), {interp::kMicroAddiu, 10, 8, 10, 5}},
    {i_type(0x09, 11, 12, 0xFFF0), {interp::kMicroAddiu, 12, 11, 12, 0xFFFFFFF0u}},
    {i_type(0x09, 9, 13, 0), {interp::kMicroAddiu, 13, 9, 13, 0}},
    {i_type(0x0A, 8, 10, 7), {interp::kMicroSlti, 10, 8, 10, 7}},
    {i_type(0x0B, 8, 12, 0xFFFF), {interp::kMicroSltiu, 12, 8, 12, 0xFFFFFFFFu}},
    {i_type(0x0C, 8, 13, 0x7FF), {interp::kMicroAndi, 13, 8, 13, 0x7FF}},
    {i_type(0x0D, 11, 10, 0x1234), {interp::kMicroOri, 10, 11, 10, 0x1234}},
    {i_type(0x0D, 0, 12, 0x1234), {interp::kMicroOri, 12, 0, 12, 0x1234}},
    {i_type(0x0E, 8, 13, 0x0040), {interp::kMicroXori, 13, 8, 13, 0x40}},
    {i_type(0x0F, 0, 10, 0x0042), {interp::kMicroLui, 10, 0, 10, 0x00420000}},
    {r_type(0x21, 8, 9, 0), {interp::kMicroNop, 0, 8, 9, 0}},
    {i_type(0x09, 10, 12, 3), {interp::kMicroAddiu, 12, 10, 12, 3}},
    {r_type(0x21, 12, 8, 8), {interp::kMicroAddu, 8, 12, 8, 0}},
    // Sources without a precise half (12 from SLTU), beside precise ones.
    {r_type(0x2B, 9, 11, 12), {interp::kMicroSltu, 12, 9, 11, 0}},
    {i_type(0x09, 12, 13, 7), {interp::kMicroAddiu, 13, 12, 13, 7}},
    {r_type(0x02, 0, 13, 10, 1), {interp::kMicroSrl, 10, 0, 13, 1}},
    {r_type(0x04, 12, 13, 10), {interp::kMicroSllv, 10, 12, 13, 0}},
    {r_type(0x21, 12, 10, 13), {interp::kMicroAddu, 13, 12, 10, 0}},
    {r_type(0x23, 0, 12, 10), {interp::kMicroSubu, 10, 0, 12, 0}},
    {r_type(0x21, 0, 12, 13), {interp::kMicroAddu, 13, 0, 12, 0}},
    {r_type(0x26, 12, 11, 13), {interp::kMicroXor, 13, 12, 11, 0}},
    {r_type(0x26, 12, 8, 10), {interp::kMicroXor, 10, 12, 8, 0}},
    {r_type(0x24, 13, 12, 10), {interp::kMicroAnd, 10, 13, 12, 0}},
    {i_type(0x0C, 12, 12, 1), {interp::kMicroAndi, 12, 12, 12, 1}},
    {i_type(0x0D, 12, 10, 0x5), {interp::kMicroOri, 10, 12, 10, 5}},
    {i_type(0x0E, 11, 13, 0x0800), {interp::kMicroXori, 13, 11, 13, 0x800}},
    {i_type(0x0F, 0, 12, 0x8001), {interp::kMicroLui, 12, 0, 12, 0x80010000u}},
    {r_type(0x26, 12, 9, 13), {interp::kMicroXor, 13, 12, 9, 0}},
    // A low half alone valid (SLL 16 of a plain word, CPU mode) that a change of bit 11 carries.
    {r_type(0x2B, 9, 11, 12), {interp::kMicroSltu, 12, 9, 11, 0}},
    {r_type(0x00, 0, 12, 10, 16), {interp::kMicroSll, 10, 0, 12, 16}},
    {i_type(0x0E, 10, 13, 0x0800), {interp::kMicroXori, 13, 10, 13, 0x800}},
    {r_type(0x02, 0, 10, 12, 2), {interp::kMicroSrl, 12, 0, 10, 2}},
    // Sources with a scalar and no valid half (register 7).
    {r_type(0x00, 0, 7, 12, 3), {interp::kMicroSll, 12, 0, 7, 3}},
    {i_type(0x09, 7, 13, 2), {interp::kMicroAddiu, 13, 7, 13, 2}},
    {r_type(0x21, 7, 12, 10), {interp::kMicroAddu, 10, 7, 12, 0}},
    {r_type(0x25, 7, 0, 13), {interp::kMicroOr, 13, 7, 0, 0}},
    // Addresses built by LUI and ADDIU, both halves exact: sums that keep the low half, a borrow and
    // a carry out of it, a 16-bit value (which has a scalar in CPU mode) and a sum from a register
    // with a fraction.
    {i_type(0x0F, 0, 10, 0x8001), {interp::kMicroLui, 10, 0, 10, 0x80010000u}},
    {i_type(0x09, 10, 10, 0x0110), {interp::kMicroAddiu, 10, 10, 10, 0x110}},
    {i_type(0x09, 10, 12, 4), {interp::kMicroAddiu, 12, 10, 12, 4}},
    {i_type(0x09, 12, 12, 0xFFF0), {interp::kMicroAddiu, 12, 12, 12, 0xFFFFFFF0u}},
    {i_type(0x09, 10, 13, 0xFE00), {interp::kMicroAddiu, 13, 10, 13, 0xFFFFFE00u}},
    {i_type(0x09, 10, 13, 0x7FFF), {interp::kMicroAddiu, 13, 10, 13, 0x7FFF}},
    {i_type(0x09, 13, 13, 0x7FFF), {interp::kMicroAddiu, 13, 13, 13, 0x7FFF}},
    {i_type(0x0F, 0, 12, 0x0000), {interp::kMicroLui, 12, 0, 12, 0}},
    {i_type(0x09, 12, 12, 5), {interp::kMicroAddiu, 12, 12, 12, 5}},
    {i_type(0x09, 8, 12, 0x20), {interp::kMicroAddiu, 12, 8, 12, 0x20}},
    {i_type(0x0F, 0, 10, 0x1234), {interp::kMicroLui, 10, 0, 10, 0x12340000u}},
    {i_type(0x09, 10, 10, 0xFFFF), {interp::kMicroAddiu, 10, 10, 10, 0xFFFFFFFFu}},
};
constexpr uint32_t kPlainCount = sizeof(kPlain) / sizeof(kPlain[0]);

// Plain words as a pre-decoded block holds them.
struct PlainWords {
    uint32_t word[kPlainCount];
    interp::MicroOp op[kPlainCount];
};

// After each run of plain words from the first, the plain-word table registered beside the hooks
// leaves the registers, the shadows and the scalars the ALU hook leaves (the scalars also show in
// the words stored from the registers).
TEST_F(PgxpCpu, PlainWordTableTracksAsTheAluHook) {
    using namespace interp;
    PlainWords b{};
    for (uint32_t j = 0; j < kPlainCount; ++j) {
        b.word[j] = kPlain[j].word;
        b.op[j] = kPlain[j].op;
    }
    struct Scalar {
        bool live;
        double precise;
    };
    struct Result {
        uint32_t r[32];
        Shadow reg[14], stored[14];
        Scalar scalar[14];
    };
    auto run = [&](int cpu_mode, bool runner, uint32_t n) {
        pgxp_invalidate_all();
        pgxp_set_cpu_mode(cpu_mode);
        CPUState cpu{};
        const uint32_t seeds[][3] = {{8, word(100, 50), 0}, {9, 3, 1}, {11, word(-20, 7), 2}};
        for (const auto& s : seeds) {
            cpu.r[s[0]] = s[1];
            precise_register(s[0], s[1], s[2] == 1 ? 3.5 : int16_t(s[1]) + 0.25, int16_t(s[1] >> 16) + 0.5, 9);
        }
        // Register 7: a plain shadow beside a live scalar in CPU mode (MFLO after 3.25 / 3.25).
        precise_register(7, 3, 3.25, 0.0);
        psx_pgxp_muldiv(nullptr, r_type(0x1A, 7, 7, 0), 0, 1, 3, 3);
        psx_pgxp_alu(nullptr, r_type(0x12, 0, 0, 7), 1, 1, 0);
        cpu.r[7] = 1;
        // The record alone gets the table that calls its ALU hook after each word.
        if (runner) pgxp_cpu_hooks_install(1);
        else interp_set_pgxp_hooks(&pgxp_hooks_table);
        pgxp_run_plain(&cpu, &b, 0, n);
        Result out{};
        for (uint32_t r = 0; r < 32; ++r) out.r[r] = cpu.r[r];
        for (uint32_t r = 1; r < 14; ++r) {
            out.reg[r] = shadow(1, r);
            const PGXPScalar& sc = pgxp::g.cpu_s[r];
            out.scalar[r] = {pgxp::live(sc, cpu.r[r]), pgxp::live(sc, cpu.r[r]) ? sc.precise : 0.0};
            psx_pgxp_store(&cpu, i_type(0x2B, 0, r, 0), 0x80030000 + 4 * r, cpu.r[r]);
            out.stored[r] = shadow(0, 0x80030000 + 4 * r);
        }
        return out;
    };
    for (int cpu_mode = 0; cpu_mode < 2; ++cpu_mode) {
        for (uint32_t n = 1; n <= kPlainCount; ++n) {
            SCOPED_TRACE(testing::Message() << "cpu mode " << cpu_mode << ", " << n << " words");
            const Result hook = run(cpu_mode, false, n), runner = run(cpu_mode, true, n);
            for (uint32_t r = 0; r < 32; ++r) EXPECT_EQ(runner.r[r], hook.r[r]) << "register " << r;
            for (uint32_t r = 1; r < 14; ++r) {
                EXPECT_EQ(runner.scalar[r].live, hook.scalar[r].live) << "register " << r;
                EXPECT_EQ(runner.scalar[r].precise, hook.scalar[r].precise) << "register " << r;
                for (const auto& [got, want] :
                     {std::pair{runner.reg[r], hook.reg[r]}, {runner.stored[r], hook.stored[r]}}) {
                    EXPECT_EQ(got.live, want.live) << "register " << r;
                    EXPECT_EQ(got.value, want.value) << "register " << r;
                    EXPECT_EQ(got.flags, want.flags) << "register " << r;
                    EXPECT_EQ(got.x, want.x) << "register " << r;
                    EXPECT_EQ(got.y, want.y) << "register " << r;
                    EXPECT_EQ(got.z, want.z) << "register " << r;
                }
            }
        }
    }
}

}  // namespace

}  // namespace pgxp_cpu_test
