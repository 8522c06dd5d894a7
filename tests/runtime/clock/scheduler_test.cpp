// Scheduler loop: guest exit, escapes, resumes, return-TCB switches, TCB contexts, savestate
// section and the crash reports of its fatal paths.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "runtime/bios/bios_registry.h"
#include "runtime/clock/clock.h"
#include "runtime/clock/scheduler.h"
#include "runtime/coherence/overlay_loader.h"
#include "runtime/exceptions/fatal.h"
#include "runtime/exceptions/interrupts.h"
#include "runtime/exceptions/irq_check.h"
#include "runtime/exec_state.h"
#include "runtime/memory/memory.h"
#include "support/scratch_dir.h"
#include "tests/runtime/clock/word_ram.h"

namespace scheduler_test {

namespace {

using wordram::g_ram;
using wordram::ram_read;
using wordram::ram_write;

// The test's guest: each dispatch runs the scripted step for its pass. Steps long-jump out of
// the dispatch, so they are plain functions with nothing to destroy on the way.
std::vector<uint32_t> g_dispatched;
void (*g_step)(CPUState*, uint32_t) = nullptr;
uint32_t g_acc = 0;
void fake_dispatch(CPUState* cpu, uint32_t pc) {
    g_dispatched.push_back(pc);
    if (g_step) g_step(cpu, pc);
}

const PsxBiosImage kImage = {};
const PsxBiosBackend kBackend = {&kImage, fake_dispatch, nullptr, nullptr, 0, nullptr, 0, nullptr};

constexpr uint32_t kPcb = 0x200;
constexpr uint32_t kArray = 0x1000;
constexpr uint32_t kTcb0 = kArray;
constexpr uint32_t kTcb1 = kArray + 192;

class Scheduler : public ::testing::Test {
protected:
    CPUState cpu = {};
    void SetUp() override {
        g_dispatched.clear();
        g_step = nullptr;
        g_acc = 0;
        wordram::attach(cpu);
        psx_bios_activate(&kBackend);
        psx_irq_set_cause_ptr(&cpu.cop0[PSX_COP0_CAUSE]);
    }
    void TearDown() override { psx_irq_set_cause_ptr(nullptr); }
    void kernel_with_threads(uint32_t current) {
        ram_write(0x108, kPcb);
        ram_write(kPcb, current);
        ram_write(0x110, kArray);
        ram_write(0x114, 4 * 192);
    }
};

TEST(SchedulerNoBackend, FirstDispatchReturnsAndTheGuestExits) {
    CPUState cpu = {};
    wordram::attach(cpu);
    cpu.pc = 0x80010000;
    psx_scheduler_run(&cpu);
    EXPECT_EQ(g_sched_escape.code, static_cast<uint32_t>(PSX_SCHED_GUEST_EXIT));
}

TEST_F(Scheduler, GuestRunsFromTheCpuPcUntilItsTopLevelReturns) {
    cpu.pc = 0x80010000;
    psx_scheduler_run(&cpu);
    EXPECT_EQ(g_dispatched, std::vector<uint32_t>({0x80010000}));
    EXPECT_EQ(g_sched_escape.code, static_cast<uint32_t>(PSX_SCHED_GUEST_EXIT));
}

TEST_F(Scheduler, LobbyRequestInsideTheGuestEndsTheRun) {
    EXPECT_EQ(psx_return_to_lobby_requested(), 0);
    cpu.pc = 0x80010000;
    g_step = [](CPUState*, uint32_t) { psx_request_return_to_lobby(); };
    psx_scheduler_run(&cpu);
    g_step = nullptr;
    EXPECT_EQ(g_sched_escape.code, static_cast<uint32_t>(PSX_SCHED_LOBBY));
    EXPECT_EQ(g_dispatched.size(), 1u);
    EXPECT_EQ(psx_return_to_lobby_requested(), 1);
    psx_clear_return_to_lobby();
    psx_request_return_to_lobby();  // outside the loop: only the flag
    EXPECT_EQ(psx_return_to_lobby_requested(), 1);
}

TEST_F(Scheduler, ResumeAtDropsBatchedCyclesAndDispatchesThePc) {
    cpu.pc = 0x80010000;
    g_step = [](CPUState*, uint32_t pc) {
        if (pc == 0x80010000) {
            EXPECT_EQ(psx_scheduler_can_resume_at(0x80020000), 1);
            psx_advance_cycles(100);
            g_psx_cyc_batch = 40;
            g_psx_cyc_batch_limit = 64;
            g_acc = 25;
            g_psx_cyc_local_acc = &g_acc;
            g_psx_cyc_bb_defer = 1;
            g_psx_dispatch_depth = 3;
            g_psx_call_bail = 1;
            psx_scheduler_resume_at(0x80020000);
        }
    };
    psx_scheduler_run(&cpu);
    g_step = nullptr;
    EXPECT_EQ(g_dispatched, std::vector<uint32_t>({0x80010000, 0x80020000}));
    EXPECT_EQ(psx_get_cycle_count(), 100u);
    EXPECT_EQ(g_acc, 0u);
    EXPECT_EQ(g_psx_cyc_local_acc, nullptr);
    EXPECT_EQ(g_psx_cyc_bb_defer, 0);
    EXPECT_EQ(g_psx_dispatch_depth, 0);
    EXPECT_EQ(g_psx_call_bail, 0);
    EXPECT_EQ(cpu.pc, 0x80020000u);
    EXPECT_EQ(psx_compiled_irq_resume_pc(), 0x80020000u);
    EXPECT_EQ(psx_scheduler_top_level_resume_active(), 1);
    psx_scheduler_top_level_resume_clear();
    EXPECT_EQ(psx_scheduler_top_level_resume_active(), 0);
    EXPECT_EQ(psx_scheduler_can_resume_at(0x80020000), 0);  // the loop is no longer running
}

TEST_F(Scheduler, ResumeArmedBeforeTheLoopIsHonouredOnItsFirstPass) {
    EXPECT_EQ(psx_scheduler_arm_resume(0), 0);
    EXPECT_EQ(psx_scheduler_arm_resume(PSX_EXCEPTION_SENTINEL), 0);
    EXPECT_EQ(g_sched_escape.code, 0u);
    ASSERT_EQ(psx_scheduler_arm_resume(0x80030000), 1);
    cpu.pc = 0x80010000;
    psx_scheduler_run(&cpu);
    EXPECT_EQ(g_dispatched, std::vector<uint32_t>({0x80030000}));
}

TEST_F(Scheduler, ReturnTcbSwitchRestoresThatThread) {
    kernel_with_threads(kTcb0);
    cpu.pc = 0x80010000;
    // Thread 1 was saved earlier with its own registers and resume PC.
    CPUState other = cpu;
    other.r[29] = 0x801FFF00;
    other.cop0[PSX_COP0_SR] = 0x0000040C;
    psx_save_context_to_tcb(&other, kTcb1, 0x80040000);
    psx_scheduler_set_return_tcb(kTcb1);
    ram_write(kTcb0 + 0x88, 0x80010000);
    psx_scheduler_run(&cpu);
    EXPECT_EQ(g_dispatched, std::vector<uint32_t>({0x80010000, 0x80040000}));
    EXPECT_EQ(ram_read(kPcb), kTcb1);
    EXPECT_EQ(psx_scheduler_return_tcb(), 0u);
    EXPECT_EQ(cpu.r[29], 0x801FFF00u);
    EXPECT_EQ(cpu.r[26], 0x80040000u);
    const PsxSchedEscapeRecord& rec = g_sched_escape_ring[0];
    EXPECT_EQ(g_sched_escape_ring_seq, 1u);
    EXPECT_EQ(rec.kind, 1u);
    EXPECT_EQ(rec.first_tcb, kTcb1);
    EXPECT_EQ(rec.second_tcb, kTcb1);
}

TEST_F(Scheduler, InvalidCurrentTcbFallsBackToTheCpuPc) {
    for (uint32_t current : {kArray + 100, kArray + 4 * 192, kArray - 192}) {
        g_dispatched.clear();
        kernel_with_threads(current);
        ram_write(current + 0x88, 0x80099990);
        cpu.pc = 0x80010000;
        psx_scheduler_run(&cpu);
        EXPECT_EQ(g_dispatched, std::vector<uint32_t>({0x80010000})) << std::hex << current;
    }
}

TEST_F(Scheduler, TcbSaveAndRestoreRoundTrip) {
    kernel_with_threads(kTcb0);
    for (uint32_t i = 1; i < 32; ++i) cpu.r[i] = 0x1000 + i;
    cpu.hi = 0xAAAA;
    cpu.lo = 0xBBBB;
    cpu.cop0[PSX_COP0_SR] = 0x40000F3F;
    cpu.cop0[PSX_COP0_CAUSE] = 0x00000020;
    psx_save_context_to_tcb(&cpu, kTcb1, 0x80055550);
    EXPECT_EQ(ram_read(kTcb1 + 0x94), 0x40000F3Cu);  // bits 3..0 pushed into 5..2
    EXPECT_EQ(ram_read(kTcb1 + 8 + 4 * 26), 0u);     // k0 is never written
    CPUState restored = cpu;
    for (uint32_t i = 1; i < 32; ++i) restored.r[i] = 0;
    restored.r[26] = 0x77;
    i_stat = 0x4;
    i_mask = 0x4;
    psx_irq_set_cause_ptr(&restored.cop0[PSX_COP0_CAUSE]);
    EXPECT_EQ(psx_restore_context_from_tcb(&restored, kTcb1), 0x80055550u);
    EXPECT_EQ(restored.r[26], 0x80055550u);
    for (uint32_t i = 1; i < 32; ++i) {
        if (i == 26) continue;
        EXPECT_EQ(restored.r[i], 0x1000 + i) << i;
    }
    EXPECT_EQ(restored.hi, 0xAAAAu);
    EXPECT_EQ(restored.lo, 0xBBBBu);
    EXPECT_EQ(restored.cop0[PSX_COP0_SR], 0x40000F0Fu);  // popped; bits 5..4 cleared
    EXPECT_EQ(restored.cop0[PSX_COP0_CAUSE], 0x00000420u);  // IP2 follows the controller
    EXPECT_EQ(g_thread_ctx_ring_seq, 2u);
    EXPECT_EQ(g_thread_ctx_ring[1].kind, 1);
    EXPECT_EQ(psx_tcb_state(&cpu, kTcb1), ram_read(kTcb1));
    EXPECT_EQ(psx_tcb_state(&cpu, kTcb1 + 4), 0u);
    i_stat = 0;
    i_mask = 0;
}

TEST_F(Scheduler, SnapshotSection) {
    kernel_with_threads(kTcb0);
    uint8_t section[16];
    psx_scheduler_set_return_tcb(kTcb1);
    psx_scheduler_snapshot_write(section, 16);
    EXPECT_EQ(section[0] | (section[1] << 8) | (section[2] << 16) | (section[3] << 24), static_cast<int>(kTcb1));
    EXPECT_EQ(psx_scheduler_snapshot_validate(section, 16, g_ram), 1);
    EXPECT_EQ(psx_scheduler_snapshot_validate(section, 15, g_ram), 0);
    uint8_t bad[16];
    std::memcpy(bad, section, 16);
    bad[9] = 1;
    EXPECT_EQ(psx_scheduler_snapshot_validate(bad, 16, g_ram), 0);
    uint8_t zero[16] = {};
    EXPECT_EQ(psx_scheduler_snapshot_validate(zero, 16, nullptr), 1);  // no RAM needed
    uint8_t outside[16] = {};
    outside[1] = 0x20;  // 0x2000: past the TCB array
    EXPECT_EQ(psx_scheduler_snapshot_validate(outside, 16, g_ram), 0);
    EXPECT_EQ(psx_scheduler_snapshot_read(outside, 16, &cpu), 0);
    EXPECT_EQ(psx_scheduler_return_tcb(), kTcb1);
    g_sched_escape = {2, 0, 0x80010000};
    psx_scheduler_set_return_tcb(0);
    EXPECT_EQ(psx_scheduler_snapshot_read(section, 16, &cpu), 1);
    EXPECT_EQ(psx_scheduler_return_tcb(), kTcb1);
    EXPECT_EQ(g_sched_escape.code, 0u);
    EXPECT_EQ(g_sched_escape.resume_pc, 0u);
}

uint32_t g_recovered = 0;
int recover(CPUState*, uint32_t* pc) {
    if (g_recovered != 0) return 0;
    g_recovered = 1;
    *pc = 0x80060000;
    return 1;
}

TEST_F(Scheduler, NullPcRecoveryResumesOnce) {
    g_recovered = 0;
    psx_scheduler_set_null_pc_recovery_hook(recover);
    cpu.pc = 0x80010000;
    psx_scheduler_run(&cpu);
    EXPECT_EQ(g_dispatched, std::vector<uint32_t>({0x80010000, 0x80060000}));
    psx_scheduler_set_null_pc_recovery_hook(nullptr);
}

int g_resets = 0;
void count_reset() { ++g_resets; }
std::vector<uint32_t> g_flushes;
void overlay_flush(uint32_t arg) { g_flushes.push_back(arg); }

TEST_F(Scheduler, EscapeResetHookRunsAfterEveryJump) {
    g_flushes.clear();
    g_resets = 0;
    psx_scheduler_set_escape_reset_hook(count_reset);
    cpu.pc = 0x80010000;
    g_step = [](CPUState*, uint32_t pc) {
        g_overlay_flush_pending_cycles = overlay_flush;  // a native unit was running
        if (pc == 0x80010000) psx_scheduler_resume_at(0x80020000);
        if (pc == 0x80020000) psx_request_return_to_lobby();
    };
    psx_scheduler_run(&cpu);
    g_step = nullptr;
    EXPECT_EQ(g_resets, 2);
    EXPECT_EQ(g_flushes, std::vector<uint32_t>({0, 0}));
    EXPECT_EQ(g_overlay_flush_pending_cycles, nullptr);
    psx_scheduler_set_escape_reset_hook(nullptr);
}

std::vector<uint32_t> g_notes;
void note(uint32_t kind, uint32_t pc, uint32_t word) { g_notes.insert(g_notes.end(), {kind, pc, word}); }

TEST_F(Scheduler, RfeResumeNotesTheSiteAndResumesThroughTheLoop) {
    g_notes.clear();
    // The current TCB is peeked from the bus's own RAM, not through the CPUState accessors.
    uint8_t* ram = memory_get_ram_ptr();
    const uint32_t pcb = 0x300;
    const uint32_t current = 0x2000;
    std::memcpy(ram + 0x108, &pcb, 4);
    std::memcpy(ram + pcb, &current, 4);
    psx_scheduler_set_note_hook(note);
    cpu.pc = 0x80010000;
    g_step = [](CPUState* c, uint32_t pc) {
        if (pc == 0x80010000) psx_scheduler_rfe_resume(c, 0x80070000, 0xABC);
    };
    psx_scheduler_run(&cpu);
    g_step = nullptr;
    EXPECT_EQ(g_dispatched, std::vector<uint32_t>({0x80010000, 0x80070000}));
    EXPECT_EQ(g_notes, std::vector<uint32_t>({7, 0x80070000, 0xABC}));
    ASSERT_EQ(g_sched_escape_ring_seq, 1u);
    EXPECT_EQ(g_sched_escape_ring[0].kind, 2u);
    EXPECT_EQ(g_sched_escape_ring[0].first_tcb, current);
    EXPECT_EQ(g_sched_escape_ring[0].target_pc, 0x80070000u);
    EXPECT_EQ(g_sched_escape_ring[0].cpu_pc, 0x80010000u);
    psx_scheduler_set_note_hook(nullptr);
}

// Fatal paths: the crash report lands in psx_crash.txt of the working folder.
class SchedulerFatal : public Scheduler {
protected:
    void SetUp() override {
        Scheduler::SetUp();
        inside_.emplace(scratch_.path());
    }
    void TearDown() override {
        inside_.reset();
        Scheduler::TearDown();
    }
    static std::string crash_line() {
        std::ifstream f("psx_crash.txt");
        std::string line;
        std::getline(f, line);
        return line;
    }

