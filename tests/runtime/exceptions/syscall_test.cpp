// Guest system calls: critical sections, SYSCALL to the guest vector, and ChangeThread in the
// deterministic TCB model and on host fibers.
#include <cstdlib>

#include "exception_fixture.h"
#include "runtime/bios/guest_threads.h"
#include "runtime/exceptions/syscall.h"
#include "runtime/exceptions/traps.h"
#include "runtime/trace/parity_trace.h"

namespace syscall_test {

using namespace exctest;

namespace {

class Syscall : public Delivery {
protected:
    void SetUp() override {
        Delivery::SetUp();
        cpu.pc = 0x80010000;
    }
    int call(uint32_t n, uint32_t a1 = 0) {
        cpu.r[4] = n;
        cpu.r[5] = a1;
        return psx_syscall(&cpu);
    }
};

TEST_F(Syscall, EnterCriticalSectionMirrorsIntoTheCurrentTcb) {
    kernel_threads(kTcb0);
    cpu.cop0[PSX_COP0_SR] = 0x401;
    cpu.interp_delayed_reg = 9;
    cpu.interp_delayed_value = 0x99;
    EXPECT_EQ(call(1), 0);
    EXPECT_EQ(cpu.pc, 0u);
    EXPECT_EQ(cpu.r[9], 0x99u);  // the delayed load was committed first
    EXPECT_EQ(cpu.cop0[PSX_COP0_SR], 0x400u);
    EXPECT_EQ(cpu.r[2], 1u);
    EXPECT_EQ(psx_read_word(kTcb0 + 8 + 4 * 2), 1u);
    EXPECT_EQ(psx_read_word(kTcb0 + 0x94) & 0x404u, 0u);
    EXPECT_EQ(psx_read_word(kTcb0 + 0x88), 0x80010004u);
    EXPECT_EQ(psx_read_word(kTcb0 + 0x98) & 0x7Cu, 0x20u);
    EXPECT_EQ(g_pc0_reason, 3u);
}

TEST_F(Syscall, EnterWithInterruptsMaskedReportsZero) {
    kernel_threads(kTcb0);
    cpu.cop0[PSX_COP0_SR] = 0x001;
    EXPECT_EQ(call(1), 0);
    EXPECT_EQ(cpu.r[2], 1u);
    EXPECT_EQ(psx_read_word(kTcb0 + 8 + 4 * 2), 0u);  // IM2 was clear
}

TEST_F(Syscall, ExitCriticalSectionEnablesInterruptsWithoutAThread) {
    cpu.cop0[PSX_COP0_SR] = 0;
    EXPECT_EQ(call(2), 0);
    EXPECT_EQ(cpu.cop0[PSX_COP0_SR], 0x401u);
    EXPECT_EQ(cpu.pc, 0u);
}

TEST_F(Syscall, ExitCriticalSectionMarksTheSavedSr) {
    kernel_threads(kTcb0);
    EXPECT_EQ(call(2), 0);
    EXPECT_EQ(psx_read_word(kTcb0 + 0x94) & 0x404u, 0x404u);
    EXPECT_EQ(psx_read_word(kTcb0 + 0x88), 0x80010004u);
}

TEST_F(Syscall, ChangeThreadToTheRunningThreadChangesNothing) {
    kernel_threads(kTcb0);
    fill_registers();
    cpu.cop0[PSX_COP0_SR] = 0x401;
    const CPUState before = cpu;
    EXPECT_EQ(call(3, kTcb0), 0);
    EXPECT_EQ(cpu.pc, 0u);
    for (int i = 0; i < 32; ++i) {
        if (i != 4 && i != 5) {
            EXPECT_EQ(cpu.r[i], before.r[i]) << "r" << i;
        }
    }
    EXPECT_EQ(cpu.cop0[PSX_COP0_SR], 0x401u);
}

struct RefusedCase {
    uint32_t target;
    uint32_t target_status;
};

class RefusedSwitch : public Syscall, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedSwitch, ResumesTheCurrentThread) {
    kernel_threads(kTcb0);
    psx_write_word(kTcb0 + 0x88, 0x80040000);
    psx_write_word(kTcb0 + 8 + 4 * 16, 0x1616);
    psx_write_word(kTcb0 + 0x94, 0x404);
    if (GetParam().target_status != 0) psx_write_word(GetParam().target, GetParam().target_status);
    EXPECT_EQ(call(3, GetParam().target), 1);
    EXPECT_EQ(cpu.pc, 0x80040000u);
    EXPECT_EQ(cpu.r[16], 0x1616u);
    EXPECT_EQ(cpu.cop0[PSX_COP0_SR] & 0x3Fu, 0x01u);
}

INSTANTIATE_TEST_SUITE_P(Targets, RefusedSwitch,
                         ::testing::Values(RefusedCase{kTcb1, 0x1000},         // a free TCB
                                           RefusedCase{kArray + 4 * 192, 0},   // beyond the array
                                           RefusedCase{kTcb1 + 4, 0}));        // not on a TCB boundary

// Two threads, the current one at 0x80010000 and the TCB1 one at 0x80030000.
void two_threads() {
    kernel_threads(kTcb0);
    psx_write_word(kTcb0 + 0x88, 0x80010000);
    psx_write_word(kTcb1 + 0x88, 0x80030000);
}

// The guest code at `pc` calls the deterministic switch to TCB1, to come back at 0x80010100.
void switch_to_tcb1(CPUState* c, uint32_t pc) {
    c->pc = pc + 8;
    c->r[31] = 0x80010100;
    c->r[4] = 3;
    c->r[5] = kTcb1;
    psx_syscall(c);
}

TEST_F(Syscall, DeterministicSwitchRunsTheTargetAndComesBack) {
    two_threads();
    guest_code()[0x80010000] = [](CPUState* c, uint32_t pc) {
        c->r[16] = 0xA16;
        switch_to_tcb1(c, pc);
        ADD_FAILURE() << "the switch did not escape";
    };
    guest_code()[0x80030000] = [](CPUState* c, uint32_t) {
        EXPECT_EQ(psx_sched_current_tcb(c), kTcb1);
        c->r[16] = 0xB16;
    };
    guest_code()[0x80010100] = [](CPUState* c, uint32_t) { EXPECT_EQ(c->r[16], 0xA16u); };
    psx_scheduler_run(&cpu);
    EXPECT_EQ(dispatched(), (std::vector<uint32_t>{0x80010000, 0x80030000, 0x80010100}));
    EXPECT_EQ(psx_sched_current_tcb(&cpu), kTcb0);
}

// While the parity trace is armed, the deterministic switch records a yield to the target thread.
TEST_F(Syscall, DeterministicSwitchRecordsAParityYield) {
    two_threads();
    guest_code()[0x80010000] = switch_to_tcb1;
    guest_code()[0x80030000] = [](CPUState*, uint32_t) {};
    guest_code()[0x80010100] = [](CPUState*, uint32_t) {};
    parity_trace_reset();
    parity_trace_arm(1);
    psx_scheduler_run(&cpu);
    ParityTraceEvent events[4];
    const uint32_t n = parity_trace_get(events, 4);
    parity_trace_arm(0);
    parity_trace_reset();
    ASSERT_EQ(n, 1u);
    EXPECT_STREQ(parity_kind_str(events[0].kind), "yield");
    EXPECT_EQ(events[0].target, kTcb1);
    EXPECT_EQ(events[0].pc, 0x80010008u);
    EXPECT_EQ(events[0].ra, 0x80010100u);
    EXPECT_EQ(events[0].cur_tcb, kTcb1) << "the kernel's current thread is already the target";
}

TEST_F(Syscall, OtherCallsGoToTheGuestVector) {
    cpu.cop0[PSX_COP0_SR] = 0x401;
    cpu.cop0[PSX_COP0_CAUSE] = 0x80000400u | (9u << 2);
    EXPECT_EQ(call(7), 1);
    EXPECT_EQ(dispatched(), (std::vector<uint32_t>{0x80000080}));
    EXPECT_EQ(cpu.cop0[PSX_COP0_EPC], 0x80010000u);
    EXPECT_EQ(cpu.cop0[PSX_COP0_CAUSE], 0x80000420u);
    EXPECT_EQ(cpu.cop0[PSX_COP0_SR] & 0x3Fu, 0x04u);
}

TEST_F(Syscall, OtherCallWithoutAHandlerIsFatal) {
    psx_write_word(0x80000080, 0);
    EXPECT_EXIT(call(7), ::testing::ExitedWithCode(1), "SYSCALL 7 with no handler @ PC=0x80010000");
}

TEST_F(Syscall, GuestExceptionModelEntersTheVector) {
    setenv("PSX_SYSCALL_MODEL", "guest-exception", 1);
    EXPECT_EQ(psx_guest_syscalls_active(), 1);
    cpu.cop0[PSX_COP0_SR] = 0x401;
    cpu.cop0[PSX_COP0_CAUSE] = 0x80000400u;
    EXPECT_EQ(call(1), 1);
    EXPECT_EQ(cpu.pc, 0x80000080u);
    EXPECT_EQ(cpu.cop0[PSX_COP0_EPC], 0x80010000u);
    EXPECT_EQ(cpu.cop0[PSX_COP0_CAUSE], 0x420u);
    EXPECT_EQ(cpu.cop0[PSX_COP0_SR], 0x404u);
    EXPECT_TRUE(dispatched().empty());
}

TEST_F(Syscall, CriticalSectionExceptionModelLeavesOtherCallsInPlace) {
    setenv("PSX_CRITICAL_SECTION_MODEL", "exception", 1);
    cpu.cop0[PSX_COP0_SR] = 0x401 | (1u << 22);
    EXPECT_EQ(call(2), 1);
    EXPECT_EQ(cpu.pc, 0xBFC00180u);
    kernel_threads(kTcb0);
    cpu.pc = 0x80010000;
    EXPECT_EQ(call(3, kTcb0), 0);
}

TEST_F(Syscall, GuestExceptionModelRefusesANestedEntry) {
    setenv("PSX_SYSCALL_MODEL", "guest-exception", 1);
    i_mask = 1;
    psx_irq_raise(PSX_IRQ_VBLANK, 0);
    cpu.cop0[PSX_COP0_SR] = 0x401;
    guest_code()[kHandler] = [](CPUState* c, uint32_t) {
        c->pc = 0x80001234;
        c->r[4] = 1;
        psx_syscall(c);
    };
    EXPECT_EXIT(psx_check_interrupts_at(&cpu, 0x80010000), ::testing::ExitedWithCode(1),
                "Guest syscall exception model: nested synchronous IRQ entry unsupported at 80001234");
}

// Host-fiber model: each guest thread runs on its own fiber.
int g_b_runs = 0;

void thread_b(CPUState* c, uint32_t) {
    ++g_b_runs;
    EXPECT_EQ(psx_sched_current_tcb(c), kTcb1);
    c->r[31] = 0x80030000;
    c->r[16] = 0xB16;
    c->r[4] = 3;
    c->r[5] = kTcb0;
    EXPECT_EQ(psx_syscall(c), 0);  // back here when A switches to B again
    EXPECT_EQ(g_pc0_reason, 2u);
    EXPECT_EQ(c->r[16], 0xB16u);
}

class Fibers : public Syscall {
protected:
    void SetUp() override {
        g_b_runs = 0;
        setenv("PSX_HLE_SCHEDULER", "0", 1);
        Syscall::SetUp();
        kernel_threads(kTcb0);
        psx_write_word(kTcb1 + 0x88, 0x80030000);
        guest_code()[0x80030000] = thread_b;
    }
    void switch_to_b() {
        cpu.r[31] = 0x80010100;
        cpu.r[16] = 0xA16;
        EXPECT_EQ(call(3, kTcb1), 0);
        EXPECT_EQ(cpu.pc, 0u);
        EXPECT_EQ(g_pc0_reason, 2u);
        EXPECT_EQ(cpu.r[16], 0xA16u);
        EXPECT_EQ(psx_sched_current_tcb(&cpu), kTcb0);
    }
};

TEST_F(Fibers, AToBToAResumesInsideTheCallEachThreadMade) {
    EXPECT_EQ(psx_hle_scheduler_enabled(), 0);
    switch_to_b();  // B runs and switches back, parked in its call
    EXPECT_EQ(g_b_runs, 1);
    switch_to_b();  // B returns from its call and its code ends: back to A
    EXPECT_EQ(g_b_runs, 1);
    PsxHostThread* b = psx_find_host_thread(kTcb1);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->finished, 1u);
    switch_to_b();  // a finished thread starts again on a new fiber
    EXPECT_EQ(g_b_runs, 2);
    EXPECT_EQ(dispatched(), (std::vector<uint32_t>{0x80030000, 0x80030000}));
}

