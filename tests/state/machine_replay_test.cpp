// Whole machine: a guest program runs N frames, is saved, runs M more; the state is loaded and
// the M frames run again. RAM, VRAM, registers and the cycle count come out identical.
#include "guest/frames.h"
#include "guest/guest.h"
#include "runtime/bios_registry.h"
#include "runtime/clock.h"
#include "runtime/interpreter/dispatcher.h"
#include "runtime/snapshot_safety.h"
#include "state_fixture.h"

namespace {

using namespace statetest;
using testsupport::guest_word;

constexpr uint32_t kSaveAt = 4;   // frames before the save
constexpr uint32_t kRerun = 6;    // frames run after it, twice
constexpr int kHandlerDispatchLimit = 1000;
constexpr int kDispatchLimit = 5000000;

void interpret_from(CPUState* cpu, uint32_t pc) {
    for (int i = 0; i < kHandlerDispatchLimit; ++i) {
        if (dirty_ram_dispatch(cpu, pc, 0) != 1 || cpu->pc == 0) return;
        pc = cpu->pc;
    }
    ADD_FAILURE() << "the handler never returned";
}

const PsxBiosImage kImage = {};
const PsxBiosBackend kInterpreterBackend = {&kImage, interpret_from, nullptr, nullptr, 0, nullptr, 0, nullptr};

class MachineReplay : public Machine {
protected:
    void SetUp() override {
        if (!PSXZORV_HAVE_GUEST) GTEST_SKIP() << "guest programs were not built (no cross compiler)";
        Machine::SetUp();
        testsupport::route_guest_interrupts(cpu);
        psx_bios_activate(&kInterpreterBackend);
    }

    // Dispatches from cpu.pc until the guest has counted at least `frames` vertical blanks.
    void run_until(uint32_t frames, const testsupport::GuestProgram& program) {
        for (int i = 0; i < kDispatchLimit && guest_word(FRAMES_COUNT_ADDR) < frames; ++i) {
            ASSERT_EQ(dirty_ram_dispatch(&cpu, cpu.pc, program.halt), 1);
            ASSERT_NE(cpu.pc, program.halt) << "the program ended early";
        }
        ASSERT_GE(guest_word(FRAMES_COUNT_ADDR), frames);
    }
};

TEST_F(MachineReplay, LoadedStateRerunsTheSameFrames) {
    const testsupport::GuestProgram program = testsupport::load_guest_program("frames");
    cpu.pc = program.entry;
    ASSERT_NO_FATAL_FAILURE(run_until(kSaveAt, program));
    const std::vector<uint8_t> state = save_raw(cpu);
    const uint32_t saved_count = guest_word(FRAMES_COUNT_ADDR);

    ASSERT_NO_FATAL_FAILURE(run_until(kSaveAt + kRerun, program));
    const MachineImage first = capture(cpu);
    const uint64_t first_cycles = psx_get_cycle_count();
    ASSERT_NE(guest_word(FRAMES_MIX_ADDR), 0u);

    ASSERT_EQ(boot_state_load_buffer(state.data(), state.size(), kIntegrity, kEntry, &cpu), 1);
    // What every caller that loads into the running machine does next.
    psx_cycles_resync_after_restore();
    interrupts_resync_after_restore();
    EXPECT_EQ(guest_word(FRAMES_COUNT_ADDR), saved_count);
    ASSERT_NO_FATAL_FAILURE(run_until(kSaveAt + kRerun, program));
    const MachineImage second = capture(cpu);
    EXPECT_EQ(first.ram, second.ram);
    EXPECT_EQ(first.vram, second.vram);
    EXPECT_EQ(std::memcmp(&first.cpu, &second.cpu, sizeof first.cpu), 0);
    EXPECT_EQ(first.stat, second.stat);
    EXPECT_EQ(first.mask, second.mask);
    EXPECT_EQ(psx_get_cycle_count(), first_cycles);
}

}  // namespace
