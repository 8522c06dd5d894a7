// Vsync-query replacement: the replaced mode -1 path against the interpreted routine, its
// fallbacks, and event-horizon skipping while the CD loads.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "guest/guest.h"
#include "guest/video/vsync_query.h"
#include "tests/runtime/clock/guest_run_fixture.h"
#include "tests/runtime/memory/memory_fixture.h"
#include "runtime/clock/clock.h"
#include "runtime/clock/vblank_clock.h"
#include "runtime/clock/vsync_query.h"
#include "runtime/device_service.h"
#include "runtime/exceptions/interrupts.h"
#include "runtime/exec_state.h"
#include "runtime/memory/icache.h"
#include "runtime/memory/memory.h"
#include "support/machine/guest_machine.h"
#include "support/machine/machine_reset.h"

namespace vsync_query_test {

namespace {

constexpr uint32_t kRoutine = 0x80030000u;
constexpr uint32_t kSite = 0x80031000u;
constexpr uint32_t kOtherSite = 0x80031100u;
constexpr uint32_t kStack = 0x801FFE00u;

// ---- the guest program, interpreted and replaced ----

struct QueryRun {
    uint32_t r[32];
    uint32_t hi, lo;
    uint64_t cycles;
    std::vector<uint32_t> stack;
    uint32_t results[3];
};

uint32_t find_routine(const testsupport::GuestProgram& program) {
    const uint32_t hi = ((VSQ_GPUSTAT_PTR_ADDR + 0x8000u) >> 16) & 0xFFFFu;
    const uint32_t lo = VSQ_GPUSTAT_PTR_ADDR & 0xFFFFu;
    for (uint32_t at = program.base; at + 8 <= program.base + program.size; at += 4) {
        if (testsupport::guest_word(at) == (0x3C020000u | hi) && testsupport::guest_word(at + 4) == (0x8C420000u | lo))
            return at;
    }
    return 0;
}

void run_vsync_query(bool replaced, bool icache, QueryRun* out) {
    CPUState cpu;
    clocktest::boot_for_guest_run(cpu);  // both runs start from the same machine
    if (icache) psx_icache_reset();
    psx_vsync_query_hle_reset_for_test();
    const testsupport::GuestProgram program = testsupport::load_guest_program("vsync_query");
    const uint32_t routine = find_routine(program);
    ASSERT_NE(routine, 0u);
    ASSERT_EQ(routine & 15, 0u) << "the routine starts a cache line";
    if (replaced)
        psx_vsync_query_hle_configure(routine, VSQ_COUNTER_ADDR, VSQ_GPUSTAT_PTR_ADDR, VSQ_TIMER1_PTR_ADDR,
                                      VSQ_TIMER1_CACHE_ADDR);
    const uint64_t start = psx_get_cycle_count();
    ASSERT_NO_FATAL_FAILURE(testsupport::run_guest_to_halt(cpu, program, 1000));
    out->cycles = psx_get_cycle_count() - start;
    std::memcpy(out->r, cpu.r, sizeof out->r);
    out->hi = cpu.hi;
    out->lo = cpu.lo;
    out->stack.clear();
    for (uint32_t at = GUEST_STACK_TOP - 0x200; at < GUEST_STACK_TOP; at += 4) out->stack.push_back(testsupport::guest_word(at));
    for (uint32_t i = 0; i < 3; ++i) out->results[i] = testsupport::guest_word(VSQ_RESULTS_ADDR + 4 * i);
}

std::string stats_json() {
    char buffer[1024];
    const int n = psx_vsync_query_hle_stats_json(buffer, sizeof buffer);
    return std::string(buffer, n > 0 ? size_t(n) : 0);
}

TEST(VsyncQueryGuest, ReplacedQueryLeavesWhatTheRoutineLeaves) {
    if (!PSXZORV_HAVE_GUEST) GTEST_SKIP() << "guest programs were not built (no cross compiler)";
    for (bool icache : {false, true}) {
        QueryRun interpreted, replaced;
        ASSERT_NO_FATAL_FAILURE(run_vsync_query(false, icache, &interpreted));
        ASSERT_NO_FATAL_FAILURE(run_vsync_query(true, icache, &replaced));
        EXPECT_NE(stats_json().find("\"calls\":3,\"handled\":2,\"fallback_mode\":1,"), std::string::npos) << stats_json();
        EXPECT_EQ(interpreted.results[0], 7u);
        EXPECT_EQ(interpreted.results[1], 8u);
        EXPECT_EQ(interpreted.results[2], 8u);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(replaced.results[i], interpreted.results[i]) << "result " << i;
        for (int reg = 1; reg < 32; ++reg) EXPECT_EQ(replaced.r[reg], interpreted.r[reg]) << "r" << reg << " icache " << icache;
        EXPECT_EQ(replaced.hi, interpreted.hi);
        EXPECT_EQ(replaced.lo, interpreted.lo);
        EXPECT_EQ(replaced.stack, interpreted.stack) << "icache " << icache;
        EXPECT_EQ(replaced.cycles, interpreted.cycles) << "icache " << icache;
    }
}

// ---- fallbacks and the event horizon, on a routine entered directly ----

uint32_t g_cd_masked = 0xFFFFFFFFu;  // the drive's next interrupt among the enabled lines
uint32_t g_cd_any = 0xFFFFFFFFu;     // and among all lines
int g_loading = 0;

uint32_t cd_cycles_to_irq(uint32_t mask) { return mask == 0xFFFFFFFFu ? g_cd_any : g_cd_masked; }
int cd_loading(void) { return g_loading; }

class VsyncQuery : public ::testing::Test {
protected:
    void SetUp() override {
        memtest::boot();
        interrupts_init();
        psx_vsync_query_hle_reset_for_test();
        std::memset(&cpu, 0, sizeof cpu);
        memory_install_cpu_accessors(&cpu);
        psx_write_word(VSQ_GPUSTAT_PTR_ADDR, 0x1F801814u);
        psx_write_word(VSQ_TIMER1_PTR_ADDR, 0x1F801110u);
        psx_write_word(VSQ_TIMER1_CACHE_ADDR, 0x55u);
        psx_write_word(VSQ_COUNTER_ADDR, 42);
        psx_vsync_query_hle_configure(kRoutine, VSQ_COUNTER_ADDR, VSQ_GPUSTAT_PTR_ADDR, VSQ_TIMER1_PTR_ADDR,
                                      VSQ_TIMER1_CACHE_ADDR);
        const PsxCdromHooks cd = {nullptr, nullptr, cd_cycles_to_irq, nullptr, nullptr, nullptr, nullptr};
        psx_devices_register_cdrom(&cd);
        psx_vsync_query_hle_set_load_query(cd_loading);
        g_cd_masked = g_cd_any = 0xFFFFFFFFu;
        g_loading = 0;
    }

