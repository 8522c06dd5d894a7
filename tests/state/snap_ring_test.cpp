// Snapshot ring: depth limits, slot choice, recycling captures and the tick queries.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <cstring>
#include <vector>

#include "state/rewind/snap_ring.h"

namespace snap_ring_test {

namespace {

uint8_t* blob(uint8_t value, size_t size = 8) {
    uint8_t* p = static_cast<uint8_t*>(std::malloc(size));
    std::memset(p, value, size);
    return p;
}

struct RingDeleter {
    void operator()(RbeSnapRing* r) const { rbe_snap_ring_destroy(r); }
};
using Ring = std::unique_ptr<RbeSnapRing, RingDeleter>;

// Writes the tick's low byte over 100 bytes, growing the buffer when it is too small.
int capture_tick(void* user, uint32_t tick, uint8_t** buffer, size_t* capacity, size_t* size) {
    ++*static_cast<int*>(user);
    if (*capacity < 100) {
        *buffer = static_cast<uint8_t*>(std::realloc(*buffer, 100));
        *capacity = 100;
    }
    std::memset(*buffer, int(tick & 0xFF), 100);
    *size = 100;
    return 1;
}

TEST(SnapRing, DepthIsDefaultedAndCapped) {
    const struct {
        uint32_t asked, depth;
    } cases[] = {{0, 40}, {1, 1}, {512, 512}, {1000, 512}};
    for (const auto& c : cases) {
        Ring ring(rbe_snap_ring_create(c.asked));
        EXPECT_EQ(rbe_snap_ring_depth(ring.get()), c.depth);
    }
    EXPECT_EQ(rbe_snap_ring_depth(nullptr), 0u);
    EXPECT_EQ(rbe_snap_ring_count(nullptr), 0u);
}

TEST(SnapRing, FullRingEvictsTheOldestTick) {
    Ring ring(rbe_snap_ring_create(3));
    for (uint32_t t : {20u, 10u, 30u}) ASSERT_EQ(rbe_snap_ring_store(ring.get(), t, blob(uint8_t(t)), 8), 1);
    ASSERT_EQ(rbe_snap_ring_store(ring.get(), 40, blob(40), 8), 1);
    EXPECT_FALSE(rbe_snap_ring_has(ring.get(), 10));
    EXPECT_TRUE(rbe_snap_ring_has(ring.get(), 20));
    EXPECT_EQ(rbe_snap_ring_count(ring.get()), 3u);
    EXPECT_EQ(rbe_snap_ring_oldest_tick(ring.get()), 20u);
    EXPECT_EQ(rbe_snap_ring_newest_tick(ring.get()), 40u);
    size_t size = 0;
    const uint8_t* p = rbe_snap_ring_peek(ring.get(), 40, &size);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(size, 8u);
    EXPECT_EQ(p[0], 40);
}

TEST(SnapRing, DropAfterFreesTheLaterTicks) {
    Ring ring(rbe_snap_ring_create(8));
    for (uint32_t t : {10u, 20u, 30u, 40u}) rbe_snap_ring_store(ring.get(), t, blob(1), 8);
    EXPECT_EQ(rbe_snap_ring_drop_after(ring.get(), 20), 2u);
    EXPECT_EQ(rbe_snap_ring_count(ring.get()), 2u);
    EXPECT_TRUE(rbe_snap_ring_has(ring.get(), 10) && rbe_snap_ring_has(ring.get(), 20));
    EXPECT_EQ(rbe_snap_ring_drop_tick(ring.get(), 10), 1);
    EXPECT_EQ(rbe_snap_ring_drop_tick(ring.get(), 10), 0);
    rbe_snap_ring_clear(ring.get());
    EXPECT_EQ(rbe_snap_ring_oldest_tick(ring.get()), 0u);
    EXPECT_EQ(rbe_snap_ring_newest_tick(ring.get()), 0u);
}

TEST(SnapRing, CaptureRecyclesTheEvictedBuffer) {
    Ring ring(rbe_snap_ring_create(2));
    int calls = 0;
    ASSERT_EQ(rbe_snap_ring_capture(ring.get(), 1, capture_tick, &calls), 1);
    ASSERT_EQ(rbe_snap_ring_capture(ring.get(), 2, capture_tick, &calls), 1);
    const uint8_t* first = rbe_snap_ring_peek(ring.get(), 1, nullptr);
    ASSERT_EQ(rbe_snap_ring_capture(ring.get(), 3, capture_tick, &calls), 1);
    // Tick 1 was evicted into the spare; the capture after it writes into that same buffer.
    EXPECT_FALSE(rbe_snap_ring_has(ring.get(), 1));
    ASSERT_EQ(rbe_snap_ring_capture(ring.get(), 4, capture_tick, &calls), 1);
    EXPECT_EQ(rbe_snap_ring_peek(ring.get(), 4, nullptr), first);

    // The same tick twice: one slot, count unchanged.
    ASSERT_EQ(rbe_snap_ring_capture(ring.get(), 4, capture_tick, &calls), 1);
    EXPECT_EQ(rbe_snap_ring_count(ring.get()), 2u);
    EXPECT_EQ(calls, 5);

    RbeSnapConsumer consumer = {[](void*, uint32_t tick, const uint8_t* b, size_t n) { return int(n == 100 && b[0] == tick); },
                                nullptr};
    EXPECT_EQ(rbe_snap_ring_load(ring.get(), 4, &consumer), 1);
    EXPECT_EQ(rbe_snap_ring_load(ring.get(), 9, &consumer), 0);
}

TEST(SnapRing, FailedCaptureKeepsTheSpareForTheNextAttempt) {
    Ring ring(rbe_snap_ring_create(2));
    auto fails = [](void*, uint32_t, uint8_t** b, size_t* c, size_t* s) {
        *b = static_cast<uint8_t*>(std::realloc(*b, 64));
        *c = 64;
        *s = 0;
        return 0;
    };
    EXPECT_EQ(rbe_snap_ring_capture(ring.get(), 1, fails, nullptr), 0);
    EXPECT_EQ(ring->spare.capacity, 64u);
    EXPECT_EQ(rbe_snap_ring_count(ring.get()), 0u);
    EXPECT_EQ(rbe_snap_ring_capture(nullptr, 1, fails, nullptr), 0);
    EXPECT_EQ(rbe_snap_ring_store(ring.get(), 1, nullptr, 0), 0);
}

}  // namespace

}  // namespace snap_ring_test
