// A RAM store into a page that ran code clears that page's executed-word and dispatch bitmaps (in
// every segment's view), every time it happens, and leaves other pages' bits alone.
#include <gtest/gtest.h>

#include "tests/runtime/memory/memory_fixture.h"
#include "runtime/interpreter/dispatcher.h"
#include "runtime/interpreter/interp.h"
#include "runtime/memory/dirty_ram.h"
#include "runtime/memory/memory.h"
#include "support/machine/guest_machine.h"

namespace exec_bitmap_wipe_test {

namespace {

struct Site {
    uint32_t pc;   // where two NOPs run
    int segment;   // its dispatch segment bitmap: 0 KUSEG, 1 KSEG0, 2 KSEG1
};

const Site kSites[] = {{0x80030000u, 1}, {0x00032000u, 0}, {0xA0034000u, 2}};

bool bit(const uint32_t* bitmap, uint32_t pc) {
    const uint32_t p = pc & 0x1FFFFFFFu;
    return (bitmap[p >> 7] >> ((p >> 2) & 31)) & 1;
}

bool page_executed(uint32_t pc) {
    const uint32_t p = pc & 0x1FFFFFFFu;
    return (g_dirty_ram_exec_page_bitmap[p >> 17] >> ((p >> 12) & 31)) & 1;
}

class ExecBitmapWipe : public ::testing::Test {
protected:
    void SetUp() override {
        memtest::boot();
        testsupport::install_guest_cpu(cpu);
        for (const Site& site : kSites) {
            psx_write_word(site.pc, 0);
            psx_write_word(site.pc + 4, 0);
            dirty_ram_mark_executable_range(site.pc & 0x1FFFFFFFu, 8);
        }
    }

    void run(const Site& site) { ASSERT_EQ(dirty_ram_dispatch(&cpu, site.pc, site.pc + 8), 1); }

    void expect_marked(const Site& site, bool marked) {
        EXPECT_EQ(bit(g_dirty_ram_exec_pc_bitmap, site.pc), marked) << std::hex << site.pc;
        EXPECT_EQ(bit(g_dirty_ram_exec_pc_bitmap, site.pc + 4), marked) << std::hex << site.pc;
        EXPECT_EQ(bit(g_dirty_ram_dispatch_pc_bitmap, site.pc), marked) << std::hex << site.pc;
        EXPECT_EQ(bit(g_dirty_ram_dispatch_seg_bitmap[site.segment], site.pc), marked) << std::hex << site.pc;
        EXPECT_EQ(page_executed(site.pc), marked) << std::hex << site.pc;
    }

    CPUState cpu;
};

TEST_F(ExecBitmapWipe, StoreClearsOnlyItsOwnPageAndDoesSoEachTime) {
    for (const Site& site : kSites) ASSERT_NO_FATAL_FAILURE(run(site));
    for (const Site& site : kSites) expect_marked(site, true);
    for (int round = 0; round < 3; ++round) {
        psx_write_byte(kSites[0].pc + 0x800, uint32_t(round));
        expect_marked(kSites[0], false);
        expect_marked(kSites[1], true);
        expect_marked(kSites[2], true);
        ASSERT_NO_FATAL_FAILURE(run(kSites[0]));
        expect_marked(kSites[0], true);
    }
}

TEST_F(ExecBitmapWipe, StoreThroughAnotherSegmentClearsThePhysicalPage) {
    ASSERT_NO_FATAL_FAILURE(run(kSites[1]));
    psx_write_word(0x80000000u | (kSites[1].pc + 0x10), 5);
    expect_marked(kSites[1], false);
}

TEST_F(ExecBitmapWipe, StoreIntoAPageThatNeverRanCodeClearsNothing) {
    ASSERT_NO_FATAL_FAILURE(run(kSites[0]));
    psx_write_word(kSites[0].pc + 0x1000 + 0x10, 5);
    expect_marked(kSites[0], true);
}

}  // namespace

}  // namespace exec_bitmap_wipe_test
