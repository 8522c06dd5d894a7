// Interpreter speed: guest instructions per second on the crc32, sort and recursive guest programs
// and the generated stress program (timer and vertical-blank interrupts taken), run through the
// fallback dispatcher with cycle charging, interrupt checks and the memory bus in place, with the
// instruction-cache model off and on, on the fast routes and in the exact-only mode.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "gpu/pgxp/pgxp.h"
#include "gpu/widescreen/ws_config.h"
#include "gpu/widescreen/ws_title_config.h"
#include "guest/interpreter/stress_program.h"
#include "guest_program.h"
#include "runtime/bios/bios_registry.h"
#include "runtime/clock/vblank_clock.h"
#include "runtime/exceptions/interrupts.h"
#include "runtime/interpreter/dispatcher.h"
#include "runtime/interpreter/interp.h"
#include "runtime/interpreter/interp_mode.h"
#include "runtime/memory/dirty_ram.h"
#include "runtime/memory/icache.h"
#include "runtime/memory/memory.h"

namespace {

const char* const kPrograms[] = {"crc32", "sort", "recursive", "stress"};

// The code module's dispatch for the stress program's handler: until its RFE ends the delivery.
void interpret_from(CPUState* cpu, uint32_t pc) {
    for (int i = 0; i < 1000; ++i) {
        if (dirty_ram_dispatch(cpu, pc, 0) != 1 || cpu->pc == 0) return;
        pc = cpu->pc;
    }
}

const PsxBiosImage kImage = {};
const PsxBiosBackend kInterpreterBackend = {&kImage, interpret_from, nullptr, nullptr, 0, nullptr, 0, nullptr};

// A timed pass (noinline: callgrind's --toggle-collect=*timed_pass* measures the timed passes alone).
__attribute__((noinline)) void timed_pass(CPUState* cpu, uint32_t entry, uint32_t halt) { run_guest_to_halt(cpu, entry, halt); }

// With the instruction-cache model off, one untimed pass and then the timed passes; the guest
// instructions the timed passes ran.
uint64_t timed_passes(benchmark::State& state, CPUState* cpu, uint32_t entry, uint32_t halt) {
    psx_icache_reset();
    g_psx_icache_active = 0;
    run_guest_to_halt(cpu, entry, halt);
    const uint64_t first = g_dirty_ram_insns_run;
    for (auto _ : state) timed_pass(cpu, entry, halt);
    return g_dirty_ram_insns_run - first;
}

void report_instructions(benchmark::State& state, uint64_t instructions) {
    state.SetItemsProcessed(int64_t(instructions));
    state.counters["guest_insns_per_s"] = benchmark::Counter(double(instructions), benchmark::Counter::kIsRate);
}

// state.range(0): the program; range(1): 1 runs with the instruction-cache model on; range(2): 1
// in the exact-only mode. The stress program is rewritten before each pass (it patches its code).
void BM_InterpreterProgram(benchmark::State& state) {
    const char* name = kPrograms[state.range(0)];
    const bool stress = std::strcmp(name, "stress") == 0;
    CPUState cpu;
    std::memset(&cpu, 0, sizeof cpu);
    memory_install_cpu_accessors(&cpu);
    cpu.ld_which = 32;
    uint32_t entry = 0, halt = 0;
    if (stress) {
        psx_irq_set_cause_ptr(&cpu.cop0[PSX_COP0_CAUSE]);
        memory_set_sr_ptr(&cpu.cop0[PSX_COP0_SR]);
        interrupts_init();
        psx_bios_activate(&kInterpreterBackend);
    } else {
        std::string error;
        if (!load_guest_program(name, &entry, &halt, &error)) {
            state.SkipWithError((std::string(name) + " guest program missing: " + error).c_str());
            return;
        }
    }
    psx_icache_reset();
    if (state.range(1) == 0) g_psx_icache_active = 0;
    g_interp_exact_only = int(state.range(2));

    // One untimed pass first (caches filled, pages marked): the timed passes are the steady state.
    if (!stress) run_guest_to_halt(&cpu, entry, halt);
    const uint64_t first = g_dirty_ram_insns_run;
    for (auto _ : state) {
        if (stress) {
            // Rewritten each pass: the program patches its own code.
            state.PauseTiming();
            const stress_program::Program program = stress_program::load(1, 160, 500);
            entry = stress_program::kCode;
            halt = program.halt;
            state.ResumeTiming();
        }
        timed_pass(&cpu, entry, halt);
    }
    const uint64_t instructions = g_dirty_ram_insns_run - first;
    g_interp_exact_only = 0;
    if (stress) {
        memory_set_sr_ptr(nullptr);
        psx_irq_set_cause_ptr(nullptr);
    }
    report_instructions(state, instructions);
}

BENCHMARK(BM_InterpreterProgram)
    ->ArgNames({"program", "icache", "exact"})
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

// The widescreen site test on every instruction: crc32 with widescreen off (range(0) 0) against
// widescreen tables of 64 sites per list loaded away from the program's code, none of them hit.
void BM_InterpreterWidescreenTables(benchmark::State& state) {
    CPUState cpu;
    uint32_t entry = 0, halt = 0;
    if (!prepare_guest_cpu(state, "crc32", &cpu, &entry, &halt)) return;
    gpu_ws_reset();
    if (state.range(0) == 1) {
        uint32_t sites[64];
        for (uint32_t i = 0; i < 64; ++i) sites[i] = 0x80180000u + 4 * i;
        gpu_ws_set_explicit_cull_sites(sites, 64, sites, 64, sites, 64);
        gpu_ws_set_branch_cull_sites(sites, 64, sites, 64, sites, 64);
        gpu_ws_set_cull_screen_x_sites(sites, 64);
        gpu_ws_set_xclip_load_sites(sites, 64);
        gpu_ws_configure(16, 9, 0, 0, 1);
    }
    const uint64_t instructions = timed_passes(state, &cpu, entry, halt);
    gpu_ws_reset();
    report_instructions(state, instructions);
}

BENCHMARK(BM_InterpreterWidescreenTables)->ArgNames({"tables"})->DenseRange(0, 1)->Unit(benchmark::kMicrosecond);

}  // namespace

// crc32 with precise geometry off (range(0) 0) and on (1): the tracking hooks after every load,
// store and ALU instruction.
void BM_InterpreterPreciseGeometry(benchmark::State& state) {
    CPUState cpu;
    uint32_t entry = 0, halt = 0;
    if (!prepare_guest_cpu(state, "crc32", &cpu, &entry, &halt)) return;
    pgxp_set_enabled(int(state.range(0)));
    pgxp_set_cpu_mode(int(state.range(0)));
    const uint64_t instructions = timed_passes(state, &cpu, entry, halt);
    pgxp_set_enabled(0);
    pgxp_set_cpu_mode(0);
    report_instructions(state, instructions);
}

BENCHMARK(BM_InterpreterPreciseGeometry)->ArgNames({"precise"})->DenseRange(0, 1)->Unit(benchmark::kMicrosecond);
