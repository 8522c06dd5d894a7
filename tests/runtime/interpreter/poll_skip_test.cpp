// The poll skip on interpreted loops that wait on a device register (I_STAT, GPUSTAT, the serial
// port, the root counters, the drive's ports): each loop, run by the fallback dispatcher and by the
// interpreter-backed code module, leaves the same CPU, cycle count, instruction count, interrupt
// state and device counts with the skip on as with it off; only the loops it can prove are skipped.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "interp_machine_fixture.h"
#include "runtime/clock/clock.h"
#include "runtime/clock/clock_inline.h"
#include "runtime/clock/poll_skip.h"
#include "runtime/clock/timers.h"
#include "runtime/clock/vblank_clock.h"
#include "runtime/device_service.h"
#include "runtime/exceptions/exception_hooks.h"
#include "runtime/exceptions/irq_check.h"
#include "runtime/exceptions/interrupts.h"
#include "runtime/interpreter/dispatcher.h"
#include "runtime/interpreter/interp.h"
#include "runtime/interpreter/interp_backend.h"
#include "runtime/memory/dirty_ram.h"

namespace poll_skip_test {

using namespace interp_test;

namespace {

enum : uint32_t { ZERO = 0, T0 = 8, T1 = 9, T2 = 10, T3 = 11, T4 = 12, T5 = 13, RA = 31 };
// The counters' count registers (below the upper half in t0).
enum : uint32_t { COUNT0 = 0x1100, COUNT1 = 0x1110, COUNT2 = 0x1120 };
constexpr uint32_t kReturn = 0x80030000u;

uint32_t lui(uint32_t rt, uint32_t imm) { return I(0x0F, 0, rt, imm); }
uint32_t addiu(uint32_t rt, uint32_t rs, uint32_t imm) { return I(0x09, rs, rt, imm); }
uint32_t andi(uint32_t rt, uint32_t rs, uint32_t imm) { return I(0x0C, rs, rt, imm); }
uint32_t ori(uint32_t rt, uint32_t rs, uint32_t imm) { return I(0x0D, rs, rt, imm); }
uint32_t subu(uint32_t rd, uint32_t rs, uint32_t rt) { return R(0x23, rs, rt, rd); }
uint32_t slti(uint32_t rt, uint32_t rs, uint32_t imm) { return I(0x0A, rs, rt, imm); }
uint32_t sltu(uint32_t rd, uint32_t rs, uint32_t rt) { return R(0x2B, rs, rt, rd); }
uint32_t sltiu(uint32_t rt, uint32_t rs, uint32_t imm) { return I(0x0B, rs, rt, imm); }
uint32_t srl(uint32_t rd, uint32_t rt, uint32_t sa) { return R(0x02, 0, rt, rd, sa); }
uint32_t lw(uint32_t rt, uint32_t off, uint32_t base) { return I(0x23, base, rt, off); }
uint32_t lhu(uint32_t rt, uint32_t off, uint32_t base) { return I(0x25, base, rt, off); }
uint32_t lh(uint32_t rt, uint32_t off, uint32_t base) { return I(0x21, base, rt, off); }
uint32_t lbu(uint32_t rt, uint32_t off, uint32_t base) { return I(0x24, base, rt, off); }
uint32_t sw(uint32_t rt, uint32_t off, uint32_t base) { return I(0x2B, base, rt, off); }
uint32_t beq(uint32_t rs, uint32_t rt, int16_t off) { return I(0x04, rs, rt, uint16_t(off)); }
uint32_t bne(uint32_t rs, uint32_t rt, int16_t off) { return I(0x05, rs, rt, uint16_t(off)); }
uint32_t bgez(uint32_t rs, int16_t off) { return I(0x01, rs, 1, uint16_t(off)); }
uint32_t jr(uint32_t rs) { return R(0x08, rs, 0, 0); }

const PsxBiosImage kImage = {0, 0, 0, 0, 0, 524288, 0, 0, "", "interp", 1, 0};
const PsxBiosBackend kBackend = {&kImage, psx_interp_backend_dispatch, psx_interp_backend_dispatch_call, nullptr, 0,
                                 nullptr, 0, nullptr};

enum class Ends { AtTheVerticalBlank, BeforeIt, ByItsCounter };

// A root counter readied before the loop: its target, then its mode (which zeroes the count), then
// its count; `counter` -1 leaves the counters alone.
struct CounterStart {
    int counter = -1;
    uint32_t mode = 0, target = 0, count = 0;
};

// A loop at kCode that waits on a device register (t0 holds the registers' upper half), by default
// for the vertical blank's bit in I_STAT, then returns; `skipped` says whether the poll skip may run
// it ahead; `setup` (may be null) readies the devices before it runs.
struct LoopCase {
    const char* name;
    std::vector<uint32_t> words;
    bool skipped;
    Ends ends = Ends::AtTheVerticalBlank;
    void (*setup)() = nullptr;
    CounterStart counter = {};
};

// The pass counter t2 runs from `start` up to `limit` beside the wait, in the shape a compiler gives
// `while (!(REG & mask) && ++n < limit)`; `load` reads the register into t1.
std::vector<uint32_t> counted_wait(int16_t start, uint32_t limit, uint32_t load = lw(T1, 0x1070, T0),
                                   uint32_t mask = 1) {
    return {lui(T0, 0x1F80), addiu(T2, ZERO, uint16_t(start)),
            /* loop */ load, NOP, andi(T1, T1, mask), bne(T1, ZERO, 4), addiu(T2, T2, 1),
            slti(T3, T2, limit), bne(T3, ZERO, -7), NOP,
            /* out */ jr(RA), NOP};
}

// `while (!(REG & mask)) {}` with `load` reading the register into t1.
std::vector<uint32_t> plain_wait(uint32_t load, uint32_t mask) {
    return {lui(T0, 0x1F80), /* loop */ load, NOP, andi(T1, T1, mask), beq(T1, ZERO, -4), NOP, jr(RA), NOP};
}

// The fake devices' registers show the vertical blank having come since the run began; each counts
// its loads, the serial port makes the host's poll at every 1,024th, and the drive keeps the cycle
// of its last two loads (as its trace records do).
uint64_t g_vblanks_at_start = 0;
bool blank_came() { return g_vblank_raise_count != g_vblanks_at_start; }
uint64_t g_gpustat_loads = 0, g_port_loads = 0, g_drive_loads = 0;
uint64_t g_drive_load_cycle[2] = {0, 0};
std::vector<uint64_t> g_port_polls;

uint32_t gpustat_now() { return 0x14802000u | (blank_came() ? 0x80000000u : 0); }
uint32_t gpustat_load() {
    ++g_gpustat_loads;
    return gpustat_now();
}
uint32_t gpustat_steady(uint32_t answer) { return answer == gpustat_now() ? 0xFFFFFFFFu : 0; }
void gpustat_skipped(uint64_t loads) { g_gpustat_loads += loads; }
const PsxGpuHooks kGpu = {gpustat_load, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr,      nullptr, nullptr, nullptr, nullptr, gpustat_steady, gpustat_skipped};

uint32_t port_now(uint32_t address) { return (address & 0x1F) == 4 ? 0x0005u | (blank_came() ? 2u : 0) : 0; }
uint32_t port_load(uint32_t address) {
    if ((g_port_loads & 0x3FF) == 0x3FF) g_port_polls.push_back(psx_get_cycle_count());
    ++g_port_loads;
    return port_now(address);
}
uint32_t port_steady(uint32_t address, uint32_t, uint32_t answer, uint64_t* loads) {
    *loads = 0x3FF - (g_port_loads & 0x3FF);
    return answer == port_now(address) ? 0xFFFFFFFFu : 0;
}
void port_skipped(uint64_t loads) { g_port_loads += loads; }

uint32_t drive_now(uint32_t address) { return address == 0x1F801803u ? 0xE0u | (blank_came() ? 3u : 0) : 0x18u; }
uint32_t drive_load(uint32_t address) {
    ++g_drive_loads;
    g_drive_load_cycle[0] = g_drive_load_cycle[1];
    g_drive_load_cycle[1] = clock_inline::cycle_count();
    return drive_now(address);
}
uint32_t drive_steady(uint32_t address, uint32_t answer, uint32_t cycles_apart) {
    const bool paced = g_drive_loads >= 2 && g_drive_load_cycle[1] - g_drive_load_cycle[0] == cycles_apart;
    return paced && answer == drive_now(address) ? 0xFFFFFFFFu : 0;
}
void drive_skipped(uint32_t, uint64_t loads, uint32_t cycles_apart) {
    g_drive_loads += loads;
    g_drive_load_cycle[0] = g_drive_load_cycle[1] + (loads - 1) * cycles_apart;
    g_drive_load_cycle[1] += loads * cycles_apart;
}
const PsxCdromHooks kDrive = {drive_load, nullptr, nullptr, nullptr, nullptr, drive_steady, drive_skipped};

void counter_on_lines() { timers_write(0x1F801114u, 0x100u); }

// Counter 0 on the system clock reaches a target of 0x4000 and starts over, with no interrupt: its
// mode's reached-target flag comes at no device event.
void counter_to_target() {
    timers_write(0x1F801108u, 0x4000u);
    timers_write(0x1F801104u, 0x008u);
}

// A wait on a counter's count: `before` runs once, then the loop of `body`, the branch back that
// `back` makes for its offset, and the branch's slot.
std::vector<uint32_t> count_wait(const std::vector<uint32_t>& before, const std::vector<uint32_t>& body,
                                 uint32_t (*back)(int16_t), uint32_t slot = NOP) {
    std::vector<uint32_t> w = {lui(T0, 0x1F80)};
    w.insert(w.end(), before.begin(), before.end());
    const int loop = int(w.size());
    w.insert(w.end(), body.begin(), body.end());
    w.push_back(back(int16_t(loop - int(w.size()) - 1)));
    w.insert(w.end(), {slot, jr(RA), NOP});
    return w;
}

uint32_t while_t2(int16_t off) { return bne(T2, ZERO, off); }
uint32_t until_t2(int16_t off) { return beq(T2, ZERO, off); }
uint32_t while_t1_not_t5(int16_t off) { return bne(T1, T5, off); }
uint32_t while_t1_not_negative(int16_t off) { return bgez(T1, off); }

// Counter modes: reset at target, interrupt at target, at the wrap, repeated; the dot clock (counter
// 0), the system clock / 8 (counter 2); counter 2's sync mode 1, which lets it run.
enum : uint32_t {
    RESET = 0x008,
    IRQ_TARGET = 0x010,
    IRQ_WRAP = 0x020,
    REPEAT = 0x040,
    DOTS = 0x100,
    EIGHTHS = 0x200,
    FREE_RUN_SYNC = 0x003
};

const LoopCase kCases[] = {
    {"VerticalBlankWait",
     {lui(T0, 0x1F80), /* loop */ lw(T1, 0x1070, T0), NOP, andi(T1, T1, 1), beq(T1, ZERO, -4), NOP, jr(RA), NOP},
     true},
    // The vertical blank comes first (65,535 passes would take longer than a frame), or the counter
    // ends the loop.
    {"CountedWaitEndedByTheVerticalBlank", counted_wait(-0x8000, 0x7FFF), true},
    {"CountedWaitEndedByItsCounter", counted_wait(0, 20000), true, Ends::ByItsCounter},
    // A pass that stores, changes two registers, or compares the counter with a register is not proven.
    {"StoreInEveryPass",
     {lui(T0, 0x1F80), lui(T4, 0x8008), /* loop */ lw(T1, 0x1070, T0), NOP, andi(T1, T1, 1), sw(T1, 0, T4),
      beq(T1, ZERO, -5), NOP, jr(RA), NOP},
     false},
    {"TwoRegistersStepped",
     {lui(T0, 0x1F80), /* loop */ lw(T1, 0x1070, T0), addiu(T2, T2, 1), andi(T1, T1, 1), addiu(T4, T4, 2),
      beq(T1, ZERO, -5), NOP, jr(RA), NOP},
     false},
    {"CounterComparedWithARegister",
     {lui(T0, 0x1F80), lui(T5, 1), /* loop */ lw(T1, 0x1070, T0), NOP, andi(T1, T1, 1), bne(T1, ZERO, 4),
      addiu(T2, T2, 1), sltu(T3, T2, T5), bne(T3, ZERO, -7), NOP, jr(RA), NOP},
     false},
    // GPUSTAT's field bit, the serial port's RX-ready bit (also beside a pass counter, as a pad
    // exchange waits), the drive's interrupt flags (beside a count down, as the BIOS waits).
    {"GpustatWait",
     {lui(T0, 0x1F80), /* loop */ lw(T1, 0x1814, T0), NOP, srl(T1, T1, 31), beq(T1, ZERO, -4), NOP, jr(RA), NOP},
     true},
    {"SerialStatusWait", plain_wait(lhu(T1, 0x1044, T0), 2), true},
    {"SerialStatusCountedWait", counted_wait(-0x8000, 0x7FFF, lhu(T1, 0x1044, T0), 2), true},
    {"SerialStatusByteWait", plain_wait(lbu(T1, 0x1044, T0), 2), true},
    {"DriveFlagsCountdownWait",
     {lui(T0, 0x1F80), lui(T2, 0x0200), /* loop */ lbu(T1, 0x1803, T0), addiu(T2, T2, uint16_t(-1)), beq(T2, ZERO, 3),
      andi(T1, T1, 7), beq(T1, ZERO, -5), NOP, jr(RA), NOP},
     true},
    // The counter's mode shows the target reached at no event: the skip stops short of it. Its
    // count changes at every cycle: no two passes read the same.
    {"CounterModeWait", plain_wait(lhu(T1, 0x1104, T0), 0x800), true, Ends::BeforeIt, counter_to_target},
    // Counter 1 on the horizontal blanks keeps its count for a line: a wait for its first tick.
    {"LineCounterCountWait",
     {lui(T0, 0x1F80), /* loop */ lhu(T1, 0x1110, T0), NOP, sltiu(T2, T1, 1), bne(T2, ZERO, -4), NOP, jr(RA), NOP},
     true, Ends::BeforeIt, counter_on_lines},
    // Loops over a counter's moving count, on the system clock, its eighths and the dot clock: the
    // skip stops before the pass whose count ends the loop, and before a target reached, a wrap or an
    // interrupt, which the passes after it run through.
    {"CounterCountWait",
     {lui(T0, 0x1F80), /* loop */ lhu(T1, 0x1100, T0), NOP, sltiu(T2, T1, 0x3000), bne(T2, ZERO, -4), NOP, jr(RA), NOP},
     true, Ends::BeforeIt, counter_to_target},
    {"CountPastAnInterruptAtTarget", count_wait({}, {lhu(T1, COUNT0, T0), NOP, sltiu(T2, T1, 0x3000)}, while_t2), true,
     Ends::BeforeIt, nullptr, {0, IRQ_TARGET | REPEAT, 0x2000}},
    {"CountBelowARegister", count_wait({ori(T5, ZERO, 0x5000)}, {lhu(T1, COUNT1, T0), NOP, sltu(T2, T1, T5)}, while_t2),
     true, Ends::BeforeIt, nullptr, {1, 0, 0}},
    {"CountUpToARegisterBeforeTheWrap",
     count_wait({ori(T5, ZERO, 0xC000)}, {lw(T1, COUNT2, T0), NOP, sltu(T2, T5, T1)}, until_t2), true, Ends::BeforeIt,
     nullptr, {2, IRQ_WRAP, 0, 0x8000}},
    {"EighthsElapsedAcrossTheWrap",
     count_wait({lhu(T3, COUNT2, T0), NOP},
                {lhu(T1, COUNT2, T0), NOP, subu(T1, T1, T3), andi(T1, T1, 0xFFFF), sltiu(T2, T1, 0x2000)}, while_t2),
     true, Ends::BeforeIt, nullptr, {2, EIGHTHS | IRQ_WRAP, 0, 0xF000}},
    {"EighthsRunningInSyncMode1", count_wait({}, {lhu(T1, COUNT2, T0), NOP, sltiu(T2, T1, 0x1800)}, while_t2), true,
     Ends::BeforeIt, nullptr, {2, EIGHTHS | FREE_RUN_SYNC, 0}},
    {"DotsUpToTheSignOfAHalfword", count_wait({}, {lh(T1, COUNT0, T0), NOP}, while_t1_not_negative), true,
     Ends::BeforeIt, nullptr, {0, DOTS, 0, 0x7000}},
    {"DotsKeptAndMovedInTheSlot", count_wait({}, {lhu(T1, COUNT0, T0), NOP, sltiu(T2, T1, 0x6000)}, while_t2,
                                             addiu(T3, T1, 1)),
     true, Ends::BeforeIt, nullptr, {0, DOTS | RESET, 0x7000}},
    {"DotsElapsedPastAReset",
     count_wait({lhu(T3, COUNT0, T0), NOP},
                {lhu(T1, COUNT0, T0), NOP, subu(T1, T1, T3), andi(T1, T1, 0xFFFF), sltiu(T2, T1, 0x0C00)}, while_t2),
     true, Ends::BeforeIt, nullptr, {0, DOTS | RESET | IRQ_TARGET | REPEAT, 0x0400, 0x0100}},
    // A wait for one count: the skip stops short of every pass whose range of counts holds it, and
    // the passes that step over it (eight counts a pass, 4,097 counts between resets) run.
    {"EighthsEqualToARegister", count_wait({ori(T5, ZERO, 0x0800)}, {lhu(T1, COUNT2, T0), NOP}, while_t1_not_t5), true,
     Ends::BeforeIt, nullptr, {2, EIGHTHS, 0}},
    {"CountSteppingOverARegister", count_wait({ori(T5, ZERO, 0x0800)}, {lhu(T1, COUNT0, T0), NOP}, while_t1_not_t5),
     true, Ends::BeforeIt, nullptr, {0, RESET, 0x1001}},
    // A pass that steps another register, shifts the count or loads it in the branch's slot is not
    // followed.
    {"CountBesideASteppedRegister",
     count_wait({}, {lhu(T1, COUNT0, T0), addiu(T3, T3, 1), sltiu(T2, T1, 0x3000)}, while_t2), false, Ends::BeforeIt,
     nullptr, {0, 0, 0}},
    {"CountShifted", count_wait({}, {lhu(T1, COUNT0, T0), NOP, srl(T1, T1, 4), sltiu(T2, T1, 0x300)}, while_t2), false,
     Ends::BeforeIt, nullptr, {0, 0, 0}},
    {"CountLoadedInTheSlot",
     count_wait({lhu(T1, COUNT0, T0), NOP}, {sltiu(T2, T1, 0x3000)}, while_t2, lhu(T1, COUNT0, T0)), false,
     Ends::BeforeIt, nullptr, {0, 0, 0}},
};

enum class Route { Dispatcher, CodeModule };

// What a run leaves, and the cycles of the checks that made the counts' maintenance (where the
// host's polls are made).
struct Outcome {
    CPUState cpu;
    uint64_t cycles, insns, vblanks, path_a;
    uint32_t istat, maintenance;
    std::vector<uint64_t> maintained_at;
    // The devices: the fakes' load counts, the drive's last load cycles, the port's host polls, the
    // counters' counts and modes.
    uint64_t gpustat_loads, port_loads, drive_loads, drive_load_cycle[2];
    std::vector<uint64_t> port_polls;
    uint16_t counts[3];
    uint32_t modes[3];
};

std::vector<uint64_t> g_maintenance_cycles;
void note_maintenance() { g_maintenance_cycles.push_back(psx_get_cycle_count()); }

int g_inert = 1;
int istat_read_inert(void) { return g_inert; }
const PsxSioHooks kSio = {port_load, nullptr, nullptr, nullptr,          nullptr,     nullptr,
                          nullptr,   nullptr, istat_read_inert, port_steady, port_skipped};

class PollSkip : public InterpMachineTest {
protected:
    PollSkip() : InterpMachineTest(&kBackend) {}
    void TearDown() override {
        g_inert = 1;
        psx_exception_set_hooks(nullptr);
        psx_devices_register_sio(nullptr);
        psx_devices_register_gpu(nullptr);
        psx_devices_register_cdrom(nullptr);
        timers_init();
        psx_poll_skip_set_enabled(1);
        InterpMachineTest::TearDown();
    }

