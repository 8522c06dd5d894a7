// Interpreter-backed code module: calls return with PC 0 at their return address, nested calls
// through ROM and RAM, the end of the guest program at PC 0, the BIOS call entries' HLE hook
// and putchar, interrupts at transfer check points, and handler runs ended by their RFE.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "interp_fixture.h"
#include "tests/runtime/memory/memory_fixture.h"
#include "runtime/bios/bios_hle.h"
#include "runtime/bios/bios_registry.h"
#include "runtime/bios/kernel_bless.h"
#include "runtime/bios/guest_tty.h"
#include "runtime/clock/clock.h"
#include "runtime/clock/vblank_clock.h"
#include "runtime/exceptions/exception.h"
#include "runtime/exceptions/exception_hooks.h"
#include "runtime/exceptions/interrupts.h"
#include "runtime/exceptions/irq_check.h"
#include "runtime/exec_state.h"
#include "runtime/interpreter/interp_backend.h"
#include "runtime/interpreter/interp_block.h"
#include "runtime/interpreter/interp_mode.h"
#include "runtime/memory/dirty_ram.h"
#include "runtime/memory/icache.h"
#include "runtime/memory/memory.h"
#include "runtime/mod_guest_hooks.h"
#include "runtime/trace/fntrace.h"

namespace interp_backend_test {

using namespace interp_test;

namespace {

enum : uint32_t { ZERO = 0, V0 = 2, V1 = 3, A0 = 4, T0 = 8, T1 = 9, T2 = 10, T3 = 11, T4 = 12, S0 = 16, S1 = 17, S2 = 18, SP = 29, RA = 31 };
enum : uint32_t { K0 = 26, K1 = 27 };
enum : uint32_t { SR = PSX_COP0_SR, CAUSE = PSX_COP0_CAUSE, EPC = PSX_COP0_EPC };

uint32_t addiu(uint32_t rt, uint32_t rs, uint32_t imm) { return I(0x09, rs, rt, imm); }
uint32_t lui(uint32_t rt, uint32_t imm) { return I(0x0F, 0, rt, imm); }
uint32_t lw(uint32_t rt, uint32_t off, uint32_t base) { return I(0x23, base, rt, off); }
uint32_t sw(uint32_t rt, uint32_t off, uint32_t base) { return I(0x2B, base, rt, off); }
uint32_t jr(uint32_t rs) { return R(0x08, rs, 0, 0); }
uint32_t jalr(uint32_t rs) { return R(0x09, rs, 0, RA); }
uint32_t jal(uint32_t target) { return J(0x03, target); }
uint32_t beq(uint32_t rs, uint32_t rt, int16_t off) { return I(0x04, rs, rt, uint16_t(off)); }
uint32_t bne(uint32_t rs, uint32_t rt, int16_t off) { return I(0x05, rs, rt, uint16_t(off)); }
uint32_t addu(uint32_t rd, uint32_t rs, uint32_t rt) { return R(0x21, rs, rt, rd); }
uint32_t mfc0(uint32_t rt, uint32_t rd) { return COP0(0, rt, rd); }
uint32_t lbu(uint32_t rt, uint32_t off, uint32_t base) { return I(0x24, base, rt, off); }
uint32_t sb(uint32_t rt, uint32_t off, uint32_t base) { return I(0x28, base, rt, off); }
constexpr uint32_t SYSCALL = 0x0000000Cu;

constexpr uint32_t kRom = 0xBFC00000u;
constexpr uint32_t kReturn = 0x80030000u;
constexpr uint32_t kStack = 0x801FFF00u;
constexpr uint32_t kHandler = 0x80012000u;
constexpr uint32_t kVars = 0x80080000u;

const PsxBiosImage kImage = {0, 0, 0, 0, 0, 524288, 0, 0, "", "interp", 1, 0};
const PsxBiosBackend kBackend = {&kImage, psx_interp_backend_dispatch, psx_interp_backend_dispatch_call, nullptr, 0,
                                 nullptr, 0, nullptr};

// The HLE hook's calls and its answer.
std::vector<uint32_t> g_hook_vectors;
int g_hook_answer = 0;
int recording_hook(CPUState* cpu, uint32_t vector) {
    g_hook_vectors.push_back(vector);
    if (g_hook_answer) cpu->r[V0] = 0x55;
    return g_hook_answer;
}

std::string tty_text() {
    char buffer[256] = {};
    const size_t n = psx_guest_tty_snapshot(buffer, sizeof buffer - 1, nullptr);
    return std::string(buffer, n);
}

class InterpBackend : public ::testing::Test {
protected:
    void SetUp() override {
        rom.assign(524288 / 4, 0);
        boot();
        g_hook_vectors.clear();
        g_hook_answer = 0;
        psx_guest_tty_reset();
    }
    void TearDown() override {
        psx_irq_set_cause_ptr(nullptr);
        memory_set_sr_ptr(nullptr);
        g_psx_bios_hle_hook = nullptr;
        g_psx_dispatch_depth = 0;
        psx_guest_tty_reset();
    }
    // Loads the ROM words placed so far and resets the machine around a fresh CPU.
    void boot() {
        const std::string path = (memtest::temp_dir() / "interp_backend_rom.bin").string();
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(rom.data(), 4, rom.size(), f);
        std::fclose(f);
        memory_init(path.c_str());
        init_cpu(cpu);
        memory_install_cpu_accessors(&cpu);
        psx_irq_set_cause_ptr(&cpu.cop0[CAUSE]);
        memory_set_sr_ptr(&cpu.cop0[SR]);
        interrupts_init();
        psx_bios_activate(&kBackend);
        cpu.r[SP] = kStack;
        cpu.r[RA] = kReturn;
    }
    void rom_code(uint32_t at, std::initializer_list<uint32_t> words) {
        for (uint32_t w : words) {
            rom[(at - kRom) / 4] = w;
            at += 4;
        }
    }
    void call(uint32_t target) {
        psx_interp_backend_dispatch_call(&cpu, target, kReturn);
        EXPECT_EQ(g_psx_dispatch_depth, 0);
    }
    std::vector<uint32_t> rom;
    CPUState cpu;
};

TEST_F(InterpBackend, CallReturnsWithPcZeroAtTheReturnAddress) {
    load_program(0x80010000u, {addiu(V0, ZERO, 7), jr(RA), NOP});
    call(0x80010000u);
    EXPECT_EQ(cpu.pc, 0u);
    EXPECT_EQ(cpu.r[V0], 7u);
    EXPECT_EQ(cpu.r[SP], kStack);
}

// A ROM function calls another ROM function (JAL) and a RAM function (JALR); both calls leave
// the interpreter, come back through the active backend and continue after their call sites.
TEST_F(InterpBackend, NestedCallsThroughRomAndRamReturnToTheirCallSites) {
    rom_code(0xBFC00100u, {addiu(SP, SP, 0xFFF8), sw(RA, 4, SP), jal(0xBFC00200u), addiu(A0, ZERO, 5), lui(T0, 0x8001),
                           jalr(T0), NOP, lw(RA, 4, SP), NOP, jr(RA), addiu(SP, SP, 8)});
    rom_code(0xBFC00200u, {jr(RA), addiu(V0, A0, 1)});
    boot();
    load_program(0x80010000u, {jr(RA), addiu(V1, V0, 10)});
    call(0xBFC00100u);
    EXPECT_EQ(cpu.pc, 0u);
    EXPECT_EQ(cpu.r[V0], 6u);
    EXPECT_EQ(cpu.r[V1], 16u);
    EXPECT_EQ(cpu.r[SP], kStack);
}

int g_game_entries = 0;
void count_game_entry(CPUState*, uint32_t) { ++g_game_entries; }

// The ROM jumps into the game's entry inside one interpreter run: the game starts there, once.
TEST_F(InterpBackend, AJumpToTheGameEntryMarksTheGameStarted) {
    rom_code(0xBFC00100u, {addiu(SP, SP, 0xFFF8), sw(RA, 4, SP), lui(T0, 0x8001), jalr(T0), NOP, lui(T0, 0x8001),
                           jalr(T0), NOP, lw(RA, 4, SP), NOP, jr(RA), addiu(SP, SP, 8)});
    boot();
    load_program(0x80010000u, {jr(RA), NOP});
    fntrace_set_game_range(0x80010000u);
    g_game_entries = 0;
    g_fntrace_game_entry_hook = count_game_entry;
    call(0xBFC00100u);
    EXPECT_EQ(fntrace_is_game_started(), 1);
    EXPECT_EQ(g_game_entries, 1);
    g_fntrace_game_entry_hook = nullptr;
    fntrace_set_game_range(0);
}

// sum(n) = n + sum(n - 1), called from its own call site with its pages interpreted in one run:
// the inner activations come back to the same address with deeper stacks and must not end it.
TEST_F(InterpBackend, RecursiveCallFromItsOwnCallSiteReturnsOnlyFromTheOutermostActivation) {
    constexpr uint32_t kSum = 0x80010000u, kAfterCall = kSum + 32;
    load_program(kSum, {addiu(SP, SP, 0xFFF8), sw(RA, 4, SP), sw(A0, 0, SP), beq(A0, ZERO, 7), addiu(V0, ZERO, 0),
                        addiu(A0, A0, 0xFFFF), jal(kSum), NOP,
                        /* kAfterCall */ lw(A0, 0, SP), NOP, addu(V0, V0, A0),
                        /* base */ lw(RA, 4, SP), NOP, jr(RA), addiu(SP, SP, 8)});
    dirty_ram_mark_executable_range(kSum & 0x1FFFFFFFu, 64);
    cpu.r[A0] = 5;
    cpu.r[RA] = kAfterCall;
    psx_interp_backend_dispatch_call(&cpu, kSum, kAfterCall);
    EXPECT_EQ(cpu.pc, 0u);
    EXPECT_EQ(cpu.r[V0], 15u);
    EXPECT_EQ(cpu.r[SP], kStack);
}

// Reset code calls a ROM function (a call the interpreter hands back to the backend) that jumps to
// address 0: the guest program has ended, so the call does not come back to the reset code and
// the dispatch returns with PC 0.
TEST_F(InterpBackend, ControlReachingPcZeroEndsTheGuestThroughEveryOpenCall) {
    rom_code(kRom, {jal(0xBFC00100u), NOP, lui(T1, kVars >> 16), addiu(T2, ZERO, 1), sw(T2, 0, T1), jr(ZERO), NOP});
    rom_code(0xBFC00100u, {addiu(S0, ZERO, 3), jr(ZERO), NOP});
    boot();
    cpu.r[RA] = 0;
    psx_interp_backend_dispatch(&cpu, kRom);
    EXPECT_EQ(cpu.pc, 0u);
    EXPECT_EQ(cpu.r[S0], 3u);
    EXPECT_EQ(peek32(kVars), 0u) << "the reset code ran on after the end";
    EXPECT_EQ(g_psx_dispatch_depth, 0);

    // The next run starts afresh.
    load_program(0x80020000u, {addiu(V0, ZERO, 4), jr(RA), NOP});
    cpu.r[RA] = kReturn;
    call(0x80020000u);
    EXPECT_EQ(cpu.r[V0], 4u);
}

// Whether the executed mark of the RAM word at address is set.
bool exec_marked(uint32_t address) {
    const uint32_t q = address & 0x1FFFFFFFu;
    return ((g_dirty_ram_exec_pc_bitmap[q >> 7] >> ((q >> 2) & 31)) & 1) != 0;
}

// At 2 MB, 0x80200000 mirrors RAM's start and its words carry no executed marks; at 8 MB they are
// words of their own and carry them. The same words run at both sizes, with nothing else moved
// between the runs: the second run places the marks the 8 MB size asks for.
TEST_F(InterpBackend, ARunAfterTheRamSizeMovesPlacesTheMarksOfTheNewSize) {
    struct SizeBack {
        ~SizeBack() {
            psx_ram_reset_size_request();
            psx_ram_apply_size_request();
            interp::block_cache_sized();
        }
    } size_back;
    constexpr uint32_t kMirror = 0x80200000u;
    const std::initializer_list<uint32_t> code = {addiu(V0, V0, 1), bne(V0, T0, -2), NOP, jr(RA), NOP};
    cpu.r[V0] = 0;
    cpu.r[T0] = 3;
    load_program(kMirror, code);
    call(kMirror);
    EXPECT_EQ(cpu.r[V0], 3u);
    EXPECT_FALSE(exec_marked(kMirror));
    psx_mod_set_main_ram_8mb(1);
    psx_ram_apply_size_request();
    load_program(kMirror, code);
    cpu.r[V0] = 0;
    call(kMirror);
    EXPECT_EQ(cpu.r[V0], 3u);
    for (uint32_t k = 0; k < 5; ++k) EXPECT_TRUE(exec_marked(kMirror + 4 * k)) << k;
}

struct EntryCase {
    const char* name;
    uint32_t vector;
    uint32_t function;
    bool through_jump;  // a library stub jumps to the vector instead of calling it
    bool install_hook;
    int hook_answer;
    bool prints;
    bool bios_code_runs;
};

class BiosEntries : public InterpBackend, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(BiosEntries, HookAndPutcharAtTheCallEntries) {
    const EntryCase& c = GetParam();
    // BIOS code at each entry counts its runs in s0.
    for (uint32_t vector : {0xA0u, 0xB0u, 0xC0u}) load_program(vector, {addiu(S0, S0, 1), jr(RA), NOP});
    constexpr uint32_t kStub = 0x80011000u;
    load_program(kStub, {addiu(T2, ZERO, c.vector), jr(T2), addiu(T1, ZERO, c.function)});
    if (c.through_jump) {
        load_program(0x80010000u, {addiu(SP, SP, 0xFFF8), sw(RA, 4, SP), jal(kStub), addiu(A0, ZERO, 'X'), lw(RA, 4, SP),
                                   NOP, jr(RA), addiu(SP, SP, 8)});
    } else {
        load_program(0x80010000u, {addiu(SP, SP, 0xFFF8), sw(RA, 4, SP), addiu(T2, ZERO, c.vector), addiu(A0, ZERO, 'X'),
                                   jalr(T2), addiu(T1, ZERO, c.function), lw(RA, 4, SP), NOP, jr(RA),
                                   addiu(SP, SP, 8)});
    }
    if (c.install_hook) g_psx_bios_hle_hook = recording_hook;
    g_hook_answer = c.hook_answer;

