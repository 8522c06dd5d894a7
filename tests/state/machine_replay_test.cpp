// Whole machine: a guest program runs N frames while a voice plays, is saved, runs M more; the
// state is loaded and the M frames run again. RAM, VRAM, registers, the SPU's output and the cycle
// count come out identical.
#include "../devices/spu_fixture.h"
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

    // Voice 0 loops a sine from sound RAM at full volume.
    static void start_voice() {
        using namespace sputest;
        ram_put(0x1000, adpcm_encode(sine(28 * 8, 56, 12000.0), 0x04, 0x03));
        reg_write(0x1AA, kCtrlOn);
        reg_write(0x180, 0x3FFF);
        reg_write(0x182, 0x3FFF);
        voice_write(0, 0x0, 0x3FFF);
        voice_write(0, 0x2, 0x3FFF);
        voice_write(0, 0x4, 0x1000);
        voice_write(0, 0x6, 0x1000 / 8);
        voice_write(0, 0x8, 0x000F);
        voice_write(0, 0xA, 0x0000);
        reg_write(0x188, 1);
    }

    // The output frames queued since the last call.
    static sputest::Frames take_output() {
        spu_catch_up();
        sputest::Frames out(size_t(2) * spu_output_available());
        out.resize(size_t(2) * spu_output_pop(out.data(), uint32_t(out.size() / 2)));
        return out;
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
    spu_set_output_gate(nullptr);
    start_voice();
    ASSERT_NO_FATAL_FAILURE(run_until(kSaveAt, program));
    const std::vector<uint8_t> state = save_raw(cpu);
    take_output();
    const uint32_t saved_count = guest_word(FRAMES_COUNT_ADDR);

    ASSERT_NO_FATAL_FAILURE(run_until(kSaveAt + kRerun, program));
    const MachineImage first = capture(cpu);
    const uint64_t first_cycles = psx_get_cycle_count();
    const sputest::Frames first_sound = take_output();
    ASSERT_GT(sputest::peak_of(first_sound, 0), 1000) << "the voice plays";
    ASSERT_NE(guest_word(FRAMES_MIX_ADDR), 0u);

    ASSERT_EQ(boot_state_load_buffer(state.data(), state.size(), kIntegrity, kEntry, &cpu), 1);
    // What every caller that loads into the running machine does next.
    psx_cycles_resync_after_restore();
    interrupts_resync_after_restore();
    spu_output_flush();
    EXPECT_EQ(guest_word(FRAMES_COUNT_ADDR), saved_count);
    ASSERT_NO_FATAL_FAILURE(run_until(kSaveAt + kRerun, program));
    const MachineImage second = capture(cpu);
    EXPECT_EQ(first.ram, second.ram);
    EXPECT_EQ(first.vram, second.vram);
    EXPECT_EQ(std::memcmp(&first.cpu, &second.cpu, sizeof first.cpu), 0);
    EXPECT_EQ(first.stat, second.stat);
    EXPECT_EQ(first.mask, second.mask);
    EXPECT_EQ(psx_get_cycle_count(), first_cycles);
    EXPECT_TRUE(take_output() == first_sound) << "the same sound";
}

}  // namespace