    // A fresh machine with the loop loaded, run to its return with the skip on or off.
    Outcome run_loop(const LoopCase& c, Route route, bool skip) {
        InterpMachineTest::SetUp();
        psx_cycles_reset_for_boot();
        interrupts_init();
        psx_devices_register_sio(&kSio);
        psx_devices_register_gpu(&kGpu);
        psx_devices_register_cdrom(&kDrive);
        timers_init();
        // The dispatcher's interrupt pump counts its gap from this run's start.
        dirty_ram_dispatch_reset_for_test();
        if (c.setup != nullptr) c.setup();
        if (c.counter.counter >= 0) {
            const uint32_t base = 0x1F801100u + 0x10u * uint32_t(c.counter.counter);
            timers_write(base + 8, c.counter.target);
            timers_write(base + 4, c.counter.mode);
            timers_write(base, c.counter.count);
        }
        g_gpustat_loads = g_port_loads = g_drive_loads = 0;
        g_drive_load_cycle[0] = g_drive_load_cycle[1] = 0;
        g_port_polls.clear();
        g_vblanks_at_start = g_vblank_raise_count;
        psx_interrupt_check_counters_reset_for_test();
        PsxExceptionHooks hooks = {};
        hooks.debug_server_poll = note_maintenance;
        psx_exception_set_hooks(&hooks);
        g_maintenance_cycles.clear();
        uint32_t at = kCode;
        for (const uint32_t w : c.words) {
            code(at, {w});
            at += 4;
        }
        psx_poll_skip_set_enabled(skip ? 1 : 0);
        cpu.r[RA] = kReturn;
        start_to_vblank = interrupts_cycles_to_vblank();
        const uint64_t insns = g_dirty_ram_insns_run, vblanks = g_vblank_raise_count;
        skips_before = g_poll_skip_count;
        if (route == Route::CodeModule) {
            psx_interp_backend_dispatch_call(&cpu, kCode, kReturn);
            EXPECT_EQ(cpu.pc, 0u);
            cpu.pc = kReturn;
        } else {
            uint32_t pc = kCode;
            for (int i = 0; i < 100 && pc != kReturn; ++i) {
                EXPECT_EQ(dirty_ram_dispatch(&cpu, pc, kReturn), 1);
                pc = cpu.pc;
            }
            EXPECT_EQ(pc, kReturn);
        }
        Outcome o;
        std::memcpy(&o.cpu, &cpu, sizeof o.cpu);
        o.cycles = psx_get_cycle_count();
        o.insns = g_dirty_ram_insns_run - insns;
        o.vblanks = g_vblank_raise_count - vblanks;
        o.istat = i_stat;
        o.maintenance = psx_interrupt_fast_maintenance();
        psx_interrupt_check_path_diag(&o.path_a, nullptr, nullptr, nullptr, nullptr, nullptr);
        o.maintained_at = g_maintenance_cycles;
        o.gpustat_loads = g_gpustat_loads;
        o.port_loads = g_port_loads;
        o.drive_loads = g_drive_loads;
        o.drive_load_cycle[0] = g_drive_load_cycle[0];
        o.drive_load_cycle[1] = g_drive_load_cycle[1];
        o.port_polls = g_port_polls;
        uint16_t targets[3];
        uint32_t toggles[3], remainders[3];
        timers_get_snapshot(o.counts, o.modes, targets, toggles, remainders);
        psx_exception_set_hooks(nullptr);
        return o;
    }