    testsupport::ScratchDir scratch_{"scheduler_fatal"};
    std::optional<testsupport::ScopedChdir> inside_;
};

TEST_F(SchedulerFatal, ResumeAtNonDispatchablePcs) {
    EXPECT_EXIT(psx_scheduler_resume_at(0), ::testing::ExitedWithCode(1), "");
    EXPECT_EQ(crash_line(), "savestate restore: non-dispatchable resume PC 0x00000000");
    EXPECT_EXIT(psx_scheduler_resume_at(PSX_EXCEPTION_SENTINEL), ::testing::ExitedWithCode(1), "");
    EXPECT_EQ(crash_line(), "savestate restore: non-dispatchable resume PC 0x80000048");
}

TEST_F(SchedulerFatal, StructuredFatalEscape) {
    cpu.pc = 0x80010000;
    g_step = [](CPUState*, uint32_t) {
        g_sched_escape.code = PSX_SCHED_FATAL;
        longjmp(g_scheduler_jmpbuf, 1);
    };
    EXPECT_EXIT(psx_scheduler_run(&cpu), ::testing::ExitedWithCode(1), "");
    g_step = nullptr;
    EXPECT_EQ(crash_line(), "scheduler: structured FATAL escape");
}

TEST_F(SchedulerFatal, TcbWithZeroResumePc) {
    kernel_with_threads(kTcb1);
    EXPECT_EXIT(psx_scheduler_run(&cpu), ::testing::ExitedWithCode(1), "");
    EXPECT_EQ(crash_line(), "scheduler: TCB 0x000010C0 has non-dispatchable resume PC 0x00000000");
}

TEST_F(SchedulerFatal, SentinelInATcb) {
    EXPECT_EXIT(psx_save_context_to_tcb(&cpu, kTcb0, PSX_EXCEPTION_SENTINEL), ::testing::ExitedWithCode(1), "");
    EXPECT_EQ(crash_line(),
              "fatal: exception sentinel 0x80000048 persisted in TCB 0x00001000 resume PC (save_context_to_tcb)");
    ram_write(kTcb0 + 0x88, PSX_EXCEPTION_SENTINEL);
    EXPECT_EXIT(psx_restore_context_from_tcb(&cpu, kTcb0), ::testing::ExitedWithCode(1), "");
    EXPECT_EQ(crash_line(),
              "fatal: exception sentinel 0x80000048 persisted in TCB 0x00001000 resume PC (restore_context_from_tcb)");
}

void halt_with_3(const char* message) {
    std::fprintf(stderr, "halted: %s\n", message);
    std::_Exit(3);
}

TEST_F(SchedulerFatal, CrashReportGoesThroughTheRegisteredHalt) {
    psx_set_fatal_halt_hook(halt_with_3);
    EXPECT_EXIT(psx_scheduler_resume_at(0), ::testing::ExitedWithCode(3),
                "halted: savestate restore: non-dispatchable resume PC 0x00000000");
    psx_set_fatal_halt_hook(nullptr);
}

}  // namespace

}  // namespace scheduler_test
