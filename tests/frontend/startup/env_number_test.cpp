// A number from the environment: strtoul with base 0 when set and not empty, else the default.
#include <gtest/gtest.h>

#include "frontend/startup/env_number.h"
#include "support/scratch_dir.h"

namespace env_number_test {

namespace {

TEST(EnvNumber, ReadsTheValueInItsBaseOrGivesTheDefault) {
    constexpr const char* kName = "PSXZORV_TEST_ENV_NUMBER";
    struct Case {
        const char* value;
        unsigned long number;
    } cases[] = {
        {nullptr, 77}, {"", 77}, {"42", 42}, {"0x1F000", 0x1F000}, {"010", 8}, {"12ms", 12}, {"abc", 0},
    };
    for (const Case& c : cases) {
        testsupport::ScopedEnv env(kName, c.value);
        EXPECT_EQ(startup_env_number(kName, 77), c.number) << (c.value ? c.value : "unset");
    }
}

}  // namespace

}  // namespace env_number_test
