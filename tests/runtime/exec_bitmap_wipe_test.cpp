// A RAM store onto a word that ran clears that word's executed and dispatch bits (in every
// segment's view), every time it happens, and leaves the other words' bits alone, in its page too.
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

TEST_F(ExecBitmapWipe, StoreBesideCodeInItsPageClearsNothing) {
    for (const Site& site : kSites) ASSERT_NO_FATAL_FAILURE(run(site));
    const uint64_t cleared = g_dirty_ram_exec_marks_cleared;
    psx_write_byte(kSites[0].pc + 0x800, 1);
    psx_write_half(kSites[0].pc + 8, 1);
    psx_write_word(kSites[0].pc - 4, 1);
    for (const Site& site : kSites) expect_marked(site, true);
    EXPECT_EQ(g_dirty_ram_exec_marks_cleared, cleared);
}

TEST_F(ExecBitmapWipe, StoreOntoAnExecutedWordClearsItsBitsEachTime) {
    for (const Site& site : kSites) ASSERT_NO_FATAL_FAILURE(run(site));
    const struct {
        uint32_t offset;
        int width;
    } kStores[] = {{4, 4}, {6, 2}, {7, 1}};
    for (const auto& store : kStores) {
        const uint64_t cleared = g_dirty_ram_exec_marks_cleared;
        const uint32_t at = kSites[0].pc + store.offset;
        if (store.width == 4) psx_write_word(at, 0);
        if (store.width == 2) psx_write_half(at, 0);
        if (store.width == 1) psx_write_byte(at, 0);
        EXPECT_FALSE(bit(g_dirty_ram_exec_pc_bitmap, kSites[0].pc + 4)) << store.offset;
        EXPECT_TRUE(bit(g_dirty_ram_exec_pc_bitmap, kSites[0].pc)) << "the word beside keeps its mark";
        EXPECT_TRUE(bit(g_dirty_ram_dispatch_pc_bitmap, kSites[0].pc));
        EXPECT_GT(g_dirty_ram_exec_marks_cleared, cleared);
        expect_marked(kSites[1], true);
        ASSERT_NO_FATAL_FAILURE(run(kSites[0]));
        expect_marked(kSites[0], true);
    }
    psx_write_word(kSites[0].pc, 0);
    EXPECT_FALSE(bit(g_dirty_ram_exec_pc_bitmap, kSites[0].pc));
    EXPECT_FALSE(bit(g_dirty_ram_dispatch_pc_bitmap, kSites[0].pc));
    EXPECT_FALSE(bit(g_dirty_ram_dispatch_seg_bitmap[kSites[0].segment], kSites[0].pc));
}

TEST_F(ExecBitmapWipe, StoreThroughAnotherSegmentClearsThePhysicalWord) {
    ASSERT_NO_FATAL_FAILURE(run(kSites[1]));
    psx_write_word(0x80000000u | kSites[1].pc, 5);
    EXPECT_FALSE(bit(g_dirty_ram_exec_pc_bitmap, kSites[1].pc));
    EXPECT_FALSE(bit(g_dirty_ram_dispatch_seg_bitmap[kSites[1].segment], kSites[1].pc));
    EXPECT_TRUE(bit(g_dirty_ram_exec_pc_bitmap, kSites[1].pc + 4));
}

TEST_F(ExecBitmapWipe, StoreIntoAPageThatNeverRanCodeClearsNothing) {
    ASSERT_NO_FATAL_FAILURE(run(kSites[0]));
    psx_write_word(kSites[0].pc + 0x1000 + 0x10, 5);
    expect_marked(kSites[0], true);
}

}  // namespace

}  // namespace exec_bitmap_wipe_test
