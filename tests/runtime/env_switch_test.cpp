#include <gtest/gtest.h>

#include <cstdlib>

#include "runtime/env_switch.h"

namespace env_switch_test {

namespace {

constexpr const char* kName = "PSXZORV_ENV_SWITCH_TEST";

struct Row {
    const char* value;  // nullptr: unset
    bool set, on, is_one;
    const char* text;  // env_switch_value
    long long number;  // env_switch_int with fallback -7
};

TEST(EnvSwitch, EachRuleReadsTheValueItsOwnWay) {
    const Row rows[] = {
        {nullptr, false, false, false, nullptr, -7},
        {"", true, false, false, nullptr, -7},
        {"0", true, false, false, "0", 0},
        {"00x", true, false, false, "00x", 0},
        {"1", true, true, true, "1", 1},
        {"yes", true, true, false, "yes", 0},
        {"0x20", true, false, false, "0x20", 32},
        {"-3", true, true, false, "-3", -3},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.value ? r.value : "(unset)");
        if (r.value) setenv(kName, r.value, 1); else unsetenv(kName);
        EXPECT_EQ(env_switch_set(kName), r.set);
        EXPECT_EQ(env_switch_on(kName), r.on);
        EXPECT_EQ(env_switch_is(kName, "1"), r.is_one);
        const char* text = env_switch_value(kName);
        if (r.text) {
            ASSERT_NE(text, nullptr);
            EXPECT_STREQ(text, r.text);
        } else {
            EXPECT_EQ(text, nullptr);
        }
        EXPECT_EQ(env_switch_int(kName, -7), r.number);
    }
    unsetenv(kName);
}

TEST(EnvSwitch, ANullNameIsUnset) {
    EXPECT_FALSE(env_switch_set(nullptr));
    EXPECT_FALSE(env_switch_on(nullptr));
    EXPECT_FALSE(env_switch_is(nullptr, "1"));
    EXPECT_EQ(env_switch_value(nullptr), nullptr);
    EXPECT_EQ(env_switch_int(nullptr, 5), 5);
}

}  // namespace

}  // namespace env_switch_test
