// Interrupt checks recorded through the check observer, for tests that compare two runs.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ios>
#include <vector>

#include "runtime/exceptions/irq_check.h"

namespace irq_check_log {

// A check: the cycle it was made at and the PC it would resume at.
struct Check {
    uint64_t cycle;
    uint32_t resume_pc;
    bool operator==(const Check& o) const { return cycle == o.cycle && resume_pc == o.resume_pc; }
};

// The checks recorded since the last start().
inline std::vector<Check>& recorded() {
    static std::vector<Check> checks;
    return checks;
}

inline void record(uint64_t cycle, uint32_t resume_pc) { recorded().push_back(Check{cycle, resume_pc}); }

// Forgets what was recorded and records every check from now on, until stop().
inline void start() {
    recorded().clear();
    psx_irq_set_check_observer(record);
}

inline void stop() { psx_irq_set_check_observer(nullptr); }

// The same checks in the same order; the first that differs is reported.
inline void expect_same(const std::vector<Check>& fast, const std::vector<Check>& exact) {
    EXPECT_EQ(fast.size(), exact.size());
    const size_t n = std::min(fast.size(), exact.size());
    for (size_t i = 0; i < n; ++i) {
        if (!(fast[i] == exact[i])) {
            ADD_FAILURE() << "check " << i << ": cycle " << fast[i].cycle << " pc " << std::hex << fast[i].resume_pc
                          << ", exact cycle " << std::dec << exact[i].cycle << " pc " << std::hex
                          << exact[i].resume_pc;
            return;
        }
    }
}

}  // namespace irq_check_log
