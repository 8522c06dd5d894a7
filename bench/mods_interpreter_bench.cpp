// Interpreter speed on the crc32 guest program with the mod runtime off (range(0) 0), initialised
// with a committed plan of one plugin that hooks nothing (1), and with that plugin's function-entry
// hook armed at an address the program never calls (2): the cost of the mod runtime when no hook
// is hit.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "guest_program.h"
#include "mods/runtime/mod_runtime.h"
#include "mods/runtime/plugin_activation.h"
#include "mods/runtime/plugin_registry.h"
#include "mods/runtime/runtime_mods.h"
#include "runtime/interpreter/dispatcher.h"
#include "runtime/interpreter/interp.h"
#include "runtime/memory/dirty_ram.h"
#include "runtime/memory/icache.h"
#include "runtime/memory/memory.h"
#include "runtime/mod_guest_hooks.h"
#include "timed_pass.h"

namespace {

namespace fs = std::filesystem;
constexpr uint32_t kUnusedFunction = 0x801F0000u;

void never_called(CPUState*, uint32_t) {}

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
    uint32_t entry = 0, halt = 0;
    if (!prepare_guest_cpu(state, "crc32", &cpu, &entry, &halt)) return;
    const fs::path root = fs::temp_directory_path() / ("psxzorv-mods-interp-bench-" + std::to_string(getpid()));
    const bool mods = state.range(0) != 0;
    if (mods && !start_mods(root, state.range(0) == 2)) {
        state.SkipWithError("mod runtime could not start");
        return;
    }
    psx_icache_reset();
    g_psx_icache_active = 0;
    run_guest_to_halt(&cpu, entry, halt);
    const uint64_t first = g_dirty_ram_insns_run;
    for (auto _ : state) timed_pass([&] { run_guest_to_halt(&cpu, entry, halt); });
    const uint64_t instructions = g_dirty_ram_insns_run - first;
    if (mods) stop_mods();
    fs::remove_all(root);
    state.SetItemsProcessed(int64_t(instructions));
    state.counters["guest_insns_per_s"] = benchmark::Counter(double(instructions), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_InterpreterModRuntime)->ArgNames({"mods"})->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

}  // namespace
