// Interpreter speed on the crc32 guest program with the mod runtime off (range(0) 0), initialised
// with a committed plan of one plugin that hooks nothing (1), and with that plugin's function-entry
// hook armed at an address the program never calls (2): the cost of the mod runtime when no hook
// is hit.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "mods/mod_runtime.h"
#include "mods/plugin_activation.h"
#include "mods/plugin_registry.h"
#include "mods/runtime_mods.h"
#include "runtime/bios/ps1_exe.h"
#include "runtime/interpreter/dispatcher.h"
#include "runtime/interpreter/interp.h"
#include "runtime/memory/dirty_ram.h"
#include "runtime/memory/icache.h"
#include "runtime/memory/memory.h"
#include "runtime/mod_guest_hooks.h"
#include "timed_pass.h"

namespace {

namespace fs = std::filesystem;
constexpr uint32_t kHaltBranch = 0x1000FFFFu;  // b . (crt0's _halt)
constexpr uint32_t kUnusedFunction = 0x801F0000u;

void never_called(CPUState*, uint32_t) {}

bool load_crc32(uint32_t* entry, uint32_t* halt, std::string* error) {
    const auto exe = PSXZorv::PS1ExeParser::parse_file(std::string(PSXZORV_GUEST_DIR) + "/crc32.exe", *error);
    if (!exe) return false;
    const uint32_t base = exe->header.load_address();
    *halt = 0;
    for (size_t i = 0; i + 4 <= exe->text.size(); i += 4) {
        uint32_t w;
        std::memcpy(&w, exe->text.data() + i, 4);
        psx_write_word(base + uint32_t(i), w);
        if (w == kHaltBranch && *halt == 0) *halt = base + uint32_t(i);
    }
    dirty_ram_mark_executable_range(base & 0x1FFFFFFF, uint32_t(exe->text.size()));
    *entry = exe->header.entry_pc();
    return true;
}

void run_to_halt(CPUState* cpu, uint32_t entry, uint32_t halt) {
    uint32_t pc = entry;
    while (pc != halt && pc != 0) {
        dirty_ram_dispatch(cpu, pc, halt);
        pc = cpu->pc;
    }
}

// The mod runtime over an empty store, with a plan of one plugin (hooking an unused function when
// `hook`).
bool start_mods(const fs::path& root, bool hook) {
    std::string error;
    if (!PSXZorvV4::mod_runtime_initialize(root / "mods", "SLUS-00001", 0x80010000u, "", &error)) return false;
    if (hook) PSXZorvV4::mod_register_function_entry_plugin("bench.unhit", kUnusedFunction, never_called);
    else PSXZorvV4::mod_register_activation_plugin("bench.unhit", [] {});
    PSXZorvV4::RuntimeMods& mods = PSXZorvV4::runtime_mods();
    PSXZorvV4::ModResolution plan;
    plan.ok = true;
    plan.plugins.push_back({"bench.unhit", "pkg.bench", "feature", false, false, false, false});
    mods.plan = std::move(plan);
    mods.plan_committed = true;
    mod_runtime_activate_plugins();
    return g_psx_mod_function_entry_hooks == (hook ? 1u : 0u);
}

void stop_mods() {
    PSXZorvV4::RuntimeMods& mods = PSXZorvV4::runtime_mods();
    mods.plan = PSXZorvV4::ModResolution{};
    mods.initialized = false;
    mods.plan_committed = false;
    mod_runtime_activate_plugins();
    PSXZorvV4::clear_function_entry_hooks();
}

void BM_InterpreterModRuntime(benchmark::State& state) {
    CPUState cpu;
    std::memset(&cpu, 0, sizeof cpu);
    memory_install_cpu_accessors(&cpu);
    cpu.ld_which = 32;
    uint32_t entry = 0, halt = 0;
    std::string error;
    if (!load_crc32(&entry, &halt, &error)) {
        state.SkipWithError(("crc32 guest program missing: " + error).c_str());
        return;
    }
    const fs::path root = fs::temp_directory_path() / ("psxzorv-mods-interp-bench-" + std::to_string(getpid()));
    const bool mods = state.range(0) != 0;
    if (mods && !start_mods(root, state.range(0) == 2)) {
        state.SkipWithError("mod runtime could not start");
        return;
    }
    psx_icache_reset();
    g_psx_icache_active = 0;
    run_to_halt(&cpu, entry, halt);
    const uint64_t first = g_dirty_ram_insns_run;
    for (auto _ : state) timed_pass([&] { run_to_halt(&cpu, entry, halt); });
    const uint64_t instructions = g_dirty_ram_insns_run - first;
    if (mods) stop_mods();
    fs::remove_all(root);
    state.SetItemsProcessed(int64_t(instructions));
    state.counters["guest_insns_per_s"] = benchmark::Counter(double(instructions), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_InterpreterModRuntime)->ArgNames({"mods"})->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

}  // namespace
