// A guest program that waits on the root counters' counts in polling loops (counter 2 on the system
// clock and on its eighths, counter 0 on the dot clock), timed by counter 1 on the system clock: each
// loop leaves at the first count that reaches its bound, after as many cycles as the count stands for.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "product_guest_run.h"

namespace product_counter_wait_test {

struct Wait {
    const char* name;
    unsigned divisor;  // system clock cycles a count
};

TEST(ProductCounterWait, EachWaitEndsAtItsBoundAfterTheCyclesItsCountsStandFor) {
    if (!PSXZORV_HAVE_GUEST) GTEST_SKIP() << "guest programs were not built (no cross compiler)";
    const RunResult r = product_guest_run::run_guest("ctrwait");
    const Wait waits[] = {{"system-clock", 1}, {"eighths", 8}, {"dot-clock", 5}};
    for (const Wait& w : waits) {
        SCOPED_TRACE(w.name);
        const std::vector<std::string> lines = product_guest_run::guest_lines(r.err, "ctrwait", std::string(w.name) + " ");
        ASSERT_EQ(lines.size(), 1u) << r.err;
        unsigned bound = 0, seen = 0, cycles = 0;
        ASSERT_EQ(std::sscanf(lines[0].c_str(), "bound=%u seen=%u cycles=%u", &bound, &seen, &cycles), 3) << lines[0];
        // The loop reads the count once a pass of a few cycles: the first count at the bound or just past it.
        EXPECT_GE(seen, bound);
        EXPECT_LE(seen, bound + 16 / w.divisor + 1);
        // Counter 1 started a few cycles after the waited counter and was read a few cycles after the loop.
        const unsigned expected = bound * w.divisor;
        EXPECT_GE(cycles + 64, expected);
        EXPECT_LE(cycles, expected + 64);
    }
}

}  // namespace product_counter_wait_test
