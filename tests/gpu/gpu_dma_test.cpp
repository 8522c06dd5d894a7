// Ordering tables walked by DMA channel 2 reach the GPU front and its active back end.
#include <gtest/gtest.h>

#include "fake_backend.h"
#include "gpu/gpu_registers.h"
#include "gpu_dma_list.h"
#include "runtime/dma/dma.h"
#include "runtime/memory/memory.h"
#include "tests/runtime/memory/memory_fixture.h"

namespace gpu_dma_test {

namespace {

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

    ASSERT_TRUE(gpu_dma_run_list(e));

    EXPECT_EQ(fake_ops(true), (std::vector<std::string>{"draw_flat_triangle", "draw_flat_rect"}));
    EXPECT_EQ(psx_read_word(kGpuDmaMadr2) & 0xFFFFFF, 0xFFFFFFu) << "the walk ends on the end marker";
}

}  // namespace

}  // namespace gpu_dma_test
