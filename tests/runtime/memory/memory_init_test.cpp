// memory_init: BIOS loading and its failures, the RAM size request and the state it resets.
#include <gtest/gtest.h>

#include <string>

#include "memory_fixture.h"
#include "runtime/bios/kernel_bless.h"
#include "runtime/exceptions/interrupts.h"
#include "runtime/memory/dirty_ram.h"
#include "runtime/memory/mod_memory.h"

namespace memory_init_test {

using memtest::rom_word;
using memtest::write_bios;

namespace {

// The text as an extended regular expression that matches only itself.
std::string literal(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) out += '\\';
        out += c;
    }
    return out;
}

uint32_t expected_checksum() {
    uint32_t sum = 0;
    for (uint32_t offset = 0; offset < 524288; offset += 4) sum += rom_word(offset);
    return sum;
}

}  // namespace

TEST(MemoryInit, LongerFileUsesItsFirst512KiB) {
    const std::string path = write_bios("long.bin", 600 * 1024);
    memory_init(path.c_str());
    EXPECT_EQ(memory_get_bios_checksum(), expected_checksum());
    EXPECT_EQ(psx_read_word(0xBFC7FFFC), rom_word(0x7FFFC));
    EXPECT_EQ(psx_read_word(0xBFC80000), 0u);
}

TEST(MemoryInitDeathTest, ShortFileEndsTheProcess) {
    const std::string path = write_bios("short.bin", 256 * 1024);
    EXPECT_EXIT(memory_init(path.c_str()), ::testing::ExitedWithCode(1),
                "^" + literal("FATAL: BIOS file " + path + " is 262144 bytes (expected 524288)\n") + "$");
}

TEST(MemoryInitDeathTest, MissingFileEndsTheProcess) {
    const std::string path = (memtest::temp_dir() / "absent.bin").string();
    EXPECT_EXIT(memory_init(path.c_str()), ::testing::ExitedWithCode(1),
                "^" + literal("FATAL: cannot open BIOS file: " + path + "\n") + "$");
}

TEST(MemoryInit, RamSizeRequestAppliesOnlyAtInit) {
    EXPECT_EQ(g_psx_ram_size, 0x200000u) << "2 MiB until the first memory_init";
    EXPECT_EQ(psx_mod_set_main_ram_8mb(7), 1);
    EXPECT_EQ(memory_get_ram_bytes(), 0x200000u);
    memtest::boot(true);
    EXPECT_EQ(memory_get_ram_bytes(), 0x800000u);
    EXPECT_EQ(g_psx_ram_mask, 0x7FFFFFu);
    psx_ram_reset_size_request();
    EXPECT_EQ(psx_ram_8mb_active(), 1) << "the size stays until the next init";
    memory_init(write_bios("again.bin", 524288).c_str());
    EXPECT_EQ(memory_get_ram_bytes(), 0x200000u);
    EXPECT_EQ(g_psx_ram_mask, 0x1FFFFFu);
    EXPECT_EQ(psx_ram_8mb_active(), 0);
    EXPECT_EQ(memory_get_ram_ptr(), g_psx_ram);
}

TEST(MemoryInit, ResetsMachineStateButKeepsCacheControlAndModWindows) {
    memtest::boot();
    psx_write_word(0x80003000, 0x12345678);
    psx_write_word(0x1F800000, 0x9ABCDEF0);
    i_stat = 5;
    i_mask = 7;
    psx_write_word(0xFFFE0130, 0x804);
    const uint32_t window = psx_mod_memory_alloc(4, 4);
    psx_write_word(window, 0x0F0F0F0F);
    memory_note_game_entry();
    overlay_watch_set_range(0x3000, 4);
    psx_write_word(0x80003004, 1);
    ASSERT_NE(dirty_ram_get_bitmap_word(0), 0u);
    ASSERT_EQ(overlay_watch_pagegen_sum(0x3000, 4), 1u);
    const uint32_t gen = g_dirty_ram_code_gen;

    memory_init(write_bios("again.bin", 524288).c_str());
    EXPECT_EQ(psx_read_word(0x80003000), 0u);
    EXPECT_EQ(psx_read_word(0x1F800000), 0u);
    EXPECT_EQ(i_stat, 0u);
    EXPECT_EQ(i_mask, 0u);
    EXPECT_EQ(memory_get_cache_control(), 0x804u);
    EXPECT_EQ(psx_read_word(window), 0x0F0F0F0Fu);
    uint8_t at_entry[16];
    EXPECT_EQ(memory_low_ram_at_entry(at_entry), 0);
    EXPECT_EQ(dirty_ram_get_bitmap_word(0), 0u);
    EXPECT_EQ(overlay_watch_pagegen_sum(0x3000, 4), 0u);
    EXPECT_EQ(g_dirty_ram_code_gen, gen + 1);
    EXPECT_EQ(psx_kernel_bless_state(), -1);
}

// The reset goes through the interrupt controller, so CAUSE bit 10 stops showing the old lines.
TEST(MemoryInit, ControllerResetClearsTheCauseMirror) {
    memtest::boot();
    uint32_t cause = 0;
    psx_irq_set_cause_ptr(&cause);
    i_stat = 1;
    i_mask = 1;
    psx_irq_refresh_cause_ip2();
    EXPECT_EQ(cause & 0x400u, 0x400u);
    memory_init(write_bios("cause.bin", 524288).c_str());
    EXPECT_EQ(cause & 0x400u, 0u);
    psx_irq_set_cause_ptr(nullptr);
}

TEST(MemoryInit, SrPointerIsReadThroughMemoryGetSr) {
    EXPECT_EQ(memory_get_sr(), 0u);
    uint32_t sr = 0x10401;
    memory_set_sr_ptr(&sr);
    EXPECT_EQ(memory_get_sr(), 0x10401u);
    sr = 2;
    EXPECT_EQ(memory_get_sr(), 2u);
}

}  // namespace memory_init_test
