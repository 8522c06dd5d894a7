// Mod memory windows: allocation rules, the render-pass journal, rollback, reset and hash.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "gpu/widescreen/views/ws_render_pass_store.h"
#include "memory_fixture.h"
#include "runtime/clock/clock.h"
#include "runtime/memory/memory.h"
#include "runtime/memory/mod_memory.h"

namespace mod_memory_test {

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
        {0, 4, 0},                  // a zero length is refused and takes no room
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

TEST(ModMemory, AWholeWindowFitsAndNothingMore) {
    memtest::boot();
    EXPECT_EQ(psx_mod_memory_alloc(0x100000, 1), 0x9F000000u);
    EXPECT_EQ(psx_mod_memory_alloc(1, 1), 0u);
    EXPECT_EQ(psx_mod_gpu_dma_memory_alloc(0x800000, 1), 0x80800000u);
    EXPECT_EQ(psx_mod_gpu_dma_memory_alloc(1, 0), 0u);
    EXPECT_EQ(psx_mod_gpu_dma_memory_alloc(0, 1), 0u);
}

TEST(ModMemory, ARefusedAllocationLeavesTheUsedLengthAlone) {
    memtest::boot();
    ASSERT_EQ(psx_mod_gpu_dma_memory_alloc(3, 1), 0x80800000u);
    EXPECT_EQ(psx_mod_gpu_dma_memory_alloc(0, 4096), 0u);
    EXPECT_EQ(psx_mod_gpu_dma_memory_alloc(4, 3), 0u);
    EXPECT_EQ(psx_mod_gpu_dma_memory_alloc(0x800000, 1), 0u);
    EXPECT_EQ(psx_mod_gpu_dma_memory_alloc(1, 1), 0x80800003u) << "the refusals moved nothing";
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

struct PassStoreCase {
    const char* what;
    uint32_t address, value, width;
    int result;  // -1 applied or absorbed, else the drop reason
};

TEST(ModMemory, RenderPassStoresOutsideTheWindowsAreFiltered) {
    memtest::boot();
    render_pass_set_store_to_hook(render_pass_store_to);
    const PassStoreCase cases[] = {
        {"16-bit GP1", 0x1F801814, 0x1000, 2, 4},
        {"GP1 information request, any sub-command", 0x1F801814, 0x10000007, 4, -1},
        {"GP1 DMA direction", 0x1F801814, 0x04000002, 4, -1},
        {"GP1 display mode", 0x1F801814, 0x08000000, 4, 4},
        {"GP0 word", 0x1F801810, 0xE1000000, 4, -1},
        {"16-bit GP0", 0x1F801810, 0x1234, 2, 4},
        {"SPU register", 0x1F801D80, 0x3FFF, 2, 0},
        {"CD-ROM register", 0x1F801801, 0x01, 1, 1},
        {"root counter", 0x1F801104, 0x10, 4, 2},
        {"DMA channel 0", 0x1F801080, 0, 4, 3},
        {"DMA channel 2 address", 0x1F8010A0, 0x1000, 4, -1},
        {"DMA channel 6 control", 0x1F8010E8, 0, 4, -1},
        {"DPCR", 0x1F8010F0, 0x07654321, 4, -1},
        {"I_MASK", 0x1F801074, 0x1, 4, -1},
        {"serial port", 0x1F801040, 0, 1, 5},
        {"KSEG2", 0xFFFE0130, 0, 4, 5},
        {"expansion region beyond the used window", 0x1F000000, 0, 4, 5},
        {"GPU-DMA window beyond its used length", 0x80800000, 0, 4, 5},
        {"RAM through a mirror", 0x80200100, 0xCAFEF00D, 4, -1},
        {"scratchpad", 0x1F800010, 0xBEEF, 2, -1},
    };
    g_psx_render_pass_active = 1;
    for (const PassStoreCase& c : cases) {
        uint64_t before[6];
        std::memcpy(before, g_render_pass_dropped_writes, sizeof before);
        EXPECT_EQ(render_pass_store(c.address, c.value, c.width), c.result) << c.what;
        for (int reason = 0; reason < 6; ++reason) {
            EXPECT_EQ(g_render_pass_dropped_writes[reason] - before[reason], reason == c.result ? 1u : 0u)
                << c.what << " reason " << reason;
        }
    }
    g_psx_render_pass_active = 0;
    EXPECT_EQ(psx_read_word(0x80000100), 0xCAFEF00Du);
    EXPECT_EQ(psx_read_half(0x1F800010), 0xBEEFu);
}

TEST(ModMemory, AnIsolatedRenderPassStoreIsAbsorbed) {
    memtest::boot();
    render_pass_set_store_to_hook(render_pass_store_to);
    psx_write_word(0x80000200, 0x11);
    uint32_t sr = 0x10000;  // IsC
    memory_set_sr_ptr(&sr);
    g_psx_render_pass_active = 1;
    EXPECT_EQ(render_pass_store(0x80000200, 0x22, 4), -1);
    g_psx_render_pass_active = 0;
    memory_set_sr_ptr(nullptr);
    EXPECT_EQ(psx_read_word(0x80000200), 0x11u) << "the store went to the isolated cache, not RAM";
    for (uint64_t count : g_render_pass_dropped_writes) EXPECT_EQ(count, 0u);
}

static std::vector<uint8_t> mod_snapshot() {
    std::vector<uint8_t> section(psx_mod_memory_snapshot_bytes());
    psx_mod_memory_snapshot_write(section.data());
    return section;
}

TEST(ModMemorySnapshot, RoundTripsIntoWindowsAllocatedAlike) {
    memtest::boot();
    const uint32_t mod = psx_mod_memory_alloc(6, 1);
    const uint32_t gpu = psx_mod_gpu_dma_memory_alloc(8, 4);
    psx_write_word(mod, 0x04030201);
    psx_write_word(gpu + 4, 0xA0B0C0D0);
    const std::vector<uint8_t> saved = mod_snapshot();
    ASSERT_EQ(saved.size(), 16u + 6u + 8u);
    const std::vector<uint8_t> header = {1, 0, 0, 0, 0, 0, 0x80, 0, 6, 0, 0, 0, 8, 0, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(saved.begin(), saved.begin() + 16), header) << "version, marker, both lengths";

    ASSERT_EQ(psx_mod_memory_reset_session(), 1);
    ASSERT_EQ(psx_mod_memory_alloc(6, 1), mod);
    ASSERT_EQ(psx_mod_gpu_dma_memory_alloc(8, 4), gpu);
    psx_write_word(mod, 0xFFFFFFFF);
    ASSERT_EQ(psx_mod_memory_snapshot_read(saved.data(), static_cast<uint32_t>(saved.size())), 1);
    EXPECT_EQ(psx_read_word(mod), 0x04030201u);
    EXPECT_EQ(psx_read_word(gpu + 4), 0xA0B0C0D0u);
    EXPECT_EQ(psx_mod_memory_alloc(4, 4), 0x9F000008u) << "allocation goes on from the same length";
}

// The stored lengths must be the windows' own: a section that would fit by size alone is refused.
TEST(ModMemorySnapshot, OtherAllocationsRefuseTheSection) {
    memtest::boot();
    psx_mod_memory_alloc(0x1000, 1);
    psx_write_word(0x9F000800, 0x5A5A5A5A);
    const std::vector<uint8_t> four_kib = mod_snapshot();
    struct Case {
        const char* what;
        uint32_t mod_length, gpu_length;
    };
    const Case cases[] = {
        {"only 2 KiB of mod RAM", 0x800, 0},
        {"5 KiB of mod RAM", 0x1400, 0},
        {"the same total split over both windows", 0x800, 0x800},
        {"the bytes in the GPU-DMA window", 0, 0x1000},
        {"both windows empty", 0, 0},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(psx_mod_memory_reset_session(), 1);
        if (c.mod_length != 0) psx_mod_memory_alloc(c.mod_length, 1);
        if (c.gpu_length != 0) psx_mod_gpu_dma_memory_alloc(c.gpu_length, 1);
        const std::vector<uint8_t> current = mod_snapshot();
        EXPECT_EQ(psx_mod_memory_snapshot_validate(four_kib.data(), static_cast<uint32_t>(four_kib.size())), 0)
            << c.what;
        EXPECT_EQ(psx_mod_memory_snapshot_read(four_kib.data(), static_cast<uint32_t>(four_kib.size())), 0) << c.what;
        EXPECT_EQ(mod_snapshot(), current) << c.what;
    }
    ASSERT_EQ(psx_mod_memory_reset_session(), 1);
    psx_mod_memory_alloc(0x1000, 1);
    ASSERT_EQ(psx_mod_memory_snapshot_read(four_kib.data(), static_cast<uint32_t>(four_kib.size())), 1);
    EXPECT_EQ(psx_read_word(0x9F000800), 0x5A5A5A5Au);
}

TEST(ModMemorySnapshot, LayoutCookieFollowsTheUsedLengths) {
    memtest::boot();
    EXPECT_EQ(psx_mod_memory_layout_cookie(), 0u) << "both windows empty";
    EXPECT_EQ(psx_mod_memory_snapshot_bytes(), 0u);
    psx_mod_gpu_dma_memory_alloc(4, 4);
    EXPECT_EQ(psx_mod_memory_layout_cookie(), 0x4D4F4406u) << "G = 4, L = 0";
    ASSERT_EQ(psx_mod_memory_reset_session(), 1);
    psx_mod_memory_alloc(6, 1);
    psx_mod_gpu_dma_memory_alloc(8, 4);
    EXPECT_EQ(psx_mod_memory_layout_cookie(), 0x4B4F4D78u) << "8 ^ 0x4D4F4402 ^ 6 x 16777619";
    ASSERT_EQ(psx_mod_memory_reset_session(), 1);
    psx_mod_memory_alloc(0x100000, 1);
    EXPECT_EQ(psx_mod_memory_layout_cookie(), 0x547F4402u) << "the product wraps at 32 bits";
}

TEST(ModMemorySnapshot, BadSectionsAreRefusedAndChangeNothing) {
    memtest::boot();
    psx_mod_memory_alloc(4, 1);
    psx_write_word(0x9F000000, 0x12345678);
    const std::vector<uint8_t> good = mod_snapshot();
    struct Case {
        const char* what;
        std::vector<uint8_t> section;
    };
    std::vector<Case> cases = {{"empty", {}}, {"shorter than the header", std::vector<uint8_t>(good.begin(), good.begin() + 15)}};
    cases.push_back({"truncated", std::vector<uint8_t>(good.begin(), good.end() - 1)});
    std::vector<uint8_t> longer = good;
    longer.push_back(0);
    cases.push_back({"trailing byte", longer});
    std::vector<uint8_t> flipped = good;
    flipped[9] ^= 0x40;  // mod length 4 + 0x4000
    cases.push_back({"length bit flip", flipped});
    std::vector<uint8_t> version = good;
    version[0] = 2;
    cases.push_back({"version 2", version});
    std::vector<uint8_t> marker = good;
    marker[6] = 0;
    cases.push_back({"marker", marker});
    std::vector<uint8_t> too_long = {1, 0, 0, 0, 0, 0, 0x80, 0, 1, 0, 0x10, 0, 0, 0, 0, 0};  // 1 MiB + 1, all its bytes
    too_long.resize(16 + 0x100001);
    cases.push_back({"longer than the window", too_long});
    for (const Case& c : cases) {
        EXPECT_EQ(psx_mod_memory_snapshot_validate(c.section.data(), static_cast<uint32_t>(c.section.size())), 0)
            << c.what;
        EXPECT_EQ(psx_mod_memory_snapshot_read(c.section.data(), static_cast<uint32_t>(c.section.size())), 0)
            << c.what;
        EXPECT_EQ(mod_snapshot(), good) << c.what;
    }
    EXPECT_EQ(psx_mod_memory_snapshot_read(nullptr, 16), 0);
}

TEST(ModMemorySnapshot, EmptyWindowsHaveNoSection) {
    memtest::boot();
    EXPECT_EQ(psx_mod_memory_snapshot_bytes(), 0u);
    psx_mod_gpu_dma_memory_alloc(4, 4);
    EXPECT_EQ(psx_mod_memory_snapshot_bytes(), 16u + 4u);
}

TEST(ModMemorySnapshot, ALoadDuringAPassIsRolledBack) {
    memtest::boot();
    psx_mod_memory_alloc(0x1800, 1);
    psx_write_word(0x9F001000, 0x11111111);
    const std::vector<uint8_t> before = mod_snapshot();
    psx_write_word(0x9F001000, 0x22222222);
    const std::vector<uint8_t> loaded = mod_snapshot();
    psx_write_word(0x9F001000, 0x11111111);

    g_psx_render_pass_active = 1;
    ASSERT_EQ(psx_mod_memory_snapshot_read(loaded.data(), static_cast<uint32_t>(loaded.size())), 1);
    EXPECT_EQ(psx_read_word(0x9F001000), 0x22222222u);
    EXPECT_EQ(g_render_pass_mod_pages, 2u) << "both pages of the used length were journaled";
    g_psx_render_pass_active = 0;
    render_pass_mod_arenas_rollback();
    EXPECT_EQ(mod_snapshot(), before);
}

}  // namespace mod_memory_test
