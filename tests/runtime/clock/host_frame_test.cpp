// The host frame counter: read, set and asked for while registered and while not.
#include <gtest/gtest.h>

#include "runtime/clock/host_frame.h"

namespace host_frame_test {

namespace {

TEST(HostFrameCounter, ReadsZeroAndIgnoresSetsWhileNoneIsRegistered) {
    psx_host_frame_counter_register(nullptr);
    psx_host_frame_counter_set(99);
    EXPECT_EQ(psx_host_frame_count(), 0u);
    EXPECT_EQ(psx_host_frame_counter_address(), nullptr);

    uint64_t counter = 41;
    psx_host_frame_counter_register(&counter);
    EXPECT_EQ(psx_host_frame_count(), 41u);
    EXPECT_EQ(psx_host_frame_counter_address(), &counter);
    psx_host_frame_counter_set(7);
    EXPECT_EQ(counter, 7u);
    EXPECT_EQ(psx_host_frame_count(), 7u);

    psx_host_frame_counter_register(nullptr);
    psx_host_frame_counter_set(5);
    EXPECT_EQ(counter, 7u);
    EXPECT_EQ(psx_host_frame_count(), 0u) << "the set while none was registered left no trace";
    EXPECT_EQ(psx_host_frame_counter_address(), nullptr);
}

}  // namespace

}  // namespace host_frame_test
