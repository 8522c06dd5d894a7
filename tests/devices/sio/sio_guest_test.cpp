// A guest program polls the pad through the serial-port registers every vertical blank and saves
// a memory-card sector, interpreted on the real clock, interrupt controller and device scheduler.
#include "sio_fixture.h"

#include <string>
#include <vector>

#include "devices/sio/sio_diag.h"
#include "guest/guest.h"
#include "guest/pads_and_cards/padcard.h"
#include "runtime/bios/bios_registry.h"
#include "runtime/clock/clock.h"
#include "runtime/clock/vblank_clock.h"
#include "runtime/memory/memory.h"
#include "support/files.h"
#include "support/machine/guest_machine.h"
#include "support/scratch_dir.h"

namespace sio_guest_test {

namespace {

using namespace siotest;
using testsupport::guest_word;

void interpret_from(CPUState*, uint32_t) {}
const PsxBiosImage kImage = {};
const PsxBiosBackend kInterpreterBackend = {&kImage, interpret_from, nullptr, nullptr, 0, nullptr, 0, nullptr};

class SioGuest : public SioTest {
protected:
    void SetUp() override {
        if (!PSXZORV_HAVE_GUEST) GTEST_SKIP() << "guest programs were not built (no cross compiler)";
        SioTest::SetUp();
        const std::string bios = dir.file("bios.bin");
        ASSERT_TRUE(testsupport::write_bytes(bios, std::vector<uint8_t>(524288, 0)));
        psx_mod_set_main_ram_8mb(0);
        memory_init(bios.c_str());
        testsupport::install_guest_cpu(cpu);
        testsupport::route_guest_interrupts(cpu);
        interrupts_init();
        psx_bios_activate(&kInterpreterBackend);
    }

    // Loads the program and runs it until main has returned to crt0's halt loop.
    void run(const char* name) {
        const testsupport::GuestProgram program = testsupport::load_guest_program(name);
        ASSERT_NO_FATAL_FAILURE(testsupport::run_guest_to_halt(cpu, program, 1000000));
    }

    testsupport::ScratchDir dir{"sio-guest"};
    CPUState cpu;
};

TEST_F(SioGuest, PadPolledEveryVblankAndTheSavedSectorLandsInCard1) {
    memcard_init(dir.path().c_str());
    sio_set_pad_state(0x5AA5);
    run("padcard");
    for (uint32_t frame = 0; frame < PADCARD_FRAMES; ++frame) {
        EXPECT_EQ(guest_word(PADCARD_PADS_ADDR + 4 * frame), 0x415AA5u) << "frame " << frame;
    }
    EXPECT_EQ(guest_word(PADCARD_FLAG_ADDR), 0x08u);
    EXPECT_EQ(guest_word(PADCARD_END_ADDR), uint32_t('G'));
    EXPECT_EQ(guest_word(GUEST_RESULT_ADDR), uint32_t('G'));
    const std::vector<uint8_t> card = testsupport::read_bytes(dir.path() / "card1.mcd");
    ASSERT_EQ(card.size(), size_t(MEMCARD_IMAGE_BYTES));
    for (uint32_t i = 0; i < 128; ++i) {
        ASSERT_EQ(card[PADCARD_SECTOR * 128 + i], PADCARD_DATA(0xA5, i)) << i;
    }
    EXPECT_GE(sio_get_trace(nullptr, nullptr), PADCARD_FRAMES * 5 + 138);
}

TEST_F(SioGuest, WithoutAPadThePollsComeBackEmptyAndTheSaveStillLands) {
    memcard_init(dir.path().c_str());
    sio_set_pad_connected(0, 0);
    run("padcard");
    EXPECT_EQ(guest_word(PADCARD_PADS_ADDR), 0xFFFFFFFFu);
    EXPECT_EQ(guest_word(PADCARD_END_ADDR), uint32_t('G'));
}

}  // namespace

}  // namespace sio_guest_test
