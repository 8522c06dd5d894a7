// Ordering tables walked by DMA channel 2 reach the GPU front and its active back end.
#include <gtest/gtest.h>

#include "fake_backend.h"
#include "gpu/gpu_registers.h"
#include "runtime/clock/clock.h"
#include "runtime/dma/dma.h"
#include "runtime/memory/memory.h"
#include "runtime/memory_fixture.h"

namespace {

constexpr uint32_t kDpcr = 0x1F8010F0u;
constexpr uint32_t kMadr2 = 0x1F8010A0u, kBcr2 = 0x1F8010A4u, kChcr2 = 0x1F8010A8u;

// Charges cycles until channel 2 is idle; false when it is still busy after `limit` cycles.
bool run_until_channel2_idle(uint64_t limit) {
    const uint64_t start = psx_get_cycle_count();
    while (psx_read_word(kChcr2) & (1u << 24)) {
        if (psx_get_cycle_count() - start >= limit) return false;
        psx_advance_cycles(16);
    }
    return true;
}

TEST(GpuDma, LinkedListDrawsEveryNodeInOrder) {
    memtest::boot();
    dma_init();
    gpu_test_reset();
    gpu_register_runtime_hooks();
    fake_calls().clear();

    // Node E: the whole of VRAM as draw area; node A: a flat triangle; node B: a flat
    // rectangle; then the end marker.
    const uint32_t e = 0x801000C0, a = 0x80100000, b = 0x80100040, end = 0x80100080;
    psx_write_word(e, (2u << 24) | (a & 0xFFFFFF));
    psx_write_word(e + 4, 0xE3000000);
    psx_write_word(e + 8, 0xE407FFFF);
    psx_write_word(a, (4u << 24) | (b & 0xFFFFFF));
    psx_write_word(a + 4, 0x20FF0000);
    psx_write_word(a + 8, 0x00000000);
    psx_write_word(a + 12, 0x00000020);
    psx_write_word(a + 16, 0x00200000);
    psx_write_word(b, (3u << 24) | (end & 0xFFFFFF));
    psx_write_word(b + 4, 0x6000FF00);
    psx_write_word(b + 8, 0x00100010);
    psx_write_word(b + 12, 0x00080008);
    psx_write_word(end, 0x00FFFFFF);

    psx_write_word(0x1F801814, 0x04000002);  // GP1(04h): DMA direction CPU to GP0
    psx_write_word(kDpcr, 0x00000800);       // channel 2 enabled
    psx_write_word(kMadr2, e & 0xFFFFFF);
    psx_write_word(kBcr2, 0);
    psx_write_word(kChcr2, 0x01000401);      // linked list, from RAM, start
    ASSERT_TRUE(run_until_channel2_idle(1u << 20));

    EXPECT_EQ(fake_ops(true), (std::vector<std::string>{"draw_flat_triangle", "draw_flat_rect"}));
    EXPECT_EQ(psx_read_word(kMadr2) & 0xFFFFFF, 0xFFFFFFu) << "the walk ends on the end marker";
}

}  // namespace
