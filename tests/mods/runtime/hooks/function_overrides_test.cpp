// Function overrides: the runtime's override table, and plugins' overrides armed for the plan and
// reached by a guest program's jal.
#include <gtest/gtest.h>

#include <functional>

#include "guest/modhooks.h"
#include "mods/runtime/hooks/function_overrides.h"
#include "mods/runtime/hooks/guest_hooks.h"
#include "tests/mods/runtime/mod_run_fixture.h"
#include "mods/runtime/mod_services.h"
#include "mods/runtime/plugin_activation.h"
#include "mods/runtime/plugin_registry.h"
#include "mods/runtime/runtime_mods.h"
#include "runtime/bios/bios_registry.h"
#include "runtime/interpreter/func_override.h"
#include "runtime/interpreter/interp_backend.h"
#include "runtime/memory/memory.h"

namespace function_overrides_test {

using namespace PSXZorvV4;
using modtest::ModRun;

namespace {

std::function<int(CPUState*)> g_handler;
int handler(CPUState* cpu) { return g_handler(cpu); }
std::string g_log;

struct OverrideDetails {
    uint64_t calls = 0, misses = 0;
};
OverrideDetails details(int index) {
    OverrideDetails d;
    EXPECT_EQ(func_override_get_ex(index, nullptr, 0, nullptr, &d.calls, &d.misses, nullptr, nullptr), 1);
    return d;
}

TEST(FuncOverrideTable, AddRulesAndPackageReset) {
    ASSERT_EQ(func_override_count(), 0);
    const uint32_t guard[5] = {1, 2, 3, 4, 5};
    EXPECT_EQ(func_override_add_package("zero", 0x80000000u, handler, nullptr, 0, 0), 2);
    EXPECT_EQ(func_override_add_package("g", 0x80010000u, handler, guard, 5, 0), 2);
    EXPECT_EQ(func_override_add_package("g", 0x80010000u, handler, nullptr, 1, 0), 2);
    EXPECT_EQ(func_override_add_package("c", 0x80010000u, handler, nullptr, 0, -2), 2);
    EXPECT_EQ(func_override_add_package_scoped("w", 0x80010000u, handler, nullptr, 0, 0, nullptr, &g_log), 2);
    EXPECT_EQ(func_override_add_package("kseg0", 0x80010000u, handler, guard, 4, -1), 0);
    EXPECT_EQ(func_override_add_package("kseg1", 0xA0010000u, handler, nullptr, 0, 0), 3);
    for (uint32_t i = 1; i < 128; ++i) ASSERT_EQ(func_override_add_package(nullptr, 0x80020000u + 4 * i, handler, nullptr, 0, 0), 0);
    EXPECT_EQ(func_override_add_package("full", 0x80030000u, handler, nullptr, 0, 0), 1);
    char name[4];
    uint32_t address = 0, guarded = 0;
    int32_t credit = 0;
    ASSERT_EQ(func_override_get_ex(0, name, sizeof name, &address, nullptr, nullptr, &guarded, &credit), 1);
    EXPECT_STREQ(name, "kse");
    EXPECT_EQ(address, 0x00010000u);
    EXPECT_EQ(guarded, 4u);
    EXPECT_EQ(credit, -1);
    EXPECT_EQ(func_override_get(128, nullptr, 0, nullptr, nullptr), 0);
    func_override_install();
    EXPECT_NE(g_psx_func_override_hook, nullptr);
    EXPECT_EQ(func_override_reset_package_armed(), 128);
    EXPECT_EQ(func_override_count(), 0);
    EXPECT_EQ(g_psx_func_override_hook, nullptr);
    EXPECT_EQ(func_override_reset_package_armed(), 0);
}

TEST(FuncOverrideRegistration, Refusals) {
    const uint32_t guard[1] = {0};
    const struct {
        const char* name;
        uint32_t address;
        int guard_count;
        int cycles;
        int stored;
    } cases[] = {
        {"", 0x80010000u, 0, 0, 0},          {"p", 0x80000000u, 0, 0, 0},     {"p", 0x80010002u, 0, 0, 0},
        {"p", 0x80010000u, 5, 0, 0},         {"p", 0x80010000u, -1, 0, 0},    {"p", 0x80010000u, 0, -2, 0},
        {":f", 0x80010000u, 0, 0, 0},        {"p:", 0x80010000u, 0, 0, 0},    {"p:f", 0x80010000u, 1, -1, 1},
        {"p:f", 0x80010000u, 0, 0, 0},       {"p:f", 0x80010004u, 0, 0, 1},   {"p", 0x80010000u, 0, 0, 1},
    };
    mod_clear_plugins_for_tests();
    for (const auto& c : cases) {
        EXPECT_EQ(psx_mod_register_function_override(c.name, c.address, handler, guard, c.guard_count, c.cycles), c.stored)
            << c.name << " " << c.address << " " << c.guard_count;
    }
    EXPECT_EQ(psx_mod_register_function_override("p", 0x80010008u, nullptr, nullptr, 0, 0), 0);
    EXPECT_EQ(psx_mod_register_function_override("p", 0x80010008u, handler, nullptr, 1, 0), 0);
    EXPECT_TRUE(mod_plugin_registered("p")) << "an override alone makes the plugin known";
    // Arming shows what was stored, in order: both overrides "p:f" of plugin p, then "p", whose
    // address the first already holds.
    ModResolution plan;
    plan.plugins.push_back(ModResolution::Plugin{"p"});
    std::string error;
    EXPECT_FALSE(arm_function_overrides(plan, false, error));
    EXPECT_EQ(error, "Cannot arm function override p (registration error 3)");
    ASSERT_EQ(func_override_count(), 2);
    for (const uint32_t i : {0u, 1u}) {
        char name[8];
        uint32_t address = 0;
        ASSERT_EQ(func_override_get_ex(int(i), name, sizeof name, &address, nullptr, nullptr, nullptr, nullptr), 1);
        EXPECT_STREQ(name, "p:f");
        EXPECT_EQ(address, 0x00010000u + 4 * i);
    }
    mod_clear_function_overrides_for_tests();
    mod_clear_plugins_for_tests();
}

struct Overrides : ModRun {
    uint32_t add = 0;
    uint32_t first_word = 0;
    void SetUp() override {
        ModRun::SetUp();
        if (IsSkipped()) return;
        mod_clear_function_overrides_for_tests();
        g_log.clear();
        add = stock_run()[MODHOOKS_ADD_ADDR];
        first_word = psx_peek_word_untraced(add);
    }
    void TearDown() override {
        ModRun::TearDown();
        mod_clear_function_overrides_for_tests();
    }
};

TEST_F(Overrides, PlanOverrideReplacesTheGuestFunctionInItsPluginContext) {
    const struct Row {
        const char* label;
        uint32_t guard;
        std::function<int(CPUState*)> handler;
        uint32_t sum;
        uint64_t calls, misses;
    } rows[] = {
        {"replace", 0, [](CPUState* c) { c->r[2] = 99; g_log += runtime_mods().current_plugin->id; return 1; }, 99, 2, 0},
        {"decline", 0, [](CPUState*) { g_log += "d"; return 0; }, MODHOOKS_ADD(2, 3), 2, 0},
        {"guard differs", 1, [](CPUState*) { g_log += "never"; return 1; }, MODHOOKS_ADD(2, 3), 0, 2},
        {"call through", 0,
         [](CPUState* c) {
             func_override_call_original(c);
             c->r[2] += 1000;
             return 1;
         },
         MODHOOKS_ADD(2, 3) + 1000, 2, 0},
    };
    // Calling the replaced function goes through the interpreter's dispatch.
    static PsxBiosImage image{};
    static PsxBiosBackend backend{};
    backend.image = &image;
    backend.dispatch_call = psx_interp_backend_dispatch_call;
    const PsxBiosBackend* const saved_backend = psx_bios_active;
    psx_bios_active = &backend;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        mod_clear_function_overrides_for_tests();
        g_handler = row.handler;
        const uint32_t guard[1] = {first_word + row.guard};
        ASSERT_EQ(psx_mod_register_function_override("ovr:add", add, handler, guard, 1, 0), 1);
        use_plan({"other", "ovr"});
        mod_runtime_activate_plugins();
        ASSERT_EQ(mod_runtime_activation_error(), nullptr);
        ASSERT_EQ(func_override_count(), 1);
        const std::vector<uint32_t> out = run_modhooks();
        EXPECT_EQ(out[MODHOOKS_SUM], row.sum);
        EXPECT_EQ(details(0).calls, row.calls);
        EXPECT_EQ(details(0).misses, row.misses);
        EXPECT_EQ(func_override_active(), 0);
        EXPECT_EQ(psx_mod_function_entry_active(), 0);
    }
    psx_bios_active = saved_backend;
    EXPECT_EQ(g_log, "ovrovrdd");
}

TEST_F(Overrides, OverrideOfAPluginOutsideThePlanStaysUnarmed) {
    g_handler = [](CPUState*) { return 1; };
    ASSERT_EQ(psx_mod_register_function_override("absent:add", add, handler, nullptr, 0, 0), 1);
    use_plan({"other"});
    mod_runtime_activate_plugins();
    EXPECT_EQ(func_override_count(), 0);
    EXPECT_EQ(g_psx_func_override_hook, nullptr);
    EXPECT_EQ(run_modhooks()[MODHOOKS_SUM], MODHOOKS_ADD(2, 3));
}

TEST_F(Overrides, ArmingFailureDisablesThePlanBeforeAnyActivation) {
    g_handler = [](CPUState*) { return 1; };
    psx_mod_register_activation_plugin("first", [] { g_log += "activated "; });
    ASSERT_EQ(psx_mod_register_function_override("first:add", add, handler, nullptr, 0, 0), 1);
    ASSERT_EQ(psx_mod_register_function_override("second:add", add | 0x20000000u, handler, nullptr, 0, 0), 1);
    use_plan({"first", "second"});
    mod_runtime_activate_plugins();
    ASSERT_NE(mod_runtime_activation_error(), nullptr);
    EXPECT_STREQ(mod_runtime_activation_error(), "Cannot arm function override second:add (registration error 3)");
    EXPECT_EQ(runtime_mods().last_error, "Cannot arm function override second:add (registration error 3)");
    EXPECT_FALSE(runtime_mods().plan.ok);
    EXPECT_EQ(g_log, "");
    EXPECT_EQ(func_override_count(), 0);

    use_plan({"first"});
    runtime_mods().netplay_view = true;
    mod_runtime_activate_plugins();
    ASSERT_NE(mod_runtime_activation_error(), nullptr);
    EXPECT_STREQ(mod_runtime_activation_error(), "Cannot arm function override first:add (registration error 2)");

    runtime_mods().netplay_view = false;
    use_plan({"first"});
    mod_runtime_activate_plugins();
    EXPECT_EQ(mod_runtime_activation_error(), nullptr) << "the next session starts over";
    EXPECT_EQ(g_log, "activated ");
}

std::string g_timing;
bool record_timing(ModTimedStage stage, const std::string& package, const std::string& feature,
                   const std::function<bool()>& call) {
    const bool ok = call();
    g_timing += std::to_string(int(stage)) + ":" + package + "/" + feature + (ok ? "+ " : "- ");
    return ok;
}

TEST_F(Overrides, ActivationIsTimedPerPluginInsideOneScope) {
    g_timing.clear();
    mod_set_launch_timing(record_timing);
    use_plan({"a", "b"});
    mod_runtime_activate_plugins();
    EXPECT_EQ(g_timing, "14:pkg.a/feature+ 14:pkg.b/feature+ 13:/+ ");

    g_timing.clear();
    g_handler = [](CPUState*) { return 1; };
    ASSERT_EQ(psx_mod_register_function_override("a:add", add, handler, nullptr, 0, 0), 1);
    ASSERT_EQ(psx_mod_register_function_override("b:add", add, handler, nullptr, 0, 0), 1);
    mod_runtime_activate_plugins();
    EXPECT_EQ(g_timing, "13:/- ") << "an override that cannot be armed fails the activation scope";
    mod_set_launch_timing(nullptr);
}

}  // namespace

}  // namespace function_overrides_test
