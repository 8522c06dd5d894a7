// A guest program polls the pad through the serial-port registers every vertical blank and saves
// a memory-card sector, interpreted on the real clock, interrupt controller and device scheduler.
#include "sio_fixture.h"

#include <cstring>
#include <string>
#include <vector>

#include "devices/sio/sio_diag.h"
#include "guest/guest.h"
#include "guest/padcard.h"
#include "runtime/bios_registry.h"
#include "runtime/clock.h"
#include "runtime/dirty_ram.h"
#include "runtime/interpreter/dispatcher.h"
#include "runtime/memory.h"
#include "runtime/ps1_exe.h"
#include "runtime/vblank.h"
#include "support/files.h"
#include "support/scratch_dir.h"

namespace {

using namespace siotest;

constexpr uint32_t kHaltBranch = 0x1000FFFFu;  // b . (crt0's _halt)

void interpret_from(CPUState*, uint32_t) {}
const PsxBiosImage kImage = {};
const PsxBiosBackend kInterpreterBackend = {&kImage, interpret_from, nullptr, nullptr, 0, nullptr, 0, nullptr};

uint32_t word_at(uint32_t address) {
    uint32_t v = 0;
    psx_peek_word(address, &v);
    return v;
}

class SioGuest : public SioTest {
protected:
    void SetUp() override {
        if (!PSXZORV_HAVE_GUEST) GTEST_SKIP() << "guest programs were not built (no cross compiler)";
        SioTest::SetUp();
        const std::string bios = dir.file("bios.bin");
        ASSERT_TRUE(testsupport::write_bytes(bios, std::vector<uint8_t>(524288, 0)));
        psx_mod_set_main_ram_8mb(0);
        memory_init(bios.c_str());
        std::memset(&cpu, 0, sizeof cpu);
        memory_install_cpu_accessors(&cpu);
        cpu.ld_which = 32;
        psx_irq_set_cause_ptr(&cpu.cop0[PSX_COP0_CAUSE]);
        memory_set_sr_ptr(&cpu.cop0[PSX_COP0_SR]);
        interrupts_init();
        psx_bios_activate(&kInterpreterBackend);
    }
    void TearDown() override {
        psx_irq_set_cause_ptr(nullptr);
        memory_set_sr_ptr(nullptr);
        SioTest::TearDown();
    }

    // Loads the program and runs it until main has returned to crt0's halt loop.
    void run(const char* name) {
        std::string error;
        auto exe = PSXZorv::PS1ExeParser::parse_file(std::string(PSXZORV_GUEST_DIR) + "/" + name + ".exe", error);
        ASSERT_TRUE(exe.has_value()) << error;
        const uint32_t base = exe->header.load_address();
        for (size_t i = 0; i < exe->text.size(); ++i) psx_write_byte(base + uint32_t(i), exe->text[i]);
        dirty_ram_mark_executable_range(base & 0x1FFFFFFF, uint32_t(exe->text.size()));
        uint32_t halt = 0;
        for (uint32_t i = 0; i + 4 <= exe->text.size() && halt == 0; i += 4) {
            if (word_at(base + i) == kHaltBranch) halt = base + i;
        }
        ASSERT_NE(halt, 0u);
        uint32_t pc = exe->header.entry_pc();
        for (int i = 0; i < 1000000 && pc != halt; ++i) {
            ASSERT_EQ(dirty_ram_dispatch(&cpu, pc, halt), 1) << std::hex << pc;
            pc = cpu.pc;
        }
        ASSERT_EQ(word_at(GUEST_DONE_ADDR), GUEST_DONE_MAGIC);
    }

    testsupport::ScratchDir dir{"sio-guest"};
    CPUState cpu;
};

TEST_F(SioGuest, PadPolledEveryVblankAndTheSavedSectorLandsInCard1) {
    memcard_init(dir.path().c_str());
    sio_set_pad_state(0x5AA5);
    run("padcard");
    for (uint32_t frame = 0; frame < PADCARD_FRAMES; ++frame) {
        EXPECT_EQ(word_at(PADCARD_PADS_ADDR + 4 * frame), 0x415AA5u) << "frame " << frame;
    }
    EXPECT_EQ(word_at(PADCARD_FLAG_ADDR), 0x08u);
    EXPECT_EQ(word_at(PADCARD_END_ADDR), uint32_t('G'));
    EXPECT_EQ(word_at(GUEST_RESULT_ADDR), uint32_t('G'));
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
    EXPECT_EQ(word_at(PADCARD_PADS_ADDR), 0xFFFFFFFFu);
    EXPECT_EQ(word_at(PADCARD_END_ADDR), uint32_t('G'));
}

}  // namespace
