// Rewind over a running guest program: a snapshot at every counted frame, then stepping back to
// the third-newest restores exactly the machine of that frame (RAM, VRAM, registers, cycles).
#include <vector>

#include "guest/frames.h"
#include "guest/guest.h"
#include "runtime/bios/bios_registry.h"
#include "runtime/clock/clock.h"
#include "runtime/interpreter/dispatcher.h"
#include "state/rewind.h"
#include "state/rewind_config.h"
#include "state_fixture.h"

namespace {

using namespace statetest;
using testsupport::guest_word;

constexpr int kHandlerDispatchLimit = 1000;
constexpr int kDispatchLimit = 5000000;
constexpr uint32_t kFrames = 8;  // the program ends after FRAMES_TARGET (12)

void interpret_from(CPUState* cpu, uint32_t pc) {
    for (int i = 0; i < kHandlerDispatchLimit; ++i) {
        if (dirty_ram_dispatch(cpu, pc, 0) != 1 || cpu->pc == 0) return;
        pc = cpu->pc;
    }
    ADD_FAILURE() << "the handler never returned";
}

const PsxBiosImage kImage = {};
const PsxBiosBackend kInterpreterBackend = {&kImage, interpret_from, nullptr, nullptr, 0, nullptr, 0, nullptr};

uint32_t g_resumed_pc = 0;

class RewindGuest : public Machine {
protected:
    void SetUp() override {
        if (!PSXZORV_HAVE_GUEST) GTEST_SKIP() << "guest programs were not built (no cross compiler)";
        Machine::SetUp();
        testsupport::route_guest_interrupts(cpu);
        psx_bios_activate(&kInterpreterBackend);
        setenv("PSX_REWIND", "1", 1);
        setenv("PSX_REWIND_INTERVAL", "1", 1);
        rewind_config_reset();
        psx_rewind_reset_for_test();
        psx_rewind_set_resume_for_test([](uint32_t pc) { g_resumed_pc = pc; });
        psx_rewind_configure(kIntegrity, kEntry);
    }
    void TearDown() override {
        psx_rewind_reset_for_test();
        unsetenv("PSX_REWIND");
        unsetenv("PSX_REWIND_INTERVAL");
        rewind_config_reset();
    }
    void run_until(uint32_t frames, const testsupport::GuestProgram& program) {
        for (int i = 0; i < kDispatchLimit && guest_word(FRAMES_COUNT_ADDR) < frames; ++i) {
            ASSERT_EQ(dirty_ram_dispatch(&cpu, cpu.pc, program.halt), 1);
            ASSERT_NE(cpu.pc, program.halt) << "the program ended early";
        }
        ASSERT_GE(guest_word(FRAMES_COUNT_ADDR), frames);
    }
};

TEST_F(RewindGuest, SteppingBackRestoresTheMachineOfThatFrame) {
    const testsupport::GuestProgram program = testsupport::load_guest_program("frames");
    cpu.pc = program.entry;
    std::vector<MachineImage> images;
    std::vector<uint64_t> cycles;
    for (uint32_t f = 1; f <= kFrames; ++f) {
        ASSERT_NO_FATAL_FAILURE(run_until(f, program));
        psx_rewind_note_frame();
        psx_rewind_poll(&cpu, cpu.pc);
        ASSERT_EQ(psx_rewind_snap_count(), f) << "a capture at frame " << f;
        images.push_back(capture(cpu));
        cycles.push_back(psx_get_cycle_count());
    }
    ASSERT_NO_FATAL_FAILURE(run_until(kFrames + 1, program));
    ASSERT_EQ(psx_rewind_toggle(), 1);
    psx_rewind_move(-2);
    psx_rewind_accept();
    psx_rewind_poll(&cpu, cpu.pc);
    const MachineImage& want = images[kFrames - 3];
    EXPECT_EQ(g_resumed_pc, want.cpu.pc);
    const MachineImage now = capture(cpu);
    EXPECT_TRUE(now.ram == want.ram);
    EXPECT_TRUE(now.vram == want.vram);
    EXPECT_EQ(std::memcmp(&now.cpu, &want.cpu, sizeof now.cpu), 0);
    EXPECT_EQ(psx_get_cycle_count(), cycles[kFrames - 3]);
    EXPECT_EQ(psx_rewind_snap_count(), kFrames - 2);
    EXPECT_EQ(psx_rewind_hd_residency_bytes(), 0u) << "no replacement textures: no residency held";
}

}  // namespace
