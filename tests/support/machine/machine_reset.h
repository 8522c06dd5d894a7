// The machine's globals put back to power-on between tests. Every test binary that links the
// area libraries does this before and after each test (machine_reset.cpp registers it), so a test
// starts from the same machine whatever ran before it, in whatever order.
#pragma once

namespace testsupport {

// Runtime: clock, interrupts and the video standard, timers, DMA, exceptions and interrupt checks,
// scheduler records, the code-module registry, hooks and device registrations, and what a test lent
// the machine (a RAM buffer, a cycle accumulator, a frame counter). Memory contents are left alone:
// tests that need a bus boot it themselves.
void reset_runtime();

// GPU: registers, command state, histories and counters, the software renderer's state, the host
// hooks and the replacement-texture services.
void reset_gpu();

// Both.
void reset_machine();

}  // namespace testsupport
