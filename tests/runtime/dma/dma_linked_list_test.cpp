// GPU linked-list DMA: the node walker's steps and costs, channel 2's walk into the GPU, the CPU
// hold, CHCR2 writes during a walk and mod memory lists.
#include <map>

#include "dma_fixture.h"
#include "runtime/memory/mod_memory.h"

namespace dma_linked_list_test {

using namespace dmatest;

namespace {

constexpr uint32_t kEnd = 0xFFFFFFu;

uint32_t header(uint32_t count, uint32_t next) { return count << 24 | next; }

// Walker memory and callback log for the walker's own tests.
struct WalkerBench {
    std::map<uint32_t, uint32_t> memory;
    std::vector<std::pair<uint32_t, uint32_t>> emitted;  // address, word
    std::vector<std::pair<uint32_t, uint32_t>> begun;    // node, count
    std::vector<int> completions;
    int deliver = 1;
};

WalkerBench& bench() {
    static WalkerBench b;
    return b;
}

const GpuLinkedListOps kBenchOps = {
    nullptr,
    [](void*, uint32_t a) { return bench().memory[a]; },
    nullptr,
    [](void*, uint32_t node, uint32_t count) {
        bench().begun.push_back({node, count});
        return bench().deliver;
    },
    [](void*, uint32_t a, uint32_t w) { bench().emitted.push_back({a, w}); },
    [](void*, int error) { bench().completions.push_back(error); },
};

// The walker's own tests start with empty walker memory and log.
class DmaWalker : public ::testing::Test {
protected:
    void SetUp() override { bench() = WalkerBench{}; }
};

// Advances one cycle at a time; returns the cycles until the walk ended (0 if it never did).
uint32_t cycles_to_finish(GpuLinkedListWalk* walk, uint32_t limit) {
    for (uint32_t c = 1; c <= limit; ++c) {
        dma_gpu_ll_advance(walk, 1, &kBenchOps, nullptr);
        if (!walk->active) return c;
    }
    return 0;
}

// Channel 2 linked-list start through the bus.
void start_list(uint32_t address) {
    set(madr(2), address);
    set(bcr(2), 0);
    set(chcr(2), kBusy | kList | kFromRam);
}

TEST_F(DmaWalker, EmptyEndNodeCompletesOneCycleAfterTheStart) {
    GpuLinkedListWalk w;
    bench().memory[0x100] = header(0, kEnd);
    dma_gpu_ll_start(&w, 0x100, 0x40000);
    EXPECT_EQ(dma_gpu_ll_cycles_to_event(&w), 1u);
    EXPECT_EQ(cycles_to_finish(&w, 10), 1u);
    EXPECT_EQ(w.headers, 1u);
    EXPECT_EQ(w.words, 1u);
    EXPECT_EQ(w.rank, 0u);
    EXPECT_EQ(bench().completions, std::vector<int>{0});
    EXPECT_EQ(dma_gpu_ll_cycles_to_event(&w), 0xFFFFFFFFu);
}

TEST_F(DmaWalker, NodeOfThreeWordsDeliversOnCyclesTwoToFour) {
    GpuLinkedListWalk w;
    bench().memory = {{0x100, header(3, kEnd)}, {0x104, 0xA}, {0x108, 0xB}, {0x10C, 0xC}};
    dma_gpu_ll_start(&w, 0x100, 0x40000);
    std::vector<size_t> emitted_after;
    for (int c = 1; c <= 4; ++c) {
        dma_gpu_ll_advance(&w, 1, &kBenchOps, nullptr);
        emitted_after.push_back(bench().emitted.size());
    }
    EXPECT_EQ(emitted_after, (std::vector<size_t>{0, 1, 2, 3}));
    EXPECT_FALSE(w.active);
    EXPECT_EQ(bench().emitted[2], (std::pair<uint32_t, uint32_t>{0x10C, 0xC}));
    EXPECT_EQ(bench().begun, (std::vector<std::pair<uint32_t, uint32_t>>{{0x100, 3}}));
    EXPECT_EQ(w.words, 4u);
}

TEST_F(DmaWalker, ChainCosts) {
    struct Case {
        const char* name;
        std::map<uint32_t, uint32_t> memory;
        uint32_t cycles;
    };
    const Case cases[] = {
        {"two empty nodes", {{0x0, header(0, 0x40)}, {0x40, header(0, kEnd)}}, 2},
        {"words then empty end", {{0x0, header(2, 0x40)}, {0x40, header(0, kEnd)}}, 4},
        {"only 0xFFFFFF ends a chain", {{0x0, header(0, 0xFFFFFE)}, {0xFFFFFE, header(1, kEnd)}}, 3},
        {"the top byte counts words, not links", {{0x0, header(0xFF, kEnd)}}, 256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bench().memory = c.memory;
        GpuLinkedListWalk w;
        dma_gpu_ll_start(&w, 0, 0x40000);
        EXPECT_EQ(cycles_to_finish(&w, 1000), c.cycles);
    }
}

TEST_F(DmaWalker, WaitIsPaidAcrossCallsAndUnboundedBudgetWalksToTheEnd) {
    bench().memory = {{0x0, header(1, 0x10)}, {0x4, 1}, {0x10, header(2, 0x20)}, {0x20, header(0, kEnd)}};
    GpuLinkedListWalk w;
    dma_gpu_ll_start(&w, 0, 0x40000);
    w.wait = 5;
    dma_gpu_ll_advance(&w, 3, &kBenchOps, nullptr);
    EXPECT_EQ(w.wait, 2u);
    EXPECT_EQ(w.headers, 0u);
    w.wait = 0;
    EXPECT_EQ(dma_gpu_ll_cycles_to_event(&w), 1u);
    dma_gpu_ll_advance(&w, 0xFFFFFFFFu, &kBenchOps, nullptr);
    EXPECT_FALSE(w.active);
    EXPECT_EQ(w.headers, 3u);
    EXPECT_EQ(bench().emitted.size(), 3u);
}

TEST_F(DmaWalker, UndeliveredNodeCostsTimeWithoutReads) {
    bench().memory = {{0x0, header(2, kEnd)}};
    bench().deliver = 0;
    GpuLinkedListWalk w;
    dma_gpu_ll_start(&w, 0, 0x40000);
    EXPECT_EQ(cycles_to_finish(&w, 10), 3u);
    EXPECT_TRUE(bench().emitted.empty());
}

TEST_F(DmaWalker, MissingReadSlotOrZeroBudgetDoesNothing) {
    GpuLinkedListWalk w;
    dma_gpu_ll_start(&w, 0, 0x40000);
    GpuLinkedListOps ops = kBenchOps;
    ops.read_word = nullptr;
    dma_gpu_ll_advance(&w, 10, &ops, nullptr);
    dma_gpu_ll_advance(&w, 0, &kBenchOps, nullptr);
    EXPECT_EQ(w.wait, 1u);
    EXPECT_EQ(w.headers, 0u);
}

TEST_F(DmaWalker, ImpossiblePhaseEndsWithTheErrorFlag) {
    GpuLinkedListWalk w;
    dma_gpu_ll_start(&w, 0, 0x40000);
    w.phase = 7;
    dma_gpu_ll_advance(&w, 1, &kBenchOps, nullptr);
    EXPECT_FALSE(w.active);
    EXPECT_EQ(w.error, 1u);
    EXPECT_EQ(bench().completions, std::vector<int>{1});
}

TEST_F(Dma, OrderingTableIsWalkedIntoTheGpuWhileTheCpuWaits) {
    // A four-entry ordering table from channel 6, with two packets linked into it.
    set(bcr(6), 4);
    set(madr(6), 0x100C);
    set(chcr(6), kBusy | kTrigger);
    poke(0x2000, header(2, ram(0x100C)));  // packet at 0x2000 inserted after entry 0x100C
    poke(0x2004, 0xE1000001);
    poke(0x2008, 0xE2000002);
    poke(0x100C, 0x2000);
    poke(0x3000, header(1, ram(0x1008)));  // packet at 0x3000 after entry 0x1008
    poke(0x3004, 0x02000000);
    poke(0x1008, 0x3000);
    set(kDicr, irq_on(2));
    const uint64_t start = now();
    start_list(0x100C);
    // Nodes: 0x100C (1), 0x2000 (3), 0x1008 (1), 0x3000 (2), 0x1004 (1), 0x1000 (1).
    EXPECT_EQ(now() - start, 9u);
    EXPECT_TRUE(irq3());
    EXPECT_EQ(reg(madr(2)), 0xFFFFFFu);
    EXPECT_EQ(reg(chcr(2)) & kBusy, 0u);
    ASSERT_EQ(gpu().words.size(), 3u);
    EXPECT_EQ(gpu().words[0].word, 0xE1000001u);
    EXPECT_EQ(gpu().words[0].source, 0x2004u);
    EXPECT_EQ(gpu().words[2].word, 0x02000000u);
    EXPECT_EQ(gpu().words[2].source, 0x3004u);
    EXPECT_EQ(gpu().words[2].cycle, start + 7);
    EXPECT_EQ(gpu().lists_begun, 1);
    EXPECT_EQ(gpu().lists_ended, 1);
    EXPECT_EQ(gpu().nodes.size(), 6u);
    uint64_t totals[8];
    dma_debug_get_gpu_hold(totals, nullptr);
    EXPECT_EQ(totals[0], 1u);
    EXPECT_EQ(totals[1], 9u);
    EXPECT_EQ(totals[3], 9u);  // 6 headers and 3 command words
    DmaGpuOtStats stats;
    dma_debug_get_gpu_ot_stats(&stats);
    EXPECT_EQ(stats.starts, 1u);
    EXPECT_EQ(stats.completed, 1u);
    EXPECT_EQ(stats.last_headers, 6u);
    EXPECT_EQ(stats.last_cycles, 9u);
}

TEST_F(Dma, SelfLinkedEmptyNodeHoldsTheCpuForAtMostHalfAMillionHeaders) {
    poke(0x1000, header(0, 0x1000));
    const uint64_t start = now();
    start_list(0x1000);
    EXPECT_EQ(now() - start, 0x80000u);
    EXPECT_EQ(dma_gpu_linked_list_active(), 1);
    DmaDebugState state;
    dma_debug_get_state(&state);
    EXPECT_EQ(state.ll_active, 1u);
    for (int i = 0; i < 10; ++i) psx_advance_cycles(1);  // the walk goes on in the background
    DmaGpuOtStats stats;
    set(chcr(2), kList | kFromRam);  // the guest gives up: the walk is cancelled
    dma_debug_get_gpu_ot_stats(&stats);
    EXPECT_EQ(stats.cancelled, 1u);
    EXPECT_EQ(stats.last_headers, 0x80000u + 10);
    EXPECT_EQ(dma_gpu_linked_list_active(), 0);
}

TEST_F(Dma, FullQueueEndsTheHoldAndTheWalkFinishesInTheBackground) {
    poke(0x1000, header(3, kEnd));
    set(kDicr, irq_on(2));
    const uint64_t start = now();
    gpu().full_until = start + 30;
    start_list(0x1000);
    EXPECT_EQ(now() - start, 1u);  // header read, then the queue is full in phase 3
    EXPECT_EQ(dma_gpu_linked_list_active(), 1);
    EXPECT_EQ(dma_cycles_to_internal_event(), 29u);
    EXPECT_EQ(cycles_until_irq3(100), 31u);
    ASSERT_EQ(gpu().words.size(), 3u);
    EXPECT_EQ(gpu().words[0].cycle, start + 30);
}

TEST_F(Dma, StoppingTheChannelMidNodeWaitsForTheNodeToFinish) {
    poke(0x1000, header(3, 0x2000));
    poke(0x2000, header(2, kEnd));
    const uint64_t start = now();
    gpu().full_until = start + 20;
    start_list(0x1000);
    set(chcr(2), kList | kFromRam);  // clear busy while the first node waits for the queue
    EXPECT_EQ(now() - start, 22u);   // words at 20, 21 and 22, then the write completes
    EXPECT_EQ(gpu().words.size(), 3u);
    EXPECT_EQ(reg(madr(2)), 0x2000u);
    EXPECT_EQ(dma_gpu_linked_list_active(), 0);  // clearing busy cancels the walk
    for (int i = 0; i < 20; ++i) psx_advance_cycles(1);
    EXPECT_EQ(gpu().words.size(), 3u);
}

TEST_F(Dma, StopWithNoQueueEventFreezesTheWalkAndARestartAtItsNodeContinues) {
    poke(0x1000, header(2, 0x2000));
    poke(0x2000, header(1, kEnd));
    set(kDicr, irq_on(2));
    gpu().full_until = UINT64_MAX;
    start_list(0x1000);
    set(chcr(2), kList | kFromRam);  // the queue never frees: the CPU gives up waiting
    EXPECT_EQ(reg(chcr(2)) & kBusy, 0u);
    EXPECT_EQ(reg(madr(2)), 0x1000u);
    EXPECT_EQ(dma_gpu_linked_list_active(), 1);  // frozen, not cancelled
    gpu().full_until = 0;
    set(chcr(2), kBusy | kList | kFromRam);  // same mode, MADR at the walk's node: continue
    EXPECT_TRUE(irq3());
    EXPECT_EQ(gpu().words.size(), 3u);
    DmaGpuOtStats stats;
    dma_debug_get_gpu_ot_stats(&stats);
    EXPECT_EQ(stats.starts, 1u);
    EXPECT_EQ(stats.ignored_starts, 1u);
    EXPECT_EQ(stats.cancelled, 0u);
}

TEST_F(Dma, RestartAtAnotherAddressCancelsTheFrozenWalk) {
    poke(0x1000, header(2, kEnd));
    poke(0x3000, header(1, kEnd));
    poke(0x3004, 0x33);
    gpu().full_until = UINT64_MAX;
    start_list(0x1000);
    set(chcr(2), kList | kFromRam);
    gpu().full_until = 0;
    start_list(0x3000);
    ASSERT_EQ(gpu().words.size(), 1u);
    EXPECT_EQ(gpu().words[0].word, 0x33u);
    DmaGpuOtStats stats;
    dma_debug_get_gpu_ot_stats(&stats);
    EXPECT_EQ(stats.cancelled, 1u);
    EXPECT_EQ(stats.starts, 2u);
}

TEST_F(Dma, ChcrReadsDuringAWalkAreCounted) {
    poke(0x1000, header(3, kEnd));
    gpu().full_until = UINT64_MAX;
    start_list(0x1000);
    reg(chcr(2));
    reg(chcr(2));
    DmaGpuOtStats stats;
    dma_debug_get_gpu_ot_stats(&stats);
    EXPECT_EQ(stats.chcr_reads_during_walk, 2u);
    EXPECT_EQ(stats.walk_active, 1u);
}

TEST_F(Dma, ListInUnmappedModMemoryRaisesTheForceBit) {
    start_list(0x800000);
    EXPECT_TRUE(irq3());
    EXPECT_EQ(reg(kDicr), 0x80008000u);
    EXPECT_EQ(reg(chcr(2)) & kBusy, 0u);
    EXPECT_EQ(dma_gpu_linked_list_active(), 0);
}

TEST_F(Dma, ListInModMemoryIsWalkedFromTheWindow) {
    const uint32_t base = psx_mod_gpu_dma_memory_alloc(16, 4);
    ASSERT_NE(base, 0u);
    psx_write_word(base, header(1, kEnd));
    psx_write_word(base + 4, 0xE3000000);
    start_list(base & 0xFFFFFFu);
    ASSERT_EQ(gpu().words.size(), 1u);
    EXPECT_EQ(gpu().words[0].word, 0xE3000000u);
    EXPECT_EQ(gpu().words[0].source, (base & 0xFFFFFFu) + 4);
}

TEST_F(Dma, HostDrawRangeNeedsMappedModMemory) {
    EXPECT_EQ(psx_mod_set_host_gpu_draw_range(0, 0x80800000u, 8), 0);
    EXPECT_EQ(psx_mod_set_host_gpu_draw_range(2, 0x80800000u, 0), 0);
    EXPECT_EQ(psx_mod_set_host_gpu_draw_range(0, 0xC0000000u, 0), 0);
    const uint32_t base = psx_mod_gpu_dma_memory_alloc(64, 4);
    EXPECT_EQ(psx_mod_set_host_gpu_draw_range(0, base + 2, 8), 0);
    EXPECT_EQ(psx_mod_set_host_gpu_draw_range(0, base, 8), 1);
    EXPECT_EQ(psx_mod_set_host_gpu_draw_range(1, base, 128), 0);  // beyond the used part
    EXPECT_EQ(psx_mod_set_host_gpu_draw_range(0, base, 0), 1);
}

TEST_F(Dma, HostDrawRangeNodesAreTakenWithoutGuestTime) {
    const uint32_t base = psx_mod_gpu_dma_memory_alloc(64, 4);
    const uint32_t list = base & 0xFFFFFFu;
    // Node 1: a mode word and a flat triangle (4 words); node 2: empty end.
    psx_write_word(base, header(5, list + 0x20));
    psx_write_word(base + 4, 0xE1000000);
    psx_write_word(base + 8, 0x20FF0000);
    psx_write_word(base + 12, 0);
    psx_write_word(base + 16, 1);
    psx_write_word(base + 20, 2);
    psx_write_word(base + 0x20, header(0, kEnd));
    ASSERT_EQ(psx_mod_set_host_gpu_draw_range(0, base, 64), 1);
    const uint64_t start = now();
    start_list(list);
    EXPECT_EQ(now(), start);
    EXPECT_EQ(gpu().words.size(), 5u);
    EXPECT_EQ(reg(madr(2)), 0xFFFFFFu);
    uint64_t nodes = 0, words = 0;
    dma_debug_host_draw(&nodes, &words);
    EXPECT_EQ(nodes, 2u);
    EXPECT_EQ(words, 7u);
}

TEST_F(Dma, HostDrawRangeLeavesOtherCommandsToTheTimeStep) {
    const uint32_t base = psx_mod_gpu_dma_memory_alloc(32, 4);
    psx_write_word(base, header(1, kEnd));
    psx_write_word(base + 4, 0x02000000);  // a fill: not taken by the fast path
    ASSERT_EQ(psx_mod_set_host_gpu_draw_range(0, base, 32), 1);
    const uint64_t start = now();
    start_list(base & 0xFFFFFFu);
    EXPECT_EQ(now() - start, 2u);
    uint64_t nodes = 0;
    dma_debug_host_draw(&nodes, nullptr);
    EXPECT_EQ(nodes, 0u);
}

TEST_F(Dma, RenderPassWalksTheWholeListAtOnce) {
    poke(0x1000, header(2, kEnd));
    set(madr(2), 0x1000);
    set(bcr(2), 0);
    g_psx_render_pass_active = 1;
    const uint64_t start = now();
    dma_write(chcr(2), kBusy | kList | kFromRam);
    g_psx_render_pass_active = 0;
    EXPECT_EQ(now(), start);
    EXPECT_EQ(gpu().words.size(), 2u);
    EXPECT_EQ(dma_gpu_linked_list_active(), 0);
}

}  // namespace

}  // namespace dma_linked_list_test
