// Block DMA to GP0 in whole blocks against the word-by-word engine: random command streams,
// compared by the back-end calls, VRAM, channel 2's registers and the cycles the transfer took.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "fake_backend.h"
#include "gpu/gp0/gp0_intake.h"
#include "gpu/gpu_registers.h"
#include "gpu/vram.h"
#include "runtime/clock/clock.h"
#include "runtime/dma/dma.h"
#include "runtime/dma/dma_gpu_block.h"
#include "runtime/memory/memory.h"
#include "tests/runtime/memory/memory_fixture.h"

namespace gpu_dma_block_test {

namespace {

constexpr uint32_t kDpcr = 0x1F8010F0u;
constexpr uint32_t kMadr2 = 0x1F8010A0u, kBcr2 = 0x1F8010A4u, kChcr2 = 0x1F8010A8u;
constexpr uint32_t kSource = 0x80040000u;
constexpr uint32_t kDicr = 0x1F8010F4u, kIstat = 0x1F801070u;

uint32_t vertex(std::mt19937& rng) { return (rng() % 300) | (rng() % 240) << 16; }

// A stream of whole commands: environment, polygons of every kind, rectangles, lines, polylines,
// fills and CPU-to-VRAM uploads of odd and even widths.
std::vector<uint32_t> command_stream(std::mt19937& rng, size_t words) {
    std::vector<uint32_t> s;
    while (s.size() < words) {
        switch (rng() % 7) {
        case 0: s.push_back(0xE1000000u | (rng() & 0x7FF)); s.push_back(0xE6000000u | (rng() & 3)); break;
        case 1: {
            const uint32_t op = 0x20 + (rng() % 32);
            const int n = gp0_command_word_count(op);
            s.push_back(op << 24 | (rng() & 0xFFFFFF));
            for (int k = 1; k < n; k++) s.push_back(k % 2 == 1 ? vertex(rng) : rng() & 0x00FFFFFF);
            break;
        }
        case 2: {
            const uint32_t op = 0x60 + (rng() % 32);
            const int n = gp0_command_word_count(op);
            s.push_back(op << 24 | (rng() & 0xFFFFFF));
            s.push_back(vertex(rng));
            for (int k = 2; k < n; k++) s.push_back((rng() % 64) | (rng() % 64) << 16);
            break;
        }
        case 3: {
            const bool shaded = rng() & 1;
            s.push_back((shaded ? 0x58u : 0x48u) << 24 | (rng() & 0xFFFFFF));
            const int points = 2 + static_cast<int>(rng() % 4);
            for (int k = 0; k < points; k++) {
                if (shaded && k > 0) s.push_back(rng() & 0xFFFFFF);
                s.push_back(vertex(rng));
            }
            s.push_back(0x55555555u);
            break;
        }
        case 4: {
            const uint32_t w = 1 + rng() % 9, h = 1 + rng() % 6;
            s.push_back(0xA0000000u);
            s.push_back((rng() % 1024) | (rng() % 512) << 16);
            s.push_back(w | h << 16);
            for (uint32_t k = 0; k < (w * h + 1) / 2; k++) s.push_back(rng());
            break;
        }
        case 5: s.push_back(0x02000000u | (rng() & 0xFFFFFF)); s.push_back(vertex(rng)); s.push_back(0x00100010u); break;
        default: s.push_back(0xE3000000u); s.push_back(0xE4000000u | 0x3FFu | 0x1FFu << 10); break;
        }
    }
    return s;
}

struct Outcome {
    std::vector<BackendCall> calls;
    std::vector<uint16_t> vram;
    uint32_t madr = 0, chcr = 0;
    uint64_t cycles = 0;
};

// Boots with the given GPU timing (0 none, 1 draw timing, 2 the queue model), puts the stream at
// kSource and starts it to the GPU as one block, with DICR set to dicr where that is not 0.
// Returns the cycle count at the start.
uint64_t start_upload(const std::vector<uint32_t>& stream, bool exact, int timing, uint32_t dicr) {
    memtest::boot();
    dma_init();
    gpu_test_reset();
    gpu_register_runtime_hooks();
    if (timing == 1) gpu_set_draw_timing(1);
    if (timing == 2) gpu_queue_select_model(1);
    gpu_timing_reset();
    fake_calls().clear();
    for (size_t i = 0; i < stream.size(); i++) psx_write_word(kSource + 4 * static_cast<uint32_t>(i), stream[i]);
    dma_gpu_block_set_exact_only(exact ? 1 : 0);
    const uint64_t start = psx_get_cycle_count();
    psx_write_word(kDpcr, 0x00000800);
    if (dicr != 0) psx_write_word(kDicr, dicr);
    psx_write_word(kMadr2, kSource & 0xFFFFFF);
    psx_write_word(kBcr2, 0x00010000u | static_cast<uint32_t>(stream.size()));  // one block
    psx_write_word(kChcr2, 0x01000201);
    return start;
}

Outcome transfer(const std::vector<uint32_t>& stream, bool exact, int timing) {
    const uint64_t start = start_upload(stream, exact, timing, 0);
    Outcome out;
    // Large engine budgets (as a long clock step gives) between ordinary clock steps.
    for (uint32_t step = 0; (psx_read_word(kChcr2) & (1u << 24)) && psx_get_cycle_count() - start < (1u << 22); step++) {
        if (step % 3 == 0) dma_advance(1 + (step * 37) % 400);
        psx_advance_cycles(1 + static_cast<uint32_t>((psx_get_cycle_count() - start) % 97));
    }
    out.cycles = psx_get_cycle_count() - start;
    dma_gpu_block_set_exact_only(0);
    out.calls = fake_calls();
    const uint16_t* vram = gpu_get_vram_ptr();
    out.vram.assign(vram, vram + 1024 * 512);
    out.madr = psx_read_word(kMadr2);
    out.chcr = psx_read_word(kChcr2);
    gpu_set_draw_timing(0);
    gpu_queue_select_model(0);
    return out;
}

class GpuDmaBlock : public ::testing::TestWithParam<int> {};

TEST_P(GpuDmaBlock, BlocksDeliverTheWordsOfTheWordByWordEngine) {
    std::mt19937 rng(2500 + GetParam());
    for (int round = 0; round < 6; round++) {
        const std::vector<uint32_t> stream = command_stream(rng, 200 + rng() % 1500);
        const Outcome exact = transfer(stream, true, GetParam());
        const Outcome block = transfer(stream, false, GetParam());
        ASSERT_EQ(exact.calls.size(), block.calls.size()) << "round " << round;
        for (size_t i = 0; i < exact.calls.size(); i++) {
            ASSERT_EQ(exact.calls[i].op, block.calls[i].op) << "call " << i;
            ASSERT_EQ(exact.calls[i].args, block.calls[i].args) << "call " << i;
        }
        ASSERT_TRUE(exact.vram == block.vram) << "round " << round;
        EXPECT_EQ(exact.madr, block.madr);
        EXPECT_EQ(exact.chcr, block.chcr);
        EXPECT_EQ(exact.cycles, block.cycles);
        EXPECT_EQ(exact.chcr & (1u << 24), 0u) << "the transfer ends";
    }
}

// What the guest can see of an upload at one moment.
struct Probe {
    uint64_t cycle;
    uint32_t madr, chcr, dicr, istat;
    size_t calls;
    bool operator==(const Probe&) const = default;
};

// Runs an upload to a GPU without timing, its completion interrupt enabled, probing after clock
// steps of 1 to 97 cycles until a few probes past its end.
std::vector<Probe> probe_upload(const std::vector<uint32_t>& stream, bool exact) {
    const uint64_t start = start_upload(stream, exact, 0, 0x00840000u);  // master enable and channel 2's
    std::vector<Probe> probes;
    int after_end = 0;
    for (uint32_t step = 0; after_end < 3 && step < 100000; step++) {
        psx_advance_cycles(1 + (step * 31) % 97);
        probes.push_back({psx_get_cycle_count() - start, psx_read_word(kMadr2), psx_read_word(kChcr2),
                          psx_read_word(kDicr), psx_read_word(kIstat), fake_calls().size()});
        if ((probes.back().chcr & (1u << 24)) == 0) after_end++;
    }
    dma_gpu_block_set_exact_only(0);
    return probes;
}

// Without GPU timing the clock runs to the block's end in one step; the guest sees no difference.
TEST(GpuDmaBlockClock, AnUntimedGpuSeesTheUploadAsWordByWordAtEveryStep) {
    std::mt19937 rng(3100);
    for (int round = 0; round < 3; round++) {
        const std::vector<uint32_t> stream = command_stream(rng, 300 + rng() % 1200);
        const std::vector<Probe> exact = probe_upload(stream, true);
        const std::vector<Probe> fast = probe_upload(stream, false);
        ASSERT_EQ(exact.size(), fast.size()) << "round " << round;
        for (size_t i = 0; i < exact.size(); i++) {
            ASSERT_TRUE(exact[i] == fast[i]) << "round " << round << ", probe " << i << " at cycle " << exact[i].cycle
                                             << ": madr " << exact[i].madr << " / " << fast[i].madr << ", calls "
                                             << exact[i].calls << " / " << fast[i].calls;
        }
        EXPECT_NE(exact.back().dicr & (1u << 26), 0u) << "the completion flag is set";
    }
}

// 0: no GPU timing, 1: draw timing, 2: the timed command queue.
INSTANTIATE_TEST_SUITE_P(Timing, GpuDmaBlock, ::testing::Values(0, 1, 2));

}  // namespace

}  // namespace gpu_dma_block_test
