// Precise slices in the interpreter-backed code module: a guest program taking vertical-blank
// interrupts slices blocks at their entries when slicing is on, and runs bit for bit as without
// the switches when it is off.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "guest/guest.h"
#include "guest/video/vblank.h"
#include "tests/runtime/memory/memory_fixture.h"
#include "runtime/bios/bios_registry.h"
#include "runtime/clock/clock.h"
#include "runtime/clock/vblank_clock.h"
#include "runtime/coherence/precise_slice.h"
#include "runtime/exceptions/exception.h"
#include "runtime/exceptions/interrupts.h"
#include "runtime/exec_state.h"
#include "runtime/interpreter/interp.h"
#include "runtime/interpreter/interp_backend.h"
#include "support/machine/guest_machine.h"
#include "support/machine/machine_reset.h"
#include "support/scratch_dir.h"

namespace slice_backend_test {

namespace {

const PsxBiosImage kImage = {0, 0, 0, 0, 0, 524288, 0, 0, "", "interp", 1, 0};
const PsxBiosBackend kBackend = {&kImage, psx_interp_backend_dispatch, psx_interp_backend_dispatch_call, nullptr, 0,
                                 nullptr, 0, nullptr};

struct RunEnd {
    std::array<uint32_t, 32> r{};
    uint32_t result = 0, count = 0, spins = 0, done = 0;
    uint64_t cycles = 0, insns = 0, exceptions = 0, fired = 0, irqs = 0;
    uint32_t gate_pc = 0;
};

// The vblank program from a powered-on machine, called from _start until it reaches _halt with
// the switches given (null: unset) read as start-up reads them.
RunEnd run_vblank(const char* slice, const char* always, const char* margin) {
    testsupport::reset_runtime();
    memtest::boot();
    CPUState cpu;
    testsupport::install_guest_cpu(cpu);
    testsupport::route_guest_interrupts(cpu);
    interrupts_init();
    psx_bios_activate(&kBackend);
    {
        testsupport::ScopedEnv s("PSX_PRECISE_SLICE", slice), a("PSX_PRECISE_ALWAYS", always),
            m("PSX_PRECISE_MARGIN", margin);
        psx_precise_slice_init_from_env();
    }
    RunEnd end;
    const testsupport::GuestProgram program = testsupport::load_guest_program("vblank");
    if (program.entry == 0 || program.halt == 0) return end;
    const uint64_t insns = g_dirty_ram_insns_run;
    cpu.r[29] = GUEST_STACK_TOP;  // crt0 sets the same: the call returns at _halt
    psx_interp_backend_dispatch_call(&cpu, program.entry, program.halt);
    for (int i = 0; i < 32; ++i) end.r[i] = cpu.r[i];
    end.result = testsupport::guest_word(GUEST_RESULT_ADDR);
    end.count = testsupport::guest_word(VBLANK_COUNT_ADDR);
    end.spins = testsupport::guest_word(VBLANK_SPINS_ADDR);
    end.done = testsupport::guest_word(GUEST_DONE_ADDR);
    end.cycles = psx_get_cycle_count();
    end.insns = g_dirty_ram_insns_run - insns;
    end.exceptions = psx_exception_entry_count();
    end.fired = g_slice_fired;
    end.irqs = g_slice_irq_taken;
    psx_slice_last_gate(&end.gate_pc, nullptr, nullptr, nullptr);
    return end;
}

class SliceBackend : public ::testing::Test {
protected:
    void SetUp() override {
        if (!PSXZORV_HAVE_GUEST) GTEST_SKIP() << "guest programs were not built (no cross compiler)";
    }
    void TearDown() override { psx_precise_slice_reset_for_test(); }
};

// A margin of 64 cycles slices every block entered within about that of the next vertical blank.
TEST_F(SliceBackend, SlicesFireAtBlockEntriesWhenOn) {
    const RunEnd on = run_vblank("1", nullptr, "64");
    ASSERT_EQ(on.done, uint32_t(GUEST_DONE_MAGIC)) << "main returned";
    EXPECT_EQ(on.result, VBLANK_TARGET);
    EXPECT_EQ(on.count, VBLANK_TARGET) << "every vertical blank delivered once";
    EXPECT_EQ(on.exceptions, VBLANK_TARGET);
    EXPECT_GT(on.fired, 0u) << "blocks near the vertical blank were sliced";
    EXPECT_GT(on.irqs, 0u) << "an interrupt was taken inside a slice";
    EXPECT_NE(on.gate_pc, 0u) << "the decision ran";
    EXPECT_EQ(psx_get_in_exception(), 0);
    EXPECT_EQ(g_precise_mode, 0);

    // Always on: every block entry is sliced; the program still ends the same way.
    const RunEnd always = run_vblank("1", "1", "64");
    ASSERT_EQ(always.done, uint32_t(GUEST_DONE_MAGIC));
    EXPECT_EQ(always.count, VBLANK_TARGET);
    EXPECT_GT(always.fired, on.fired);
}

// Slicing off, whatever the other switches say: the decision is never reached and the run is the
// same to the cycle as one without any switch.
TEST_F(SliceBackend, NothingChangesWhenOff) {
    const RunEnd plain = run_vblank(nullptr, nullptr, nullptr);
    ASSERT_EQ(plain.done, uint32_t(GUEST_DONE_MAGIC));
    ASSERT_EQ(plain.count, VBLANK_TARGET);
    const char* const offs[] = {"0", "yes", ""};
    for (const char* off : offs) {
        SCOPED_TRACE(off);
        const RunEnd run = run_vblank(off, "1", "100000");
        EXPECT_EQ(run.r, plain.r);
        EXPECT_EQ(run.cycles, plain.cycles);
        EXPECT_EQ(run.insns, plain.insns);
        EXPECT_EQ(run.spins, plain.spins);
        EXPECT_EQ(run.exceptions, plain.exceptions);
        EXPECT_EQ(run.fired, 0u);
        EXPECT_EQ(run.gate_pc, 0u) << "the decision was never asked";
    }
}

}  // namespace

}  // namespace slice_backend_test
