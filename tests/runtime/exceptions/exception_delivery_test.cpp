// Exception delivery: entry state (EPC, CAUSE, SR mode stack, handler address), the nested
// handler run, its return with the interrupted registers, the escapes, the cooldown and the
// thread changes made inside a handler.
#include <algorithm>
#include <cstdlib>
#include <iterator>

#include "tests/runtime/trace/event_ring_probe.h"
#include "exception_fixture.h"
#include "runtime/exceptions/exception_hooks.h"
#include "runtime/exceptions/irq_context.h"
#include "runtime/exceptions/irq_quiet_inline.h"
#include "runtime/exceptions/syscall.h"
#include "runtime/exceptions/traps.h"
#include "runtime/exec_state.h"
#include "runtime/trace/lockstep.h"

namespace exception_delivery_test {

using namespace exctest;

namespace {

struct Seen {
    uint32_t epc, cause, sr, depth, k0, reg6, in_exception;
};
Seen g_seen[4];
int g_calls = 0;

void record_entry(CPUState* c) {
    if (g_calls < 4) {
        g_seen[g_calls] = {c->cop0[PSX_COP0_EPC], c->cop0[PSX_COP0_CAUSE], c->cop0[PSX_COP0_SR],
                           static_cast<uint32_t>(psx_exception_nest_depth()), c->r[26], c->cop0[6],
                           static_cast<uint32_t>(psx_get_in_exception())};
    }
    ++g_calls;
}

void clobber(CPUState* c) {
    for (uint32_t i = 1; i < 32; ++i) c->r[i] = 0xDEAD0000u + i;
    c->hi = c->lo = 0;
}

void ack_all(void) { interrupt_write_stat_masked(0, 0xFFFFFFFFu); }

void raise_vblank(CPUState* cpu) {
    i_mask = 1;
    psx_irq_raise(PSX_IRQ_VBLANK, 0);
    cpu->cop0[PSX_COP0_SR] = 0x401;
}

// Acknowledges everything and returns through RFE to the EPC.
void handler_rfe(CPUState* c, uint32_t) {
    record_entry(c);
    clobber(c);
    ack_all();
    guest_rfe_to(c, c->cop0[PSX_COP0_EPC]);
    ADD_FAILURE() << "the RFE escape returned";
}

// Acknowledges nothing and returns from the dispatch without RFE.
void handler_return(CPUState* c, uint32_t) { record_entry(c); }

// Delivery with the handler's records emptied.
class Delivered : public Delivery {
protected:
    void SetUp() override {
        Delivery::SetUp();
        g_calls = 0;
        std::fill(std::begin(g_seen), std::end(g_seen), Seen{});
    }
};

TEST_F(Delivered, RfeReturnsToTheInterruptedCodeWithItsRegisters) {
    fill_registers();
    raise_vblank(&cpu);
    const CPUState before = cpu;
    guest_code()[kHandler] = handler_rfe;
    psx_check_interrupts_at(&cpu, 0x80010000);

    ASSERT_EQ(g_calls, 1);
    EXPECT_EQ(g_seen[0].epc, 0x80010000u);
    EXPECT_EQ(g_seen[0].cause & 0xF000007Cu, 0u);  // ExcCode 0, no BD/BT/CE
    EXPECT_NE(g_seen[0].cause & 0x400u, 0u);
    EXPECT_EQ(g_seen[0].sr & 0x3Fu, 0x04u);  // pushed: IEc 0, IEp 1
    EXPECT_EQ(g_seen[0].depth, 1u);
    EXPECT_EQ(g_seen[0].in_exception, 1u);
    EXPECT_EQ(g_seen[0].k0, kHandler);  // the vector's LUI/ADDIU pair leaves the address in k0

    for (int i = 0; i < 32; ++i) EXPECT_EQ(cpu.r[i], before.r[i]) << "r" << i;
    EXPECT_EQ(cpu.hi, before.hi);
    EXPECT_EQ(cpu.lo, before.lo);
    EXPECT_EQ(cpu.pc, 0x80010000u);
    EXPECT_EQ(cpu.cop0[PSX_COP0_SR] & 1u, 1u);
    EXPECT_EQ(g_irq_deliver_count, 1u);
    EXPECT_EQ(g_vblank_deliver_count, 1u);
    EXPECT_EQ(psx_get_in_exception(), 0);
    EXPECT_EQ(psx_exception_nest_depth(), 0);
    EXPECT_EQ(psx_compiled_irq_resume_pc(), 0u);  // put back after the check

    const PsxIrqContextRecord& r = g_irqctx_ring[(g_irqctx_seq - 1) % PSX_IRQCTX_RING_CAPACITY];
    EXPECT_EQ(r.real_epc, 0x80010000u);
    EXPECT_EQ(r.exit_reason, 1u);
    EXPECT_EQ(r.same_thread, 1u);
    EXPECT_EQ(r.restored, 1u);
    EXPECT_EQ(r.vblank, 1u);
    EXPECT_EQ(g_exc_src_deliveries[0], 1u);
}

TEST_F(Delivered, LeavingTheHandlerAsksForDeviceServiceAtTheNextCharge) {
    // A device may hold an interrupt while the handler runs and name the end of that wait as its
    // next event; the return must not leave it waiting there.
    for (GuestFn handler : {handler_rfe, handler_return}) {
        g_calls = 0;
        raise_vblank(&cpu);
        guest_code()[kHandler] = handler;
        psx_next_service_cycle = psx_get_cycle_count() + 10000;
        psx_check_interrupts_at(&cpu, 0x80010000);
        ASSERT_EQ(g_calls, 1);
        EXPECT_EQ(psx_next_service_cycle, 0u);
        ack_all();
        psx_advance_cycles(10000);  // past the cooldown the return started
    }
}

TEST_F(Delivered, KernelThreadKeepsTheHandlersK0OnAnRfeToTheEpc) {
    kernel_threads(kTcb0);
    fill_registers();
    raise_vblank(&cpu);
    guest_code()[kHandler] = handler_rfe;
    psx_check_interrupts_at(&cpu, 0x80010000);
    EXPECT_EQ(cpu.r[26], 0xDEAD001Au);
    EXPECT_EQ(cpu.r[27], 0x1000u * 27 + 7);
}

TEST_F(Delivered, MaskedByIm2NothingIsDeliveredAndCauseStillShowsTheLine) {
    raise_vblank(&cpu);
    cpu.cop0[PSX_COP0_SR] = 0x001;
    guest_code()[kHandler] = handler_rfe;
    uint64_t b0 = 0, b1 = 0;
    psx_interrupt_check_path_diag(nullptr, &b0, nullptr, nullptr, nullptr, nullptr);
    psx_check_interrupts_at(&cpu, 0x80010000);
    psx_interrupt_check_path_diag(nullptr, &b1, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(g_calls, 0);
    EXPECT_EQ(b1, b0 + 1);
    EXPECT_NE(cpu.cop0[PSX_COP0_CAUSE] & 0x400u, 0u);
}

TEST_F(Delivered, NoResumePcUsesTheSentinelAndReachingItEndsTheDelivery) {
    fill_registers();
    raise_vblank(&cpu);
    const CPUState before = cpu;
    psx_write_word(PSX_EXCEPTION_SENTINEL, 0x12345678);
    guest_code()[kHandler] = [](CPUState* c, uint32_t) {
        record_entry(c);
        EXPECT_EQ(psx_read_word(PSX_EXCEPTION_SENTINEL), 0u);
        EXPECT_EQ(g_exc_escape_reason, 3u);
        clobber(c);
        ack_all();
        psx_unknown_dispatch(c, PSX_EXCEPTION_SENTINEL, PSX_EXCEPTION_SENTINEL & 0x1FFFFFFFu);
        ADD_FAILURE() << "the sentinel did not end the delivery";
    };
    psx_check_interrupts(&cpu);
    ASSERT_EQ(g_calls, 1);
    EXPECT_EQ(g_seen[0].epc, PSX_EXCEPTION_SENTINEL);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(cpu.r[i], before.r[i]) << "r" << i;
    EXPECT_EQ(psx_get_in_exception(), 0);
}

struct DelaySlotCase {
    uint32_t branch_word;
    int taken;
    uint32_t cause_bits;
};

class DelaySlot : public Delivered, public ::testing::WithParamInterface<DelaySlotCase> {};

TEST_P(DelaySlot, EntryNamesTheBranchAndItsTarget) {
    raise_vblank(&cpu);
    guest_code()[kHandler] = handler_return;
    int delivered = psx_check_interrupts_delay_slot(&cpu, 0x80010104, 0x80010200, GetParam().taken,
                                                    GetParam().branch_word);
    EXPECT_EQ(delivered, 1);
    ASSERT_EQ(g_calls, 1);
    EXPECT_EQ(g_seen[0].epc, 0x80010100u);
    EXPECT_EQ(g_seen[0].cause & 0xF0000000u, GetParam().cause_bits);
    EXPECT_EQ(g_seen[0].reg6, 0x80010200u);
    EXPECT_EQ(interrupts_source_irq_slot_live(), 0);
}

INSTANTIATE_TEST_SUITE_P(Branches, DelaySlot,
                         ::testing::Values(DelaySlotCase{0x10000010u, 1, 0xC0000000u},   // BEQ taken
                                           DelaySlotCase{0x10000010u, 0, 0x80000000u},   // BEQ not taken
                                           DelaySlotCase{0x45010010u, 1, 0xD0000000u},   // COP1 branch: CE 1
                                           DelaySlotCase{0x49010010u, 1, 0xE0000000u})); // COP2 branch, no reference model

TEST_F(Delivered, Cop2BranchUnderTheReferenceModelWaits) {
    PsxExceptionHooks h = {};
    h.reference_gpu_active = [] { return 1; };
    psx_exception_set_hooks(&h);
    raise_vblank(&cpu);
    guest_code()[kHandler] = handler_return;
    EXPECT_EQ(psx_check_interrupts_delay_slot(&cpu, 0x80010104, 0x80010200, 1, 0x49010010u), 0);
    EXPECT_EQ(g_calls, 0);
    psx_exception_set_hooks(nullptr);
}

TEST_F(Delivered, BevUsesTheRomVectorWithoutReadingRam) {
    psx_write_word(0x80000080, 0xFFFFFFFFu);
    psx_write_word(0x80000084, 0xFFFFFFFFu);
    raise_vblank(&cpu);
    cpu.cop0[PSX_COP0_SR] |= 1u << 22;
    cpu.r[31] = 0x55;
    psx_check_interrupts_at(&cpu, 0x80010000);
    ASSERT_EQ(dispatched().size(), 1u);
    EXPECT_EQ(dispatched()[0], 0xBFC00180u);
}

struct VectorCase {
    uint32_t w0, w1, handler, reg;
};

class VectorShape : public Delivered, public ::testing::WithParamInterface<VectorCase> {};

TEST_P(VectorShape, HandlerAddressAndTheRegisterItLeaves) {
    psx_write_word(0x80000080, GetParam().w0);
    psx_write_word(0x80000084, GetParam().w1);
    raise_vblank(&cpu);
    cpu.r[26] = 0x11111111;
    guest_code()[GetParam().handler] = handler_return;
    psx_check_interrupts_at(&cpu, 0x80010000);
    ASSERT_EQ(g_calls, 1);
    EXPECT_EQ(dispatched()[0], GetParam().handler);
    EXPECT_EQ(g_seen[0].k0, GetParam().reg == 26 ? GetParam().handler : 0x11111111u);
}

INSTANTIATE_TEST_SUITE_P(
    Vectors, VectorShape,
    ::testing::Values(VectorCase{0x3C1A8001u, 0x275AFFF0u, 0x8000FFF0u, 26},  // LUI k0 / ADDIU k0,k0,-16
                      VectorCase{0x3C1A8001u, 0x275A0010u, 0x80010010u, 26},
                      VectorCase{0x3C1A8001u, 0x24000020u, 0x80010020u, 0}));  // rt 0: no register written

int g_depth_max = 0;
void nesting_handler(CPUState* c, uint32_t) {
    record_entry(c);
    int depth = psx_exception_nest_depth();
    if (depth > g_depth_max) g_depth_max = depth;
    if (g_calls <= 2) {
        c->cop0[PSX_COP0_SR] |= 1u;  // the handler enables interrupts again
        psx_check_interrupts_at(c, 0x80001010);
    }
    ack_all();
    guest_rfe_to(c, c->cop0[PSX_COP0_EPC]);
}

TEST_F(Delivered, HandlerThatEnablesInterruptsIsNestedOnceOnly) {
    fill_registers();
    raise_vblank(&cpu);
    const CPUState before = cpu;
    guest_code()[kHandler] = nesting_handler;
    const uint64_t blocked_before = g_nestgate_depth;
    psx_check_interrupts_at(&cpu, 0x80010000);
    EXPECT_EQ(g_calls, 2);
    EXPECT_EQ(g_depth_max, 2);
    EXPECT_EQ(g_seen[1].epc, 0x80001010u);
    EXPECT_EQ(g_nestgate_depth, blocked_before + 1);
    EXPECT_EQ(g_irq_deliver_count, 2u);
    // The outer RFE escape found its own jump buffer again.
    for (int i = 1; i < 32; ++i) EXPECT_EQ(cpu.r[i], before.r[i]) << "r" << i;
    EXPECT_EQ(psx_exception_nest_depth(), 0);
}

TEST_F(Delivered, UnacknowledgedLineWaitsForTheLongCooldown) {
    raise_vblank(&cpu);
    guest_code()[kHandler] = handler_return;
    psx_check_interrupts_at(&cpu, 0x80010000);
    ASSERT_EQ(g_calls, 1);
    EXPECT_EQ(cpu.cop0[PSX_COP0_SR] & 0x3Fu, 0x01u);  // no RFE: the return pops the mode stack
    EXPECT_EQ(psx_interrupt_cooldown_active(), 1);
    uint32_t left = 0;
    psx_get_freeze_diag(nullptr, nullptr, nullptr, &left, nullptr, nullptr);
    EXPECT_EQ(left, 8192u);
    psx_advance_cycles(8000);
    psx_check_interrupts_at(&cpu, 0x80010000);
    EXPECT_EQ(g_calls, 1);
    psx_advance_cycles(200);
    psx_check_interrupts_at(&cpu, 0x80010000);
    EXPECT_EQ(g_calls, 2);
}

TEST_F(Delivered, AcknowledgedSerialLineLeavesNoCooldown) {
    i_mask = 0x81;
    psx_irq_raise(PSX_IRQ_VBLANK, 0);
    psx_irq_raise(PSX_IRQ_SIO0, 0);
    cpu.cop0[PSX_COP0_SR] = 0x401;
    guest_code()[kHandler] = [](CPUState* c, uint32_t) {
        record_entry(c);
        interrupt_write_stat_masked(~0x80u, 0xFFFFFFFFu);
    };
    psx_check_interrupts_at(&cpu, 0x80010000);
    EXPECT_EQ(psx_interrupt_cooldown_active(), 0);
    psx_check_interrupts_at(&cpu, 0x80010000);
    EXPECT_EQ(g_calls, 2);
}

TEST_F(Delivered, StateLoadInsideTheHandlerDispatchesTheRestoredPc) {
    raise_vblank(&cpu);
    guest_code()[kHandler] = [](CPUState* c, uint32_t) {
        c->pc = 0x80002000;
        psx_restore_state_escape();
    };
    guest_code()[0x80002000] = handler_rfe;
    psx_check_interrupts_at(&cpu, 0x80010000);
    EXPECT_EQ(dispatched(), (std::vector<uint32_t>{kHandler, 0x80002000}));
    EXPECT_EQ(g_irqctx_ring[(g_irqctx_seq - 1) % PSX_IRQCTX_RING_CAPACITY].redirects, 1u);
    EXPECT_EQ(psx_get_in_exception(), 0);
    psx_restore_state_escape();  // outside a delivery: returns at once
}

TEST_F(Delivered, DeliveryPredicateOutcomes) {
    EXPECT_EQ(psx_interrupt_delivery_needed(&cpu), 0);  // nothing pending
    raise_vblank(&cpu);
    cpu.cop0[PSX_COP0_SR] = 0x400;
    EXPECT_EQ(psx_interrupt_delivery_needed(&cpu), 0);  // IEc clear
    cpu.cop0[PSX_COP0_SR] = 0x401;
    EXPECT_EQ(psx_interrupt_delivery_needed(&cpu), 1);
    uint64_t forced, deliverable, nothing, sr, cooldown, nested;
    psx_interrupt_delivery_diag(&forced, &deliverable, &nothing, &sr, &cooldown, &nested);
    EXPECT_EQ(deliverable, 1u);
    EXPECT_EQ(nothing, 1u);
    EXPECT_EQ(sr, 1u);
    psx_interrupt_delivery_diag(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}

// Thread changes made inside a handler, under the scheduler loop (deterministic model).
void thread_a(CPUState* c, uint32_t) {
    g_psx_dispatch_depth = 1;
    raise_vblank(c);
    psx_check_interrupts_at(c, 0x80010010);
    EXPECT_EQ(psx_defer_switch_pending(), 1);
    EXPECT_EQ(psx_sched_current_tcb(c), kTcb0);  // the interrupted thread continues first
    EXPECT_EQ(c->pc, 0x80010010u);
    psx_check_interrupts_at(c, 0x80010020);
    ADD_FAILURE() << "the deferred switch did not escape";
}
void switch_by_pointer(CPUState* c, uint32_t) {
    psx_write_word(kPcb, kTcb1);
    ack_all();
    guest_rfe_to(c, c->cop0[PSX_COP0_EPC]);
}

TEST_F(Delivered, ThreadChangeInAHandlerIsDeferredToTheNextCheck) {
    kernel_threads(kTcb0);
    psx_write_word(kTcb0 + 0x88, 0x80010000);
    psx_write_word(kTcb1 + 0x88, 0x80030000);
    guest_code()[0x80010000] = thread_a;
    guest_code()[kHandler] = switch_by_pointer;
    psx_scheduler_run(&cpu);
    EXPECT_EQ(dispatched(), (std::vector<uint32_t>{0x80010000, kHandler, 0x80030000}));
    EXPECT_EQ(psx_read_word(kTcb0 + 0x88), 0x80010020u);
    EXPECT_EQ(psx_defer_switch_pending(), 0);
}

TEST_F(Delivered, DeferredSwitchIsCancelledWhenTheCurrentThreadChanged) {
    kernel_threads(kTcb0);
    psx_write_word(kTcb0 + 0x88, 0x80010000);
    psx_write_word(kTcb1 + 0x88, 0x80030000);
    guest_code()[0x80010000] = [](CPUState* c, uint32_t) {
        g_psx_dispatch_depth = 1;
        raise_vblank(c);
        psx_check_interrupts_at(c, 0x80010010);
        EXPECT_EQ(psx_defer_switch_pending(), 1);
        psx_write_word(kPcb, kTcb2);
        psx_check_interrupts_at(c, 0x80010020);
        EXPECT_EQ(psx_defer_switch_pending(), 0);
        psx_write_word(kPcb, kTcb0);
    };
    guest_code()[kHandler] = switch_by_pointer;
    psx_scheduler_run(&cpu);
    EXPECT_EQ(dispatched(), (std::vector<uint32_t>{0x80010000, kHandler}));
}

TEST_F(Delivered, ChangeThreadInAHandlerSwitchesAtOnce) {
    kernel_threads(kTcb0);
    psx_write_word(kTcb0 + 0x88, 0x80010000);
    psx_write_word(kTcb1 + 0x88, 0x80030000);
    guest_code()[0x80010000] = [](CPUState* c, uint32_t) {
        raise_vblank(c);
        psx_check_interrupts_at(c, 0x80010010);
        ADD_FAILURE() << "the switch did not escape to the scheduler";
    };
    guest_code()[kHandler] = [](CPUState* c, uint32_t) {
        ack_all();
        c->pc = 0x80001010;
        c->r[4] = 3;
        c->r[5] = kTcb1;
        psx_syscall(c);
        ADD_FAILURE() << "ChangeThread returned inside the handler";
    };
    psx_scheduler_run(&cpu);
    EXPECT_EQ(dispatched(), (std::vector<uint32_t>{0x80010000, kHandler, 0x80030000}));
    EXPECT_EQ(psx_read_word(kTcb0 + 0x88), 0x80001014u);
    EXPECT_EQ(psx_read_word(kTcb0 + 8 + 4 * 2), 1u);  // ChangeThread's result in the old thread
    uint32_t stats[6];
    psx_changethread_in_handler_stats(stats);
    EXPECT_EQ(stats[0], 1u);
    EXPECT_EQ(stats[3], 0x80010010u);
    EXPECT_EQ(stats[4], kTcb1);
    EXPECT_EQ(psx_get_in_exception(), 0);
}

TEST_F(Delivered, PolicyZeroRestoresRegistersOnlyForTheSentinel) {
    setenv("PSX_SAME_THREAD_RESTORE", "0", 1);
    fill_registers();
    raise_vblank(&cpu);
    guest_code()[kHandler] = handler_rfe;
    psx_check_interrupts_at(&cpu, 0x80010000);
    EXPECT_EQ(cpu.r[2], 0xDEAD0002u);
    psx_irq_raise(PSX_IRQ_VBLANK, 0);
    psx_advance_cycles(200);
    fill_registers();
    guest_code()[kHandler] = [](CPUState* c, uint32_t) {
        clobber(c);
        ack_all();
        psx_unknown_dispatch(c, PSX_EXCEPTION_SENTINEL, 0x48);
    };
    psx_check_interrupts(&cpu);
    EXPECT_EQ(cpu.r[2], 0x1000u * 2 + 7);
}

TEST_F(Delivered, ExceptionEscapeWithNoOpenDeliveryIsACrashReport) {
    EXPECT_EXIT(psx_exception_longjmp(), ::testing::ExitedWithCode(1), "exception escape with no open delivery");
}

TEST_F(Delivery, DeliveryAndGateBlocksAreWrittenToTheEventRing) {
    raise_vblank(&cpu);
    guest_code()[kHandler] = handler_return;  // acknowledges nothing: the long cooldown follows
    uint64_t mark = ringtest::mark();
    psx_check_interrupts_at(&cpu, 0x80010000);
    EXPECT_EQ(ringtest::since(mark), (std::vector<ringtest::Record>{{1, 0, 0x80010000u}}));

    // Blocked by the cooldown: one gate record, and none while the reason stays the same.
    mark = ringtest::mark();
    psx_check_interrupts_at(&cpu, 0x80010000);
    psx_check_interrupts_at(&cpu, 0x80010000);
    EXPECT_EQ(ringtest::since(mark), (std::vector<ringtest::Record>{{2, 0x02, 0}}));
}

TEST_F(Delivery, ServicePathNotesAChangedIstatInTheEventRing) {
    // A software interrupt alone takes the service path; it notes I_STAT when it differs from
    // what the previous service path saw.
    guest_code()[kHandler] = [](CPUState* c, uint32_t) {
        c->cop0[PSX_COP0_CAUSE] &= ~0x100u;
        ack_all();
        guest_rfe_to(c, c->cop0[PSX_COP0_EPC]);
    };
    for (uint32_t lines : {0x1u, 0x11u}) {
        cpu.cop0[PSX_COP0_SR] = 0x101;
        cpu.cop0[PSX_COP0_CAUSE] = 0x100;
        i_stat = lines;
        psx_advance_cycles(200);  // past the short cooldown of the previous delivery
        const uint64_t mark = ringtest::mark();
        psx_check_interrupts_at(&cpu, 0x80010000);
        const std::vector<ringtest::Record> got = ringtest::since(mark);
        if (lines == 0x1u) continue;  // the first pass only sets what the service path last saw
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(got[0], (ringtest::Record{4, 0, 0}));
        EXPECT_EQ(got[1], (ringtest::Record{1, 0, 0x80010000u}));
    }
}

// The check that delivers raises the recording suppression once and the handler's return lowers
// it once: the count ends where it started.
TEST_F(Delivery, RecordingSuppressionIsLoweredOncePerDelivery) {
    g_ls_suppress_record = 3;
    raise_vblank(&cpu);
    guest_code()[kHandler] = handler_rfe;
    const int calls = g_calls;
    psx_check_interrupts_at(&cpu, 0x80010000);
    ASSERT_EQ(g_calls, calls + 1);
    EXPECT_EQ(g_ls_suppress_record, 3);

    // A check blocked at the gate (the short cooldown after that return) raises and lowers it.
    psx_irq_raise(PSX_IRQ_VBLANK, 0);
    psx_check_interrupts_at(&cpu, 0x80010000);
    EXPECT_EQ(g_calls, calls + 1);
    EXPECT_EQ(g_ls_suppress_record, 3);
    g_ls_suppress_record = 0;
}

int g_selfcheck_window = 0;
int g_flushes = 0;

// While the self-check is on, every check ends with the deferred present's flush during one of its
// windows (nothing is flushed between windows), and the quiet check takes the full route.
TEST_F(Delivery, ASelfcheckWindowFlushesTheDeferredPresentAtTheEndOfEachCheck) {
    PsxExceptionHooks h = {};
    h.selfcheck_defer_present = [] { return g_selfcheck_window; };
    h.gpu_flush_present = [] { ++g_flushes; };
    psx_exception_set_hooks(&h);
    const struct {
        int window;
        int flushes;
    } cases[] = {{1, 1}, {0, 0}};
    for (const auto& c : cases) {
        g_selfcheck_window = c.window;
        g_flushes = 0;
        psx_check_interrupts_at(&cpu, 0x80010000);
        EXPECT_EQ(g_flushes, c.flushes) << c.window;
        EXPECT_EQ(irq_quiet::check_at(&cpu, 0x80010010), 0) << c.window;
    }
    psx_exception_set_hooks(nullptr);
    g_flushes = 0;
    psx_check_interrupts_at(&cpu, 0x80010020);
    EXPECT_EQ(g_flushes, 0) << "no hooks: no flush";
}

}  // namespace

}  // namespace exception_delivery_test
