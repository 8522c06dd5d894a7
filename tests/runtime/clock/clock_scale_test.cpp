// Guest clock scale: divisor, reciprocal, carried fraction and the gates.
#include <gtest/gtest.h>

#include "runtime/clock/clock_scale.h"

namespace clock_scale_test {

namespace {

TEST(ClockScale, ReciprocalsAndClamping) {
    struct Case {
        uint32_t set;
        uint32_t divisor;
        uint32_t recip;
    };
    for (const Case& c : {Case{2, 2, 0x8000}, Case{3, 3, 0x5555}, Case{6, 6, 0x2AAB}, Case{64, 64, 0x400},
                          Case{100, 64, 0x400}, Case{0, 1, 0x10000}, Case{1, 1, 0x10000}}) {
        psx_guest_cycle_scale_set(c.set);
        EXPECT_EQ(psx_guest_cycle_scale(), c.divisor) << c.set;
        EXPECT_EQ(g_psx_gcs_recip_q16, c.recip) << c.set;
    }
}

TEST(ClockScale, FractionCarriesBetweenCharges) {
    psx_guest_cycle_scale_set(3);
    uint32_t charged = 0;
    const uint32_t fractions[] = {0x5555, 0xAAAA, 0xFFFF};
    for (uint32_t f : fractions) {
        charged += psx_guest_cycle_scale_apply(1);
        EXPECT_EQ(g_psx_gcs_frac, f);
    }
    EXPECT_EQ(charged, 0u);
    EXPECT_EQ(psx_guest_cycle_scale_apply(1), 1u);
}

TEST(ClockScale, GatesAndPredicates) {
    psx_guest_cycle_scale_set(4);
    psx_guest_cycle_scale_set_gated(1);
    EXPECT_EQ(psx_guest_cycle_scale(), 1u);
    psx_guest_cycle_scale_gate_open(1);
    EXPECT_EQ(psx_guest_cycle_scale(), 4u);
    static uint32_t ram_value = 0;
    psx_guest_cycle_scale_set_ram_reader([](uint32_t, uint32_t) { return ram_value; });
    EXPECT_EQ(psx_guest_cycle_scale_ram_gate_add(0x80001001, 2, 0xFFFF, 1), 0);  // odd half-word
    EXPECT_EQ(psx_guest_cycle_scale_ram_gate_add(0x00800000, 4, 0xFFFF, 1), 0);  // past 8 MiB
    EXPECT_EQ(psx_guest_cycle_scale_ram_gate_add(0x80001000, 3, 0xFFFF, 1), 0);
    ASSERT_EQ(psx_guest_cycle_scale_ram_gate_add(0x80001000, 2, 0xFFFFF, 0x10005), 1);
    EXPECT_EQ(psx_guest_cycle_scale(), 1u);  // no evaluation has matched yet
    ram_value = 5;
    psx_guest_cycle_scale_vblank();
    EXPECT_EQ(psx_guest_cycle_scale(), 4u);
    psx_guest_cycle_scale_gate_open(0);
    EXPECT_EQ(psx_guest_cycle_scale(), 1u);
    EXPECT_EQ(psx_guest_cycle_scale_config(), 4u);
}

TEST(ClockScale, RestoreKeepsTheFractionOnlyWhenScaling) {
    psx_guest_cycle_scale_set(2);
    const uint32_t scaled[3] = {0x8000, 0, 0};
    psx_guest_cycle_scale_restore(scaled);
    EXPECT_EQ(g_psx_gcs_frac, 0x8000u);
    psx_guest_cycle_scale_set(1);
    psx_guest_cycle_scale_restore(scaled);
    EXPECT_EQ(g_psx_gcs_frac, 0u);
}

TEST(ClockScale, AddingAPredicateDropsAMatchedDivisor) {
    static uint32_t ram_value = 1;
    psx_guest_cycle_scale_set_ram_reader([](uint32_t, uint32_t) { return ram_value; });
    psx_guest_cycle_scale_set(4);
    ASSERT_EQ(psx_guest_cycle_scale_ram_gate_add(0x80001000, 1, 0xFF, 1), 1);
    psx_guest_cycle_scale_vblank();
    ASSERT_EQ(psx_guest_cycle_scale(), 4u);
    g_psx_gcs_frac = 0x4000;
    ASSERT_EQ(psx_guest_cycle_scale_ram_gate_add(0x80001004, 4, 0xFFFFFFFF, 1), 1);
    EXPECT_EQ(psx_guest_cycle_scale(), 1u);
    EXPECT_EQ(g_psx_gcs_recip_q16, 0x10000u);
    EXPECT_EQ(g_psx_gcs_frac, 0u);
    psx_guest_cycle_scale_vblank();
    EXPECT_EQ(psx_guest_cycle_scale(), 4u);
    psx_guest_cycle_scale_ram_gate_clear();
    EXPECT_EQ(psx_guest_cycle_scale(), 4u);  // no predicates: the configured divisor
}

TEST(ClockScale, PredicateTableHoldsEight) {
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(psx_guest_cycle_scale_ram_gate_add(0x1000 + 4 * i, 4, 1, 1), 1);
    EXPECT_EQ(psx_guest_cycle_scale_ram_gate_add(0x2000, 4, 1, 1), 0);
}

TEST(ClockScale, ModGateIgnoredInsideTheHostOutputScope) {
    static int in_scope;
    in_scope = 1;
    psx_guest_cycle_scale_set_mod_scope_hook([] { return in_scope; });
    psx_guest_cycle_scale_set(2);
    psx_guest_cycle_scale_set_gated(1);
    psx_mod_set_guest_cycle_scale_gate(1);
    EXPECT_EQ(psx_guest_cycle_scale(), 1u);
    in_scope = 0;
    psx_mod_set_guest_cycle_scale_gate(1);
    EXPECT_EQ(psx_mod_guest_cycle_scale(), 2u);
    psx_guest_cycle_scale_set_mod_scope_hook(nullptr);
}

}  // namespace

}  // namespace clock_scale_test
