// The debug keys: this program carries none, so a toggle only describes that, within the buffer given.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "frontend/frame_loop/input/debug_keys.h"

namespace debug_keys_test {

namespace {

TEST(DebugKeys, AToggleSaysTheToolsAreNotBuiltWithinTheBuffer) {
    const struct {
        size_t size;
        const char* text;
    } cases[] = {{256, "unavailable (debug tools not built)"}, {5, "unav"}, {1, ""}};
    for (const auto& c : cases) {
        char buffer[256];
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(psx_debug_toggle_key('5', buffer, c.size), 0) << c.size;
        EXPECT_EQ(std::string(buffer), c.text) << c.size;
        if (c.size < sizeof buffer) { EXPECT_EQ(buffer[c.size], 'x') << "nothing written past the size"; }
    }
    char untouched[4] = {'a', 'b', 'c', 'd'};
    EXPECT_EQ(psx_debug_toggle_key('b', untouched, 0), 0);
    EXPECT_EQ(std::memcmp(untouched, "abcd", 4), 0);
    EXPECT_EQ(psx_debug_toggle_key('0', nullptr, 256), 0);
}

}  // namespace

}  // namespace debug_keys_test
