// Fatal halt: the default end, the registered hook and a hook that returns.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "runtime/exceptions/fatal.h"

namespace fatal_test {

namespace {

void exit_with_3(const char* message) {
    std::fprintf(stderr, "hook: %s\n", message);
    std::exit(3);
}

void returns(const char* message) { std::fprintf(stderr, "returning hook: %s\n", message); }

TEST(FatalHaltDeathTest, WithoutHookPrintsAndExits1) {
    EXPECT_EXIT(psx_fatal_halt("disc on fire"), testing::ExitedWithCode(1), "^FATAL: disc on fire\n$");
    EXPECT_EXIT(psx_fatal_halt(nullptr), testing::ExitedWithCode(1), "FATAL: \\(fatal\\)");
}

TEST(FatalHaltDeathTest, RegisteredHookHandlesTheEnd) {
    psx_set_fatal_halt_hook(exit_with_3);
    EXPECT_EXIT(psx_fatal_halt("bad"), testing::ExitedWithCode(3), "hook: bad");
    psx_set_fatal_halt_hook(returns);
    EXPECT_EXIT(psx_fatal_halt("bad"), testing::ExitedWithCode(1), "returning hook: bad");
    psx_set_fatal_halt_hook(nullptr);
}

}  // namespace

}  // namespace fatal_test