    uint32_t start_to_vblank = 0;
    uint64_t skips_before = 0;
};

class PollSkipLoops : public PollSkip, public ::testing::WithParamInterface<std::tuple<LoopCase, Route>> {};

TEST_P(PollSkipLoops, LeaveWhatRunningEveryPassLeaves) {
    const LoopCase& c = std::get<0>(GetParam());
    const Route route = std::get<1>(GetParam());
    const Outcome stepped = run_loop(c, route, false);
    const uint32_t stepped_start = start_to_vblank;
    EXPECT_EQ(g_poll_skip_count, skips_before) << "skipped while off";
    const Outcome skipped = run_loop(c, route, true);
    ASSERT_EQ(start_to_vblank, stepped_start) << "the runs started at different points of the frame";
    const uint64_t skips = g_poll_skip_count - skips_before;

    EXPECT_EQ(std::memcmp(&skipped.cpu, &stepped.cpu, sizeof skipped.cpu), 0) << "the CPU differs";
    for (int i = 0; i < 32; ++i) EXPECT_EQ(skipped.cpu.r[i], stepped.cpu.r[i]) << "r" << i;
    EXPECT_EQ(skipped.cycles, stepped.cycles);
    EXPECT_EQ(skipped.insns, stepped.insns);
    EXPECT_EQ(skipped.vblanks, stepped.vblanks);
    EXPECT_EQ(skipped.istat, stepped.istat);
    EXPECT_EQ(skipped.maintenance, stepped.maintenance);
    EXPECT_EQ(skipped.path_a, stepped.path_a);
    EXPECT_EQ(skipped.maintained_at, stepped.maintained_at) << "the host's polls came at other cycles";
    EXPECT_EQ(skipped.gpustat_loads, stepped.gpustat_loads);
    EXPECT_EQ(skipped.port_loads, stepped.port_loads);
    EXPECT_EQ(skipped.port_polls, stepped.port_polls) << "the serial port's host polls came at other cycles";
    EXPECT_EQ(skipped.drive_loads, stepped.drive_loads);
    EXPECT_EQ(skipped.drive_load_cycle[0], stepped.drive_load_cycle[0]);
    EXPECT_EQ(skipped.drive_load_cycle[1], stepped.drive_load_cycle[1]);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(skipped.counts[i], stepped.counts[i]) << "counter " << i;
        EXPECT_EQ(skipped.modes[i], stepped.modes[i]) << "counter " << i;
    }
    if (c.ends != Ends::BeforeIt) {
        EXPECT_FALSE(stepped.maintained_at.empty());
    }
    EXPECT_EQ(stepped.vblanks, c.ends == Ends::AtTheVerticalBlank ? 1u : 0u);
    if (c.skipped)
        EXPECT_GT(skips, 0u);
    else
        EXPECT_EQ(skips, 0u);
}

std::string case_name(const ::testing::TestParamInfo<std::tuple<LoopCase, Route>>& info) {
    return std::string(std::get<0>(info.param).name) +
           (std::get<1>(info.param) == Route::Dispatcher ? "Dispatcher" : "CodeModule");
}

INSTANTIATE_TEST_SUITE_P(Loops, PollSkipLoops,
                         ::testing::Combine(::testing::ValuesIn(kCases),
                                            ::testing::Values(Route::Dispatcher, Route::CodeModule)),
                         case_name);

// With the serial port's tick on I_STAT reads counting down, no pass is skipped, and the outcome is
// the same.
TEST_F(PollSkip, NothingIsSkippedWhileAnIstatReadChangesTheSerialPort) {
    for (const Route route : {Route::Dispatcher, Route::CodeModule}) {
        g_inert = 0;
        const Outcome stepped = run_loop(kCases[0], route, false);
        const Outcome held = run_loop(kCases[0], route, true);
        g_inert = 1;
        EXPECT_EQ(g_poll_skip_count, skips_before);
        EXPECT_EQ(held.cycles, stepped.cycles);
        EXPECT_EQ(held.insns, stepped.insns);
    }
}

// The reading of a pass over a range of counts: it holds while every count in the range takes the
// branch back and no other, with the count moved, subtracted from a start, masked to its low
// half, sign-extended or compared with a register; it does not where a count in the range would
// leave, a subtraction or a mask would wrap inside the range, or the pass holds a word it cannot
// follow. Over a single count it gives the registers the pass leaves.
TEST_F(PollSkip, ACountLoopIsReadOverARangeOfCounts) {
    struct Case {
        const char* what;
        std::vector<uint32_t> loop;
        uint32_t lo, hi;
        bool holds;
    };
    const std::vector<uint32_t> below = {lhu(T1, COUNT0, T0), NOP, sltiu(T2, T1, 0x3000), bne(T2, ZERO, -4), NOP};
    const std::vector<uint32_t> elapsed = {lhu(T1, COUNT0, T0), NOP, subu(T1, T1, T3), andi(T1, T1, 0xFFFF),
                                           sltiu(T2, T1, 0x2000), bne(T2, ZERO, -6), NOP};
    const std::vector<uint32_t> sign = {lh(T1, COUNT0, T0), NOP, bgez(T1, -3), NOP};
    const std::vector<uint32_t> not_equal = {lhu(T1, COUNT0, T0), NOP, bne(T1, T5, -3), NOP};
    const std::vector<uint32_t> up_to = {lw(T1, COUNT0, T0), NOP, sltu(T2, T4, T1), beq(T2, ZERO, -4), NOP};
    const Case cases[] = {
        {"below a constant", below, 0x0100, 0x2FFF, true},
        {"reaching the constant", below, 0x0100, 0x3000, false},
        {"elapsed from the start", elapsed, 0xF000, 0xFFFF, true},
        {"elapsed past the wrap", elapsed, 0x0000, 0x0FFF, true},
        {"elapsed from before the start", elapsed, 0xEFFF, 0xF000, false},
        {"elapsed to the end", elapsed, 0x0000, 0x1000, false},
        {"a positive halfword", sign, 0x7000, 0x7FFF, true},
        {"a halfword turning negative", sign, 0x7000, 0x8000, false},
        {"below the value waited for", not_equal, 0x0700, 0x07FF, true},
        {"holding the value waited for", not_equal, 0x0700, 0x0800, false},
        {"above the value waited for", not_equal, 0x0801, 0x0900, true},
        {"up to a register", up_to, 0x8000, 0xC000, true},
        {"past a register", up_to, 0x8000, 0xC001, false},
        {"beside a stepped register", {lhu(T1, COUNT0, T0), addiu(T3, T3, 1), sltiu(T2, T1, 0x3000), bne(T2, ZERO, -4), NOP},
         0x0100, 0x0100, false},
        {"shifted", {lhu(T1, COUNT0, T0), NOP, srl(T1, T1, 4), sltiu(T2, T1, 0x300), bne(T2, ZERO, -5), NOP}, 0x0100, 0x0200,
         false},
        {"read in the load's delay", {lhu(T1, COUNT0, T0), sltiu(T2, T1, 0x3000), bne(T2, ZERO, -3), NOP}, 0x0100, 0x0100,
         false},
        {"from another address", {lhu(T1, COUNT1, T0), NOP, sltiu(T2, T1, 0x3000), bne(T2, ZERO, -4), NOP}, 0x0100, 0x0100,
         false},
    };
    uint32_t regs[32] = {};
    regs[T0] = 0x1F800000u;
    regs[T3] = 0xF000u;
    regs[T4] = 0xC000u;
    regs[T5] = 0x0800u;
    for (const Case& c : cases) {
        uint32_t at = kCode;
        for (const uint32_t w : c.loop) {
            code(at, {w});
            at += 4;
        }
        uint32_t out[32], loaded = 0;
        EXPECT_EQ(poll_skip::loop_words(kCode), c.loop.size()) << c.what;
        EXPECT_EQ(poll_skip::count_pass(kCode, uint32_t(c.loop.size()), 0x1F801100u, regs, c.lo, c.hi, out, &loaded),
                  c.holds)
            << c.what;
    }
    // The registers a pass leaves: the count kept, the slot's sum, the comparison; the rest as they were.
    const std::vector<uint32_t> kept = {lhu(T1, COUNT0, T0), NOP, sltiu(T2, T1, 0x6000), bne(T2, ZERO, -4),
                                        addiu(T3, T1, 1)};
    uint32_t at = kCode;
    for (const uint32_t w : kept) {
        code(at, {w});
        at += 4;
    }
    uint32_t out[32], loaded = 0;
    ASSERT_TRUE(poll_skip::count_pass(kCode, 5, 0x1F801100u, regs, 0x1234, 0x1234, out, &loaded));
    uint32_t expected[32];
    std::memcpy(expected, regs, sizeof expected);
    expected[T1] = 0x1234u;
    expected[T2] = 1;
    expected[T3] = 0x1235u;
    for (int i = 0; i < 32; ++i) EXPECT_EQ(out[i], expected[i]) << "r" << i;
    EXPECT_EQ(loaded, 0x1234u);
    // A halfword load of a count from 0x8000 on gives its sign-extended value.
    code(kCode, {lh(T1, COUNT0, T0), NOP, sltiu(T2, T1, 0x6000), beq(T2, ZERO, -4), NOP});
    ASSERT_TRUE(poll_skip::count_pass(kCode, 5, 0x1F801100u, regs, 0x9000, 0x9000, out, &loaded));
    EXPECT_EQ(out[T1], 0xFFFF9000u);
    EXPECT_EQ(loaded, 0xFFFF9000u);
}

// A vertical blank wait costs a few passes of the loop once proven, however far the blank is.
TEST_F(PollSkip, AProvenWaitRunsOnlyAHandfulOfPasses) {
    const uint64_t reads = g_istat_read_count;
    const Outcome o = run_loop(kCases[0], Route::CodeModule, true);
    EXPECT_EQ(o.vblanks, 1u);
    EXPECT_GT(o.insns, 10000u) << "the skipped passes count as run";
    EXPECT_LT(g_istat_read_count - reads, 20u);
}

}  // namespace
}  // namespace poll_skip_test
