// Polls a condition every 20 ms until it holds or the time runs out, for tests that wait on a
// running product.
#pragma once

#include <chrono>
#include <thread>

namespace testsupport {

// Whether `condition` held before `limit` passed.
template <typename Condition>
bool eventually(Condition condition, std::chrono::seconds limit = std::chrono::seconds(30)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

}  // namespace testsupport
