// A guest program with its own interrupt handler, run through the fallback dispatcher on the real
// clock, vertical blank and interrupt controller: every vertical blank is delivered, counted and
// returned from exactly once.
#include <gtest/gtest.h>

#include "guest_loader.h"

#include <cstring>
#include <string>

#include "guest/guest.h"
#include "guest/vblank.h"
#include "memory_fixture.h"
#include "runtime/bios_registry.h"
#include "runtime/clock.h"
#include "runtime/dirty_ram.h"
#include "runtime/exception.h"
#include "runtime/interpreter/dispatcher.h"
#include "runtime/interrupts.h"
#include "runtime/memory.h"
#include "runtime/ps1_exe.h"
#include "runtime/vblank.h"

namespace {

constexpr int kHandlerDispatchLimit = 1000;
constexpr uint32_t kHaltBranch = 0x1000FFFFu;  // b . (crt0's _halt)

int g_handler_runs = 0;

// The code module's dispatch: the interpreter from pc on until the handler's RFE ends the delivery.
void interpret_from(CPUState* cpu, uint32_t pc) {
    ++g_handler_runs;
    for (int i = 0; i < kHandlerDispatchLimit; ++i) {
        if (dirty_ram_dispatch(cpu, pc, 0) != 1 || cpu->pc == 0) return;
        pc = cpu->pc;
    }
    ADD_FAILURE() << "the handler never returned";
}

const PsxBiosImage kImage = {};
const PsxBiosBackend kInterpreterBackend = {&kImage, interpret_from, nullptr, nullptr, 0, nullptr, 0, nullptr};

uint32_t word_at(uint32_t address) {
    uint32_t v = 0;
    psx_peek_word(address, &v);
    return v;
}

class GuestVblank : public ::testing::Test {
protected:
    void SetUp() override {
        if (!PSXZORV_HAVE_GUEST) GTEST_SKIP() << "guest programs were not built (no cross compiler)";
        memtest::boot();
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
    }

    uint32_t load(const char* name) {
        const LoadedGuest program = load_guest_program(name);
        if (program.entry == 0) return 0;
        for (uint32_t i = 0; i + 4 <= program.size && halt == 0; i += 4) {
            if (word_at(program.base + i) == kHaltBranch) halt = program.base + i;
        }
        EXPECT_NE(halt, 0u) << "no _halt";
        return program.entry;
    }

    bool done() { return word_at(GUEST_DONE_ADDR) == GUEST_DONE_MAGIC; }

    CPUState cpu;
    uint32_t halt = 0;
};

TEST_F(GuestVblank, HandlerCountsEachVerticalBlankOnceAndReturnsToTheLoop) {
    g_handler_runs = 0;
    uint32_t pc = load("vblank");
    ASSERT_NE(pc, 0u);
    const uint64_t start = psx_get_cycle_count();
    const uint64_t first_edge = start + interrupts_cycles_to_vblank();
    // Each run ends at _halt, so the clock stops when main has returned.
    for (int i = 0; i < 2000 && pc != halt; ++i) {
        ASSERT_EQ(dirty_ram_dispatch(&cpu, pc, halt), 1) << std::hex << pc;
        pc = cpu.pc;
        ASSERT_NE(pc, 0u);
    }
    ASSERT_TRUE(done());

    EXPECT_EQ(word_at(GUEST_RESULT_ADDR), VBLANK_TARGET);
    EXPECT_EQ(word_at(VBLANK_COUNT_ADDR), VBLANK_TARGET);
    EXPECT_EQ(g_vblank_raise_count, VBLANK_TARGET) << "edges raised while the program waited";
    EXPECT_EQ(g_vblank_deliver_count, VBLANK_TARGET);
    EXPECT_EQ(psx_exception_entry_count(), VBLANK_TARGET);
    EXPECT_EQ(g_handler_runs, int(VBLANK_TARGET));
    EXPECT_GT(word_at(VBLANK_SPINS_ADDR), 0u) << "the main loop ran between the interrupts";
    EXPECT_EQ(psx_get_in_exception(), 0);
    EXPECT_EQ(i_stat & 1u, 0u) << "the handler acknowledged the line";

    // The last edge came VBLANK_TARGET - 1 frames after the first; the program stopped soon after it.
    const uint64_t last_edge = first_edge + uint64_t(VBLANK_TARGET - 1) * g_psx_vblank_cycles;
    EXPECT_GE(psx_get_cycle_count(), last_edge);
    EXPECT_LT(psx_get_cycle_count(), last_edge + 1000);
}

}  // namespace