TEST_F(Fibers, ThreadWhoseTcbIsFreedIsFinished) {
    guest_code()[0x80030000] = [](CPUState* c, uint32_t) {
        ++g_b_runs;
        psx_write_word(kTcb1, 0x1000);  // the thread ends itself
        c->r[31] = 0x80030000;
        c->r[4] = 3;
        c->r[5] = kTcb0;
        psx_syscall(c);
        ADD_FAILURE() << "a freed thread came back";
    };
    switch_to_b();
    PsxHostThread* b = psx_find_host_thread(kTcb1);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->finished, 1u);
    psx_write_word(kTcb1, 0x4000);
    switch_to_b();
    EXPECT_EQ(g_b_runs, 2);
}

TEST(FiberStack, SmallValuesGive256KiB) {
    setenv("PSX_FIBER_STACK_KB", "100", 1);
    EXPECT_EQ(psx_thread_fiber_stack_bytes(), 256u * 1024);
}

TEST(FiberStack, DefaultIs1MiB) {
    unsetenv("PSX_FIBER_STACK_KB");
    EXPECT_EQ(psx_thread_fiber_stack_bytes(), 1024u * 1024);
}

TEST(FiberLayer, SwitchToNullOrSelfDoesNothingAndEntryRunsOnItsOwnStack) {
    PsxFiber* main_fiber = psx_fiber_convert_thread();
    ASSERT_NE(main_fiber, nullptr);
    psx_fiber_switch(nullptr);
    psx_fiber_switch(main_fiber);
    static PsxFiber* s_main = nullptr;
    static int s_ran = 0;
    static int s_five = 5;
    s_main = main_fiber;
    PsxFiber* f = psx_fiber_create(1, [](void* arg) {
        s_ran = *static_cast<int*>(arg);
        psx_fiber_switch(s_main);
    }, &s_five);
    ASSERT_NE(f, nullptr);
    psx_fiber_switch(f);
    EXPECT_EQ(s_ran, 5);
    EXPECT_EQ(psx_fiber_current(), main_fiber);
    psx_fiber_destroy(f);
    psx_fiber_destroy(nullptr);
}

TEST(HostThreads, FullTableIsFatal) {
    for (int i = 0; i < PSX_HOST_THREAD_CAPACITY; ++i) ASSERT_NE(psx_alloc_host_thread(), nullptr);
    EXPECT_EXIT(psx_alloc_host_thread(), ::testing::ExitedWithCode(1), "BIOS thread fiber table full");
}

}  // namespace

}  // namespace syscall_test
