// The open quiet run of the code module's loop: what it counts itself, and where check_at answers.
#include <gtest/gtest.h>

#include "runtime/clock/clock.h"
#include "runtime/exceptions/irq_quiet_inline.h"

namespace irq_quiet_run_test {

namespace {

class QuietRun : public ::testing::Test {
protected:
    PsxIrqQuiet saved_quiet_ = g_psx_irq_quiet;
    uint64_t saved_cycles_ = psx_cycle_count;
    int saved_suppress_ = g_ls_suppress_record;
    void SetUp() override {
        g_psx_irq_quiet.observer = nullptr;
        g_ls_suppress_record = 0;
        psx_cycle_count = 100000;
    }
    void TearDown() override {
        g_psx_irq_quiet = saved_quiet_;
        psx_cycle_count = saved_cycles_;
        g_ls_suppress_record = saved_suppress_;
    }
};

// A run opened at the cycle of the last full check (or before it, the count having been set back)
// may meet that cycle and PC again: check_at answers its checks. Past it, or with no full check
// yet, the run counts its checks until the maintenance falls due.
TEST_F(QuietRun, CountsItselfOnlyPastTheLastFullCheck) {
    struct Case {
        uint64_t last_check_cycle;
        uint32_t fast_maintenance;
        uint32_t left;
    };
    const Case cases[] = {
        {~uint64_t(0), 0, irq_quiet::kMaintenanceMask},  // no full check yet
        {99999, 0, irq_quiet::kMaintenanceMask},
        {99999, 0x4000 + 5, irq_quiet::kMaintenanceMask - 5},
        {100000, 0, 0},
        {100007, 0, 0},
    };
    for (const Case& c : cases) {
        g_psx_irq_quiet.last_check_cycle = c.last_check_cycle;
        g_psx_irq_quiet.fast_maintenance = c.fast_maintenance;
        irq_quiet::QuietRun run{false, 7, 0};
        irq_quiet::run_open_past(run);
        EXPECT_TRUE(run.open) << c.last_check_cycle;
        EXPECT_EQ(run.counted, 0u) << c.last_check_cycle;
        EXPECT_EQ(run.left, c.left) << c.last_check_cycle;
        const int first = irq_quiet::run_check(run);
        EXPECT_EQ(first, c.left != 0 ? irq_quiet::kCounted : irq_quiet::kFullCheck) << c.last_check_cycle;
        EXPECT_EQ(run.counted, c.left != 0 ? 1u : 0u) << c.last_check_cycle;
    }
}

// The counts reach the interrupt check where the run closes, and the maintenance check is left to
// the full check.
TEST_F(QuietRun, AddsItsCountsWhereItClosesAndStopsAtTheMaintenance) {
    g_psx_irq_quiet.last_check_cycle = 5;
    g_psx_irq_quiet.fast_maintenance = irq_quiet::kMaintenanceMask - 2;
    const uint64_t path_a = g_psx_irq_quiet.path_a, path_c = g_psx_irq_quiet.path_c;
    irq_quiet::QuietRun run{false, 0, 0};
    irq_quiet::run_open_past(run);
    EXPECT_EQ(irq_quiet::run_check(run), irq_quiet::kCounted);
    EXPECT_EQ(irq_quiet::run_check(run), irq_quiet::kCounted);
    EXPECT_EQ(irq_quiet::run_check(run), irq_quiet::kFullCheck);
    irq_quiet::run_close(run);
    EXPECT_FALSE(run.open);
    EXPECT_EQ(g_psx_irq_quiet.path_a - path_a, 2u);
    EXPECT_EQ(g_psx_irq_quiet.path_c - path_c, 2u);
    EXPECT_EQ(g_psx_irq_quiet.fast_maintenance, irq_quiet::kMaintenanceMask);
}

}  // namespace

}  // namespace irq_quiet_run_test
