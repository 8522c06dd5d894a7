// Interpreter-backed code module: guest instructions per second of a call run through
// psx_interp_backend_dispatch_call, with the loop in RAM and in BIOS ROM (where the open BIOS runs),
// of a loop of two-deep nested calls like a BIOS event poll, of a ROM poll loop like the BIOS's
// wait for the drive, and of that wait polling the drive itself.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gpu/gpu_registers.h"
#include "runtime/bios/bios_registry.h"
#include "runtime/clock/poll_skip.h"
#include "runtime/interpreter/interp.h"
#include "runtime/interpreter/interp_backend.h"
#include "runtime/memory/icache.h"
#include "runtime/memory/memory.h"
#include "drive_devices.h"
#include "timed_pass.h"

namespace {

uint32_t itype(uint32_t op, uint32_t rs, uint32_t rt, uint32_t imm) { return (op << 26) | (rs << 21) | (rt << 16) | (imm & 0xFFFF); }
uint32_t rtype(uint32_t fn, uint32_t rs, uint32_t rt, uint32_t rd) { return (rs << 21) | (rt << 16) | (rd << 11) | fn; }

// 10,000 turns of load, count, add, store, branch and xor (six instructions), then return.
std::vector<uint32_t> loop_code() {
    return {
        itype(0x0F, 0, 8, 0x8008),       // lui t0, 0x8008
        itype(0x09, 0, 9, 10000),        // addiu t1, zero, 10000
        itype(0x23, 8, 10, 0),           // lw t2, 0(t0)
        itype(0x09, 9, 9, 0xFFFF),       // addiu t1, t1, -1
        rtype(0x21, 10, 9, 10),          // addu t2, t2, t1
        itype(0x2B, 8, 10, 0),           // sw t2, 0(t0)
        itype(0x05, 9, 0, 0xFFFB),       // bne t1, zero, -5 (to the lw)
        rtype(0x26, 11, 10, 11),         // xor t3, t3, t2
        rtype(0x08, 31, 0, 0),           // jr ra
        0,
    };
}

const PsxBiosImage kImage = {0, 0, 0, 0, 0, 524288, 0, 0, "", "bench", 1, 0};
const PsxBiosBackend kBackend = {&kImage, psx_interp_backend_dispatch, psx_interp_backend_dispatch_call, nullptr, 0,
                                 nullptr, 0, nullptr};

// Starts memory with rom as the BIOS image, through a temporary file.
bool install_rom(const std::vector<uint8_t>& rom) {
    char path[] = "/tmp/psxzorv_bench_rom_XXXXXX";
    const int fd = mkstemp(path);
    const bool written = fd >= 0 && write(fd, rom.data(), rom.size()) == ssize_t(rom.size());
    if (fd >= 0) close(fd);
    if (written) memory_init(path);
    if (fd >= 0) unlink(path);
    return written;
}

// A CPU at rest with the memory accessors, its stack in RAM, and the instruction cache emptied.
void reset_cpu(CPUState& cpu) {
    std::memset(&cpu, 0, sizeof cpu);
    memory_install_cpu_accessors(&cpu);
    cpu.ld_which = 32;
    cpu.r[29] = 0x801FFF00u;
    psx_icache_reset();
}

// Calls entry as a guest call that returns to 0x80030000: one untimed pass first (blocks built,
// words marked executed), then the timed passes, the steady state, counted in guest instructions.
void time_guest_calls(benchmark::State& state, CPUState& cpu, uint32_t entry) {
    const auto pass = [&] {
        cpu.r[31] = 0x80030000u;
        psx_interp_backend_dispatch_call(&cpu, entry, 0x80030000u);
    };
    pass();
    const uint64_t first = g_dirty_ram_insns_run;
    for (auto _ : state) timed_pass(pass);
    const uint64_t instructions = g_dirty_ram_insns_run - first;
    state.SetItemsProcessed(int64_t(instructions));
    state.counters["guest_insns_per_s"] = benchmark::Counter(double(instructions), benchmark::Counter::kIsRate);
}

// state.range(0): 0 runs the loop from RAM, 1 from BIOS ROM.
void BM_InterpBackendCall(benchmark::State& state) {
    const std::vector<uint32_t> code = loop_code();
    std::vector<uint8_t> rom(524288, 0);
    if (state.range(0) == 1) std::memcpy(rom.data(), code.data(), code.size() * 4);
    if (!install_rom(rom)) {
        state.SkipWithError("cannot write the ROM image");
        return;
    }
    const uint32_t entry = state.range(0) == 1 ? 0xBFC00000u : 0x80010000u;
    if (state.range(0) == 0) {
        for (size_t i = 0; i < code.size(); ++i) psx_write_word(entry + 4 * uint32_t(i), code[i]);
    }
    psx_bios_activate(&kBackend);

    CPUState cpu;
    reset_cpu(cpu);

    const uint64_t first = g_dirty_ram_insns_run;
    for (auto _ : state) {
        cpu.r[31] = 0x80030000u;
        psx_interp_backend_dispatch_call(&cpu, entry, 0x80030000u);
    }
    const uint64_t instructions = g_dirty_ram_insns_run - first;
    state.SetItemsProcessed(int64_t(instructions));
    state.counters["guest_insns_per_s"] = benchmark::Counter(double(instructions), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_InterpBackendCall)->ArgName("rom")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// 1,000 polls: RAM code calls a RAM stub on a page that is not interpreted code (on other cache
// lines), which jumps into a ROM function that calls another ROM function (the shape of a BIOS event
// poll).
std::vector<uint32_t> poll_caller() {
    return {
        itype(0x09, 29, 29, 0xFFF8),                          // addiu sp, sp, -8
        itype(0x2B, 29, 31, 4),                               // sw ra, 4(sp)
        itype(0x09, 0, 16, 1000),                             // addiu s0, zero, 1000
        (0x03u << 26) | ((0x80020800u >> 2) & 0x03FFFFFFu),   // jal stub
        itype(0x09, 0, 4, 1),                                 // addiu a0, zero, 1
        rtype(0x21, 17, 2, 17),                               // addu s1, s1, v0
        itype(0x09, 16, 16, 0xFFFF),                          // addiu s0, s0, -1
        itype(0x05, 16, 0, 0xFFFB),                           // bne s0, zero, -5 (to the jal)
        0,
        itype(0x23, 29, 31, 4),                               // lw ra, 4(sp)
        0,
        rtype(0x08, 31, 0, 0),                                // jr ra
        itype(0x09, 29, 29, 8),                               // addiu sp, sp, 8
    };
}

// lui t2, 0xBFC0; addiu t2, t2, 0x100; jr t2; addiu t1, zero, 11
std::vector<uint32_t> poll_stub() {
    return {itype(0x0F, 0, 10, 0xBFC0), itype(0x09, 10, 10, 0x100), rtype(0x08, 10, 0, 0), itype(0x09, 0, 9, 11)};
}

// At 0xBFC00100: a frame, jal 0xBFC00200, return. At 0xBFC00200: jr ra; addu v0, a0, t1.
std::vector<uint32_t> poll_outer() {
    return {itype(0x09, 29, 29, 0xFFF0), itype(0x2B, 29, 31, 4), (0x03u << 26) | ((0xBFC00200u >> 2) & 0x03FFFFFFu),
            0, itype(0x23, 29, 31, 4), 0, rtype(0x08, 31, 0, 0), itype(0x09, 29, 29, 16)};
}
std::vector<uint32_t> poll_inner() { return {rtype(0x08, 31, 0, 0), rtype(0x21, 4, 9, 2)}; }

void BM_InterpBackendNestedCalls(benchmark::State& state) {
    std::vector<uint8_t> rom(524288, 0);
    const std::vector<uint32_t> outer = poll_outer(), inner = poll_inner();
    std::memcpy(rom.data() + 0x100, outer.data(), outer.size() * 4);
    std::memcpy(rom.data() + 0x200, inner.data(), inner.size() * 4);
    if (!install_rom(rom)) {
        state.SkipWithError("cannot write the ROM image");
        return;
    }
    const std::vector<uint32_t> caller = poll_caller(), stub = poll_stub();
    for (size_t i = 0; i < caller.size(); ++i) psx_write_word(0x80010000u + 4 * uint32_t(i), caller[i]);
    for (size_t i = 0; i < stub.size(); ++i) psx_write_word(0x80020800u + 4 * uint32_t(i), stub[i]);
    psx_bios_activate(&kBackend);

    CPUState cpu;
    reset_cpu(cpu);
    time_guest_calls(state, cpu, 0x80010000u);
}

BENCHMARK(BM_InterpBackendNestedCalls)->Unit(benchmark::kMicrosecond);

// 20,000 turns of a poll: a0 = `base` << 16 and the words of `setup`, then a block that loads with
// `load` (into v0, from a0) and counts, then a block of a branch alone, until the count runs out or
// the value's low bits are set.
std::vector<uint32_t> poll_turns(uint32_t base, const std::vector<uint32_t>& setup, uint32_t load) {
    std::vector<uint32_t> code = {itype(0x0F, 0, 4, base)};  // lui a0, base
    code.insert(code.end(), setup.begin(), setup.end());
    const std::vector<uint32_t> turns = {
        itype(0x09, 0, 3, 20000),     // addiu v1, zero, 20000
        load,
        itype(0x09, 3, 3, 0xFFFF),    // addiu v1, v1, -1
        itype(0x04, 3, 0, 3),         // beq v1, zero, +3 (out)
        itype(0x0C, 2, 2, 7),         // andi v0, v0, 7
        itype(0x04, 2, 0, 0xFFFB),    // beq v0, zero, -5 (to the lbu)
        0,
        rtype(0x08, 31, 0, 0),        // jr ra
        0,
    };
    code.insert(code.end(), turns.begin(), turns.end());
    return code;
}

// The poll from uncached BIOS ROM with the instruction cache on, of a byte in RAM.
std::vector<uint32_t> rom_poll() { return poll_turns(0x8008, {}, itype(0x24, 4, 2, 0x100)); }  // lbu v0, 0x100(a0)

// Times calls of `code` at the start of the BIOS ROM with the instruction cache on, with
// `start_devices` (when given) run once the ROM is in place.
void time_rom_calls(benchmark::State& state, const std::vector<uint32_t>& code, void (*start_devices)() = nullptr) {
    std::vector<uint8_t> rom(524288, 0);
    std::memcpy(rom.data(), code.data(), code.size() * 4);
    if (!install_rom(rom)) {
        state.SkipWithError("cannot write the ROM image");
        return;
    }
    if (start_devices != nullptr) start_devices();
    psx_bios_activate(&kBackend);
    CPUState cpu;
    reset_cpu(cpu);
    g_psx_icache_active = 1;
    time_guest_calls(state, cpu, 0xBFC00000u);
    g_psx_icache_active = 0;
}

void BM_InterpBackendRomPoll(benchmark::State& state) { time_rom_calls(state, rom_poll()); }

BENCHMARK(BM_InterpBackendRomPoll)->Unit(benchmark::kMicrosecond);

// The BIOS's wait for a drive interrupt from uncached BIOS ROM with the instruction cache on: index 1
// selected, the poll of the interrupt flags. The drive has no disc and raises nothing: every turn
// reads 0 in the low bits.
std::vector<uint32_t> drive_poll() {
    return poll_turns(0x1F80,
                      {
                          itype(0x09, 0, 3, 1),         // addiu v1, zero, 1
                          itype(0x28, 4, 3, 0x1800),    // sb v1, 0x1800(a0)
                      },
                      itype(0x24, 4, 2, 0x1803));  // lbu v0, 0x1803(a0)
}

void BM_InterpBackendDrivePoll(benchmark::State& state) {
    time_rom_calls(state, drive_poll(), [] { start_drive_devices(nullptr); });
}

BENCHMARK(BM_InterpBackendDrivePoll)->Unit(benchmark::kMicrosecond);

// A wait on GPUSTAT from uncached BIOS ROM with the instruction cache on, as a game waits for the
// GPU: the word's low bits (the texture page) stay 0.
void BM_InterpBackendGpustatPoll(benchmark::State& state) {
    time_rom_calls(state, poll_turns(0x1F80, {}, itype(0x23, 4, 2, 0x1814)), [] {  // lw v0, 0x1814(a0)
        start_drive_devices(nullptr);
        gpu_register_runtime_hooks();
    });
}

BENCHMARK(BM_InterpBackendGpustatPoll)->Unit(benchmark::kMicrosecond);

// A wait on a root counter's count from uncached BIOS ROM with the instruction cache on, as a game
// waits for a delay to pass: a mode write starts the counter from 0, then the loop reads its count
// until it reaches 0x7000. state.range(0): 0 counter 0 on the system clock, 1 counter 2 on the system
// clock / 8, 2 counter 0 on the dot clock; state.range(1): 0 runs every pass, 1 lets the poll skip
// run them ahead.
void BM_InterpBackendCounterPoll(benchmark::State& state) {
    static const uint32_t kCounter[] = {0, 2, 0}, kMode[] = {0x000, 0x200, 0x100};
    const uint32_t source = uint32_t(state.range(0)), off = 0x1100 + 0x10 * kCounter[source];
    const std::vector<uint32_t> code = {
        itype(0x0F, 0, 4, 0x1F80),         // lui a0, 0x1F80
        itype(0x09, 0, 8, kMode[source]),  // addiu t0, zero, mode
        itype(0x29, 4, 8, off + 4),        // sh t0, mode(a0)
        itype(0x25, 4, 2, off),            // lhu v0, count(a0)
        0,
        itype(0x0B, 2, 3, 0x7000),         // sltiu v1, v0, 0x7000
        itype(0x05, 3, 0, 0xFFFC),         // bne v1, zero, -4 (to the lhu)
        0,
        rtype(0x08, 31, 0, 0),             // jr ra
        0,
    };
    psx_poll_skip_set_enabled(int(state.range(1)));
    time_rom_calls(state, code, [] { start_drive_devices(nullptr); });
    psx_poll_skip_set_enabled(1);
}

BENCHMARK(BM_InterpBackendCounterPoll)
    ->ArgNames({"source", "skip"})
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
