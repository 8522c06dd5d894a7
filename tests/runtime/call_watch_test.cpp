// Calls out of interpreted code: the call contract, the call/return watch and the single-PC watch.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/runtime/interpreter/interp_fixture.h"
#include "runtime/bios/bios_registry.h"
#include "runtime/exec_state.h"
#include "runtime/interpreter/call_contract.h"
#include "runtime/interpreter/callret_watch.h"
#include "runtime/interpreter/dispatcher.h"
#include "runtime/interpreter/sd_watch.h"
#include "runtime/memory/dirty_ram.h"

namespace call_watch_test {

using namespace interp_test;

namespace {

constexpr uint32_t kReturn = 0x80030000u;
constexpr uint32_t kCallee = 0x80060000u;

TEST(CallContract, HoldsBreaksAndResolvesBails) {
    struct Case {
        int bail;
        uint32_t pc, sp, ra;
        int result;
        int bail_after;
        uint32_t pc_after;
        uint64_t raised, resolved;
    };
    constexpr uint32_t ret = 0x80010008u, sp = 0x801FFF00u;
    const Case cases[] = {
        {0, 0, sp, ret, 0, 0, 0, 0, 0},                       // clean return
        {0, 0, sp - 8, ret, 1, 1, ret, 1, 0},                 // stack left unbalanced
        {0, 0, sp, 0x80020000u, 1, 1, 0x80020000u, 1, 0},     // r31 lost: pc follows it
        {1, ret, sp, 0x80020000u, 0, 0, 0, 0, 1},             // bail back at the return address
        {1, ret, sp - 4, ret, 1, 1, ret, 0, 0},               // bail with the wrong stack stays
        {1, 0x80020000u, sp, ret, 1, 1, 0x80020000u, 0, 0},   // bail elsewhere stays
    };
    for (const Case& c : cases) {
        CPUState cpu;
        init_cpu(cpu);
        cpu.pc = c.pc;
        cpu.r[29] = c.sp;
        cpu.r[31] = c.ra;
        g_psx_call_bail = c.bail;
        const uint64_t raised = g_psx_bail_first, resolved = g_psx_bail_resolved;
        EXPECT_EQ(psx_call_contract(&cpu, ret, sp), c.result);
        EXPECT_EQ(g_psx_call_bail, c.bail_after);
        EXPECT_EQ(cpu.pc, c.pc_after);
        EXPECT_EQ(g_psx_bail_first - raised, c.raised);
        EXPECT_EQ(g_psx_bail_resolved - resolved, c.resolved);
    }
    g_psx_call_bail = 0;
}

// A code module whose call entry returns normally with v0 = 0x55, or leaves pc elsewhere.
uint32_t g_wild_pc = 0;
void module_call(CPUState* c, uint32_t, uint32_t) {
    c->r[2] = 0x55;
    c->pc = g_wild_pc;
}
const PsxBiosImage kImage = {};
const PsxBiosBackend kBackend = {&kImage, nullptr, module_call, nullptr, 0, nullptr, 0, nullptr};

class CallretWatch : public ::testing::Test {
protected:
    void SetUp() override {
        init_cpu(cpu);
        ASSERT_EQ(psx_bios_activate(&kBackend), 1);
        cpu.r[4] = kReturn;
        cpu.r[8] = kCallee;
        cpu.r[29] = 0x801FFF00u;
        g_wild_pc = 0;
        g_callret_seq = 0;
    }
    void TearDown() override {
        g_callret_lo = g_callret_hi = 0;
        g_callret_seq = 0;
        g_wild_pc = 0;
    }
    // JALR rd, r8 at kCode; then ADDIU r3, r2, 1; JR r4.
    void program(uint32_t rd) {
        load_program(kCode, {R(0x09, 8, 0, rd), NOP, I(0x09, 2, 3, 1), R(0x08, 4, 0, 0), NOP});
        dirty_ram_mark_executable_range(kCode & 0x1FFFFFFF, 4096);
    }
    CPUState cpu;
};

TEST_F(CallretWatch, RecordsACallFromTheWindowAndItsReturn) {
    g_callret_lo = kCode;
    g_callret_hi = kCode + 4;
    program(31);
    ASSERT_EQ(dirty_ram_dispatch(&cpu, kCode, kReturn), 1);
    EXPECT_EQ(cpu.r[3], 0x56u);
    ASSERT_EQ(g_callret_seq, 1u);
    const CallretRecord& r = g_callret_ring[0];
    EXPECT_EQ(r.site_pc, kCode);
    EXPECT_EQ(r.target, kCallee);
    EXPECT_EQ(r.ra_before, kCode + 8);
    EXPECT_EQ(r.sp_before, 0x801FFF00u);
    EXPECT_EQ(r.outcome, 13u);
    EXPECT_EQ(r.pc_after, kCode + 8);
    EXPECT_EQ(r.v0_after, 0x55u);
    EXPECT_EQ(r.bail, 0u);
    EXPECT_EQ(r.blocks_delta, 0u);
}

TEST_F(CallretWatch, OutcomeCodes) {
    struct Case {
        uint32_t rd;
        uint32_t wild_pc;
        uint32_t outcome;
    };
    const Case cases[] = {
        {31, 0, 13},                // returned, interpretation goes on
        {31, 0x80070000u, 0x10C},   // the callee left pc elsewhere: the run stops there
        {5, 0, 14},                 // JALR without r31 is a jump
    };
    g_callret_lo = kCode;
    g_callret_hi = kCode + 4;
    for (const Case& c : cases) {
        init_cpu(cpu);
        cpu.r[4] = kReturn;
        cpu.r[8] = kCallee;
        g_wild_pc = c.wild_pc;
        const uint64_t seq = g_callret_seq;
        program(c.rd);
        dirty_ram_dispatch(&cpu, kCode, kReturn);
        ASSERT_EQ(g_callret_seq, seq + 1) << c.rd;
        EXPECT_EQ(g_callret_ring[seq % CALLRET_RING_SIZE].outcome, c.outcome) << c.rd << " " << c.wild_pc;
    }
}

TEST_F(CallretWatch, CallsOutsideTheWindowOrWithAnEmptyWindowAreNotRecorded) {
    const struct {
        uint32_t lo, hi;
    } windows[] = {{kCode + 4, kCode + 64}, {kCode, kCode}, {kCode + 4, kCode}};
    for (const auto& w : windows) {
        g_callret_lo = w.lo;
        g_callret_hi = w.hi;
        EXPECT_EQ(callret_armed(), w.lo < w.hi ? 1 : 0);
        program(31);
        init_cpu(cpu);
        cpu.r[4] = kReturn;
        cpu.r[8] = kCallee;
        dirty_ram_dispatch(&cpu, kCode, kReturn);
        EXPECT_EQ(g_callret_seq, 0u) << std::hex << w.lo << ".." << w.hi;
        EXPECT_EQ(callret_begin(&cpu, kCode, kCallee), CALLRET_NOT_RECORDING);
    }
}

TEST_F(CallretWatch, RingKeepsTheNewest64) {
    g_callret_lo = kCode;
    g_callret_hi = kCode + 0x1000;
    for (uint32_t i = 0; i < 70; ++i) {
        const uint32_t slot = callret_begin(&cpu, kCode + 4 * i, kCallee);
        EXPECT_EQ(slot, i % 64);
        callret_end(slot, &cpu, 13);
    }
    EXPECT_EQ(g_callret_seq, 70u);
    EXPECT_EQ(g_callret_ring[5].site_pc, kCode + 4 * 69);
    EXPECT_EQ(g_callret_ring[6].site_pc, kCode + 4 * 6);
}

// SD_WATCH_PC is read at start-up, so the watch runs in a freshly started child.
TEST(SdWatch, PrintsAtMostEightLinesForTheWatchedPc) {
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    setenv("SD_WATCH_PC", "80010000", 1);
    EXPECT_EXIT(
        {
            CPUState cpu;
            init_cpu(cpu);
            cpu.cop0[PSX_COP0_SR] = 0x401;
            for (int i = 0; i < 10; ++i) sd_watch("exec_ctx", &cpu, kCode, i);
            sd_watch("exec_ctx", &cpu, kCode + 4, 99);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0),
        "^(\\[sd-watch\\] exec_ctx pc=80010000 cycle=[0-9]+ precise=0 istat=[0-9A-F]{8} imask=[0-9A-F]{8} "
        "sr=00000401 inexc=0 cooldown=0 result=[0-7]\n){8}$");
    unsetenv("SD_WATCH_PC");
    GTEST_FLAG_SET(death_test_style, style);
}

TEST(SdWatch, InterpreterReportsTheWatchedInstruction) {
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    setenv("SD_WATCH_PC", "80010004", 1);
    EXPECT_EXIT(
        {
            CPUState cpu;
            init_cpu(cpu);
            load_program(kCode, {I(0x09, 0, 2, 1), I(0x09, 0, 2, 2)});
            run(cpu, kCode, 2);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "^\\[sd-watch\\] exec_ctx pc=80010004 [^\n]* result=0\n$");
    unsetenv("SD_WATCH_PC");
    GTEST_FLAG_SET(death_test_style, style);
}

}  // namespace

}  // namespace call_watch_test
