// The PSX_EXIT_AFTER_MS value: a limit, no limit, or a warning and no limit.
#include <gtest/gtest.h>

#include <string>

#include "frontend/frame_loop/pacing/exit_after_value.h"

namespace exit_after_value_test {

namespace {

TEST(ExitAfterValue, TakesWholeMillisecondsAndWarnsAboutTheRest) {
    struct Case {
        const char* text;
        long long limit;
        bool warns;
    } cases[] = {
        {nullptr, 0, false},  {"", 0, false},     {"0", 0, false},      {"1500", 1500, false},
        {"abc", 0, true},     {"-5", 0, true},    {"10ms", 0, true},    {" 10", 0, true},
        {"+10", 0, true},     {"99999999999999999999", 0, true},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(exit_after_ms_value(c.text), c.limit) << (c.text ? c.text : "(unset)");
        const std::string err = testing::internal::GetCapturedStderr();
        if (c.warns) {
            EXPECT_EQ(err, std::string("psxzorv: warning: PSX_EXIT_AFTER_MS='") + c.text +
                               "' is not a whole number of milliseconds; running without the limit\n");
        } else {
            EXPECT_EQ(err, "");
        }
    }
}

}  // namespace

}  // namespace exit_after_value_test