    call(0x80010000u);

    EXPECT_EQ(cpu.pc, 0u);
    EXPECT_EQ(cpu.r[SP], kStack);
    EXPECT_EQ(tty_text(), c.prints ? "X" : "");
    EXPECT_EQ(cpu.r[S0], c.bios_code_runs ? 1u : 0u);
    if (c.install_hook) {
        EXPECT_EQ(g_hook_vectors, std::vector<uint32_t>{c.vector});
        if (c.hook_answer) {
            EXPECT_EQ(cpu.r[V0], 0x55u);
        }
    }
}

const EntryCase kEntryCases[] = {
    {"A0_putchar_called", 0xA0, 0x3C, false, false, 0, true, true},
    {"B0_putchar_through_a_jump", 0xB0, 0x3D, true, false, 0, true, true},
    {"A0_printf_does_not_print", 0xA0, 0x3F, false, false, 0, false, true},
    {"B0_3C_is_not_putchar", 0xB0, 0x3C, false, false, 0, false, true},
    {"C0_hook_declines", 0xC0, 0x12, false, true, 0, false, true},
    {"B0_hook_performs_the_call", 0xB0, 0x08, true, true, 1, false, false},
    {"A0_putchar_with_the_hook_declining", 0xA0, 0x3C, false, true, 0, true, true},
};

INSTANTIATE_TEST_SUITE_P(Cases, BiosEntries, ::testing::ValuesIn(kEntryCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A call of the image's shell entry: the HLE hook, while one is set, is asked there with the shell's
// address and performs the call when it answers so (the shell's code then does not run); without
// a hook the shell's code runs. The entry is reached by a JALR and by a chained jump.
TEST_F(InterpBackend, TheShellEntryIsAskedOfTheHleHookOnly) {
    constexpr uint32_t kShell = 0x80040000u;
    const PsxBiosImage shell_image = {0, 0, 0, kShell & 0x1FFFFFFFu, 0, 524288, 0, 0, "", "interp", 1, 0};
    const PsxBiosBackend shell_backend = {&shell_image, psx_interp_backend_dispatch, psx_interp_backend_dispatch_call,
                                          nullptr, 0, nullptr, 0, nullptr};
    const struct {
        bool hook;
        int answer;
        uint32_t runs;  // of the shell's code
    } cases[] = {{false, 0, 2}, {true, 0, 2}, {true, 1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "hook " << c.hook << ", answer " << c.answer);
        boot();
        psx_bios_activate(&shell_backend);
        load_program(kShell, {addiu(S0, S0, 1), jr(RA), NOP});
        // A JALR into the shell, then a stub that jumps there with the return address kept.
        load_program(0x80010000u, {addiu(SP, SP, 0xFFF8), sw(RA, 4, SP), lui(T0, kShell >> 16), jalr(T0), NOP,
                                   jal(0x80011000u), NOP, lw(RA, 4, SP), NOP, jr(RA), addiu(SP, SP, 8)});
        load_program(0x80011000u, {lui(T0, kShell >> 16), jr(T0), NOP});
        g_hook_vectors.clear();
        g_psx_bios_hle_hook = c.hook ? recording_hook : nullptr;
        g_hook_answer = c.answer;
        call(0x80010000u);
        g_psx_bios_hle_hook = nullptr;
        EXPECT_EQ(cpu.pc, 0u);
        EXPECT_EQ(cpu.r[SP], kStack);
        EXPECT_EQ(cpu.r[S0], c.runs);
        EXPECT_EQ(g_hook_vectors, c.hook ? std::vector<uint32_t>(2, kShell & 0x1FFFFFFFu) : std::vector<uint32_t>{});
    }
}

// What the transfer hooks saw: the text hook's PCs with the dispatch depth at each, the mod
// dispatch hook's targets and the dispatch trace's targets.
struct HookCalls {
    std::vector<std::pair<uint32_t, int>> text;
    std::vector<uint32_t> mod;
    std::vector<uint32_t> tail;
    uint64_t path_a = 0;
    bool operator==(const HookCalls& o) const {
        return text == o.text && mod == o.mod && tail == o.tail && path_a == o.path_a;
    }
};
HookCalls g_seen;
void note_text(CPUState*, uint32_t pc) { g_seen.text.emplace_back(pc, g_psx_dispatch_depth); }
void note_mod(uint32_t target) { g_seen.mod.push_back(target); }

// A function making a nested JAL and a nested JALR and a jump out and back, each callee on a page
// that is not interpreted code: the text hook sees each call's target (one level deeper) and its
// return address; the hooks see the same transfers on the blocks' route as on the single steps,
// whichever other hook is armed beside them.
TEST_F(InterpBackend, TransferHooksSeeEveryCallAndReturnWhateverElseIsArmed) {
    constexpr uint32_t kCaller = 0x80010000u, kFirst = 0x80020000u, kSecond = 0x80020010u, kAway = 0x80020020u;
    const auto run_with = [&](bool exact, bool mod_hook, bool start_watch) {
        boot();
        psx_interrupt_check_counters_reset_for_test();
        load_program(kCaller, {addiu(SP, SP, 0xFFF8), sw(RA, 4, SP), jal(kFirst), addiu(A0, ZERO, 1), lui(T0, 0x8002),
                               addiu(T0, T0, 0x10), jalr(T0), NOP, lui(T2, 0x8002), addiu(T2, T2, 0x20), jr(T2), NOP,
                               NOP, NOP, NOP, NOP, /* back */ lw(RA, 4, SP), NOP, jr(RA), addiu(SP, SP, 8)});
        load_program(kFirst, {jr(RA), addiu(V0, V0, 1)});
        load_program(kSecond, {jr(RA), addiu(V0, V0, 2)});
        load_program(kAway, {lui(T0, 0x8001), addiu(T0, T0, 0x40), jr(T0), NOP});
        g_seen = HookCalls{};
        g_interp_exact_only = exact ? 1 : 0;
        g_fntrace_text_hook = note_text;
        g_psx_mod_guest_hooks.on_dispatch = mod_hook ? note_mod : nullptr;
        if (start_watch) fntrace_set_game_range(0x80044000u);
        const uint64_t tail = g_disp_tail_seq;
        call(kCaller);
        for (uint64_t k = tail; k < g_disp_tail_seq; ++k) g_seen.tail.push_back(g_disp_tail[k % FNTRACE_TAIL_SIZE].target);
        psx_interrupt_check_path_diag(&g_seen.path_a, nullptr, nullptr, nullptr, nullptr, nullptr);
        fntrace_set_game_range(0);
        g_psx_mod_guest_hooks.on_dispatch = nullptr;
        g_fntrace_text_hook = nullptr;
        g_interp_exact_only = 0;
        EXPECT_EQ(cpu.r[V0], 3u);
        EXPECT_EQ(cpu.r[SP], kStack);
        return g_seen;
    };
    const HookCalls plain = run_with(false, false, false);
    const std::vector<std::pair<uint32_t, int>> text = {
        {kCaller, 1}, {kFirst, 2}, {kCaller + 16, 1}, {kSecond, 2}, {kCaller + 32, 1}};
    EXPECT_EQ(plain.text, text);
    EXPECT_EQ(plain.tail, (std::vector<uint32_t>{kCaller, kFirst, kSecond}));
    EXPECT_TRUE(plain.mod.empty());
    const HookCalls modded = run_with(false, true, false);
    EXPECT_EQ(modded.text, text);
    EXPECT_EQ(modded.tail, plain.tail);
    EXPECT_EQ(modded.path_a, plain.path_a);
    EXPECT_FALSE(modded.mod.empty());
    for (const bool mod_hook : {false, true}) {
        for (const bool start_watch : {false, true}) {
            SCOPED_TRACE(testing::Message() << "mod hook " << mod_hook << ", start watch " << start_watch);
            const HookCalls fast = run_with(false, mod_hook, start_watch);
            EXPECT_TRUE(fast == (mod_hook ? modded : plain));
            EXPECT_TRUE(run_with(true, mod_hook, start_watch) == fast) << "the single steps saw other hook calls";
        }
    }
}

// The vector at 0x80000080 jumps to a handler that acknowledges the vertical blank, counts it and
// returns to EPC with RFE.
void install_vblank_handler() {
    load_program(0x80000080u, {lui(K0, kHandler >> 16), addiu(K0, K0, kHandler & 0xFFFF), jr(K0), NOP});
    load_program(kHandler, {lui(K0, 0x1F80), addiu(K1, ZERO, 0xFFFE), sw(K1, 0x1070, K0), lui(K0, kVars >> 16),
                            lw(K1, 0, K0), NOP, addiu(K1, K1, 1), sw(K1, 0, K0), mfc0(K0, EPC), NOP, jr(K0), RFE});
}

TEST_F(InterpBackend, PendingInterruptIsDeliveredAtTheFirstTransfer) {
    install_vblank_handler();
    load_program(0x80010000u, {addiu(T0, ZERO, 3), addiu(T0, T0, 0xFFFF), bne(T0, ZERO, -2), NOP, jr(RA), NOP});
    i_mask = 1;
    psx_irq_raise(PSX_IRQ_VBLANK, 0);
    cpu.cop0[SR] = 0x401;
    call(0x80010000u);
    EXPECT_EQ(cpu.pc, 0u);
    EXPECT_EQ(peek32(kVars), 1u) << "handler runs";
    EXPECT_EQ(i_stat & 1u, 0u);
    EXPECT_EQ(cpu.r[T0], 0u);
    EXPECT_EQ(psx_get_in_exception(), 0);
}

TEST_F(InterpBackend, MaskedInterruptIsNotDelivered) {
    install_vblank_handler();
    load_program(0x80010000u, {addiu(T0, ZERO, 3), addiu(T0, T0, 0xFFFF), bne(T0, ZERO, -2), NOP, jr(RA), NOP});
    i_mask = 1;
    psx_irq_raise(PSX_IRQ_VBLANK, 0);
    cpu.cop0[SR] = 0x400;  // IEc clear
    call(0x80010000u);
    EXPECT_EQ(peek32(kVars), 0u);
    EXPECT_EQ(i_stat & 1u, 1u);
}

// A SYSCALL the runtime hands to the guest's vector: the handler's run ends at its RFE and the
// interrupted function continues after the SYSCALL.
TEST_F(InterpBackend, SyscallHandlerRunEndsAtItsRfe) {
    load_program(0x80000080u, {lui(K0, kHandler >> 16), addiu(K0, K0, kHandler & 0xFFFF), jr(K0), NOP});
    load_program(kHandler, {mfc0(K0, EPC), addiu(S1, S1, 1), addiu(K0, K0, 4), jr(K0), RFE});
    load_program(0x80010000u, {addiu(A0, ZERO, 7), SYSCALL, addiu(V0, ZERO, 9), jr(RA), NOP});
    cpu.cop0[SR] = 0x401;
    call(0x80010000u);
    EXPECT_EQ(cpu.pc, 0u);
    EXPECT_EQ(cpu.r[S1], 1u);
    EXPECT_EQ(cpu.r[V0], 9u);
    EXPECT_EQ(cpu.cop0[SR] & 0x3Fu, 0x01u) << "the RFE popped the mode stack";
}

void observe_nothing(uint64_t, uint32_t) {}

// The cycles at which the checks' maintenance polled the debug server.
std::vector<uint64_t> g_maintenance_cycles;
void note_maintenance() { g_maintenance_cycles.push_back(psx_get_cycle_count()); }

// What a run of the counted loop below leaves: its cycles, interrupt check counts, the cycles of
// its maintenance and its result.
struct LoopOutcome {
    uint64_t cycles, path_a, path_c, checks;
    uint32_t maintenance, v0;
    std::vector<uint64_t> maintained_at;
};

// A loop of blocks that touch no memory, run past the point where the checks' maintenance falls
// due (every 16,384th quiet check), and again with a check observer armed, which has every check
// made one by one: the same cycles, check counts and result, and the maintenance at the same cycle.
// A fault in the counting of a run of quiet checks (one lost, one added, the maintenance passed)
// shows here.
TEST_F(InterpBackend, QuietChecksOfALoopCountAsChecksMadeOneByOne) {
    const auto run_loop = [&](bool observed) {
        boot();
        interrupts_exception_reset();
        psx_interrupt_check_counters_reset_for_test();
        // A first loop of 5 cycles a check keeps the maintenance off the device services, which
        // fall every 16,384 cycles; the second one, of 4, passes it.
        load_program(0x80010000u, {addiu(T0, ZERO, 100), addiu(T1, T1, 3), addiu(T2, T2, 1), addiu(T0, T0, 0xFFFF),
                                   bne(T0, ZERO, -4), addu(V0, V0, T1), addiu(T0, ZERO, 20000), addiu(T1, T1, 3),
                                   addiu(T0, T0, 0xFFFF), bne(T0, ZERO, -3), addu(V0, V0, T1), jr(RA), NOP});
        PsxExceptionHooks hooks = {};
        hooks.debug_server_poll = note_maintenance;
        psx_exception_set_hooks(&hooks);
        g_maintenance_cycles.clear();
        psx_irq_set_check_observer(observed ? observe_nothing : nullptr);
        const uint64_t start = psx_get_cycle_count();
        call(0x80010000u);
        psx_irq_set_check_observer(nullptr);
        psx_exception_set_hooks(nullptr);
        LoopOutcome o{psx_get_cycle_count() - start, 0, 0, 0, psx_interrupt_fast_maintenance(), cpu.r[V0], {}};
        psx_interrupt_check_path_diag(&o.path_a, nullptr, &o.path_c, &o.checks, nullptr, nullptr);
        for (const uint64_t cycle : g_maintenance_cycles) o.maintained_at.push_back(cycle - start);
        return o;
    };
    const LoopOutcome counted = run_loop(false);
    const LoopOutcome one_by_one = run_loop(true);
    EXPECT_GT(counted.path_a, 20000u);
    EXPECT_EQ(counted.cycles, one_by_one.cycles);
    EXPECT_EQ(counted.path_a, one_by_one.path_a);
    EXPECT_EQ(counted.path_c, one_by_one.path_c);
    EXPECT_EQ(counted.checks, one_by_one.checks);
    EXPECT_EQ(counted.maintenance, one_by_one.maintenance);
    EXPECT_EQ(counted.v0, one_by_one.v0);
    EXPECT_FALSE(one_by_one.maintained_at.empty());
    EXPECT_EQ(counted.maintained_at, one_by_one.maintained_at);
}

// A poll loop like the BIOS's wait for the drive: a block that loads (and in some cases stores, or
// loads again with the load in flight at its branch), then a block of a branch alone, 9,000 turns, past the point where the checks' maintenance falls
// due. The quiet run stays open across the block that touches memory, whose check asks again what
// its words may have changed.
struct PollLoopCase {
    const char* name;
    uint32_t base;    // a0's upper half
    uint32_t load;    // the loaded byte's offset from a0
    uint32_t extra;   // the word before the first branch
    uint32_t sr;      // SR, with the vertical blank raised where it is not 0
};
const PollLoopCase kPollLoopCases[] = {
    {"Ram", 0x8008, 0x100, NOP, 0},
    {"RamWordLoadInFlightAtTheBranch", 0x8008, 0x100, lw(T1, 0x104, A0), 0},
    {"ScratchpadStoredAndLoaded", 0x1F80, 0, sb(V1, 0, A0), 0},
    {"RootCounterRegister", 0x1F80, 0x1100, NOP, 0},
    {"InterruptMaskWrittenTheRaisedInterruptMaskedBySr", 0x1F80, 0x1070, sw(V1, 0x1074, A0), 0x400},
    {"InterruptMaskWrittenTheRaisedInterruptTaken", 0x1F80, 0x1070, sw(V1, 0x1074, A0), 0x401},
};

// What a run of a poll loop leaves (cycles from the run's start).
struct PollLoopOutcome {
    uint32_t r[32];
    uint64_t cycles, path_a, path_c, checks, insns;
    uint32_t maintenance, handled;
    std::vector<uint64_t> maintained_at;
    bool operator==(const PollLoopOutcome& o) const {
        return std::memcmp(r, o.r, sizeof r) == 0 && cycles == o.cycles && path_a == o.path_a && path_c == o.path_c &&
               checks == o.checks && insns == o.insns && maintenance == o.maintenance && handled == o.handled &&
               maintained_at == o.maintained_at;
    }
};

class PollLoops : public InterpBackend, public ::testing::WithParamInterface<PollLoopCase> {};

// Each case from cached RAM and from uncached ROM with the instruction cache on, on the blocks'
// route and in the exact-only mode: the same registers, cycles, check counts, maintenance cycles,
// instruction count and interrupt deliveries.
TEST_P(PollLoops, RunAsInTheExactOnlyMode) {
    const PollLoopCase& c = GetParam();
    constexpr uint32_t kTurns = 9000;
    // A branch ahead of the loop (lead) moves the maintenance from one of its checks to the other.
    const auto place = [&](uint32_t at, bool lead, bool in_rom) {
        const uint32_t words[] = {lui(A0, c.base), addiu(V1, ZERO, kTurns),
                                  /* loop */ lbu(V0, c.load, A0), addiu(V1, V1, 0xFFFF), c.extra, beq(V1, ZERO, 3),
                                  addu(S2, S2, V0),
                                  /* a block of its own */ beq(ZERO, ZERO, -6), NOP,
                                  /* out */ jr(RA), NOP};
        if (lead) {
            const std::initializer_list<uint32_t> branch = {beq(ZERO, ZERO, 0), NOP};
            if (in_rom)
                rom_code(at, branch);
            else
                load_program(at, branch);
            at += 8;
        }
        for (const uint32_t w : words) {
            if (in_rom)
                rom_code(at, {w});
            else
                load_program(at, {w});
            at += 4;
        }
    };
    const auto run_loop = [&](uint32_t at, bool lead, bool exact) {
        rom.assign(rom.size(), 0);
        if (at >= kRom) place(at, lead, true);
        boot();
        if (at < kRom) place(at, lead, false);
        g_psx_icache_active = at >= kRom ? 1 : 0;
        psx_icache_reset();
        interrupts_exception_reset();
        psx_interrupt_check_counters_reset_for_test();
        install_vblank_handler();
        if (c.sr != 0) {
            psx_irq_raise(PSX_IRQ_VBLANK, 0);
            cpu.cop0[SR] = c.sr;
        }
        PsxExceptionHooks hooks = {};
        hooks.debug_server_poll = note_maintenance;
        psx_exception_set_hooks(&hooks);
        g_maintenance_cycles.clear();
        g_interp_exact_only = exact ? 1 : 0;
        const uint64_t start = psx_get_cycle_count(), insns = g_dirty_ram_insns_run, blocks = interp::block_runs;
        call(at);
        g_interp_exact_only = 0;
        psx_exception_set_hooks(nullptr);
        g_psx_icache_active = 0;
        PollLoopOutcome o{};
        std::memcpy(o.r, cpu.r, sizeof o.r);
        o.cycles = psx_get_cycle_count() - start;
        o.insns = g_dirty_ram_insns_run - insns;
        o.maintenance = psx_interrupt_fast_maintenance();
        o.handled = peek32(kVars);
        psx_interrupt_check_path_diag(&o.path_a, nullptr, &o.path_c, &o.checks, nullptr, nullptr);
        for (const uint64_t cycle : g_maintenance_cycles) o.maintained_at.push_back(cycle - start);
        if (!exact) {
            EXPECT_GT(interp::block_runs - blocks, kTurns) << "the loop did not run as blocks";
        }
        return o;
    };
    for (const uint32_t at : {0x80010000u, kRom + 0x400}) {
        for (const bool lead : {false, true}) {
            SCOPED_TRACE(testing::Message() << std::hex << at << ", lead " << lead);
            const PollLoopOutcome fast = run_loop(at, lead, false);
            const PollLoopOutcome exact = run_loop(at, lead, true);
            EXPECT_TRUE(fast == exact) << "the blocks' route left another outcome";
            EXPECT_EQ(fast.cycles, exact.cycles);
            EXPECT_EQ(fast.path_a, exact.path_a);
            EXPECT_EQ(fast.maintained_at, exact.maintained_at);
            EXPECT_EQ(fast.r[V1], 0u);
            EXPECT_GT(fast.path_a, 16384u);
            EXPECT_FALSE(fast.maintained_at.empty());
            EXPECT_EQ(fast.handled, c.sr == 0x401 ? 1u : 0u);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PollLoops, ::testing::ValuesIn(kPollLoopCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Each check: its cycle and resume PC.
std::vector<std::pair<uint64_t, uint32_t>> g_checks;
void note_check(uint64_t cycle, uint32_t pc) { g_checks.emplace_back(cycle, pc); }

// A loop of calls into a function on a page that is not interpreted code, each run nested and
// returning to its call site, past two points where the checks' maintenance falls due: every
// return is checked where the callee's JR lands, again as the return's check and again as the
// call's transfer; each check counts once as the quiet route counts it, and the maintenance comes
// with the 16,384th and 32,768th check (each a return's own check), as it does for checks made one
// by one.
TEST_F(InterpBackend, EveryCallReturnIsCheckedAndCountedAtItsReturnAddress) {
    constexpr uint32_t kCalls = 9000, kCallee = 0x80020000u, kAfterCall = 0x80010024u;
    // Two branches ahead of the loop have the maintenance fall on the return's own check.
    load_program(0x80010000u, {beq(ZERO, ZERO, 0), NOP, beq(ZERO, ZERO, 0), NOP, addiu(SP, SP, 0xFFF8), sw(RA, 4, SP),
                               addiu(S0, ZERO, kCalls), jal(kCallee), NOP,
                               /* kAfterCall */ addiu(S0, S0, 0xFFFF), bne(S0, ZERO, -4), NOP,
                               lw(RA, 4, SP), NOP, jr(RA), addiu(SP, SP, 8)});
    load_program(kCallee, {jr(RA), addiu(V0, V0, 1)});
    interrupts_exception_reset();
    psx_interrupt_check_counters_reset_for_test();
    PsxExceptionHooks hooks = {};
    hooks.debug_server_poll = note_maintenance;
    psx_exception_set_hooks(&hooks);
    g_maintenance_cycles.clear();
    g_checks.clear();
    psx_irq_set_check_observer(note_check);
    call(0x80010000u);
    psx_irq_set_check_observer(nullptr);
    psx_exception_set_hooks(nullptr);

    EXPECT_EQ(cpu.r[V0], kCalls);
    uint64_t path_a = 0, path_c = 0, checks = 0;
    psx_interrupt_check_path_diag(&path_a, nullptr, &path_c, &checks, nullptr, nullptr);
    uint32_t at_return = 0;
    for (const auto& check : g_checks) at_return += check.second == kAfterCall ? 1 : 0;
    EXPECT_EQ(at_return, 3 * kCalls);
    EXPECT_EQ(path_a, g_checks.size());
    EXPECT_EQ(path_c, g_checks.size());
    EXPECT_EQ(psx_interrupt_fast_maintenance(), g_checks.size());
    ASSERT_GE(g_checks.size(), 32768u);
    EXPECT_EQ(g_checks[16383].second, kAfterCall);
    EXPECT_EQ(g_maintenance_cycles, (std::vector<uint64_t>{g_checks[16383].first, g_checks[32767].first}));
}

// What a run of a ROM loop leaves: registers, cycles and the interrupt checks in order (cycles from
// the run's start).
struct RomLoopOutcome {
    uint32_t r[32];
    uint64_t cycles;
    std::vector<std::pair<uint64_t, uint32_t>> checks;
    uint64_t blocks;
};

// A ROM loop whose branch is the last word of a page, its delay slot the next page's first word,
// run from uncached and from cached ROM with the instruction cache model on and off: the blocks'
// route (which takes the branch with its slot) leaves what the single steps leave.
TEST_F(InterpBackend, ARomBranchWithItsSlotOnTheNextPageRunsAsTheSingleStepsDo) {
    constexpr uint32_t kLoop = 0xBFC00FF0u;
    rom_code(kLoop, {addiu(T0, ZERO, 20), addiu(V0, V0, 1), addiu(T0, T0, 0xFFFF), bne(T0, ZERO, -3),
                     /* next page */ addiu(V1, V1, 2), jr(RA), NOP});
    const auto run_loop = [&](bool exact, bool icache, uint32_t segment) {
        boot();
        psx_icache_reset();
        g_psx_icache_active = icache ? 1 : 0;
        g_interp_exact_only = exact ? 1 : 0;
        g_checks.clear();
        psx_irq_set_check_observer(note_check);
        const uint64_t start = psx_get_cycle_count(), blocks = interp::block_runs;
        call(kLoop - 0xBFC00000u + segment);
        psx_irq_set_check_observer(nullptr);
        g_interp_exact_only = 0;
        g_psx_icache_active = 0;
        RomLoopOutcome o{};
        std::memcpy(o.r, cpu.r, sizeof o.r);
        o.cycles = psx_get_cycle_count() - start;
        for (const auto& check : g_checks) o.checks.emplace_back(check.first - start, check.second);
        o.blocks = interp::block_runs - blocks;
        return o;
    };
    for (const uint32_t segment : {0xBFC00000u, 0x9FC00000u}) {
        for (const bool icache : {false, true}) {
            SCOPED_TRACE(testing::Message() << std::hex << segment << ", instruction cache " << icache);
            const RomLoopOutcome exact = run_loop(true, icache, segment);
            EXPECT_EQ(exact.r[V0], 20u);
            EXPECT_EQ(exact.r[V1], 40u);
            const RomLoopOutcome fast = run_loop(false, icache, segment);
            EXPECT_GE(fast.blocks, 20u) << "the loop did not run as blocks";
            const interp::Block* body = interp::block_find(kLoop + 4 - 0xBFC00000u + segment);
            ASSERT_NE(body, nullptr);
            EXPECT_EQ(body->words, 4u) << "the block does not hold the branch and its slot";
            for (int r = 0; r < 32; ++r) EXPECT_EQ(fast.r[r], exact.r[r]) << "r" << r;
            EXPECT_EQ(fast.cycles, exact.cycles);
            EXPECT_EQ(fast.checks, exact.checks);
        }
    }
}

// A loop of two-deep nested calls like a BIOS event poll: RAM code calls a RAM stub on a page that is
// not interpreted code, the stub jumps into a ROM function, which calls another ROM function.
constexpr uint32_t kPollCaller = 0x80010000u, kPollAfter = kPollCaller + 28, kPollExit = kPollCaller + 44;
constexpr uint32_t kPollStub = 0x80020000u, kPollOuter = 0xBFC00100u, kPollInner = 0xBFC00200u;
constexpr uint32_t kPollCalls = 40;

enum class Poll { kPlain, kTextHook, kModDispatch, kInterruptInCallee, kLongJump, kCalleeWritesCode, kEntriesTraced };
constexpr Poll kPolls[] = {Poll::kPlain,     Poll::kTextHook,          Poll::kModDispatch,   Poll::kInterruptInCallee,
                           Poll::kLongJump, Poll::kCalleeWritesCode, Poll::kEntriesTraced};

// What the hooks saw and what the run left.
struct PollOutcome {
    uint32_t r[32];
    uint64_t cycles, path_a, path_c, insns;
    uint32_t handled, pc;
    std::vector<std::pair<uint32_t, int>> text;
    std::vector<uint32_t> mod, tail, functions, entries;
    bool operator==(const PollOutcome& o) const {
        return std::memcmp(r, o.r, sizeof r) == 0 && cycles == o.cycles && path_a == o.path_a && path_c == o.path_c &&
               insns == o.insns && handled == o.handled && pc == o.pc && text == o.text && mod == o.mod &&
               tail == o.tail && functions == o.functions && entries == o.entries;
    }
};
PollOutcome g_poll;
void poll_text(CPUState*, uint32_t pc) {
    g_poll.text.emplace_back(pc, g_psx_dispatch_depth);
    g_poll.functions.push_back(g_debug_current_func_addr);
}
void poll_mod(uint32_t target) { g_poll.mod.push_back(target); }

// A code module whose call entry forwards to the interpreter's: a call out of a run takes the
// dispatcher's nonlocal route and the registry's forwarding, and compares its blocks again.
void forwarding_call(CPUState* cpu, uint32_t target, uint32_t return_address) {
    psx_interp_backend_dispatch_call(cpu, target, return_address);
}
const PsxBiosBackend kForwardingBackend = {&kImage, psx_interp_backend_dispatch, forwarding_call, nullptr, 0,
                                           nullptr, 0, nullptr};

uint32_t ori(uint32_t rt, uint32_t rs, uint32_t imm) { return I(0x0D, rs, rt, imm); }

class InterpBackendPoll : public InterpBackend {
protected:
    void TearDown() override {
        g_psx_mod_guest_hooks.on_dispatch = nullptr;
        g_fntrace_text_hook = nullptr;
        g_interp_exact_only = 0;
        fntrace_arm_clear();
        fntrace_clear();
        InterpBackend::TearDown();
    }
    // The poll loop of kind on the blocks' route or in the exact-only mode, its calls entered directly
    // or through the forwarding code module. The interrupt falls due inside the inner callee (it
    // enables the raised vertical blank); the long jump has the inner callee leave through the
    // caller's exit with the caller's stack on the last call, so neither open call returns, and the
    // caller's return address ends the guest; the writing callee puts addiu s1, s1, 100 in place of
    // the caller's word after the call halfway through the polls.
    PollOutcome run_poll(Poll kind, bool exact, bool forwarding) {
        rom.assign(rom.size(), 0);
        rom_code(kPollOuter, {addiu(SP, SP, 0xFFF0), sw(RA, 4, SP), jal(kPollInner), NOP, lw(RA, 4, SP), NOP, jr(RA),
                              addiu(SP, SP, 16)});
        const uint32_t added = addiu(S1, S1, 100);
        if (kind == Poll::kLongJump)
            rom_code(kPollInner, {addiu(T3, ZERO, 1), bne(S0, T3, 5), NOP, lui(T4, kPollExit >> 16),
                                  addiu(T4, T4, kPollExit & 0xFFFF), jr(T4), addu(SP, S2, ZERO),
                                  /* returns */ jr(RA), addu(V0, A0, T1)});
        else if (kind == Poll::kCalleeWritesCode)
            rom_code(kPollInner, {addiu(T3, ZERO, kPollCalls / 2), bne(S0, T3, 5), NOP, lui(K0, kPollAfter >> 16),
                                  lui(K1, added >> 16), ori(K1, K1, added & 0xFFFF), sw(K1, kPollAfter & 0xFFFF, K0),
                                  /* returns */ jr(RA), addu(V0, A0, T1)});
        else
            rom_code(kPollInner, {lui(K0, 0x1F80), addiu(K1, ZERO, 1), sw(K1, 0x1074, K0), jr(RA), addu(V0, A0, T1)});
        boot();
        if (forwarding) psx_bios_activate(&kForwardingBackend);
        interrupts_exception_reset();
        psx_interrupt_check_counters_reset_for_test();
        load_program(kPollCaller, {addiu(SP, SP, 0xFFF8), sw(RA, 4, SP), addiu(S0, ZERO, kPollCalls), addu(S2, SP, ZERO),
                                   NOP, /* loop */ jal(kPollStub), addiu(A0, ZERO, 1),
                                   /* kPollAfter */ addu(S1, S1, V0), addiu(S0, S0, 0xFFFF), bne(S0, ZERO, -5), NOP,
                                   /* kPollExit */ lw(RA, 4, SP), NOP, jr(RA), addiu(SP, SP, 8)});
        load_program(kPollStub, {lui(T2, 0xBFC0), addiu(T2, T2, 0x0100), jr(T2), addiu(T1, ZERO, 11)});
        load_program(kReturn, {jr(ZERO), NOP});
        if (kind == Poll::kInterruptInCallee) {
            install_vblank_handler();
            psx_irq_raise(PSX_IRQ_VBLANK, 0);
            cpu.cop0[SR] = 0x401;
        }
        g_poll = PollOutcome{};
        g_interp_exact_only = exact ? 1 : 0;
        g_fntrace_text_hook = kind == Poll::kTextHook ? poll_text : nullptr;
        g_psx_mod_guest_hooks.on_dispatch = kind == Poll::kModDispatch ? poll_mod : nullptr;
        fntrace_clear();
        g_insn_log_frozen = 0;
        if (kind == Poll::kEntriesTraced) fntrace_arm(0xFFFFFFFFu);
        const uint64_t start = psx_get_cycle_count(), insns = g_dirty_ram_insns_run, tail = g_disp_tail_seq;
        const uint64_t blocks = interp::block_runs;
        call(kPollCaller);
        g_psx_mod_guest_hooks.on_dispatch = nullptr;
        g_fntrace_text_hook = nullptr;
        g_interp_exact_only = 0;
        fntrace_arm_clear();
        PollOutcome o = g_poll;
        std::memcpy(o.r, cpu.r, sizeof o.r);
        o.pc = cpu.pc;
        o.cycles = psx_get_cycle_count() - start;
        o.insns = g_dirty_ram_insns_run - insns;
        o.handled = peek32(kVars);
        psx_interrupt_check_path_diag(&o.path_a, nullptr, &o.path_c, nullptr, nullptr, nullptr);
        for (uint64_t k = tail; k < g_disp_tail_seq; ++k) o.tail.push_back(g_disp_tail[k % FNTRACE_TAIL_SIZE].target);
        for (uint64_t k = 0; k < g_fntrace_seq; ++k) {
            const FntraceEntryRecord& e = g_fntrace_ring[k];
            o.entries.insert(o.entries.end(), {e.target, e.ra, e.a0, e.sp});
        }
        if (!exact) {
            EXPECT_GT(interp::block_runs - blocks, 4 * kPollCalls) << "the calls did not run as blocks";
        }
        return o;
    }
};

// Each case on the blocks' route and in the exact-only mode: the same registers, cycles, interrupt
// check counts, instruction count, hook calls with their dispatch depths and current functions,
// dispatch trace and traced entries.
TEST_F(InterpBackendPoll, NestedCallsRunAsInTheExactOnlyMode) {
    for (const Poll kind : kPolls) {
        SCOPED_TRACE(testing::Message() << "case " << int(kind));
        const PollOutcome fast = run_poll(kind, false, false);
        const PollOutcome exact = run_poll(kind, true, false);
        EXPECT_TRUE(fast == exact) << "the blocks' route left another outcome";
        EXPECT_EQ(fast.path_a, exact.path_a);
        EXPECT_EQ(fast.pc, 0u);
        // The calls' dispatches, and the handler's.
        EXPECT_EQ(fast.tail.size(), 2 * kPollCalls + 1 + (kind == Poll::kInterruptInCallee ? 1 : 0));
        if (kind == Poll::kLongJump) {
            // The last call's result is never added.
            EXPECT_EQ(fast.r[S1], 12u * (kPollCalls - 1));
        } else if (kind == Poll::kCalleeWritesCode) {
            EXPECT_EQ(fast.r[S1], 12u * (kPollCalls / 2) + 100u * (kPollCalls / 2));
            EXPECT_EQ(fast.r[SP], kStack);
        } else {
            EXPECT_EQ(fast.r[S1], 12u * kPollCalls);
            EXPECT_EQ(fast.r[SP], kStack);
        }
        if (kind == Poll::kTextHook) {
            // The first poll: each call's target one level deeper, and its return address.
            const std::vector<std::pair<uint32_t, int>> first = {
                {kPollCaller, 1}, {kPollStub, 2}, {kPollInner, 3}, {kPollOuter + 16, 2}, {kPollAfter, 1}};
            ASSERT_GE(fast.text.size(), first.size());
            EXPECT_TRUE(std::equal(first.begin(), first.end(), fast.text.begin()));
            const std::vector<uint32_t> functions = {kPollCaller, kPollStub, kPollInner, kPollStub, kPollCaller};
            EXPECT_TRUE(std::equal(functions.begin(), functions.end(), fast.functions.begin()));
        }
        if (kind == Poll::kModDispatch) {
            EXPECT_FALSE(fast.mod.empty());
        }
        if (kind == Poll::kEntriesTraced) {
            // Every dispatch's entry: target, return address, a0 and stack pointer.
            ASSERT_EQ(fast.entries.size(), 4 * fast.tail.size());
            EXPECT_EQ(fast.entries[4], kPollStub);
            EXPECT_EQ(fast.entries[5], kPollAfter);
            EXPECT_EQ(fast.entries[8], kPollInner);
            EXPECT_EQ(fast.entries[9], kPollOuter + 16);
            EXPECT_EQ(fast.entries[11], kStack - 8 - 16);
        }
        EXPECT_EQ(fast.handled, kind == Poll::kInterruptInCallee ? 1u : 0u);
    }
}

// A call out of a run of this code module enters its run directly; through a code module that
// forwards to it, the same call takes the dispatcher's nonlocal route and the registry's forwarding.
// Both leave the same outcome in every case, on the blocks' route and in the exact-only mode.
TEST_F(InterpBackendPoll, DirectCallEntryLeavesWhatTheForwardedEntryLeaves) {
    for (const Poll kind : kPolls) {
        for (const bool exact : {false, true}) {
            SCOPED_TRACE(testing::Message() << "case " << int(kind) << (exact ? ", exact only" : ""));
            const PollOutcome direct = run_poll(kind, exact, false);
            const PollOutcome forwarded = run_poll(kind, exact, true);
            EXPECT_TRUE(direct == forwarded) << "the direct entry left another outcome";
            EXPECT_EQ(direct.path_a, forwarded.path_a);
            EXPECT_EQ(direct.cycles, forwarded.cycles);
            EXPECT_EQ(direct.tail, forwarded.tail);
        }
    }
}

// The code a hook rewrites at a call's target or at its return address, where each runs as a block
// from the first poll on: the next poll runs the new word. The text hook announces its write; the mod
// dispatch hook writes RAM unseen.
enum class Rewrite { kTextAtTarget, kTextAtReturn, kModAtTarget };
Rewrite g_rewrite;
uint32_t g_rewrite_seen = 0;
void rewrite_word(uint32_t pc) {
    const bool at_return = g_rewrite == Rewrite::kTextAtReturn;
    if (pc != (at_return ? kPollAfter : kPollStub)) return;
    // The mod hook sees the stub twice a poll: at its dispatch and at the run's entry.
    if (++g_rewrite_seen != (g_rewrite == Rewrite::kModAtTarget ? 3u : 2u)) return;
    // In place of addu s1, s1, v0, or of the stub's slot.
    const uint32_t at = at_return ? kPollAfter : kPollStub + 12;
    poke32(at, at_return ? addiu(S1, S1, 100) : addiu(T1, ZERO, 20));
    if (g_rewrite != Rewrite::kModAtTarget) psx_kernel_bless_note_range(at & 0x1FFFFFFFu, 4);
}
void rewrite_text(CPUState*, uint32_t pc) { rewrite_word(pc); }
void rewrite_mod(uint32_t target) { rewrite_word(target); }

TEST_F(InterpBackend, CodeAHookRewritesAtACallOrItsReturnRunsNew) {
    for (const Rewrite rewrite : {Rewrite::kTextAtTarget, Rewrite::kTextAtReturn, Rewrite::kModAtTarget}) {
        SCOPED_TRACE(testing::Message() << "case " << int(rewrite));
        rom_code(kPollOuter, {addiu(SP, SP, 0xFFF0), sw(RA, 4, SP), jal(kPollInner), NOP, lw(RA, 4, SP), NOP, jr(RA),
                              addiu(SP, SP, 16)});
        rom_code(kPollInner, {jr(RA), addu(V0, A0, T1)});
        boot();
        load_program(kPollCaller, {addiu(SP, SP, 0xFFF8), sw(RA, 4, SP), addiu(S0, ZERO, 3), addu(S2, SP, ZERO), NOP,
                                   /* loop */ jal(kPollStub), addiu(A0, ZERO, 1),
                                   /* kPollAfter */ addu(S1, S1, V0), addiu(S0, S0, 0xFFFF), bne(S0, ZERO, -5), NOP,
                                   /* kPollExit */ lw(RA, 4, SP), NOP, jr(RA), addiu(SP, SP, 8)});
        load_program(kPollStub, {lui(T2, 0xBFC0), addiu(T2, T2, 0x0100), jr(T2), addiu(T1, ZERO, 11)});
        g_rewrite = rewrite;
        g_rewrite_seen = 0;
        if (rewrite == Rewrite::kModAtTarget)
            g_psx_mod_guest_hooks.on_dispatch = rewrite_mod;
        else
            g_fntrace_text_hook = rewrite_text;
        call(kPollCaller);
        g_psx_mod_guest_hooks.on_dispatch = nullptr;
        g_fntrace_text_hook = nullptr;
        // Three polls of 12 each, unless the second and third ran a rewritten word.
        EXPECT_EQ(cpu.r[S1], rewrite == Rewrite::kTextAtReturn ? 12u + 100u + 100u : 12u + 21u + 21u);
    }
}

TEST_F(InterpBackend, UnsupportedInstructionIsAFatalCrashReport) {
    load_program(0x80010000u, {addiu(T0, ZERO, 1), 0x44000000u /* COP1 */, jr(RA), NOP});
    const std::filesystem::path dir = memtest::temp_dir();
    EXPECT_DEATH(
        {
            if (chdir(dir.c_str()) != 0) std::abort();
            psx_interp_backend_dispatch_call(&cpu, 0x80010000u, kReturn);
        },
        "unsupported instruction 0x44000000 at PC=0x80010004");
}

}  // namespace

}  // namespace interp_backend_test
