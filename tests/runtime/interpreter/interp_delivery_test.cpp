// Exception delivery reached from interpreted code: small guest handlers in RAM run nested inside
// the interpreter's interrupt checks, return through RFE, nest once, and end at the sentinel.
#include <gtest/gtest.h>

#include <cstring>

#include "interp_machine_fixture.h"
#include "runtime/bios/bios_registry.h"
#include "runtime/clock/vblank_clock.h"
#include "runtime/exceptions/exception.h"
#include "runtime/exceptions/interrupts.h"
#include "runtime/interpreter/dispatcher.h"
#include "runtime/memory/dirty_ram.h"
#include "runtime/memory/memory.h"

namespace interp_delivery_test {

using namespace interp_test;

namespace {

constexpr uint32_t kHandler = 0x80012000u;
constexpr uint32_t kReturn = 0x80011000u;
constexpr uint32_t kSentinel = 0x80000048u;
// Guest words: +0 vertical blanks counted, +4 software interrupts counted, +8 saved EPC, +12 spins.
constexpr uint32_t kVars = kData;
constexpr uint32_t kVarsHi = kVars >> 16;

// Registers by number.
enum : uint32_t { ZERO = 0, T0 = 8, T1 = 9, T2 = 10, T3 = 11, T4 = 12, S0 = 16, K0 = 26, K1 = 27, RA = 31 };
enum : uint32_t { SR = PSX_COP0_SR, CAUSE = PSX_COP0_CAUSE, EPC = PSX_COP0_EPC };

uint32_t mfc0(uint32_t rt, uint32_t rd) { return COP0(0, rt, rd); }
uint32_t mtc0(uint32_t rt, uint32_t rd) { return COP0(4, rt, rd); }
uint32_t jr(uint32_t rs) { return R(0x08, rs, 0, 0); }
uint32_t lui(uint32_t rt, uint32_t imm) { return I(0x0F, 0, rt, imm); }
uint32_t addiu(uint32_t rt, uint32_t rs, uint32_t imm) { return I(0x09, rs, rt, imm); }
uint32_t lw(uint32_t rt, uint32_t off, uint32_t base) { return I(0x23, base, rt, off); }
uint32_t sw(uint32_t rt, uint32_t off, uint32_t base) { return I(0x2B, base, rt, off); }

int g_sentinel_dispatch_returns = 0;

// The code module's dispatch: the interpreter from pc on, until an RFE ends the delivery.
void interpret_from(CPUState* cpu, uint32_t pc) {
    for (int i = 0; i < 1000; ++i) {
        const int ran = dirty_ram_dispatch(cpu, pc, 0);
        if (pc == kSentinel) ++g_sentinel_dispatch_returns;
        if (ran != 1 || cpu->pc == 0) return;
        pc = cpu->pc;
    }
    ADD_FAILURE() << "the handler never returned";
}

const PsxBiosImage kImage = {};
const PsxBiosBackend kInterpreterBackend = {&kImage, interpret_from, nullptr, nullptr, 0, nullptr, 0, nullptr};

class InterpDelivery : public InterpMachineTest {
protected:
    InterpDelivery() : InterpMachineTest(&kInterpreterBackend) {}
    void SetUp() override {
        InterpMachineTest::SetUp();
        // lui k0, hi; addiu k0, k0, lo; jr k0; nop
        load_program(0x80000080u, {lui(K0, kHandler >> 16), addiu(K0, K0, kHandler & 0xFFFF), jr(K0), NOP});
    }
    // Dispatches from pc until the run comes back to kReturn.
    void run_to_return(uint32_t pc) {
        cpu.r[RA] = kReturn;
        for (int i = 0; i < 2000 && pc != kReturn; ++i) {
            ASSERT_EQ(dirty_ram_dispatch(&cpu, pc, kReturn), 1) << std::hex << pc;
            pc = cpu.pc;
            ASSERT_NE(pc, 0u);
        }
        ASSERT_EQ(pc, kReturn);
    }
};

// The vertical-blank handler raises a software interrupt with interrupts enabled: that one is
// delivered nested inside it, returns to the handler, and the handler then returns to the loop.
TEST_F(InterpDelivery, SoftwareInterruptRaisedInAHandlerNestsAndBothReturn) {
    code(kHandler, {
                       mfc0(K0, CAUSE), NOP, I(0x0C, K0, K1, 0x100), I(0x04, K1, ZERO, 11), NOP,
                       // nested: clear the software interrupt, count it, return to EPC
                       mtc0(ZERO, CAUSE), lui(K0, kVarsHi), lw(K1, 4, K0), NOP, addiu(K1, K1, 1), sw(K1, 4, K0),
                       mfc0(K0, EPC), NOP, jr(K0), RFE,
                       // outer: acknowledge the vertical blank and keep EPC
                       lui(K0, 0x1F80), addiu(K1, ZERO, 0xFFFE), sw(K1, 0x1070, K0), mfc0(K1, EPC), lui(K0, kVarsHi),
                       sw(K1, 8, K0),
                       // enable interrupts and software interrupt 0, then raise it
                       mfc0(K0, SR), NOP, I(0x0D, K0, K0, 0x101), mtc0(K0, SR), addiu(K1, ZERO, 0x100), mtc0(K1, CAUSE),
                       // disable again, count, return to the kept EPC
                       mfc0(K0, SR), addiu(K1, ZERO, 0xFFFE), R(0x24, K0, K1, K0), mtc0(K0, SR), lui(K0, kVarsHi),
                       lw(K1, 0, K0), NOP, addiu(K1, K1, 1), sw(K1, 0, K0), lw(K0, 8, K0), NOP, jr(K0), RFE,
                   });
    // Unmask the vertical blank, enable interrupts, spin (counting in s0) until two were handled.
    code(kCode, {
                    lui(T0, 0x1F80), addiu(T1, ZERO, 1), sw(T1, 0x1074, T0), addiu(T1, ZERO, 0x401), mtc0(T1, SR),
                    lui(T2, kVarsHi), lw(T3, 0, T2), addiu(S0, S0, 1), sw(S0, 12, T2), I(0x0B, T3, T4, 2),
                    I(0x05, T4, ZERO, 0xFFFB), NOP, mtc0(ZERO, SR), jr(RA), NOP,
                });
    run_to_return(kCode);

    EXPECT_EQ(peek32(kVars), 2u) << "vertical blanks";
    EXPECT_EQ(peek32(kVars + 4), 2u) << "nested software interrupts";
    EXPECT_EQ(g_vblank_deliver_count, 2u);
    EXPECT_EQ(psx_exception_entry_count(), 4u);
    EXPECT_EQ(psx_exception_nest_depth(), 0);
    EXPECT_EQ(psx_get_in_exception(), 0);
    EXPECT_EQ(cpu.cop0[PSX_COP0_CAUSE] & 0x300u, 0u);
    EXPECT_GT(cpu.r[S0], 0u);
    EXPECT_EQ(cpu.r[S0], peek32(kVars + 12)) << "the loop's registers survived every delivery";
}

// A handler that jumps to the sentinel has nowhere to return: its delivery ends there and the
// interrupted run gets PC 0 back, which the check's caller puts back to the resume PC.
TEST_F(InterpDelivery, HandlerReachingTheSentinelEndsItsDelivery) {
    code(kHandler, {lui(K0, 0x1F80), addiu(K1, ZERO, 0xFFFE), sw(K1, 0x1070, K0), lui(K0, kSentinel >> 16),
                    addiu(K0, K0, kSentinel & 0xFFFF), jr(K0), NOP});
    code(kCode, {addiu(T0, ZERO, 1), jr(RA), NOP});
    i_mask = 1;
    psx_irq_raise(PSX_IRQ_VBLANK, 0);
    cpu.cop0[PSX_COP0_SR] = 0x401;
    cpu.r[T0] = 0;
    const uint64_t traps_before = g_sentinel_reach_traps;
    const uint64_t reached_before = g_sentinel_reach_dirty;
    const uint64_t delivered_before = g_irq_deliver_count;

    run_to_return(kCode);

    EXPECT_EQ(g_sentinel_reach_dirty, reached_before + 1);
    EXPECT_EQ(g_sentinel_dispatch_returns, 0) << "the handler's run was abandoned at the sentinel";
    EXPECT_EQ(g_sentinel_reach_traps, traps_before) << "reached inside a delivery";
    EXPECT_EQ(g_irq_deliver_count, delivered_before + 1);
    EXPECT_EQ(psx_get_in_exception(), 0);
    EXPECT_EQ(cpu.r[T0], 1u) << "the interrupted code ran after the delivery ended";
    EXPECT_EQ(i_stat & 1u, 0u);
}

}  // namespace

}  // namespace interp_delivery_test
