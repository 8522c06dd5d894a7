// The dispatcher's fast interpretation loop against its full one: precise-geometry hooks registered
// or removed in the middle of a run (here by a mod instruction hook) see the same instructions as
// in the exact-only mode, and the mod hook sees every instruction once; hooks registered for a
// whole run see on the pre-decoded blocks' route what they see in the exact-only mode.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <vector>

#include "interp_fixture.h"
#include "tests/runtime/memory/memory_fixture.h"
#include "runtime/interpreter/dispatcher.h"
#include "runtime/interpreter/interp_block.h"
#include "runtime/interpreter/interp_mode.h"
#include "runtime/interpreter/interp_pgxp.h"
#include "runtime/memory/dirty_ram.h"
#include "runtime/mod_guest_hooks.h"

namespace interp_routes_test {

using namespace interp_test;

namespace {

constexpr uint32_t kReturn = 0x80030000u;

struct AluCall {
    uint32_t word, result, a, b;
    bool operator==(const AluCall& o) const { return word == o.word && result == o.result && a == o.a && b == o.b; }
};

std::vector<AluCall> g_alu;
std::vector<uint32_t> g_hooked_pcs;
uint32_t g_switch_pc = 0;  // the mod hook flips the registration when it sees this PC
int g_switch_visit = 0;    // ... for the visit-th time (from 1)
bool g_switch_on = true;   // registers (true) or removes (false) the hooks

void note_alu(CPUState*, uint32_t word, uint32_t result, uint32_t a, uint32_t b) { g_alu.push_back({word, result, a, b}); }
void ignore_load(CPUState*, uint32_t, uint32_t, uint32_t) {}
void ignore_muldiv(CPUState*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}
const InterpPgxpHooks kHooks = {ignore_load, ignore_load, note_alu, ignore_muldiv, ignore_load};

void on_instruction(CPUState*, uint32_t pc, uint32_t) {
    g_hooked_pcs.push_back(pc);
    if (pc == g_switch_pc && --g_switch_visit == 0) interp_set_pgxp_hooks(g_switch_on ? &kHooks : nullptr);
}

struct Case {
    const char* name;
    uint32_t switch_offset;  // from kCode
    int visit;
    bool on;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// r3 = 3; loop: r2 += 1; r4 = r2 << 1; r3 -= 1; bne r3, r0, loop (slot: r5 = r5 | r2); jr ra; nop.
const uint32_t kProgram[] = {
    I(0x09, 0, 3, 3), I(0x09, 2, 2, 1), R(0x00, 0, 2, 4, 1), I(0x09, 3, 3, 0xFFFF),
    I(0x05, 3, 0, 0xFFFC), R(0x25, 5, 2, 5), R(0x08, 31, 0, 0), NOP,
};

class InterpRoutes : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        memtest::boot();
        saved_hooks_ = g_psx_mod_guest_hooks;
        saved_count_ = g_psx_mod_instruction_hooks;
    }
    void TearDown() override {
        g_psx_mod_guest_hooks = saved_hooks_;
        g_psx_mod_instruction_hooks = saved_count_;
        interp_set_pgxp_hooks(nullptr);
        g_interp_exact_only = 0;
    }

