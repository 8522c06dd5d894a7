// Idle skip: the loop detector fed with synthetic passes, and a guest polling program run with and
// without it to the same registers, RAM and cycle counts at every interrupt.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "guest/guest.h"
#include "guest/idle_poll.h"
#include "tests/runtime/clock/guest_run_fixture.h"
#include "tests/runtime/memory/memory_fixture.h"
#include "runtime/bios/bios_registry.h"
#include "runtime/clock/clock.h"
#include "runtime/clock/idle_skip.h"
#include "runtime/clock/vblank_clock.h"
#include "runtime/exceptions/exception.h"
#include "runtime/exceptions/interrupts.h"
#include "runtime/interpreter/dispatcher.h"
#include "runtime/memory/memory.h"
#include "runtime/memory/mmio.h"
#include "support/machine/guest_machine.h"
#include "support/machine/machine_reset.h"

namespace idle_skip_test {

namespace {

constexpr uint32_t kLoop = 0x80012340u;
constexpr uint32_t kCounter = 0x80100000u;

class IdleSkip : public ::testing::Test {
protected:
    void SetUp() override {
        memtest::boot();
        interrupts_init();
        std::memset(&cpu, 0, sizeof cpu);
        memory_install_cpu_accessors(&cpu);
        g_idle_skip_enabled = 1;
        g_idle_skip_ext = 0;
    }

    // One pass of the loop: its cost, then the check at its head.
    void pass(uint32_t cycles) {
        psx_advance_cycles(cycles);
        psx_idle_note_check(&cpu, kLoop);
    }

    // Passes of `cycles` until a skip happens or `limit` passes ran; the passes it took, or -1.
    int passes_until_skip(uint32_t cycles, int limit) {
        const uint64_t skips = g_idle_skip_count;
        for (int i = 1; i <= limit; ++i) {
            pass(cycles);
            if (g_idle_skip_count != skips) return i;
        }
        return -1;
    }

    // Cycles from the count to the next enabled-interrupt event.
    static uint32_t effective_distance() {
        return psx_idle_cycles_to_next_observable_event() - uint32_t(psx_get_cycle_count() - psx_cycles_device_time());
    }

