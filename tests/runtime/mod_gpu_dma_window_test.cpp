// The mod GPU-DMA window as GPU packets and plugins see it: the window tests, packet keys, list
// addresses and the guarded host write.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "gpu/widescreen/ws_packet.h"
#include "tests/runtime/memory/memory_fixture.h"
#include "mods/runtime/guest_access.h"
#include "mods/runtime/runtime_mods.h"
#include "runtime/clock/clock.h"
#include "runtime/dma/dma_mod_window.h"
#include "runtime/memory/memory.h"
#include "runtime/memory/mod_memory.h"

namespace mod_gpu_dma_window_test {

namespace {

constexpr uint32_t kWindow = 0x80800000u;

struct AddressCase {
    const char* what;
    uint32_t address;
    uint32_t length;
    int contained;
};

// 16 bytes of the window in use, 2 MiB of RAM.
class GpuDmaWindow : public testing::Test {
protected:
    void SetUp() override {
        memtest::boot();
        ASSERT_EQ(psx_mod_gpu_dma_memory_alloc(16, 4), kWindow);
    }
};

TEST_F(GpuDmaWindow, ContainsOnlyTheUsedPartInEverySegment) {
    const AddressCase cases[] = {
        {"the used 16 bytes", kWindow, 16, 1},
        {"8 bytes further", kWindow + 8, 16, 0},
        {"the last word", kWindow + 12, 4, 1},
        {"the word after the used part", kWindow + 16, 4, 0},
        {"a zero length", kWindow, 0, 0},
        {"KUSEG", 0x00800000u, 16, 1},
        {"KSEG1", 0xA0800004u, 4, 1},
        {"bits 23..28 = 000011", 0x01800000u, 4, 0},
        {"main RAM", 0x80000000u, 4, 0},
        {"a length that wraps", kWindow + 4, 0xFFFFFFFFu, 0},
    };
    for (const AddressCase& c : cases) {
        EXPECT_EQ(psx_mod_gpu_dma_memory_contains(c.address, c.length), c.contained) << c.what;
        const uint8_t* view = psx_mod_gpu_dma_read_view(c.address, c.length);
        EXPECT_EQ(view != nullptr, c.contained == 1) << c.what;
    }
    psx_write_word(kWindow + 4, 0xCAFEF00Du);
    const uint8_t* view = psx_mod_gpu_dma_read_view(0xA0800004u, 4);
    ASSERT_NE(view, nullptr);
    uint32_t word;
    std::memcpy(&word, view, 4);
    EXPECT_EQ(word, 0xCAFEF00Du) << "the view shows the window's bytes";
}

TEST_F(GpuDmaWindow, PacketKeysAndListAddresses) {
    struct KeyCase {
        const char* what;
        uint32_t address;
        uint32_t key;
        uint32_t resolved;
    };
    const KeyCase cases[] = {
        {"the last used word", kWindow + 12, 0x80000Cu, 0x80000Cu},
        {"inside the last used word", kWindow + 13, 0x80000Cu, 0x80000Cu},
        {"the first word past the used length falls back to RAM", kWindow + 16, 16, 16},
        {"a 24-bit list address", 0x00800008u, 0x800008u, 0x800008u},
        {"RAM through a mirror", 0x80200104u, 0x104u, 0x104u},
        {"bit 23 with other high bits: a list address, not a packet", 0x01800004u, 4, 0x800004u},
    };
    for (const KeyCase& c : cases) {
        EXPECT_EQ(psx_gpu_packet_key(c.address), c.key) << c.what;
        EXPECT_EQ(psx_mod_gpu_dma_resolve_address(c.address), c.resolved) << c.what;
    }
    memtest::boot(true);
    EXPECT_EQ(psx_gpu_packet_key(kWindow + 16), 0x10u);
    EXPECT_EQ(psx_gpu_packet_key(0x80600000u), 0x600000u) << "8 MiB of RAM keep the address";
    memtest::boot();
}

TEST_F(GpuDmaWindow, HostWriteCopiesIntoTheUsedPartOnly) {
    const uint8_t bytes[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    struct WriteCase {
        const char* what;
        uint32_t address;
        const void* source;
        uint32_t length;
        int result;
    };
    const WriteCase cases[] = {
        {"a null source", kWindow, nullptr, 4, 0},
        {"a zero length", kWindow, bytes, 0, 0},
        {"KSEG2", 0xC0800000u, bytes, 4, 0},
        {"outside the window", 0x80000000u, bytes, 4, 0},
        {"bits 23..28 = 000011", 0x01800000u, bytes, 4, 0},
        {"one byte past the used length", kWindow + 1, bytes, 16, 0},
        {"a length that wraps", kWindow + 4, bytes, 0xFFFFFFFFu, 0},
        {"the whole used part, KUSEG", 0x00800000u, bytes, 16, 1},
    };
    for (const WriteCase& c : cases) {
        const std::vector<uint8_t> before(psx_mod_gpu_dma_read_view(kWindow, 16),
                                          psx_mod_gpu_dma_read_view(kWindow, 16) + 16);
        EXPECT_EQ(psx_mod_write_gpu_draw_memory(c.address, c.source, c.length), c.result) << c.what;
        if (c.result == 0) {
            EXPECT_EQ(std::memcmp(psx_mod_gpu_dma_read_view(kWindow, 16), before.data(), 16), 0) << c.what;
        }
    }
    EXPECT_EQ(psx_read_word(kWindow + 12), 0x100F0E0Du);
}

TEST_F(GpuDmaWindow, HostWriteMayOverlapItsSource) {
    const uint8_t bytes[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    ASSERT_EQ(psx_mod_write_gpu_draw_memory(kWindow, bytes, 16), 1);
    ASSERT_EQ(psx_mod_write_gpu_draw_memory(kWindow + 4, psx_mod_gpu_dma_read_view(kWindow, 12), 12), 1);
    EXPECT_EQ(psx_read_word(kWindow + 4), 0x04030201u);
    EXPECT_EQ(psx_read_word(kWindow + 12), 0x0C0B0A09u);
}

TEST_F(GpuDmaWindow, HostWriteIsRefusedInAHostOutputScope) {
    const uint8_t bytes[4] = {0xAA, 0xBB, 0xCC, 0xDD};
    PSXZorvV4::runtime_mods().netplay_view = true;
    ++g_mod_host_output_depth;
    EXPECT_EQ(psx_mod_write_gpu_draw_memory(kWindow, bytes, 4), 0);
    --g_mod_host_output_depth;
    PSXZorvV4::runtime_mods().netplay_view = false;
    EXPECT_EQ(psx_read_word(kWindow), 0u);
    EXPECT_EQ(psx_mod_write_gpu_draw_memory(kWindow, bytes, 4), 1);
    EXPECT_EQ(psx_read_word(kWindow), 0xDDCCBBAAu);
}

TEST(GpuDmaWindowPass, HostWriteDuringAPassIsJournaledAndRolledBack) {
    memtest::boot();
    const uint32_t base = psx_mod_gpu_dma_memory_alloc(0x2000, 4096);
    psx_write_word(base + 0xFFC, 0x11111111u);
    const uint64_t pages = g_render_pass_mod_pages;
    const uint8_t bytes[8] = {9, 9, 9, 9, 8, 8, 8, 8};
    g_psx_render_pass_active = 1;
    EXPECT_EQ(psx_mod_write_gpu_draw_memory(base + 0xFFC, bytes, 8), 1);
    EXPECT_EQ(g_render_pass_mod_pages - pages, 2u) << "the range spans two pages";
    EXPECT_EQ(psx_read_word(base + 0x1000), 0x08080808u);
    g_psx_render_pass_active = 0;
    render_pass_mod_arenas_rollback();
    EXPECT_EQ(psx_read_word(base + 0xFFC), 0x11111111u);
    EXPECT_EQ(psx_read_word(base + 0x1000), 0u);
}

TEST(GpuDmaWindowPass, APreparedLoadJournalsBothWindowsBeforeAnythingIsApplied) {
    memtest::boot();
    ASSERT_NE(psx_mod_memory_alloc(0x1000, 4096), 0u);
    ASSERT_NE(psx_mod_gpu_dma_memory_alloc(0x2000, 4096), 0u);
    const uint64_t pages = g_render_pass_mod_pages;
    EXPECT_EQ(psx_mod_memory_snapshot_prepare(), 1);
    EXPECT_EQ(g_render_pass_mod_pages, pages) << "outside a pass nothing is journaled";
    g_psx_render_pass_active = 1;
    EXPECT_EQ(psx_mod_memory_snapshot_prepare(), 1);
    EXPECT_EQ(g_render_pass_mod_pages - pages, 3u) << "one page of mod RAM, two of GPU-DMA memory";
    EXPECT_EQ(psx_mod_memory_snapshot_prepare(), 1);
    EXPECT_EQ(g_render_pass_mod_pages - pages, 3u) << "journaled pages are not taken again";
    g_psx_render_pass_active = 0;
    render_pass_mod_arenas_rollback();
}

}  // namespace

}  // namespace mod_gpu_dma_window_test