    // The ALU calls and hooked PCs of one run of the program.
    void run(bool exact, std::vector<AluCall>* alu, std::vector<uint32_t>* pcs) {
        const Case& c = GetParam();
        CPUState cpu;
        init_cpu(cpu);
        cpu.r[31] = kReturn;
        for (uint32_t i = 0; i < sizeof kProgram / 4; ++i) poke32(kCode + 4 * i, kProgram[i]);
        dirty_ram_mark_executable_range(kCode & 0x1FFFFFFF, 4096);
        g_alu.clear();
        g_hooked_pcs.clear();
        g_switch_pc = kCode + c.switch_offset;
        g_switch_visit = c.visit;
        g_switch_on = c.on;
        g_psx_mod_guest_hooks.instruction = on_instruction;
        g_psx_mod_instruction_hooks = 1;
        interp_set_pgxp_hooks(c.on ? nullptr : &kHooks);
        g_interp_exact_only = exact;
        uint32_t pc = kCode;
        for (int i = 0; i < 100 && pc != kReturn && pc != 0; ++i) {
            ASSERT_EQ(dirty_ram_dispatch(&cpu, pc, kReturn), 1);
            pc = cpu.pc;
        }
        ASSERT_EQ(pc, kReturn);
        EXPECT_EQ(cpu.r[2], 3u);
        EXPECT_EQ(cpu.r[5], 3u);
        *alu = g_alu;
        *pcs = g_hooked_pcs;
    }

private:
    PsxModGuestHooks saved_hooks_{};
    uint32_t saved_count_ = 0;
};

TEST_P(InterpRoutes, HooksChangedMidRunSeeWhatTheExactRouteSees) {
    std::vector<AluCall> exact_alu, fast_alu;
    std::vector<uint32_t> exact_pcs, fast_pcs;
    ASSERT_NO_FATAL_FAILURE(run(true, &exact_alu, &exact_pcs));
    ASSERT_NO_FATAL_FAILURE(run(false, &fast_alu, &fast_pcs));
    EXPECT_EQ(fast_alu, exact_alu);
    EXPECT_EQ(fast_pcs, exact_pcs);
    // The mod hook sees the straight-line instructions (delay slots are not its business): the
    // first one, three passes of the loop's four, then the return.
    EXPECT_EQ(exact_pcs.size(), 1u + 3 * 4 + 1);
    // The switch fell inside the run: some of its ALU instructions were tracked, not all (the
    // first, four a pass with the delay slot, and the return's slot).
    EXPECT_GT(exact_alu.size(), 0u);
    EXPECT_LT(exact_alu.size(), 1u + 3 * 4 + 1);
}

const Case kCases[] = {
    {"on_at_the_second_word", 4, 1, true},
    {"on_in_the_second_pass", 8, 2, true},
    {"on_at_the_branch", 16, 1, true},
    {"on_at_the_last_branch", 16, 3, true},
    {"off_in_the_second_pass", 4, 2, false},
    {"off_at_the_return", 24, 1, false},
};

// Every hook call with its arguments: which hook, the word and the three or four values.
struct HookCall {
    int hook;
    uint32_t word, v[4];
    bool operator==(const HookCall& o) const {
        return hook == o.hook && word == o.word && v[0] == o.v[0] && v[1] == o.v[1] && v[2] == o.v[2] && v[3] == o.v[3];
    }
};
std::vector<HookCall> g_calls;
void call_load(CPUState*, uint32_t w, uint32_t a, uint32_t b) { g_calls.push_back({0, w, {a, b, 0, 0}}); }
void call_store(CPUState*, uint32_t w, uint32_t a, uint32_t b) { g_calls.push_back({1, w, {a, b, 0, 0}}); }
void call_alu(CPUState*, uint32_t w, uint32_t r, uint32_t a, uint32_t b) { g_calls.push_back({2, w, {r, a, b, 0}}); }
void call_muldiv(CPUState*, uint32_t w, uint32_t hi, uint32_t lo, uint32_t a, uint32_t b) {
    g_calls.push_back({3, w, {hi, lo, a, b}});
}
void call_cop2(CPUState*, uint32_t w, uint32_t v, uint32_t a) { g_calls.push_back({4, w, {v, a, 0, 0}}); }
const InterpPgxpHooks kRecording = {call_load, call_store, call_alu, call_muldiv, call_cop2};

// r8 = data; r3 = 4; loop: shifts, immediates and register forms, SW/SH/SB, LW and LHU, SLT,
// MULT/MFLO; bne r3, r0, loop with an ORI in its slot; then a jump with an SLL in its slot over an
// ADDU; jr ra with an ADDU in its slot.
const uint32_t kBlockProgram[] = {
    I(0x0F, 0, 8, kData >> 16), I(0x09, 0, 3, 4),
    /* loop */ I(0x09, 2, 2, 0x123), R(0x00, 0, 2, 4, 3), R(0x02, 0, 4, 5, 1), R(0x03, 0, 4, 6, 2),
    R(0x04, 3, 2, 7), R(0x21, 2, 4, 9), R(0x23, 9, 3, 10), R(0x24, 9, 5, 11), R(0x26, 10, 11, 12),
    R(0x27, 12, 2, 13), R(0x2A, 13, 2, 14), I(0x0C, 9, 15, 0x7FF), I(0x0E, 15, 16, 0x100),
    I(0x0A, 16, 17, 5), I(0x2B, 8, 9, 0), I(0x29, 8, 10, 4), I(0x28, 8, 11, 7), I(0x23, 8, 18, 0),
    I(0x25, 8, 19, 4), NOP, R(0x18, 2, 3, 0), R(0x12, 0, 0, 20), I(0x09, 3, 3, 0xFFFF),
    I(0x05, 3, 0, 0xFFE8), I(0x0D, 2, 21, 0x40),
    /* after */ J(0x02, kCode + 4 * 30), R(0x00, 0, 21, 22, 16), R(0x21, 2, 2, 24), R(0x08, 31, 0, 0),
    R(0x21, 22, 2, 23),
};

TEST(InterpRoutesBlocks, HooksForAWholeRunSeeOnTheBlocksWhatTheExactRouteSees) {
    memtest::boot();
    std::vector<HookCall> runs[2];
    uint32_t regs[2][32];
    for (int exact = 1; exact >= 0; --exact) {
        CPUState cpu;
        init_cpu(cpu);
        cpu.r[31] = kReturn;
        for (uint32_t i = 0; i < sizeof kBlockProgram / 4; ++i) poke32(kCode + 4 * i, kBlockProgram[i]);
        dirty_ram_mark_executable_range(kCode & 0x1FFFFFFF, 4096);
        g_interp_exact_only = exact;
        interp_set_pgxp_hooks(&kRecording);
        g_calls.clear();
        const uint64_t blocks = interp::block_runs;
        uint32_t pc = kCode;
        for (int i = 0; i < 100 && pc != kReturn && pc != 0; ++i) {
            ASSERT_EQ(dirty_ram_dispatch(&cpu, pc, kReturn), 1);
            pc = cpu.pc;
        }
        interp_set_pgxp_hooks(nullptr);
        g_interp_exact_only = 0;
        ASSERT_EQ(pc, kReturn);
        // The fast run went through blocks; the exact one did not.
        if (exact) EXPECT_EQ(interp::block_runs, blocks);
        else EXPECT_GT(interp::block_runs, blocks);
        runs[exact] = g_calls;
        std::memcpy(regs[exact], cpu.r, sizeof cpu.r);
    }
    EXPECT_EQ(std::memcmp(regs[0], regs[1], sizeof regs[0]), 0);
    ASSERT_EQ(runs[0].size(), runs[1].size());
    for (size_t i = 0; i < runs[0].size(); ++i) {
        const HookCall& f = runs[0][i];
        const HookCall& e = runs[1][i];
        EXPECT_EQ(f, e) << "call " << i << ": hook " << f.hook << " word " << std::hex << f.word << " against hook "
                        << e.hook << " word " << e.word;
    }
    // Every tracked word of the four passes reached a hook: 24 a pass, the 2 before and the 2 after.
    EXPECT_EQ(runs[1].size(), 2u + 4 * 24 + 2);
}

INSTANTIATE_TEST_SUITE_P(Switches, InterpRoutes, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace interp_routes_test
