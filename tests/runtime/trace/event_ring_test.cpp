// Machine event ring: record fields, the execution mode and wrap-around.
#include <gtest/gtest.h>

#include "runtime/exceptions/interrupts.h"
#include "runtime/interpreter/dispatcher.h"
#include "runtime/trace/event_ring.h"

namespace event_ring_test {

namespace {

TEST(EventRing, RecordsStateAndCutsDetailToEightBits) {
    i_stat = 0x5;
    i_mask = 0x4;
    event_ring_record_aux(3, 300, 0xDEAD);
    g_dirty_interp_active = 1;
    event_ring_record(1, 2);
    g_dirty_interp_active = 0;
    uint64_t total = 0;
    const EventRingEntry* ring = event_ring_entries(&total);
    ASSERT_EQ(total, 2u);
    EXPECT_EQ(ring[0].detail, 44);
    EXPECT_EQ(ring[0].aux, 0xDEADu);
    EXPECT_EQ(ring[0].istat, 5u);
    EXPECT_EQ(ring[0].imask, 4u);
    EXPECT_EQ(ring[0].mode, 1);
    EXPECT_EQ(ring[1].mode, 3);
    EXPECT_EQ(ring[1].aux, 0u);
    EXPECT_EQ(ring[1].seq, 1u);
}

TEST(EventRing, OldestRecordIsOverwrittenAfterTheRingFills) {
    for (uint32_t i = 0; i < EVENT_RING_SIZE + 1; ++i) event_ring_record(9, i);
    uint64_t total = 0;
    const EventRingEntry* ring = event_ring_entries(&total);
    EXPECT_EQ(total, uint64_t(EVENT_RING_SIZE) + 1);
    EXPECT_EQ(ring[0].seq, uint64_t(EVENT_RING_SIZE));
    EXPECT_EQ(ring[1].seq, 1u);
}

}  // namespace

}  // namespace event_ring_test
