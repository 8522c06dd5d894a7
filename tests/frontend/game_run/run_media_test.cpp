// The session counter of a game run: advanced once per run and never 0.
#include <gtest/gtest.h>

#include <cstdint>

#include "frontend/game_run/run_media.h"

namespace run_media_test {

namespace {

TEST(SessionCounter, AdvancesByOneAndSkipsZero) {
    EXPECT_EQ(next_session_counter(0), 1u);
    EXPECT_EQ(next_session_counter(41), 42u);
    EXPECT_EQ(next_session_counter(UINT64_MAX), 1u) << "the wrap skips 0";
}

}  // namespace

}  // namespace run_media_test
