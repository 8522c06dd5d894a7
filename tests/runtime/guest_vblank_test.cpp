// A guest program with its own interrupt handler, run through the fallback dispatcher on the real
// clock, vertical blank and interrupt controller: every vertical blank is delivered, counted and
// returned from exactly once.
#include <gtest/gtest.h>

#include "guest/guest.h"
#include "guest/video/vblank.h"
#include "tests/runtime/memory/memory_fixture.h"
#include "runtime/bios/bios_registry.h"
#include "runtime/clock/clock.h"
#include "runtime/clock/vblank_clock.h"
#include "runtime/exceptions/exception.h"
#include "runtime/exceptions/interrupts.h"
#include "runtime/interpreter/dispatcher.h"
#include "support/machine/guest_machine.h"

namespace guest_vblank_test {

namespace {

using testsupport::guest_word;

class GuestVblank : public ::testing::Test {
protected:
    void SetUp() override {
        if (!PSXZORV_HAVE_GUEST) GTEST_SKIP() << "guest programs were not built (no cross compiler)";
        memtest::boot();
        testsupport::install_guest_cpu(cpu);
        testsupport::route_guest_interrupts(cpu);
        interrupts_init();
        psx_bios_activate(&testsupport::kHandlerInterpreter);
    }

    CPUState cpu;
};

TEST_F(GuestVblank, HandlerCountsEachVerticalBlankOnceAndReturnsToTheLoop) {
    testsupport::g_handler_dispatches = 0;
    const testsupport::GuestProgram program = testsupport::load_guest_program("vblank");
    ASSERT_NE(program.entry, 0u);
    const uint64_t start = psx_get_cycle_count();
    const uint64_t first_edge = start + interrupts_cycles_to_vblank();
    // Each run ends at _halt, so the clock stops when main has returned.
    ASSERT_NO_FATAL_FAILURE(testsupport::run_guest_to_halt(cpu, program, 2000));

    EXPECT_EQ(guest_word(GUEST_RESULT_ADDR), VBLANK_TARGET);
    EXPECT_EQ(guest_word(VBLANK_COUNT_ADDR), VBLANK_TARGET);
    EXPECT_EQ(g_vblank_raise_count, VBLANK_TARGET) << "edges raised while the program waited";
    EXPECT_EQ(g_vblank_deliver_count, VBLANK_TARGET);
    EXPECT_EQ(psx_exception_entry_count(), VBLANK_TARGET);
    EXPECT_EQ(testsupport::g_handler_dispatches, int(VBLANK_TARGET));
    EXPECT_GT(guest_word(VBLANK_SPINS_ADDR), 0u) << "the main loop ran between the interrupts";
    EXPECT_EQ(psx_get_in_exception(), 0);
    EXPECT_EQ(i_stat & 1u, 0u) << "the handler acknowledged the line";

    // The last edge came VBLANK_TARGET - 1 frames after the first; the program stopped soon after it.
    const uint64_t last_edge = first_edge + uint64_t(VBLANK_TARGET - 1) * g_psx_vblank_cycles;
    EXPECT_GE(psx_get_cycle_count(), last_edge);
    EXPECT_LT(psx_get_cycle_count(), last_edge + 1000);
}

}  // namespace

}  // namespace guest_vblank_test
