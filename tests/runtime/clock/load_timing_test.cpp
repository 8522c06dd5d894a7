// Timed loads: region costs, the split around the read, the load-delay window and the switches.
#include <gtest/gtest.h>

#include <cstdlib>

#include "runtime/clock/clock_scale.h"
#include "runtime/clock/cycle_charge.h"
#include "runtime/clock/load_timing.h"
#include "runtime/dma/dma_read_wait.h"
#include "runtime/trace/lockstep.h"
#include "tests/runtime/timing_fixture.h"

namespace load_timing_test {

namespace {

using timingtest::g_cdrom_read_device_time;
using timingtest::g_read_at;

enum class Op { Word, Half, Byte, TimingOnly, Lwc2 };

uint32_t run(Op op, CPUState* cpu, uint32_t address, uint32_t dest = 8, uint32_t mask = 0) {
    switch (op) {
    case Op::Word: return psx_cyc_load_word_slow(cpu, address, dest, mask);
    case Op::Half: return psx_cyc_load_half_slow(cpu, address, dest, mask);
    case Op::Byte: return psx_cyc_load_byte(cpu, address, dest, mask);
    case Op::TimingOnly: psx_cyc_load_word_timing_only(cpu, address, dest, mask); return 0;
    case Op::Lwc2: return psx_cyc_lwc2_read(cpu, address);
    }
    return 0;
}

struct CostCase {
    const char* what;
    Op op;
    uint32_t address;
    uint32_t before;  // charged before the device read, base cycle included (0: no device notes the read)
    uint32_t total;   // base cycle included
    uint32_t pending; // pending delay left for the load's register
};

class LoadTiming : public timingtest::Machine {
protected:
    void expect_costs(const CostCase* cases, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            const CostCase& c = cases[i];
            cpu = timingtest::idle_cpu();
            if (c.op == Op::Lwc2) cpu.read_fudge = 32;  // LWC2 has no prologue: nothing pending
            g_read_at = UINT64_MAX;
            const uint64_t start = psx_get_cycle_count();
            run(c.op, &cpu, c.address);
            EXPECT_EQ(psx_get_cycle_count() - start, c.total) << c.what;
            if (c.before != 0 && c.before != c.total) {
                ASSERT_NE(g_read_at, UINT64_MAX) << c.what;
                EXPECT_EQ(g_read_at - start, c.before) << c.what;
            }
            EXPECT_EQ(cpu.ld_absorb, c.pending) << c.what;
        }
    }
};

TEST_F(LoadTiming, RegionCostsWithNothingPending) {
    const CostCase cases[] = {
        {"RAM word", Op::Word, 0x80001000, 8, 8, 5},
        {"RAM mirror half", Op::Half, 0x00601002, 8, 8, 5},
        {"RAM byte", Op::Byte, 0xA0001003, 8, 8, 5},
        {"scratchpad", Op::Word, 0x1F800010, 1, 1, 0},
        {"BIOS ROM", Op::Word, 0xBFC00100, 5, 5, 2},
        {"SPU word", Op::Word, 0x1F801C00, 39, 41, 38},
        {"SPU half", Op::Half, 0x1F801C02, 19, 21, 18},
        {"CD-ROM byte", Op::Byte, 0x1F801801, 9, 11, 8},
        {"CD-ROM word", Op::Word, 0x1F801800, 27, 29, 26},
        {"GPUSTAT", Op::Word, 0x1F801814, 4, 6, 3},
        {"I/O without wait", Op::Word, 0x1F801200, 0, 5, 2},
        {"expansion 2", Op::Byte, 0x1F802041, 0, 5, 2},
        {"cache control", Op::Word, 0xFFFE0130, 5, 5, 2},
        {"timing only, CD-ROM", Op::TimingOnly, 0x1F801800, 29, 29, 26},
        {"LWC2 RAM", Op::Lwc2, 0x80001000, 6, 6, 4},
        {"LWC2 SPU", Op::Lwc2, 0x1F801C00, 38, 39, 37},
    };
    expect_costs(cases, std::size(cases));
}

TEST_F(LoadTiming, TimingOnlyReadsNothing) {
    cpu = timingtest::idle_cpu();
    psx_cyc_load_word_timing_only(&cpu, 0x1F801814, 8, 0);
    EXPECT_EQ(g_read_at, UINT64_MAX);
    EXPECT_EQ(cpu.ld_which, 8u);
}

TEST_F(LoadTiming, ValuesComeThroughTheBus) {
    psx_write_word(0x80002000, 0xCAFEF00D);
    EXPECT_EQ(psx_cyc_load_word_slow(&cpu, 0x80002000, 8, 0), 0xCAFEF00Du);
    EXPECT_EQ(psx_cyc_load_word(&cpu, 0x00202000, 8, 0), 0xCAFEF00Du);  // RAM mirror
    EXPECT_EQ(psx_cyc_load_half_slow(&cpu, 0x80002002, 8, 0), 0xCAFEu);
    EXPECT_EQ(psx_cyc_load_byte(&cpu, 0x80002001, 8, 0), 0xF0u);
    EXPECT_EQ(psx_cyc_lwc2_read(&cpu, 0xA0002000), 0xCAFEF00Du);
    EXPECT_EQ(psx_cyc_load_word_slow(&cpu, 0xBFC00000, 8, 0), memtest::rom_word(0));
    EXPECT_EQ(psx_cyc_load_half_slow(&cpu, 0x1F801C00, 8, 0), 0x5566u);
}

TEST_F(LoadTiming, BackToBackLoadsPayNoStartPenalty) {
    struct Step {
        uint32_t dest;
        uint32_t charged;
    };
    // The second load begins while the first is pending; the third replaces its own register's load.
    const Step steps[] = {{5, 8}, {6, 6}, {6, 6}};
    for (const Step& s : steps) {
        EXPECT_EQ(charged([&] { psx_cyc_load_word_slow(&cpu, 0x80001000, s.dest, 0); }), s.charged) << s.dest;
        EXPECT_EQ(cpu.ld_which, s.dest);
    }
}

// One instruction that is not a load, as translated code runs it: its base cycle, the windows of
// the registers it reads cleared, then the pending load committed.
void step(CPUState* cpu, uint32_t reads = 0) {
    psx_cyc_base(cpu);
    for (uint32_t i = 1; i < 32; ++i) {
        if (reads & (1u << i)) cpu->read_absorb[i] = 0;
    }
    const uint32_t p = cpu->ld_which;
    cpu->read_absorb[p] = static_cast<uint8_t>(cpu->ld_absorb);
    cpu->read_fudge = static_cast<uint8_t>(p);
    cpu->read_absorb_which |= p & 0x1F;
    cpu->ld_which = 32;
}

TEST_F(LoadTiming, LoadDelayWindowAbsorbsIndependentInstructionsAndStallsAConsumer) {
    struct Case {
        const char* what;
        uint32_t consumer_at;   // index of the step that reads r5 (0 = none)
        uint32_t charges[8];    // per step after the load
    };
    const Case cases[] = {
        // The step after the load commits it; its five cycles then run five instructions free.
        {"independent", 0, {1, 0, 0, 0, 0, 0, 1, 1}},
        // Reading r5 early ends the window: every later instruction pays again.
        {"consumer", 2, {1, 0, 0, 1, 1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        cpu = timingtest::idle_cpu();
        EXPECT_EQ(charged([&] { psx_cyc_load_word_slow(&cpu, 0x80001000, 5, 0); }), 8u) << c.what;
        for (uint32_t i = 0; i < 8; ++i) {
            const uint32_t reads = (c.consumer_at != 0 && i == c.consumer_at) ? 1u << 5 : 0;
            EXPECT_EQ(charged([&] { step(&cpu, reads); }), c.charges[i]) << c.what << " step " << i;
        }
    }
}

TEST_F(LoadTiming, SourceRegistersLoseTheirWindowButR0IsIgnored) {
    cpu.read_absorb[0] = 9;
    cpu.read_absorb[3] = 4;
    cpu.read_absorb[7] = 4;
    cpu.read_absorb_which = 0;
    psx_cyc_load_word_slow(&cpu, 0x80001000, 8, (1u << 0) | (1u << 3));
    EXPECT_EQ(cpu.read_absorb[3], 0u);
    EXPECT_EQ(cpu.read_absorb[7], 4u);
    // The window slot 0 absorbed the base cycle, then the load closed it.
    EXPECT_EQ(cpu.read_absorb[0], 0u);
}

TEST_F(LoadTiming, DmaWaitIsAddedToTheAccess) {
    g_dma_cpu_read_wait = 4;
    EXPECT_EQ(charged([&] { psx_cyc_load_word(&cpu, 0x80001000, 8, 0); }), 12u);
    EXPECT_EQ(cpu.ld_absorb, 9u);
    // The slow path folds the charge in at once.
    EXPECT_EQ(g_psx_cyc_batch, 0u);
}

TEST_F(LoadTiming, FastPathChargesThroughTheBatch) {
    const uint64_t folded = psx_cycle_count;
    EXPECT_EQ(charged([&] { psx_cyc_load_word(&cpu, 0x80001000, 8, 0); }), 8u);
    EXPECT_EQ(psx_cycle_count, folded);
    EXPECT_EQ(g_psx_cyc_batch, 8u);
    EXPECT_EQ(cpu.ld_absorb, 5u);
    EXPECT_EQ(cpu.ld_which, 8u);
    EXPECT_EQ(charged([&] { psx_cyc_load_word(&cpu, 0x80001000, 9, 0); }), 6u);
}

// The fast path's base cycle (1) and RAM cost (7, nothing pending) go in as the batched charge
// takes them: unscaled into a registered local accumulator; scaled with batching into the batch,
// passing the accumulator by; scaled without batching folded in at once.
TEST_F(LoadTiming, FastPathChargesAsTheBatchedChargeInEveryClockState) {
    struct Case {
        const char* what;
        uint32_t divisor;
        int scaled_batching;
        uint32_t accumulated;
        uint32_t batched;
        uint64_t folded;  // guest cycles already in the count
    };
    const Case cases[] = {
        {"unscaled", 1, 0, 8, 0, 0},
        {"divisor 2, batched", 2, 1, 0, 4, 0},
        {"divisor 2, at once", 2, 0, 0, 0, 4},
    };
    for (const Case& c : cases) {
        psx_guest_cycle_scale_reset_for_test();
        psx_cycles_reset_for_boot();
        psx_devices_service_to_now();
        psx_guest_cycle_scale_set(c.divisor);
        g_psx_gcs_batch = c.scaled_batching;
        uint32_t acc = 0;
        g_psx_cyc_local_acc = &acc;
        cpu = timingtest::idle_cpu();
        const uint64_t start = psx_cycle_count;
        psx_cyc_load_word(&cpu, 0x80001000, 8, 0);
        EXPECT_EQ(acc, c.accumulated) << c.what;
        EXPECT_EQ(g_psx_cyc_batch, c.batched) << c.what;
        EXPECT_EQ(psx_cycle_count - start, c.folded) << c.what;
        EXPECT_EQ(g_psx_gcs_frac, 0u) << c.what << ": the base cycle's half is carried into the access";
        g_psx_cyc_local_acc = nullptr;
    }
    psx_guest_cycle_scale_reset_for_test();
    psx_cycles_reset_for_boot();
}

TEST_F(LoadTiming, FastPathLeavesOtherRegionsToTheSlowPath) {
    struct Case {
        uint32_t address;
        uint32_t charged;
    };
    for (const Case& c : {Case{0x1F800000, 1}, Case{0xBFC00000, 5}, Case{0x1F801814, 6}, Case{0xFFFE0130, 5}}) {
        cpu = timingtest::idle_cpu();
        EXPECT_EQ(charged([&] { psx_cyc_load_word(&cpu, c.address, 8, 0); }), c.charged) << std::hex << c.address;
    }
}

int g_watch_on = 1;
uint32_t g_watched_address = 0;
uint32_t g_watched_value = 0;

TEST_F(LoadTiming, FastPathReportsToTheRamReadWatch) {
    memory_set_ram_read_watch_hook(&g_watch_on, [](uint32_t p, uint32_t v) {
        g_watched_address = p;
        g_watched_value = v;
    });
    psx_write_word(0x80003000, 0x600D);
    EXPECT_EQ(psx_cyc_load_word(&cpu, 0x80203000, 8, 0), 0x600Du);
    EXPECT_EQ(g_watched_address, 0x3000u);
    EXPECT_EQ(g_watched_value, 0x600Du);
    memory_set_ram_read_watch_hook(nullptr, nullptr);
}

// A CD-ROM byte load (status polling) pays the same whatever state the clock is in: the base cycle
// (unless the window absorbs it), 6 + 2 + DMA wait up to the read with 2 more when nothing was
// pending, then 2 after the read; the charges left open before it are folded in before the read.
TEST_F(LoadTiming, DriveByteLoadCostsTheSameInEveryClockState) {
    static uint32_t acc = 0;
    struct Case {
        const char* what;
        void (*set)(CPUState* cpu);
        uint32_t before;   // up to the read, base cycle included
        uint32_t total;
        uint32_t pending;
    };
    const Case cases[] = {
        {"plain", [](CPUState*) {}, 9, 11, 8},
        {"open batch", [](CPUState*) { g_psx_cyc_batch = 5, g_psx_cyc_batch_limit = 64; }, 9, 11, 8},
        {"deferred batch", [](CPUState*) { g_psx_cyc_batch = 5, g_psx_cyc_bb_defer = 1; }, 9, 11, 8},
        {"base cycle absorbed", [](CPUState* c) { c->read_absorb[0] = 3; }, 8, 10, 8},
        {"load in flight", [](CPUState* c) { c->ld_which = 5, c->ld_absorb = 4; }, 7, 9, 8},
        {"DMA wait", [](CPUState*) { g_dma_cpu_read_wait = 4; }, 13, 15, 12},
        {"local accumulator", [](CPUState*) { acc = 7, g_psx_cyc_local_acc = &acc; }, 9, 11, 8},
        {"conservative stepping", [](CPUState*) { g_event_step_conservative = 1; }, 9, 11, 8},
        {"in a service pass", [](CPUState*) { psx_in_device_service = 1; }, 9, 11, 8},
    };
    for (const Case& c : cases) {
        cpu = timingtest::idle_cpu();
        c.set(&cpu);
        const uint64_t start = psx_get_cycle_count();
        EXPECT_EQ(psx_cyc_load_byte(&cpu, 0xBF801803, 8, 0), 0x44u) << c.what;
        EXPECT_EQ(g_read_at - start, c.before) << c.what;
        EXPECT_EQ(psx_get_cycle_count() - start, c.total) << c.what;
        EXPECT_EQ(cpu.ld_absorb, c.pending) << c.what;
        EXPECT_EQ(cpu.ld_which, 8u) << c.what;
        g_psx_cyc_local_acc = nullptr;
        psx_cyc_batch_flush();
        g_psx_cyc_bb_defer = 0;
        g_dma_cpu_read_wait = 0;
        g_event_step_conservative = 0;
        psx_in_device_service = 0;
    }
}

// The load's window bookkeeping is that of every timed load: the window slot absorbs the base
// cycle, the source registers' windows end, the load in flight is committed into its register's
// byte, and the window moves to slot (slot OR register), which the load then closes.
TEST_F(LoadTiming, DriveByteLoadCommitsTheLoadInFlight) {
    cpu.read_absorb[3] = 4;
    cpu.read_absorb[7] = 4;
    cpu.read_absorb[2] = 2;
    cpu.read_absorb_which = 2;
    cpu.ld_which = 6;
    cpu.ld_absorb = 5;
    psx_cyc_load_byte(&cpu, 0x1F801800, 9, (1u << 3) | 1u);
    EXPECT_EQ(cpu.read_absorb[3], 0u);
    EXPECT_EQ(cpu.read_absorb[7], 4u);
    EXPECT_EQ(cpu.read_absorb[2], 1u) << "absorbed the base cycle";
    EXPECT_EQ(cpu.read_absorb[6], 0u) << "committed, then closed as the window's slot";
    EXPECT_EQ(cpu.read_fudge, 6u);
    EXPECT_EQ(cpu.read_absorb_which, 0u);
    EXPECT_EQ(cpu.ld_which, 9u);
}

// A device service due during the load happens where the charges reach it: at the base cycle, at
// the read (the read then sees the devices at the present) or after the read.
TEST_F(LoadTiming, DriveByteLoadServicesWhereItsChargesReachTheNextService) {
    struct Case {
        uint32_t due;         // next service, cycles after the load begins
        uint32_t synced_at;   // devices' time at the read, cycles after the load begins (0: not moved)
        uint32_t after;       // devices' time after the load (0: not moved)
    };
    const Case cases[] = {{1, 1, 1}, {2, 9, 9}, {9, 9, 9}, {10, 0, 11}, {11, 0, 11}, {12, 0, 0}, {100, 0, 0}};
    for (const Case& c : cases) {
        psx_devices_service_to_now();
        cpu = timingtest::idle_cpu();
        const uint64_t start = psx_get_cycle_count();
        psx_next_service_cycle = start + c.due;
        psx_cyc_load_byte(&cpu, 0x1F801803, 8, 0);
        EXPECT_EQ(g_cdrom_read_device_time - start, c.synced_at) << c.due;
        EXPECT_EQ(psx_cycles_device_time() - start, c.after) << c.due;
        EXPECT_EQ(psx_get_cycle_count() - start, 11u) << c.due;
    }
}

// The lockstep recorder notes a polled drive port's read while it records, and only then; the
// load costs the same either way.
TEST_F(LoadTiming, DriveByteLoadIsRecordedOnlyWhileTheLockstepRecorderRuns) {
    for (bool recording : {false, true}) {
        cpu = timingtest::idle_cpu();
        uint32_t count = 0;
        if (recording) { ASSERT_EQ(ls_shadow_record_begin(), 1); }
        const uint64_t start = psx_get_cycle_count();
        EXPECT_EQ(psx_cyc_load_byte(&cpu, 0xBF801800, 8, 0), 0x44u);
        EXPECT_EQ(psx_get_cycle_count() - start, 11u);
        EXPECT_EQ(g_read_at - start, 9u);
        if (recording) {
            ls_shadow_record_end(&count, nullptr);
            EXPECT_EQ(count, 1u);
        }
    }
}

TEST_F(LoadTiming, LoadDelayOffLeavesLoadsUntimedButNotLwc2) {
    setenv("PSX_LOAD_DELAY", "0", 1);
    EXPECT_EQ(psx_load_delay_enabled(), 0);
    cpu.read_absorb[4] = 3;
    cpu.read_absorb_which = 4;
    const CPUState before = cpu;
    EXPECT_EQ(charged([&] { psx_cyc_load_word_slow(&cpu, 0x1F801C00, 8, 1u << 4); }), 0u);
    EXPECT_EQ(charged([&] { psx_cyc_load_word(&cpu, 0x80001000, 8, 1u << 4); }), 0u);
    EXPECT_EQ(charged([&] { psx_cyc_load_byte(&cpu, 0x1F801801, 8, 1u << 4); }), 0u);
    EXPECT_EQ(charged([&] { psx_cyc_load_word_timing_only(&cpu, 0x80001000, 8, 1u << 4); }), 0u);
    EXPECT_EQ(std::memcmp(&before, &cpu, sizeof cpu), 0);
    cpu.read_fudge = 32;
    EXPECT_EQ(charged([&] { psx_cyc_lwc2_read(&cpu, 0x80001000); }), 6u);
    cpu.read_fudge = 0;
    EXPECT_EQ(charged([&] { psx_cyc_lwc2_read(&cpu, 0x80001000); }), 4u);
}

TEST_F(LoadTiming, MmioWaitOff) {
    setenv("PSX_MMIO_WAIT", "0", 1);
    const CostCase cases[] = {
        {"GPUSTAT", Op::Word, 0x1F801814, 3, 5, 2},
        {"SPU word", Op::Word, 0x1F801C00, 3, 5, 2},
        {"CD-ROM byte", Op::Byte, 0x1F801803, 3, 5, 2},
        {"RAM keeps its cost", Op::Word, 0x80001000, 8, 8, 5},
    };
    expect_costs(cases, std::size(cases));
}

TEST_F(LoadTiming, PollProofChargesRamLoadsOnly) {
    setenv("PSX_POLL_PROOF", "8", 1);
    const CostCase cases[] = {
        {"RAM", Op::Word, 0x80001000, 16, 16, 5},
        {"GPUSTAT", Op::Word, 0x1F801814, 4, 6, 3},
    };
    expect_costs(cases, std::size(cases));
}

TEST_F(LoadTiming, ClockDivisorScalesTheAccess) {
    psx_guest_cycle_scale_set(2);
    // The base cycle is absorbed so only the access is seen: 7 cycles scaled, the half carried.
    cpu.read_absorb[0] = 1;
    EXPECT_EQ(charged([&] { psx_cyc_load_word_slow(&cpu, 0x80001000, 8, 0); }), 3u);
    EXPECT_EQ(g_psx_gcs_frac, 0x8000u);
}

const int kReferenceOn = 1;

class ReferenceLoadTiming : public LoadTiming {
protected:
    void SetUp() override {
        LoadTiming::SetUp();
        memory_set_reference_mode_flag(&kReferenceOn);
    }
    void TearDown() override { memory_set_reference_mode_flag(nullptr); }
};

TEST_F(ReferenceLoadTiming, SameTotalsWithSyncRegistersReadLate) {
    const CostCase cases[] = {
        {"RAM word", Op::Word, 0x80001000, 8, 8, 5},
        {"GPUSTAT", Op::Word, 0x1F801814, 3, 6, 3},
        {"CD-ROM word", Op::Word, 0x1F801800, 3, 29, 26},
        {"CD-ROM byte", Op::Byte, 0x1F801801, 3, 11, 8},
        {"SPU word", Op::Word, 0x1F801C00, 39, 41, 38},
        {"scratchpad", Op::Word, 0x1F800010, 1, 1, 0},
        {"LWC2 CD-ROM", Op::Lwc2, 0x1F801800, 2, 27, 25},
        {"LWC2 RAM", Op::Lwc2, 0x80001000, 6, 6, 4},
    };
    expect_costs(cases, std::size(cases));
}

TEST_F(ReferenceLoadTiming, SyncRegisterServicesTheDevicesBeforeTheRead) {
    g_plp_cycle_diag = 1;
    const uint64_t passes = g_plp_svc_calls;
    psx_cyc_load_word_slow(&cpu, 0x1F801814, 8, 0);
    EXPECT_GT(g_plp_svc_calls, passes);
    EXPECT_EQ(psx_cycles_device_time(), g_read_at);
}

TEST_F(ReferenceLoadTiming, MmioWaitOffLeavesFourCycles) {
    setenv("PSX_MMIO_WAIT", "0", 1);
    const CostCase cases[] = {{"GPUSTAT", Op::Word, 0x1F801814, 3, 5, 2}};
    expect_costs(cases, std::size(cases));
}

TEST_F(ReferenceLoadTiming, ClockDivisorIsIgnored) {
    psx_guest_cycle_scale_set(2);
    cpu.read_absorb[0] = 1;
    EXPECT_EQ(charged([&] { psx_cyc_load_word_slow(&cpu, 0x80001000, 8, 0); }), 7u);
}

}  // namespace

}  // namespace load_timing_test
