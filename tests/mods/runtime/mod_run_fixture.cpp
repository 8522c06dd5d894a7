// The booted machine and mod runtime for the hook, call and guarded-write tests.
#include "tests/mods/runtime/mod_run_fixture.h"

#include <cstring>

#include "guest/guest.h"
#include "guest/modhooks.h"
#include "mods/runtime/patches/guarded_writes.h"
#include "mods/runtime/guest_access.h"
#include "mods/runtime/mod_counters.h"
#include "mods/runtime/mod_runtime.h"
#include "mods/runtime/plugin_activation.h"
#include "mods/runtime/plugin_registry.h"
#include "mods/runtime/runtime_mods.h"
#include "runtime/memory/memory.h"
#include "tests/runtime/memory/memory_fixture.h"

namespace modtest {

using namespace PSXZorvV4;

void forget_committed_plan() {
    RuntimeMods& mods = runtime_mods();
    mods.initialized = false;
    mods.plan_committed = false;
    mods.plan = ModResolution{};
    mods.manager.set_root({});
}

void drop_plan_and_plugins() {
    RuntimeMods& mods = runtime_mods();
    mods.plan = ModResolution{};
    mods.initialized = false;
    mod_runtime_activate_plugins();
    mod_clear_plugins_for_tests();
}

void ModRun::SetUp() {
    if (!PSXZORV_HAVE_GUEST) GTEST_SKIP() << "guest programs were not built (no cross compiler)";
    mod_clear_plugins_for_tests();
    mod_counters_clear_for_tests();
    memtest::boot();
    testsupport::install_guest_cpu(cpu);
    std::string error;
    ASSERT_TRUE(mod_runtime_initialize(scratch.path() / "mods", "SLUS-00001", 0x80010000u, "", &error)) << error;
}

void ModRun::TearDown() {
    RuntimeMods& mods = runtime_mods();
    mods.plan = ModResolution{};
    mods.initialized = false;
    mods.plan_committed = false;
    mods.netplay_view = false;
    mod_runtime_activate_plugins();
    clear_function_entry_hooks();
    arm_main_writes(false);
    mod_clear_plugins_for_tests();
    mod_counters_clear_for_tests();
}

void ModRun::use_plan(const std::vector<std::string>& plugins, std::vector<ModResolution::Write> writes) {
    ModResolution plan;
    plan.ok = true;
    plan.fingerprint = std::string(64, 'f');
    for (const std::string& id : plugins) plan.plugins.push_back({id, "pkg." + id, "feature", false, false, false, false});
    plan.writes = std::move(writes);
    RuntimeMods& mods = runtime_mods();
    mods.plan = std::move(plan);
    mods.plan_committed = true;
    mods.main_writes_decided = false;
    mods.main_writes_rejected = false;
    arm_main_writes(true);
}

std::vector<uint32_t> ModRun::run_modhooks() {
    const testsupport::GuestProgram program = testsupport::load_guest_program("modhooks");
    for (uint32_t i = 0; i < MODHOOKS_WORDS; ++i) psx_write_word(GUEST_BUFFER_ADDR + 4 * i, 0);
    testsupport::install_guest_cpu(cpu);
    testsupport::run_guest_to_halt(cpu, program, 10000);
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < MODHOOKS_WORDS; ++i) out.push_back(testsupport::guest_word(GUEST_BUFFER_ADDR + 4 * i));
    return out;
}

std::vector<uint32_t> ModRun::stock_run() {
    RuntimeMods& mods = runtime_mods();
    const bool initialized = mods.initialized;
    mods.initialized = false;
    std::vector<uint32_t> out = run_modhooks();
    mods.initialized = initialized;
    return out;
}

}  // namespace modtest
