// Polls a condition every 20 ms until it holds or the time runs out, for tests that wait on a
// running product.
#pragma once

#include <chrono>
#include <thread>

namespace testsupport {

// The cap of a wait for something a running product does (a frame count, a line, an answer):
// far beyond what two loaded cores under the sanitizers take, so that only a product that never
// gets there reaches it, and a test that waits for it still ends.
constexpr std::chrono::seconds kProductWait{300};

// Whether `condition` held before `limit` passed.
template <typename Condition>
bool eventually(Condition condition, std::chrono::seconds limit = kProductWait) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

}  // namespace testsupport
