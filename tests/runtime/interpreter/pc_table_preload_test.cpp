// The PC table's summary at game start: the boot's dispatches by place in the interpreter's preload
// record, the counters at that moment, the table's figures cleared with its PCs kept; a second
// start keeps the first counters.
// Also the answers of the inert interpreter debugger and game-text queries.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "runtime/coherence/overlay_loader.h"
#include "runtime/interpreter/dispatcher.h"
#include "runtime/interpreter/interp.h"
#include "runtime/interpreter/interp_debugger_absent.h"
#include "runtime/interpreter/diag/pc_table_preload.h"
#include "runtime/memory/dirty_ram.h"
#include "runtime/trace/fntrace.h"

namespace pc_table_preload_test {

class PcTablePreloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        dirty_ram_pc_table_preload_reset();
        std::memset(static_cast<void*>(g_dirty_ram_pc_table), 0, sizeof g_dirty_ram_pc_table);
        saved_lo_ = g_text_image_lo;
        saved_floor_ = g_overlay_region_floor;
        saved_blocks_ = g_dirty_ram_blocks_run;
        g_text_image_lo = 0x10000;
        g_overlay_region_floor = 0x98000;
    }
    void TearDown() override {
        dirty_ram_pc_table_preload_reset();
        std::memset(static_cast<void*>(g_dirty_ram_pc_table), 0, sizeof g_dirty_ram_pc_table);
        g_text_image_lo = saved_lo_;
        g_overlay_region_floor = saved_floor_;
        g_dirty_ram_blocks_run = saved_blocks_;
    }
    static void slot(int index, uint32_t pc, uint64_t dispatches, uint64_t insns) {
        g_dirty_ram_pc_table[index] = PsxInterpAddressEntry{pc, dispatches, insns, 3, 0x1234, 1, 0x80010000u};
    }
    uint32_t saved_lo_ = 0, saved_floor_ = 0;
    uint64_t saved_blocks_ = 0;
};

TEST_F(PcTablePreloadTest, SummaryByRegionClearsTheTableAndClosesOnce) {
    slot(0, 0x00000A00, 2, 20);   // below 64 KiB
    slot(1, 0x00000B00, 1, 5);
    slot(2, 0x00010000, 4, 40);   // the text image
    slot(3, 0x00097FFC, 1, 1);
    slot(4, 0x00098000, 7, 70);   // the overlay region
    slot(5, 0x00200000, 0, 9);    // never dispatched: not counted, not cleared
    g_dirty_ram_blocks_run = 11;
    dirty_ram_pc_table_game_load();

    PsxInterpPreloadRecord p{};
    ASSERT_EQ(dirty_ram_pc_table_preload(&p), &p);
    EXPECT_EQ(p.closed, 1);
    const uint32_t addresses[3] = {2, 2, 1};
    const uint64_t hits[3] = {3, 5, 7};
    const uint64_t entries[3] = {6, 6, 3};
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(p.addresses[r], addresses[r]) << r;
        EXPECT_EQ(p.hits[r], hits[r]) << r;
        EXPECT_EQ(p.entries[r], entries[r]) << r;
    }
    EXPECT_EQ(p.counters[0], 11u);
    for (int i = 0; i < 5; ++i) {
        const PsxInterpAddressEntry& s = g_dirty_ram_pc_table[i];
        EXPECT_NE(s.pc, 0u) << "the PC stays";
        EXPECT_EQ(s.hits + s.insns + s.entries + s.unit_crc + s.unit_valid + s.last_caller_ra, 0u) << i;
    }
    EXPECT_EQ(g_dirty_ram_pc_table[5].insns, 9u);

    // A later start (a boot state loaded) adds the new activity but keeps the counters of the first.
    slot(6, 0x00000C00, 1, 2);
    g_dirty_ram_blocks_run = 50;
    dirty_ram_pc_table_game_load();
    dirty_ram_pc_table_preload(&p);
    EXPECT_EQ(p.addresses[0], 3u);
    EXPECT_EQ(p.hits[0], 4u);
    EXPECT_EQ(p.counters[0], 11u);
    EXPECT_EQ(dirty_ram_pc_table_preload(nullptr), nullptr);
}

TEST(InertInterfaces, AnswerAsNothingIsTranslatedOrDebugged) {
    EXPECT_EQ(interp_break_add(0x80010000u), -1);
    EXPECT_EQ(interp_break_remove(0x80010000u), 0);
    EXPECT_EQ(interp_hit_breakpoint(0x80010000u), 0);
    CPUState cpu{};
    EXPECT_EQ(interp_step(&cpu), 0);
    EXPECT_EQ(interp_run(&cpu, 100), 0);
    interp_trace_enable(1);
    EXPECT_EQ(interp_trace_count(), 0);
    uint32_t pc = 7, word = 7;
    EXPECT_EQ(interp_trace_get(0, &pc, &word), 0);
    uint32_t crc[3] = {1, 2, 3};
    EXPECT_EQ(psx_game_source_page_crc32(&crc[0], &crc[1], &crc[2]), 0);
    EXPECT_EQ(crc[0] + crc[1] + crc[2], 0u);
    EXPECT_EQ(psx_game_source_page_crc32(nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(psx_game_address_in_text(0x80010000u), 0);
    EXPECT_EQ(psx_game_text_native_ok(0x80010000u), 0);
    EXPECT_EQ(psx_game_text_native_ok_full(0x80010000u), 0);
}

}  // namespace pc_table_preload_test