    CPUState cpu;
};

TEST_F(IdleSkip, FlagLoopSkipsWholePassesToTheNextEvent) {
    const uint64_t skips = g_idle_skip_count;
    EXPECT_EQ(passes_until_skip(20, 5), -1) << "two visits arm, then three passes prove the shape";
    const uint32_t distance = effective_distance();
    const uint64_t before = psx_get_cycle_count();
    pass(20);  // the fourth identical pass
    const uint64_t skipped = psx_get_cycle_count() - before - 20;
    ASSERT_EQ(g_idle_skip_count, skips + 1);
    const uint32_t left = distance - 20;
    EXPECT_EQ(skipped, uint64_t((left + 19) / 20) * 20) << "the fewest whole passes that reach the event";
    EXPECT_NE(i_stat & 1u, 0u) << "the vertical blank came";
    EXPECT_EQ(g_idle_skip_last_pc, kLoop);
    EXPECT_EQ(g_idle_skip_last_quantum, 20u);
}

TEST_F(IdleSkip, EventWithinOnePassIsNotSkippedTo) {
    const uint64_t skips = g_idle_skip_count;
    psx_advance_cycles(effective_distance() - (20 * 6 + 10));
    // Five passes bring the count to 30 cycles before the edge; the sixth check would skip.
    EXPECT_EQ(passes_until_skip(20, 5), -1);
    ASSERT_EQ(effective_distance(), 30u);
    pass(20);
    EXPECT_EQ(g_idle_skip_count, skips);
}

TEST_F(IdleSkip, CountdownRegisterIsLeftAtOne) {
    cpu.r[8] = 30;
    const uint64_t skips = g_idle_skip_count;
    for (int i = 0; i < 6; ++i) {
        --cpu.r[8];
        pass(16);
    }
    ASSERT_EQ(g_idle_skip_count, skips + 1);
    EXPECT_EQ(cpu.r[8], 1u);
}

TEST_F(IdleSkip, PassesThatBreakTheShapeAreNeverSkipped) {
    struct Case {
        const char* what;
        void (*between)(int pass);
    };
    const Case cases[] = {
        {"a device register read", [](int) { ++g_mmio_access_count; }},
        {"two stores", [](int) { g_guest_store_count += 2; }},
        {"a store outside the counter sites", [](int) { psx_write_word(kCounter, 5); }},
        {"two registers change", [](int pass) { (void)pass; }},
        {"LO changes", [](int) {}},
        {"a changing cost", [](int pass) { psx_advance_cycles(pass & 1); }},
    };
    for (const Case& c : cases) {
        SetUp();
        psx_idle_skip_reset_detector();
        const uint64_t skips = g_idle_skip_count;
        for (int i = 0; i < 12; ++i) {
            c.between(i);
            if (std::strcmp(c.what, "two registers change") == 0) {
                --cpu.r[8];
                --cpu.r[9];
            }
            if (std::strcmp(c.what, "LO changes") == 0) ++cpu.lo;
            pass(20);
        }
        EXPECT_EQ(g_idle_skip_count, skips) << c.what;
    }
}

TEST_F(IdleSkip, SkipBeyondTheLimitIsNotMade) {
    const uint32_t frame = g_psx_vblank_cycles;
    g_psx_vblank_cycles = 2400000;  // a frame far longer than the longest skip
    psx_advance_cycles(1);
    EXPECT_EQ(passes_until_skip(32768, 8), -1);
    psx_advance_cycles(effective_distance() - 1000000);
    EXPECT_NE(passes_until_skip(20, 8), -1) << "the same loop a million cycles before the event skips";
    g_psx_vblank_cycles = frame;
}

TEST_F(IdleSkip, AuditedOnlyIgnoresOtherCheckPointsAndKeepsTheTrackerOff) {
    int tracker = 1;
    uint32_t address = 0xFFFFFFFFu, value = 0;
    psx_idle_skip_set_store_tracker(&tracker, &address, &value);
    const uint32_t sites[] = {kLoop + 8};
    psx_idle_skip_set_store_counter_sites(sites, 1);
    psx_idle_skip_set_audited_only(1);
    EXPECT_EQ(tracker, 0);
    tracker = 1;
    EXPECT_EQ(passes_until_skip(20, 12), -1);
    EXPECT_EQ(tracker, 0);
}

TEST_F(IdleSkip, CounterSiteLoopCountsItsRamWordDown) {
    g_idle_skip_ext = 1;
    psx_idle_skip_set_host_writer(psx_host_write_word);
    psx_idle_skip_set_store_tracker(&g_psx_track_last_store, &g_guest_last_store_addr, &g_guest_last_store_val);
    const uint32_t sites[] = {kLoop};
    psx_idle_skip_set_store_counter_sites(sites, 1);
    psx_write_word(kCounter, 500);
    const uint64_t skips = g_idle_skip_count;
    uint64_t before = 0;
    for (int i = 0; i < 6; ++i) {
        psx_write_word(kCounter, psx_read_word(kCounter) - 1);
        before = psx_get_cycle_count();
        pass(24);
        if (i == 0) {
            EXPECT_EQ(g_psx_track_last_store, 1) << "the tracker records the counter stores";
        }
    }
    ASSERT_EQ(g_idle_skip_count, skips + 1);
    EXPECT_EQ(psx_read_word(kCounter), 1u) << "skipped up to leaving the counter at 1";
    EXPECT_EQ(psx_get_cycle_count() - before, 24u + uint64_t(494 - 1) * 24);
    g_psx_track_last_store = 0;
}

// ---- the guest polling program ----

struct InterruptRecord {
    uint64_t cycle;  // since the program started
    uint32_t epc;
    uint32_t r[32];
};

std::vector<InterruptRecord> g_records;

// The code module's dispatch: records the machine as the interrupt found it, then interprets the
// handler until its RFE ends the delivery.
uint64_t g_run_start = 0;

void record_and_interpret(CPUState* cpu, uint32_t pc) {
    InterruptRecord record = {psx_get_cycle_count() - g_run_start, cpu->cop0[PSX_COP0_EPC], {}};
    std::memcpy(record.r, cpu->r, sizeof record.r);
    g_records.push_back(record);
    testsupport::interpret_handler(cpu, pc);
}

const PsxBiosImage kImage = {};
const PsxBiosBackend kInterpreterBackend = {&kImage, record_and_interpret, nullptr, nullptr, 0, nullptr, 0, nullptr};

struct GuestRun {
    std::vector<InterruptRecord> interrupts;
    uint64_t end_cycle;  // since the program started
    uint32_t r[32];
    uint32_t count, left, ran_out;
};

void run_idle_poll(bool idle_skip, GuestRun* out) {
    g_records.clear();
    CPUState cpu;
    clocktest::boot_for_guest_run(cpu);  // both runs start from the same machine
    psx_bios_activate(&kInterpreterBackend);
    psx_idle_skip_reset_detector();
    g_idle_skip_enabled = idle_skip ? 1 : 0;
    const testsupport::GuestProgram program = testsupport::load_guest_program("idle_poll");
    g_run_start = psx_get_cycle_count();
    ASSERT_NO_FATAL_FAILURE(testsupport::run_guest_to_halt(cpu, program, 20000));
    out->interrupts = g_records;
    out->end_cycle = psx_get_cycle_count() - g_run_start;
    std::memcpy(out->r, cpu.r, sizeof out->r);
    out->count = testsupport::guest_word(IDLE_COUNT_ADDR);
    out->left = testsupport::guest_word(IDLE_LEFT_ADDR);
    out->ran_out = testsupport::guest_word(IDLE_RAN_OUT_ADDR);
}

TEST(IdleSkipGuest, PollingLoopsEndAsIfEveryPassHadRun) {
    if (!PSXZORV_HAVE_GUEST) GTEST_SKIP() << "guest programs were not built (no cross compiler)";
    GuestRun run, skipped;
    ASSERT_NO_FATAL_FAILURE(run_idle_poll(false, &run));
    const uint64_t skips = g_idle_skip_count, skipped_cycles = g_idle_skip_cycles;
    ASSERT_NO_FATAL_FAILURE(run_idle_poll(true, &skipped));
    EXPECT_GE(g_idle_skip_count - skips, 2u) << "both waiting loops were skipped";
    EXPECT_GT(g_idle_skip_cycles - skipped_cycles, 500000u);

    ASSERT_EQ(run.count, 2u);
    EXPECT_GT(run.left, 0u) << "the interrupt ended the long countdown";
    EXPECT_EQ(run.ran_out, 0u);
    ASSERT_EQ(run.interrupts.size(), 2u);
    ASSERT_EQ(skipped.interrupts.size(), run.interrupts.size());
    for (size_t i = 0; i < run.interrupts.size(); ++i) {
        EXPECT_EQ(skipped.interrupts[i].cycle, run.interrupts[i].cycle) << "interrupt " << i;
        EXPECT_EQ(skipped.interrupts[i].epc, run.interrupts[i].epc) << "interrupt " << i;
        for (int reg = 1; reg < 32; ++reg)
            EXPECT_EQ(skipped.interrupts[i].r[reg], run.interrupts[i].r[reg]) << "interrupt " << i << " r" << reg;
    }
    EXPECT_EQ(skipped.count, run.count);
    EXPECT_EQ(skipped.left, run.left);
    EXPECT_EQ(skipped.ran_out, run.ran_out);
    EXPECT_EQ(skipped.end_cycle, run.end_cycle);
    for (int reg = 1; reg < 32; ++reg) EXPECT_EQ(skipped.r[reg], run.r[reg]) << "r" << reg;
}

}  // namespace

}  // namespace idle_skip_test
