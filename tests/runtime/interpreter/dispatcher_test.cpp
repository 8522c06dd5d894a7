// Fallback dispatcher: admission, the interpretation loop's ends, outbound calls and span runs.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "interp_fixture.h"
#include "tests/runtime/memory/memory_fixture.h"
#include "runtime/bios/bios_registry.h"
#include "runtime/bios/kernel_bless.h"
#include "runtime/clock/clock.h"
#include "runtime/exceptions/exception_hooks.h"
#include "runtime/exec_state.h"
#include "runtime/interpreter/dispatcher.h"
#include "runtime/memory/dirty_ram.h"
#include "runtime/trace/lockstep.h"

namespace dispatcher_test {

using namespace interp_test;

namespace {

constexpr uint32_t kReturn = 0x80030000u;

class Dispatcher : public ::testing::Test {
protected:
    void SetUp() override {
        init_cpu(cpu);
        cpu.r[31] = kReturn;
    }
    // Code at kCode on an interpreted page.
    void program(std::initializer_list<uint32_t> words) {
        load_program(kCode, words);
        dirty_ram_mark_executable_range(kCode & 0x1FFFFFFF, 4096);
    }
    CPUState cpu;
};

TEST_F(Dispatcher, AdmissionAcceptsOnlyDecodableWords) {
    const struct {
        uint32_t word;
        int ok;
    } cases[] = {
        {I(0x23, 1, 2, 0), 1}, {J(0x02, 0), 1},       {R(0x0C, 0, 0, 0), 1}, {I(0x01, 1, 17, 0), 1},
        {0x44000000u, 0},      {R(0x05, 0, 0, 0), 0}, {0xFFFFFFFFu, 0},      {I(0x01, 1, 2, 0), 0},
        {I(0x2C, 1, 2, 0), 0}, {I(0x3A, 1, 2, 0), 1}, {I(0x32, 1, 2, 0), 1}, {I(0x11, 0, 0, 0), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(dirty_ram_word_looks_decodable(c.word), c.ok) << std::hex << c.word;
}

TEST_F(Dispatcher, RunEndsAtTheReturnAddress) {
    program({I(0x09, 0, 2, 7), R(0x08, 31, 0, 0), I(0x09, 0, 3, 9)});
    ASSERT_EQ(dirty_ram_dispatch(&cpu, kCode, kReturn), 1);
    EXPECT_EQ(cpu.pc, kReturn);
    EXPECT_EQ(cpu.r[2], 7u);
    EXPECT_EQ(cpu.r[3], 9u);
    EXPECT_EQ(g_dirty_ram_blocks_run, 1u);
}

TEST_F(Dispatcher, RunFallingIntoCleanRamStopsAtItsFirstWord) {
    load_program(kCode + 0xFF8, {I(0x09, 0, 2, 1), I(0x09, 0, 2, 2), I(0x09, 0, 2, 3)});
    dirty_ram_mark_executable_range((kCode & 0x1FFFFFFF) + 0xFF8, 8);
    ASSERT_EQ(dirty_ram_dispatch(&cpu, kCode + 0xFF8, kReturn), 1);
    EXPECT_EQ(cpu.pc, kCode + 0x1000);
    EXPECT_EQ(cpu.r[2], 2u);
}

std::vector<std::array<uint32_t, 3>> g_notes;
void note(uint32_t kind, uint32_t pc, uint32_t word) { g_notes.push_back({kind, pc, word}); }

TEST_F(Dispatcher, FallingIntoCleanRamPublishesAResumeNote) {
    PsxExceptionHooks hooks = {};
    hooks.publish_note = note;
    psx_exception_set_hooks(&hooks);
    g_notes.clear();
    load_program(kCode + 0xFF8, {I(0x09, 0, 2, 1), I(0x09, 0, 2, 2)});
    dirty_ram_mark_executable_range((kCode & 0x1FFFFFFF) + 0xFF8, 8);
    const int ran = dirty_ram_dispatch(&cpu, kCode + 0xFF8, kReturn);
    psx_exception_set_hooks(nullptr);
    ASSERT_EQ(ran, 1);
    const std::vector<std::array<uint32_t, 3>> want = {{10, kCode + 0x1000, kCode + 0xFF8}};
    EXPECT_EQ(g_notes, want);
}

TEST_F(Dispatcher, CleanTargetsAreAdmittedOnlyBelowTheTextImage) {
    g_text_image_lo = 0x40000;
    poke32(0x80020000, I(0x09, 0, 2, 1));
    poke32(0x80050000, I(0x09, 0, 2, 1));
    poke32(0x80021000, 0xFFFFFFFF);
    EXPECT_EQ(dirty_ram_dispatch(&cpu, 0x80050000, kReturn), 0) << "text image is translated code";
    EXPECT_EQ(dirty_ram_dispatch(&cpu, 0x80021000, kReturn), 0) << "undecodable word";
    EXPECT_FALSE(dirty_ram_page_marked(0x21000));
    EXPECT_EQ(dirty_ram_dispatch(&cpu, 0x80020000, kReturn), 1);
    EXPECT_TRUE(dirty_ram_page_marked(0x20000));
    EXPECT_EQ(cpu.r[2], 1u);
}

TEST_F(Dispatcher, FirstWordUnsupportedRunsNothing) {
    program({0x44000000u});
    EXPECT_EQ(dirty_ram_dispatch(&cpu, kCode, kReturn), 0);
    EXPECT_EQ(g_dirty_interp_active, 0);
}

TEST_F(Dispatcher, UnsupportedWordMidRunStopsWithPcZero) {
    cpu.r[29] = 0x801FFF00;
    program({I(0x09, 0, 29, 1), 0x44000000u});
    ASSERT_EQ(dirty_ram_dispatch(&cpu, kCode, kReturn), 1);
    EXPECT_EQ(dirty_ram_last_unsupported()->entry_sp, 0x801FFF00u);
    EXPECT_EQ(dirty_ram_last_unsupported()->entry_ra, kReturn);
    EXPECT_EQ(dirty_ram_last_unsupported()->insns_before, 1u);
    EXPECT_EQ(cpu.pc, 0u);
    EXPECT_EQ(g_pczero_count, 1u);
    EXPECT_STREQ(dirty_ram_last_unsupported()->reason, "primary opcode");
    EXPECT_EQ(dirty_ram_last_unsupported()->pc, kCode + 4);
}

TEST_F(Dispatcher, SentinelIsNeverExecuted) {
    ASSERT_EQ(dirty_ram_dispatch(&cpu, 0x80000048u, kReturn), 1);
    EXPECT_EQ(cpu.pc, 0u);
    EXPECT_EQ(g_sentinel_reach_dirty, 1u);
    EXPECT_EQ(g_sentinel_reach_traps, 1u);
    EXPECT_EQ(g_pczero_count, 1u);
}

TEST_F(Dispatcher, TightLoopYieldsAtTheInstructionGuard) {
    program({I(0x09, 2, 2, 1), I(0x04, 0, 0, 0xFFFE), NOP});  // addiu; b back to addiu
    const uint64_t yields = g_dirty_ram_guard_yields;
    ASSERT_EQ(dirty_ram_dispatch(&cpu, kCode, kReturn), 1);
    EXPECT_EQ(g_dirty_ram_guard_yields, yields + 1);
    EXPECT_EQ(cpu.pc, kCode);
    const DirtyUnsupportedRecord* stop = dirty_ram_last_unsupported();
    EXPECT_STREQ(stop->reason, "instruction guard");
    EXPECT_EQ(stop->entry_target, kCode);
    EXPECT_EQ(stop->entry_ra, kReturn);
    EXPECT_EQ(stop->pc, kCode);
    EXPECT_EQ(stop->word, I(0x09, 2, 2, 1));
    EXPECT_EQ(stop->insns_before, 1000000u);
    // 1,000,000 loop-head visits: every other one is the ADDIU.
    EXPECT_EQ(cpu.r[2], 500000u);
}

// A restore makes the interrupt pump count its gap from the restored point: the instructions run
// before the restore do not force a pump at the next exit.
TEST_F(Dispatcher, RestoreResyncsTheInterruptPump) {
    program({I(0x09, 0, 2, 7), R(0x08, 31, 0, 0), NOP});
    g_dirty_ram_insns_run += 10000;
    psx_cycles_resync_after_restore();
    const uint64_t pumps = g_dirty_pump_count;
    ASSERT_EQ(dirty_ram_dispatch(&cpu, kCode, kReturn), 1);
    EXPECT_EQ(g_dirty_pump_count, pumps);

    g_dirty_ram_insns_run += 10000;  // without a restore the gap is due at the exit
    ASSERT_EQ(dirty_ram_dispatch(&cpu, kCode, kReturn), 1);
    EXPECT_EQ(g_dirty_pump_count, pumps + 1);
}

int g_polls = 0;
int g_polls_unrecorded = 0;

void count_poll() {
    ++g_polls;
    if (g_ls_suppress_record > 0) ++g_polls_unrecorded;
}

// The debug server is served at the pump that follows 4,096 interpreted instructions, outside
// the lockstep traces.
TEST_F(Dispatcher, ThePumpAfterFourThousandInstructionsServesTheDebugServer) {
    PsxExceptionHooks hooks = {};
    hooks.debug_server_poll = count_poll;
    psx_exception_set_hooks(&hooks);
    g_polls = g_polls_unrecorded = 0;
    program({I(0x09, 0, 2, 7), R(0x08, 31, 0, 0), NOP});
    psx_cycles_resync_after_restore();
    const int32_t suppress = g_ls_suppress_record;
    ASSERT_EQ(dirty_ram_dispatch(&cpu, kCode, kReturn), 1);
    EXPECT_EQ(g_polls, 0);
    g_dirty_ram_insns_run += 4096;
    ASSERT_EQ(dirty_ram_dispatch(&cpu, kCode, kReturn), 1);
    EXPECT_EQ(g_polls, 1);
    EXPECT_EQ(g_polls_unrecorded, 1);
    EXPECT_EQ(g_ls_suppress_record, suppress);
    psx_exception_set_hooks(nullptr);
}

TEST_F(Dispatcher, AddressErrorEndsTheRunAtTheVector) {
    cpu.r[1] = kCode + 2;
    program({R(0x08, 1, 0, 0), NOP});
    ASSERT_EQ(dirty_ram_dispatch(&cpu, kCode, kReturn), 1);
    EXPECT_EQ(cpu.pc, 0x80000080u);
    EXPECT_EQ(cpu.cop0[PSX_COP0_EPC], kCode);
}

// A code module whose call entry runs a fixed host routine in place of guest code.
uint32_t g_called_target = 0;
void module_call(CPUState* c, uint32_t target, uint32_t) {
    g_called_target = target;
    c->r[2] = 0x55;
    c->pc = 0;
}
const PsxBiosImage kImage = {};
const PsxBiosBackend kBackend = {&kImage, nullptr, module_call, nullptr, 0, nullptr, 0, nullptr};

TEST_F(Dispatcher, CallOutOfInterpretedRamContinuesAtTheReturnAddress) {
    ASSERT_EQ(psx_bios_activate(&kBackend), 1);
    cpu.r[4] = kReturn;
    program({J(0x03, 0x80060000), NOP, I(0x09, 2, 3, 1), R(0x08, 4, 0, 0), NOP});
    ASSERT_EQ(dirty_ram_dispatch(&cpu, kCode, kReturn), 1);
    EXPECT_EQ(g_called_target, 0x80060000u);
    EXPECT_EQ(cpu.r[31], kCode + 8);
    EXPECT_EQ(cpu.r[3], 0x56u);
    EXPECT_EQ(cpu.pc, kReturn);
}

// Kernel code copied from ROM into [0x2000, 0x2100) with a patch range [0x2040, 0x2048): the
// patched words run interpreted, and the body keyed at the range's end may run as translated code.
const PsxBiosKernelBody kPatchedBodies[] = {{0x2048, 0x2048, 0x2100}};
const PsxBiosPatchRange kPatchRanges[] = {{0x2040, 0x2048}};
PsxBiosImage g_kernel_image;
PsxBiosBackend g_kernel_backend;

void activate_patched_kernel() {
    g_kernel_image = PsxBiosImage{};
    g_kernel_image.kbless_ram_lo = 0x2000;
    g_kernel_image.kbless_ram_hi = 0x2100;
    g_kernel_image.kbless_rom_off = 0x12000;
    g_kernel_backend = PsxBiosBackend{&g_kernel_image, nullptr, nullptr, kPatchedBodies, 1, kPatchRanges, 1, nullptr};
    ASSERT_EQ(psx_bios_activate(&g_kernel_backend), 1);
    psx_kernel_bless_reset_for_boot();
    std::memcpy(memory_get_ram_ptr() + 0x2000, memory_get_bios_rom_ptr() + 0x12000, 0x100);
}

TEST_F(Dispatcher, PatchedKernelWordsHandOverWhereTheCleanBodyBegins) {
    const struct {
        bool body_changed;
        bool delayed_load;
        uint32_t handoffs;
    } cases[] = {{false, false, 1}, {true, false, 0}, {false, true, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "changed " << c.body_changed << " delayed load " << c.delayed_load);
        unsetenv("PSX_KERNEL_BLESS");
        psx_kernel_bless_env_reset_for_test();
        activate_patched_kernel();
        init_cpu(cpu);
        if (c.body_changed) memory_get_ram_ptr()[0x20F0] ^= 1;
        // The patch: r2 = 5, then a load whose delay slot is the range's last word when asked.
        load_program(0x80002040u, {I(0x09, 0, 2, 5), c.delayed_load ? I(0x23, 0, 3, 0) : NOP});
        dirty_ram_mark_executable_range(0x2000, 0x1000);
        // The kernel's translated code has asked before, which decided bless.
        ASSERT_EQ(psx_kernel_bless_dispatchable(0x2048), c.body_changed ? 0 : 1);
        const uint64_t before = g_dirty_ram_native_handoffs;
        ASSERT_EQ(dirty_ram_dispatch(&cpu, 0x80002040u, kReturn), 1);
        EXPECT_EQ(cpu.r[2], 5u);
        EXPECT_EQ(g_dirty_ram_native_handoffs - before, c.handoffs);
        if (c.handoffs != 0) { EXPECT_EQ(cpu.pc, 0x80002048u); }
    }
    psx_kernel_bless_reset_for_boot();
}

TEST_F(Dispatcher, RecursionGuardHaltsOnlyAboveTheLimit) {
    const struct {
        const char* value;
        int allowed;
    } cases[] = {{nullptr, 256}, {"10", 32}, {"abc", 32}, {"300", 300}};
    for (const auto& c : cases) {
        EXPECT_EXIT(
            {
                if (c.value)
                    setenv("PSX_RECURSION_LIMIT", c.value, 1);
                else
                    unsetenv("PSX_RECURSION_LIMIT");
                program({R(0x08, 31, 0, 0), NOP});
                g_psx_dispatch_depth = c.allowed;
                dirty_ram_dispatch(&cpu, kCode, kReturn);
                g_psx_dispatch_depth = c.allowed + 1;
                dirty_ram_dispatch(&cpu, kCode, kReturn);
                std::exit(0);
            },
            ::testing::ExitedWithCode(1), "dispatch recursion guard tripped")
            << (c.value ? c.value : "unset");
    }
}

TEST_F(Dispatcher, FetchReadsRamRomAndScratchpadOnly) {
    memtest::boot();
    poke32(0x80010000, 0x11223344);
    EXPECT_EQ(fetch_word(0x80010000), 0x11223344u);
    EXPECT_EQ(fetch_word(0xA0610000), 0x11223344u) << "RAM mirror";
    EXPECT_EQ(fetch_word(0xBFC00010), memtest::rom_word(0x10));
    EXPECT_EQ(fetch_word(0x1F000000), 0u) << "expansion region";
    EXPECT_EQ(fetch_word(0xFFFE0130), 0u) << "KSEG2";
}

TEST_F(Dispatcher, CodeInBiosRomIsInterpreted) {
    // A ROM image whose first words are code: r2 = 0x1234 + 1.
    const uint32_t code[] = {I(0x09, 0, 2, 0x1234), I(0x09, 2, 2, 1), NOP};
    std::vector<uint8_t> rom(524288);
    std::memcpy(rom.data(), code, sizeof code);
    const std::string path = (memtest::temp_dir() / "rom_code.bin").string();
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(rom.data(), 1, rom.size(), f);
    std::fclose(f);
    memory_init(path.c_str());
    init_cpu(cpu);
    run(cpu, 0xBFC00000u, 3);
    EXPECT_EQ(cpu.r[2], 0x1235u);
}

TEST_F(Dispatcher, SpanArgumentsAreRefused) {
    const struct {
        uint32_t start, end;
    } cases[] = {{kCode + 8, kCode + 8}, {kCode + 8, kCode}, {kCode + 2, kCode + 8}, {kCode, 0x00010100}};
    for (const auto& c : cases) {
        EXPECT_EQ(dirty_ram_run_span(&cpu, c.start, c.end, 1000), 0);
        DirtySpanFailure failure{};
        dirty_ram_span_last_failure(&failure);
        EXPECT_EQ(failure.reason, 6u);
        uint32_t start = 1, end = 1;
        dirty_ram_span_get(&start, &end);
        EXPECT_EQ(end, 0u);
    }
    dirty_ram_span_set(0x10000, 0x10100);
    EXPECT_EQ(dirty_ram_run_span(&cpu, kCode, kCode + 0x40, 1000), 0) << "a span already runs";
}

TEST_F(Dispatcher, SpanRunArrivesAtItsEnd) {
    // A subroutine call inside the span, then a branch to the end.
    load_program(kCode, {J(0x03, kCode + 0x14), NOP, I(0x09, 2, 2, 1), I(0x04, 0, 0, 4), NOP,
                         I(0x09, 0, 2, 5), R(0x08, 31, 0, 0), NOP});
    ASSERT_EQ(dirty_ram_run_span(&cpu, kCode, kCode + 0x20, 1000), 1);
    EXPECT_EQ(cpu.r[2], 6u);
    EXPECT_EQ(cpu.pc, kCode + 0x20);
}

TEST_F(Dispatcher, SpanRunHandsCallsLeavingTheSpanToTheCodeModule) {
    ASSERT_EQ(psx_bios_activate(&kBackend), 1);
    load_program(kCode, {J(0x03, 0x80060000), NOP, I(0x09, 2, 3, 1), NOP});
    ASSERT_EQ(dirty_ram_run_span(&cpu, kCode, kCode + 0x0C, 1000), 1);
    EXPECT_EQ(g_called_target, 0x80060000u);
    EXPECT_EQ(cpu.r[3], 0x56u);
}

TEST_F(Dispatcher, SpanRunFailsOnItsBudget) {
    load_program(kCode, {I(0x04, 0, 0, 0xFFFF), NOP, NOP});
    EXPECT_EQ(dirty_ram_run_span(&cpu, kCode, kCode + 8, 50), 0);
    DirtySpanFailure failure{};
    dirty_ram_span_last_failure(&failure);
    EXPECT_EQ(failure.reason, 4u);
    EXPECT_GT(failure.insns, 50u);
}

}  // namespace

}  // namespace dispatcher_test
