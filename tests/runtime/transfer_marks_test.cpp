#include <gtest/gtest.h>

#include <cstring>

#include "runtime/mod_guest_hooks.h"

namespace transfer_marks_test {

namespace {

// The marks are process-wide and only ever grow; the test works on a cleared copy and puts the
// process's marks back.
class TransferMarks : public testing::Test {
protected:
    void SetUp() override {
        std::memcpy(saved_, g_psx_transfer_marks, sizeof saved_);
        std::memset(g_psx_transfer_marks, 0, sizeof g_psx_transfer_marks);
    }
    void TearDown() override { std::memcpy(g_psx_transfer_marks, saved_, sizeof saved_); }
    uint64_t saved_[64];
};

TEST_F(TransferMarks, AMarkCoversEveryAliasOfItsWordAndNoNeighbour) {
    psx_transfer_mark(0x80012340u);
    for (uint32_t alias : {0x80012340u, 0x00012340u, 0xA0012340u, 0x80016340u}) {
        EXPECT_TRUE(psx_transfer_marked(alias)) << std::hex << alias;  // the same word modulo 16 KiB
    }
    for (uint32_t other : {0x8001233Cu, 0x80012344u, 0x80012348u, 0x80000000u}) {
        EXPECT_FALSE(psx_transfer_marked(other)) << std::hex << other;
    }
}

TEST_F(TransferMarks, MarksOnTheFirstAndLastBitOfAWordOfTheTable) {
    psx_transfer_mark(0x80000000u + 63u * 4u);
    psx_transfer_mark(0x80000000u + 64u * 4u);
    EXPECT_EQ(g_psx_transfer_marks[0], uint64_t(1) << 63);
    EXPECT_EQ(g_psx_transfer_marks[1], 1u);
    psx_transfer_mark(0x80003FFCu);
    EXPECT_EQ(g_psx_transfer_marks[63], uint64_t(1) << 63);
}

}  // namespace

}  // namespace transfer_marks_test
