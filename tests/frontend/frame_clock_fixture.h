// A scripted performance counter for frame-loop tests: sleeps advance it, every read moves it a
// little, so waits end without wall time passing.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/clock/host_clock.h"

namespace frame_test {

inline uint64_t& clock_now() {
    static uint64_t now = 1000000000ull;
    return now;
}

inline std::vector<uint32_t>& sleeps() {
    static std::vector<uint32_t> list;
    return list;
}

inline uint64_t scripted_counter() { return clock_now() += 1000; }  // 1 µs per read
inline void scripted_sleep(uint32_t micros) {
    sleeps().push_back(micros);
    clock_now() += uint64_t(micros) * 1000;
}

// Installs the scripted counter at `start` ticks (nanoseconds); uninstall restores the real one.
inline void install_clock(uint64_t start) {
    clock_now() = start;
    sleeps().clear();
    psx_host_set_counter_source(scripted_counter, scripted_sleep);
}
inline void uninstall_clock() { psx_host_set_counter_source(nullptr, nullptr); }

}  // namespace frame_test
