// Guest function overrides at the call hook: the guest cycles a handled call is credited with, and
// the hook pointer that follows the table.
#include <gtest/gtest.h>

#include "runtime/clock/clock.h"
#include "runtime/clock/cycle_charge.h"
#include "runtime/interpreter/func_override.h"
#include "tests/runtime/timing_fixture.h"

namespace func_override_credit_test {

namespace {

int g_result = 1;
int handler(CPUState*) { return g_result; }

class FuncOverrideCredit : public ::testing::Test {
protected:
    void SetUp() override {
        psx_cycles_reset_for_boot();
        interrupts_init();
        psx_devices_service_to_now();
        func_override_reset_package_armed();
    }
    void TearDown() override { func_override_reset_package_armed(); }
};

TEST_F(FuncOverrideCredit, HandledCallsChargeTheirCredit) {
    struct Case {
        const char* what;
        int32_t credit;
        int result;  // the handler's answer
        uint64_t charged;
    };
    const Case cases[] = {
        {"credit 100", 100, 1, 100},
        {"credit 0: nothing", 0, 1, 0},
        {"credit -1 (self): nothing", -1, 1, 0},
        {"declined: the guest function runs, nothing charged", 100, 0, 0},
    };
    CPUState cpu{};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        func_override_reset_package_armed();
        ASSERT_EQ(func_override_add_package("f", 0x80010000u, handler, nullptr, 0, c.credit), 0);
        func_override_install();
        ASSERT_NE(g_psx_func_override_hook, nullptr);
        g_result = c.result;
        psx_next_service_cycle = psx_cycle_count + 100000;
        const uint64_t before = psx_get_cycle_count();
        EXPECT_EQ(g_psx_func_override_hook(&cpu, 0x00010000u), c.result);
        EXPECT_EQ(g_psx_func_override_hook(&cpu, 0x00010000u), c.result);
        EXPECT_EQ(psx_get_cycle_count() - before, 2 * c.charged);
        EXPECT_EQ(g_psx_func_override_hook(&cpu, 0x00020000u), 0) << "no override there";
        uint64_t calls = 0;
        ASSERT_EQ(func_override_get(0, nullptr, 0, nullptr, &calls), 1);
        EXPECT_EQ(calls, 2u) << "a declined call counts too";
    }
    EXPECT_EQ(func_override_add_package("f", 0x80010000u, handler, nullptr, 0, -2), 2) << "below -1";
    EXPECT_EQ(func_override_reset_package_armed(), 1);
    EXPECT_EQ(g_psx_func_override_hook, nullptr) << "an empty table disarms the hook";
}

}  // namespace

}  // namespace func_override_credit_test
