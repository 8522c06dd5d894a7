// Mod memory windows: allocation rules, the render-pass journal, rollback, reset and hash.
#include <gtest/gtest.h>

#include "runtime/clock.h"
#include "runtime/memory.h"
#include "runtime/mod_memory.h"

struct AllocCase {
    uint32_t length;
    uint32_t alignment;
    uint32_t expected;  // guest address, 0 = refused
};

TEST(ModMemory, AllocationBumpsAlignsAndRefuses) {
    const AllocCase cases[] = {
        {3, 0, 0x9F000000},         // 0 means 1
        {4, 4, 0x9F000004},         // raised to the alignment
        {1, 1, 0x9F000008},         //
        {16, 4096, 0x9F001000},     //
        {0, 4, 0},                  // zero length
        {4, 3, 0},                  // not a power of two
        {4, 8192, 0},               // above 4,096
        {0x100000, 1, 0},           // does not fit
        {0xFF000 - 0x10, 1, 0x9F001010},  // fills the window exactly
        {1, 1, 0},                  //
    };
    for (const AllocCase& c : cases) {
        EXPECT_EQ(psx_mod_memory_alloc(c.length, c.alignment), c.expected) << c.length << " / " << c.alignment;
    }
}

TEST(ModMemory, ResetEmptiesTheWindows) {
    const uint32_t a = psx_mod_gpu_dma_memory_alloc(8, 0);
    ASSERT_EQ(a, 0x80800000u);
    psx_write_word(a, 0xFFFFFFFF);
    ASSERT_EQ(psx_mod_memory_reset_session(), 1);
    EXPECT_EQ(psx_read_word(a), 0u) << "after reset the window answers nothing";
    ASSERT_EQ(psx_mod_gpu_dma_memory_alloc(8, 0), 0x80800000u);
    EXPECT_EQ(psx_read_word(a), 0u);
    EXPECT_EQ(psx_mod_gpu_dma_memory_alloc(0x800000, 1), 0u);
}

TEST(ModMemory, JournalCopiesAPageOncePerPassAndRollsBack) {
    const uint32_t a = psx_mod_memory_alloc(0x2000, 4096);
    psx_write_word(a, 0x11111111);
    g_psx_render_pass_active = 1;
    psx_write_word(a, 0x22222222);
    psx_write_word(a + 8, 0x33333333);
    EXPECT_EQ(g_render_pass_mod_pages, 1u) << "the second store finds its page journaled";
    psx_write_byte(a + 0x1000, 0x44);
    EXPECT_EQ(g_render_pass_mod_pages, 2u);
    EXPECT_EQ(psx_read_word(a), 0x22222222u);
    g_psx_render_pass_active = 0;
    render_pass_mod_arenas_rollback();
    EXPECT_EQ(psx_read_word(a), 0x11111111u);
    EXPECT_EQ(psx_read_word(a + 8), 0u);
    EXPECT_EQ(psx_read_byte(a + 0x1000), 0u);
    g_psx_render_pass_active = 1;
    psx_write_word(a, 0x55555555);
    EXPECT_EQ(g_render_pass_mod_pages, 3u) << "after rollback the page bit is clear again";
    g_psx_render_pass_active = 0;
    render_pass_mod_arenas_rollback();
}

TEST(ModMemory, PassOverBothWindowsJournalsFourPages) {
    const uint32_t gpu = psx_mod_gpu_dma_memory_alloc(0x3000, 4096);
    const uint32_t mod = psx_mod_memory_alloc(4, 4);
    g_psx_render_pass_active = 1;
    for (uint32_t page = 0; page < 3; ++page) psx_write_half(gpu + page * 0x1000 + 2, 0xAAAA);
    psx_write_word(mod, 1);
    EXPECT_EQ(g_render_pass_mod_pages, 4u);
    EXPECT_EQ(psx_mod_memory_reset_session(), 0) << "refused during a pass";
    EXPECT_EQ(psx_read_word(mod), 1u) << "a refused reset changes nothing";
    g_psx_render_pass_active = 0;
    render_pass_mod_arenas_rollback();
    EXPECT_EQ(psx_read_half(gpu + 0x2002), 0u);
    EXPECT_EQ(psx_read_word(mod), 0u);
}

TEST(ModMemory, HashCoversUsedBytesOfBothWindows) {
    EXPECT_EQ(render_pass_mod_arenas_hash(), 0x14650FB0739D0383ull);
    psx_mod_memory_alloc(1, 1);
    uint64_t h = 0x14650FB0739D0383ull;
    h = (h ^ 0) * 0x100000001B3ull;
    EXPECT_EQ(render_pass_mod_arenas_hash(), h);
    EXPECT_EQ(psx_mod_memory_begin_session(0), 1);
    EXPECT_EQ(render_pass_mod_arenas_hash(), h) << "flag 0 keeps the windows";
    EXPECT_EQ(psx_mod_memory_begin_session(1), 1);
    EXPECT_EQ(render_pass_mod_arenas_hash(), 0x14650FB0739D0383ull);
}
