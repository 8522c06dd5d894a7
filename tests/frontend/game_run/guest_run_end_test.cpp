// The end of a game run and what is armed just before it: the end lines, PSX_EXIT_HALT, the
// parity and device traces, and the savestate disc scope of the run.
#include <cstdlib>

#include "frontend/game_run/run_traces.h"
#include "frontend/game_run/state_services/savestate_start.h"
#include "runtime/trace/parity_trace.h"
#include "tests/frontend/startup_fixture.h"

namespace guest_run_end_test {

namespace {

TEST_F(StartupRun, AReturningGuestPrintsTheEndLinesInOrder) {
    install_bundled_bios();
    // A normal run prints no developer lines.
    const RunResult plain = run_product({"--headless"});
    ASSERT_EQ(plain.exit_status, 0) << plain.err;
    EXPECT_NE(plain.out.find("psxzorv runtime: execution completed, PC=0x00000000\n"), std::string::npos) << plain.out;
    EXPECT_EQ(plain.out.find("[slice diag]"), std::string::npos) << plain.out;
    // The BIOS phase line is no developer line: every run prints it once, here at exit (the
    // bundled BIOS finds no game to enter).
    const size_t phase = plain.out.find("psxzorv: bios phase: end=exit_no_game_entry frame=");
    EXPECT_NE(phase, std::string::npos) << plain.out;
    EXPECT_EQ(plain.out.find("bios phase:", plain.out.find('\n', phase)), std::string::npos) << plain.out;
    const RunResult r = run_product({"--headless"}, {{"PSX_RUNTIME_PERF_DIAG", "1"}});
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const size_t completed = r.out.find("psxzorv runtime: execution completed, PC=0x00000000\n"
                                        "psxzorv runtime: [slice diag] slice_fired=0 slice_irq_taken=0 dirty_insns=");
    ASSERT_NE(completed, std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" exit_pc=0x00000000 reason=0 iter=0 dispatchable=0 dirty=0 in_text=0 want=0\n", completed),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("ARMED"), std::string::npos) << "no trace is armed without its switch";
}

TEST_F(StartupRun, ExitHaltEndsTheRunAsAFatalHaltAfterTheExitTrace) {
    install_bundled_bios();
    const RunResult r = run_product({"--headless"}, {{"PSX_EXIT_HALT", "1"}});
    EXPECT_EQ(r.exit_status, 1) << r.err;
    EXPECT_TRUE(std::filesystem::exists(install / "psx_cps_exit_trace.json"));
    EXPECT_EQ(r.out.find("execution completed"), std::string::npos) << "the halt comes before the end lines";
    EXPECT_EQ(report()["reason"], "top-level dispatch returned PC=0 (abnormal boot exit \u2014 inspect live)");

    const RunResult off = run_product({"--headless"}, {{"PSX_EXIT_HALT", "0"}});
    EXPECT_EQ(off.exit_status, 0) << off.err;
    EXPECT_NE(off.out.find("execution completed"), std::string::npos) << off.out;
}

struct TraceCase {
    const char* name;
    std::map<std::string, std::string> env;
    const char* parity_line;  // null: not armed
    bool device;
};

class TraceRun : public StartupRun, public ::testing::WithParamInterface<TraceCase> {};

TEST_P(TraceRun, ArmsWhatItsSwitchesAsk) {
    const TraceCase& c = GetParam();
    install_bundled_bios();
    const RunResult r = run_product({"--headless"}, c.env);
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const size_t executing = r.out.find("psxzorv runtime: executing from PC=0xBFC00000\n");
    ASSERT_NE(executing, std::string::npos) << r.out;
    const size_t parity = r.out.find("psxzorv: parity trace ARMED");
    if (c.parity_line != nullptr) {
        EXPECT_NE(r.out.find(c.parity_line), std::string::npos) << r.out;
        EXPECT_GT(parity, executing);
    } else {
        EXPECT_EQ(parity, std::string::npos) << r.out;
    }
    const size_t device = r.out.find("psxzorv: device-event trace ARMED\n");
    EXPECT_EQ(device != std::string::npos, c.device) << r.out;
    if (device != std::string::npos && parity != std::string::npos) {
        EXPECT_GT(device, parity);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Switches, TraceRun,
    ::testing::Values(
        TraceCase{"devtrace_off", {{"PSX_DEVTRACE", "0"}}, nullptr, false},
        TraceCase{"devtrace_on", {{"PSX_DEVTRACE", "yes"}}, nullptr, true},
        TraceCase{"parity_defaults", {{"PSX_PARITY_TRACE", "1"}},
                  "psxzorv: parity trace ARMED tcb=0x00000000 trigger=0x00000000 (6 watch)\n", true},
        TraceCase{"parity_values",
                  {{"PSX_PARITY_TRACE", "1"},
                   {"PSX_PARITY_TCB", "0x800E0000"},
                   {"PSX_PARITY_TRIGGER", "2048"},
                   {"PSX_PARITY_WATCH", "0x80010000,,0x80020000"}},
                  "psxzorv: parity trace ARMED tcb=0x800E0000 trigger=0x00000800 (2 watch)\n", true}),
    [](const ::testing::TestParamInfo<TraceCase>& info) { return std::string(info.param.name); });

TEST(ParityWatch, ReadsAtMostSixItemsSkippingEmptyOnes) {
    struct Case {
        const char* text;
        std::vector<uint32_t> expected;
    };
    const Case cases[] = {
        {"0x10,,0x20", {0x10, 0x20}},
        {",,", {}},
        {"1,2,3,4,5,6,7,8", {1, 2, 3, 4, 5, 6}},
        {"010,0x1F,9", {8, 0x1F, 9}},  // base 0: a leading 0 is octal
        {"7junk,8", {7, 8}},
    };
    for (const Case& c : cases) {
        uint32_t out[6] = {};
        const int count = parse_parity_watch(c.text, out);
        EXPECT_EQ(std::vector<uint32_t>(out, out + count), c.expected) << c.text;
    }
}

class TraceArming : public ::testing::Test {
protected:
    void SetUp() override { clear(); }
    void TearDown() override { clear(); }
    static void clear() {
        for (const char* name : {"PSX_PARITY_TRACE", "PSX_PARITY_TCB", "PSX_PARITY_TRIGGER", "PSX_PARITY_WATCH",
                                 "PSX_DEVTRACE"}) {
            unsetenv(name);
        }
        parity_trace_arm(0);
        device_trace_arm(0);
        parity_trace_reset();
    }
};

// Guest words as the trace reads them: the kernel's current-thread pointer (0x108) leads to a
// record naming thread kTcb; every other word holds its own address.
constexpr uint32_t kTcb = 0x80020000u;
uint32_t guest_word(void*, uint32_t address) {
    if (address == 0x108u) return 0x200u;
    if (address == 0x200u) return kTcb;
    return address;
}

TEST_F(TraceArming, ParityConfiguresTheTraceWithTheTcbSavedPcOffset) {
    setenv("PSX_PARITY_TRACE", "1", 1);
    setenv("PSX_PARITY_TCB", "0x80020000", 1);
    setenv("PSX_PARITY_WATCH", "0x80010000,0x80010004", 1);
    testing::internal::CaptureStdout();
    arm_run_traces();
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(parity_trace_is_armed(), 1);
    EXPECT_EQ(device_trace_is_armed(), 1);
    parity_trace_record(PARITY_KIND_DISPATCH, 0, 0, 0, 0, guest_word, nullptr);
    ParityTraceEvent event{};
    ASSERT_EQ(parity_trace_get(&event, 1), 1u);
    EXPECT_EQ(event.cur_tcb, kTcb);
    EXPECT_EQ(event.epc, kTcb + 136) << "the saved PC lies 136 bytes into the thread's record";
    EXPECT_EQ(event.state, kTcb);
    EXPECT_EQ(event.w[0], 0x80010000u);
    EXPECT_EQ(event.w[1], 0x80010004u);
    EXPECT_EQ(event.w[2], 0u) << "two watches only";
}

TEST_F(TraceArming, AnEmptyOrZeroSwitchArmsNothing) {
    for (const char* value : {"", "0", "00"}) {
        setenv("PSX_PARITY_TRACE", value, 1);
        setenv("PSX_DEVTRACE", value, 1);
        testing::internal::CaptureStdout();
        arm_run_traces();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << '"' << value << '"';
        EXPECT_EQ(parity_trace_is_armed(), 0);
        EXPECT_EQ(device_trace_is_armed(), 0);
    }
}

// A read of a watched word lands in the read ring: the seventh and eighth watch, and every watch of
// a negative count, are dropped.
TEST(ParityTrace, KeepsAtMostSixWatches) {
    const uint32_t watch[8] = {0x1000, 0x2000, 0x3000, 0x4000, 0x5000, 0x6000, 0x7000, 0x8000};
    parity_trace_config(0, 0, 136, 0, watch, 8);
    parity_trace_arm(1);
    parity_trace_reset();
    parity_trace_note_read(0x6000, 1, 1);
    EXPECT_EQ(parity_trace_reads_total(), 1u) << "the sixth watch is kept";
    parity_trace_note_read(0x7000, 1, 1);
    parity_trace_note_read(0x8000, 1, 1);
    EXPECT_EQ(parity_trace_reads_total(), 1u);
    parity_trace_config(0, 0, 136, 0, watch, -1);
    parity_trace_note_read(0x1000, 1, 1);
    EXPECT_EQ(parity_trace_reads_total(), 0u) << "a negative count keeps no watch";
    parity_trace_arm(0);
    parity_trace_reset();
}

TEST(RunDiscScope, FollowsTheSetAndItsTokens) {
    struct Case {
        std::vector<int32_t> tokens;
        int roster;
        int current;
        int scope;
    };
    const Case cases[] = {
        {{}, 0, 0, 0},          // no set
        {{}, 1, 1, 0},          // one disc is no set
        {{}, 3, 2, 2},          // the current disc of a set
        {{7, 9}, 2, 2, 9},      // a program set: the current disc's token
        {{7, 9}, 2, 3, 7},      // out of range: the first token
        {{7, 9}, 2, 0, 7},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run_disc_scope(c.tokens, c.roster, c.current), c.scope)
            << c.tokens.size() << " tokens, " << c.roster << " discs, disc " << c.current;
    }
}

}  // namespace

}  // namespace guest_run_end_test
