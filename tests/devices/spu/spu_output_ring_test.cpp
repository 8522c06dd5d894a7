// SPU output ring: queueing with overwrite of the oldest frame, pop, drop, flush, the gate and
// the PCM overlay.
#include <gtest/gtest.h>

#include <vector>

#include "devices/spu/spu_output_ring.h"

namespace spu_output_ring_test {

namespace {

using Frames = std::vector<int16_t>;

// Frame i holds left = i, right = -i (as 16-bit values).
Frames numbered(uint32_t first, uint32_t count) {
    Frames f;
    for (uint32_t i = first; i < first + count; ++i) f.insert(f.end(), {int16_t(i), int16_t(-int32_t(i))});
    return f;
}

void queue(uint32_t first, uint32_t count) {
    const Frames f = numbered(first, count);
    spu_output_queue(f.data(), count);
}

Frames pop(uint32_t n) {
    Frames out(2 * n + 2, 0x5555);
    out.resize(2 * spu_output_pop(out.data(), n));
    return out;
}

class SpuOutputRing : public ::testing::Test {
protected:
    void SetUp() override { spu_output_reset_for_test(); }
    void TearDown() override { spu_output_reset_for_test(); }
};

TEST_F(SpuOutputRing, KeepsTheNewestFramesAndCountsTheOverwrittenOnes) {
    queue(0, 20000);
    EXPECT_EQ(spu_output_available(), uint32_t(SPU_OUTPUT_RING_FRAMES));
    EXPECT_EQ(spu_output_overflow_drops(), 3616u);
    EXPECT_EQ(pop(SPU_OUTPUT_RING_FRAMES), numbered(20000 - SPU_OUTPUT_RING_FRAMES, SPU_OUTPUT_RING_FRAMES));
}

TEST_F(SpuOutputRing, PopReturnsWhatWaitsInOrderAcrossTheWrap) {
    queue(0, 16000);
    ASSERT_EQ(pop(15000).size(), 2u * 15000);
    queue(16000, 2000);  // written across the end of the array
    EXPECT_EQ(pop(5000), numbered(15000, 3000)) << "n beyond the fill returns the fill";
    EXPECT_EQ(spu_output_available(), 0u);
    EXPECT_EQ(spu_output_overflow_drops(), 0u);
}

TEST_F(SpuOutputRing, PopWithoutBufferOrCountLeavesTheRing) {
    queue(0, 10);
    EXPECT_EQ(spu_output_pop(nullptr, 5), 0u);
    int16_t frame[2];
    EXPECT_EQ(spu_output_pop(frame, 0), 0u);
    EXPECT_EQ(spu_output_available(), 10u);
    EXPECT_EQ(pop(1), numbered(0, 1));
}

TEST_F(SpuOutputRing, DropGivesUpTheOldestFrames) {
    struct Case {
        uint32_t queued, dropped, left;
    };
    for (const Case c : {Case{10, 3, 7}, Case{10, 10, 0}, Case{10, 50, 0}, Case{0, 1, 0}}) {
        spu_output_flush();
        queue(100, c.queued);
        spu_output_drop(c.dropped);
        EXPECT_EQ(spu_output_available(), c.left) << c.queued << " queued, " << c.dropped << " dropped";
        EXPECT_EQ(pop(c.left), numbered(100 + c.queued - c.left, c.left));
    }
}

TEST_F(SpuOutputRing, FlushOfAWrappedRingRestartsAtSlotZero) {
    queue(0, 16380);
    spu_output_drop(16380);
    queue(1, 10);  // wraps
    spu_output_flush();
    EXPECT_EQ(spu_output_available(), 0u);
    queue(7, 1);
    // A full ring then shows the read index at 0: the 16,384th frame fills without a drop.
    queue(8, SPU_OUTPUT_RING_FRAMES - 1);
    EXPECT_EQ(spu_output_overflow_drops(), 0u);
    EXPECT_EQ(pop(2), numbered(7, 2));
}

int g_gate_value = 0;
int gate() { return g_gate_value; }

TEST_F(SpuOutputRing, GateIsClosedOnlyWhileInstalledAndNonzero) {
    EXPECT_EQ(spu_output_gate_closed(), 0);
    spu_set_output_gate(gate);
    g_gate_value = 0;
    EXPECT_EQ(spu_output_gate_closed(), 0);
    g_gate_value = 2;
    EXPECT_NE(spu_output_gate_closed(), 0);
    spu_set_output_gate(nullptr);
    EXPECT_EQ(spu_output_gate_closed(), 0);
}

void add_hundred(int16_t* frames, int count) {
    for (int i = 0; i < 2 * count; ++i) frames[i] = int16_t(frames[i] + 100);
}

TEST_F(SpuOutputRing, OverlayChangesTheBlockInPlaceUntilRemoved) {
    Frames block = numbered(0, 4);
    spu_output_apply_pcm_overlay(block.data(), 4);
    EXPECT_EQ(block, numbered(0, 4)) << "no overlay installed";
    spu_set_pcm_overlay(add_hundred);
    spu_output_apply_pcm_overlay(block.data(), 4);
    EXPECT_EQ(block, (Frames{100, 100, 101, 99, 102, 98, 103, 97}));
    spu_set_pcm_overlay(nullptr);
    spu_output_apply_pcm_overlay(block.data(), 4);
    EXPECT_EQ(block[0], 100);
}

}  // namespace

}  // namespace spu_output_ring_test
