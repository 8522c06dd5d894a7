// Interrupt checks asked for by running native units: each lands in one decision counter, the
// suppression, rate limit, budget and CD-ROM switches hold checks back, delivery runs the guest's
// handler, and the post-dispatch pump checks after a native call when it is on.
#include <gtest/gtest.h>

#include "tests/runtime/exceptions/exception_fixture.h"
#include "runtime/clock/idle_skip.h"
#include "runtime/exceptions/exception_internal.h"
#include "runtime/exec_state.h"
#include "runtime/overlay/irq/overlay_irq.h"
#include "support/scratch_dir.h"

namespace overlay_irq_test {

using namespace exctest;

namespace {

enum { kDeferred, kSuppressed, kNone, kMasked, kNotNeeded, kDelivered };

struct Counts {
    uint64_t n[6];
};

Counts counts() {
    Counts c{};
    overlay_loader_get_ci_skip_diag(&c.n[0], &c.n[1], &c.n[2], &c.n[3], &c.n[4], &c.n[5]);
    return c;
}

int g_handler_calls = 0;
uint32_t g_stat_in_handler = 0;
int g_idle_suppress_in_handler = 0;

// Acknowledges everything and returns from the dispatch.
void handler(CPUState*, uint32_t) {
    ++g_handler_calls;
    g_stat_in_handler = i_stat;
    g_idle_suppress_in_handler = g_idle_note_suppress;
    interrupt_write_stat_masked(0, 0xFFFFFFFFu);
}

}  // namespace

class OverlayIrq : public Delivery {
protected:
    void SetUp() override {
        Delivery::SetUp();
        guest_code()[kHandler] = handler;
        overlay_irq_reset();
        g_handler_calls = 0;
        g_stat_in_handler = 0;
        g_idle_suppress_in_handler = 0;
        saved_cycles_ = psx_cycle_count;
        cpu.pc = 0x80010000u;
        cpu.r[31] = 0x80020000u;
    }
    void TearDown() override {
        overlay_irq_reset();
        g_call_unit_depth = 0;
        g_idle_note_suppress = 0;
        psx_cycle_count = saved_cycles_;
        Delivery::TearDown();
    }
    // Pending lines (I_STAT, all enabled) and the SR the checks see.
    void pending(uint32_t lines, uint32_t sr = 0x401u) {
        irq_set_cooldown(0);  // the cooldown after an earlier delivery is not under test
        interrupt_write_stat_masked(0, 0xFFFFFFFFu);
        i_mask = 0x7FFu;
        for (int line = 0; line < 11; ++line) {
            if (lines & (1u << line)) psx_irq_raise(line, 0);
        }
        cpu.cop0[PSX_COP0_SR] = sr;
    }
    uint64_t saved_cycles_ = 0;
};

// One check each, with the state before it; exactly one counter grows.
TEST_F(OverlayIrq, EachCheckLandsInOneCounter) {
    struct Case {
        const char* label;
        uint32_t lines;
        uint32_t sr;
        int suppress;
        int rate;
        int cdrom_skip;
        int expected;
    };
    const Case cases[] = {
        {"nothing pending", 0, 0x401u, 0, 0, 0, kNone},
        {"IEc clear", 1, 0x400u, 0, 0, 0, kMasked},
        {"IM2 clear", 1, 0x001u, 0, 0, 0, kMasked},
        {"delivered", 1, 0x401u, 0, 0, 0, kDelivered},
        {"suppressed outright", 1, 0x401u, 1, 0, 0, kSuppressed},
        {"rate limit 1 holds nothing back", 1, 0x401u, 1, 1, 0, kDelivered},
        {"CD-ROM alone skipped", 1u << 2, 0x401u, 0, 0, 1, kSuppressed},
        {"CD-ROM with another line goes on", (1u << 2) | 1u, 0x401u, 0, 0, 1, kDelivered},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        overlay_irq_reset();
        g_handler_calls = 0;
        pending(c.lines, c.sr);
        overlay_loader_set_irq_suppress(c.suppress, c.rate);
        overlay_irq_set_cdrom_skip(c.cdrom_skip);
        overlay_ci_wrapper(&cpu);
        const Counts after = counts();
        for (int d = 0; d < 6; ++d) EXPECT_EQ(after.n[d], d == c.expected ? 1u : 0u) << "counter " << d;
        EXPECT_EQ(g_handler_calls, c.expected == kDelivered ? 1 : 0);
        uint64_t skipped = 0;
        overlay_loader_get_irq_suppress(nullptr, nullptr, &skipped);
        EXPECT_EQ(skipped, c.expected == kSuppressed ? 1u : 0u);
    }
}

TEST_F(OverlayIrq, RateLimitLetsEveryNthCheckThrough) {
    pending(1, 0x400u);  // masked, so every check that goes through is counted and returns
    overlay_loader_set_irq_suppress(1, 3);
    for (int i = 0; i < 9; ++i) overlay_ci_wrapper(&cpu);
    EXPECT_EQ(counts().n[kMasked], 3u);
    EXPECT_EQ(counts().n[kSuppressed], 6u);
    int on = 0, rate = 0;
    uint64_t skipped = 0;
    overlay_loader_get_irq_suppress(&on, &rate, &skipped);
    EXPECT_EQ(on, 1);
    EXPECT_EQ(rate, 3);
    EXPECT_EQ(skipped, 6u);
    overlay_loader_set_irq_suppress(1, 3);
    overlay_loader_get_irq_suppress(nullptr, nullptr, &skipped);
    EXPECT_EQ(skipped, 0u) << "setting the switch zeroes the skipped count";
}

TEST_F(OverlayIrq, BudgetHoldsChecksBackUntilEnoughCyclesPassed) {
    pending(1, 0x400u);
    overlay_irq_set_budget(100);
    overlay_ci_wrapper(&cpu);  // the first check goes through and starts the budget
    overlay_ci_wrapper(&cpu);
    psx_cycle_count += 99;
    overlay_ci_wrapper(&cpu);
    psx_cycle_count += 1;
    overlay_ci_wrapper(&cpu);
    EXPECT_EQ(counts().n[kMasked], 2u);
    EXPECT_EQ(counts().n[kSuppressed], 2u);
}

TEST_F(OverlayIrq, UnitDeferralSkipsChecksInsideCallUnits) {
    pending(1);
    g_call_unit_depth = 1;
    {
        testsupport::ScopedEnv defer("PSX_OVERLAY_UNIT_IRQ_DEFER", "y");
        overlay_irq_reset();
        overlay_ci_wrapper(&cpu);
        EXPECT_EQ(counts().n[kDeferred], 1u);
        g_call_unit_depth = 0;
        overlay_ci_wrapper(&cpu);
        EXPECT_EQ(counts().n[kDelivered], 1u) << "outside a call unit the check runs";
    }
    for (const char* value : {"0", "n", ""}) {
        testsupport::ScopedEnv defer("PSX_OVERLAY_UNIT_IRQ_DEFER", value);
        overlay_irq_reset();
        g_call_unit_depth = 1;
        pending(1, 0x400u);
        overlay_ci_wrapper(&cpu);
        EXPECT_EQ(counts().n[kDeferred], 0u) << value;
    }
}

// The CD-ROM line is held back while the check runs and is pending again afterwards.
TEST_F(OverlayIrq, CdromDeferralHidesTheLineDuringDelivery) {
    overlay_irq_set_cdrom_defer(1);
    pending(1u | (1u << 2));
    overlay_ci_wrapper(&cpu);
    ASSERT_EQ(g_handler_calls, 1);
    EXPECT_EQ(g_stat_in_handler & (1u << 2), 0u);
    EXPECT_EQ(g_stat_in_handler & 1u, 1u);
    EXPECT_EQ(i_stat & (1u << 2), 1u << 2) << "set again after the check";
}

TEST_F(OverlayIrq, ResumeIntoTheCallerIsNoIdleLoop) {
    pending(1);
    overlay_ci_at_wrapper(&cpu, cpu.r[31]);
    ASSERT_EQ(g_handler_calls, 1);
    EXPECT_EQ(g_idle_suppress_in_handler, 1);
    EXPECT_EQ(g_idle_note_suppress, 0);
    pending(1);
    overlay_ci_at_wrapper(&cpu, 0x80030000u);
    ASSERT_EQ(g_handler_calls, 2);
    EXPECT_EQ(g_idle_suppress_in_handler, 0) << "outside any running unit";
}

TEST_F(OverlayIrq, PostDispatchPump) {
    pending(1);
    overlay_post_dispatch_irq_pump(&cpu);
    EXPECT_EQ(g_handler_calls, 0) << "off by default";
    overlay_irq_set_post_pump(1);
    overlay_post_dispatch_irq_pump(&cpu);
    EXPECT_EQ(g_handler_calls, 1);
    overlay_irq_set_budget(50);
    pending(1);
    overlay_post_dispatch_irq_pump(&cpu);
    EXPECT_EQ(g_handler_calls, 2);
    pending(1);
    overlay_post_dispatch_irq_pump(&cpu);
    EXPECT_EQ(g_handler_calls, 2) << "within the budget";
    uint64_t skipped = 0;
    overlay_loader_get_irq_suppress(nullptr, nullptr, &skipped);
    EXPECT_EQ(skipped, 1u);
    EXPECT_EQ(counts().n[kSuppressed], 0u) << "a pump skip counts only the skipped count";
}

}  // namespace overlay_irq_test