    void prepare(uint32_t mode, uint32_t ra) {
        cpu.r[4] = mode;
        cpu.r[29] = kStack;
        cpu.r[31] = ra;
        cpu.r[16] = 0x1616u;
        cpu.r[17] = 0x1717u;
        std::memset(cpu.read_absorb, 0, sizeof cpu.read_absorb);
        cpu.read_absorb_which = 0;
        cpu.ld_which = 32;
        cpu.ld_absorb = 0;
    }

    // Cycles a handled call took.
    uint64_t call(uint32_t ra) {
        prepare(0xFFFFFFFFu, ra);
        const uint64_t start = psx_get_cycle_count();
        EXPECT_EQ(psx_vsync_query_hle_try(&cpu, kRoutine), 1);
        return psx_get_cycle_count() - start;
    }

    CPUState cpu;
};

TEST_F(VsyncQuery, HandledCallReturnsTheCounterAndRestoresTheSavedRegisters) {
    prepare(0xFFFFFFFFu, kSite);
    EXPECT_EQ(psx_vsync_query_hle_try(&cpu, kRoutine + 4), 0) << "another PC";
    ASSERT_EQ(psx_vsync_query_hle_try(&cpu, kRoutine), 1);
    EXPECT_EQ(cpu.pc, kSite);
    EXPECT_EQ(cpu.r[2], 42u);
    EXPECT_EQ(cpu.r[3], 0x55u);
    EXPECT_EQ(cpu.r[16], 0x1616u);
    EXPECT_EQ(cpu.r[17], 0x1717u);
    EXPECT_EQ(cpu.r[29], kStack);
    EXPECT_EQ(psx_read_word(kStack - 8), kSite);
    EXPECT_EQ(psx_read_word(kStack - 12), 0x1717u);
    EXPECT_EQ(psx_read_word(kStack - 16), 0x1616u);
    EXPECT_EQ(g_debug_last_store_pc, kRoutine + 28);
}

TEST_F(VsyncQuery, FallbacksLeaveTheCallToTheGuest) {
    struct Case {
        const char* what;
        void (*arrange)(CPUState* cpu);
        const char* counted;
    };
    const Case cases[] = {
        {"wait mode", [](CPUState* cpu) { cpu->r[4] = 0; }, "\"fallback_mode\":1,"},
        {"switched off", [](CPUState*) { psx_vsync_query_hle_set_enabled(0); }, "\"fallback_mode\":1,"},
        {"precise mode", [](CPUState*) { g_precise_mode = 1; }, "\"fallback_diagnostic\":1,"},
        {"GPUSTAT pointer moved", [](CPUState*) { psx_write_word(VSQ_GPUSTAT_PTR_ADDR, 0x1F801810u); },
         "\"fallback_layout\":1,"},
        {"timer pointer moved", [](CPUState*) { psx_write_word(VSQ_TIMER1_PTR_ADDR, 0x1F801100u); },
         "\"fallback_layout\":1,"},
    };
    for (const Case& c : cases) {
        SetUp();
        prepare(0xFFFFFFFFu, kSite);
        c.arrange(&cpu);
        const uint64_t start = psx_get_cycle_count();
        EXPECT_EQ(psx_vsync_query_hle_try(&cpu, kRoutine), 0) << c.what;
        g_precise_mode = 0;
        EXPECT_EQ(psx_get_cycle_count(), start) << c.what;
        EXPECT_EQ(cpu.r[29], kStack) << c.what;
        EXPECT_NE(stats_json().find(c.counted), std::string::npos) << c.what << ": " << stats_json();
    }
    psx_vsync_query_hle_configure(0, 0, 0, 0, 0);
    prepare(0xFFFFFFFFu, kSite);
    EXPECT_EQ(psx_vsync_query_hle_try(&cpu, 0), 0) << "not configured";
}

TEST_F(VsyncQuery, EventHorizonSkipsToTheNextInterruptWhileTheCdLoads) {
    const uint64_t plain = call(kSite);
    psx_vsync_query_hle_add_event_horizon_site(kSite);
    psx_vsync_query_hle_add_event_horizon_site(kOtherSite);
    psx_vsync_query_hle_add_extra_event_horizon_site(kOtherSite);
    psx_vsync_query_hle_add_extra_event_horizon_site(kSite + 8);
    struct Case {
        const char* what;
        int loading;
        uint32_t masked, any;
        uint32_t ra;
        uint64_t skip;
        bool extra;
    };
    const Case cases[] = {
        {"no load in progress", 0, 70000, 70000, kSite, 0, false},
        {"next interrupt far enough", 1, 70000, 70000, kSite, 70000, false},
        {"next interrupt 40 away, the drive's 5,000", 1, 40, 5000, kSite, 5000, false},
        {"both 40 away", 1, 40, 40, kSite, 0, false},
        {"beyond the horizon limit", 1, 1300000, 1300000, kSite, 0, false},
        {"at the horizon limit", 1, 1200064, 1200064, kSite, 1200064, false},
        {"return address in both lists counts as a site", 1, 9000, 9000, kOtherSite, 9000, false},
        {"extra site", 1, 9000, 9000, kSite + 8, 9000, true},
        {"unregistered call site", 1, 9000, 9000, kSite + 16, 0, false},
    };
    for (const Case& c : cases) {
        g_loading = c.loading;
        g_cd_masked = c.masked;
        g_cd_any = c.any;
        uint64_t hits = 0, cycles = 0;
        psx_vsync_query_hle_horizon_totals(&hits, &cycles);
        const std::string before = stats_json();
        EXPECT_EQ(call(c.ra), plain + c.skip) << c.what;
        uint64_t hits_after = 0, cycles_after = 0;
        psx_vsync_query_hle_horizon_totals(&hits_after, &cycles_after);
        EXPECT_EQ(hits_after - hits, c.skip ? 1u : 0u) << c.what;
        EXPECT_EQ(cycles_after - cycles, c.skip) << c.what;
        if (c.extra) {
            EXPECT_NE(stats_json().find("\"extra_horizon_hits\":1,"), std::string::npos) << stats_json();
        }
    }
    EXPECT_NE(stats_json().find("\"horizon_sites\":2,"), std::string::npos) << stats_json();

    g_loading = 1;
    g_cd_masked = g_cd_any = 9000;
    psx_vsync_query_hle_set_horizon_any(1);
    EXPECT_EQ(call(kSite + 16), plain + 9000) << "any call site while horizon-any is set";
    psx_vsync_query_hle_set_horizon_enabled(0);
    EXPECT_EQ(call(kSite), plain) << "horizon switched off";
}

TEST_F(VsyncQuery, SiteListsHoldFortyEightDistinctAddresses) {
    psx_vsync_query_hle_add_event_horizon_site(0);
    for (uint32_t i = 0; i < 49; ++i) {
        psx_vsync_query_hle_add_event_horizon_site(kSite + 4 * i);
        psx_vsync_query_hle_add_event_horizon_site(kSite + 4 * i);
    }
    EXPECT_NE(stats_json().find("\"horizon_sites\":48,"), std::string::npos) << stats_json();
    EXPECT_EQ(stats_json().rfind("\"enabled\":1,\"horizon_enabled\":1,\"extra_horizon_enabled\":1,\"horizon_any\":0,", 0),
              0u);
    char small[8];
    EXPECT_GT(psx_vsync_query_hle_stats_json(small, sizeof small), 8);
    EXPECT_STREQ(small, "\"enable");
}

}  // namespace

}  // namespace vsync_query_test
