// An unknown GTE command ends the process through the fatal halt, naming the command and PC.
#include <gtest/gtest.h>

#include "gte_test_support.h"

namespace gte_fatal_test {

namespace {

TEST(GteFatalDeathTest, UnknownCommandHaltsWithItsNumberAndPc) {
    for (uint32_t op : {0x00u, 0x02u, 0x1Au, 0x3Cu}) {
        GteRig g;
        g.cpu.pc = 0x80012340;
        char expected[96];
        std::snprintf(expected, sizeof expected, "FATAL: GTE unknown command 0x%02X .*at pc 0x80012340", op);
        EXPECT_EXIT(gte_execute(&g.cpu, op | (1u << 19)), testing::ExitedWithCode(1), expected);
    }
}

}  // namespace

}  // namespace gte_fatal_test
