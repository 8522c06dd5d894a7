// The "frames" guest program, which counts the vertical blanks it sees, run on the dispatcher.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "guest/guest.h"
#include "guest/video/frames.h"
#include "runtime/cpu_state.h"
#include "runtime/interpreter/dispatcher.h"
#include "support/machine/guest_machine.h"

namespace statetest {

// Dispatches from cpu->pc until the guest has counted at least `frames` vertical blanks; a fatal
// failure when the program ends or the count is not reached within five million dispatches.
inline void run_frames_until(CPUState* cpu, uint32_t frames, const testsupport::GuestProgram& program) {
    for (int i = 0; i < 5000000 && testsupport::guest_word(FRAMES_COUNT_ADDR) < frames; ++i) {
        ASSERT_EQ(dirty_ram_dispatch(cpu, cpu->pc, program.halt), 1);
        ASSERT_NE(cpu->pc, program.halt) << "the program ended early";
    }
    ASSERT_GE(testsupport::guest_word(FRAMES_COUNT_ADDR), frames);
}

}  // namespace statetest
