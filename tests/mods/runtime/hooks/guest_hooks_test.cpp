// Plugins compiled into the test: activation in plan order, hooks reached by a guest program's jal,
// callbacks that throw, memory-address redirects and guest calls.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <stdexcept>

#include "guest/modhooks.h"
#include "mods/runtime/guest_access.h"
#include "mods/runtime/hooks/guest_hooks.h"
#include "mods/runtime/mod_counters.h"
#include "tests/mods/runtime/mod_run_fixture.h"
#include "mods/runtime/plugin_activation.h"
#include "mods/runtime/plugin_registry.h"
#include "mods/runtime/runtime_mods.h"
#include "runtime/bios/bios_registry.h"
#include "runtime/interpreter/interp_backend.h"
#include "runtime/memory/memory.h"

namespace guest_hooks_test {

using namespace PSXZorvV4;
using modtest::ModRun;

namespace {

std::string g_log;
uint32_t g_add = 0;  // modhooks_add
std::function<void(CPUState*)> g_entry_a, g_entry_b;
std::function<int(CPUState*)> g_filter;

void entry_a(CPUState* cpu, uint32_t) { g_entry_a(cpu); }
void entry_b(CPUState* cpu, uint32_t) { g_entry_b(cpu); }
int filter(CPUState* cpu, uint32_t) { return g_filter(cpu); }

const char* current_plugin_id() {
    const auto* plugin = runtime_mods().current_plugin;
    return plugin ? plugin->id.c_str() : "none";
}

struct Hooks : ModRun {
    void SetUp() override {
        ModRun::SetUp();
        if (IsSkipped()) return;
        g_log.clear();
        g_entry_a = g_entry_b = nullptr;
        g_filter = nullptr;
        g_add = stock_run()[MODHOOKS_ADD_ADDR];
        ASSERT_NE(g_add, 0u);
    }
};

TEST_F(Hooks, ActivationRunsPlanPluginsInPlanOrderAndTakesHooksRegisteredThere) {
    psx_mod_register_activation_plugin("b", [] {
        g_log += std::string("b:") + current_plugin_id() + " ";
        psx_mod_register_function_entry_plugin("b", g_add, entry_b);
    });
    psx_mod_register_activation_plugin("a", [] { g_log += std::string("a:") + current_plugin_id() + " "; });
    psx_mod_register_activation_plugin("outside", [] { g_log += "outside "; });
    psx_mod_register_session_reset_plugin("outside", [] { g_log += "reset "; });
    use_plan({"b", "a"});
    mod_runtime_activate_plugins();
    EXPECT_EQ(g_log, "reset b:b a:a ");
    EXPECT_EQ(mod_runtime_activation_error(), nullptr);
    EXPECT_EQ(g_psx_mod_function_entry_hooks, 1u);
    EXPECT_STREQ(current_plugin_id(), "none");
}

TEST_F(Hooks, WithoutAPlanOnlySessionResetsRun) {
    psx_mod_register_activation_plugin("a", [] { g_log += "a "; });
    psx_mod_register_session_reset_plugin("a", [] { g_log += "reset "; });
    mod_runtime_activate_plugins();
    EXPECT_EQ(g_log, "reset ");
    EXPECT_EQ(g_psx_mod_function_entry_hooks, 0u);
}

TEST_F(Hooks, EntryHooksOnAGuestJal) {
    const struct Row {
        const char* label;
        std::function<void(CPUState*)> a, b;
        std::function<int(CPUState*)> filter;
        uint32_t sum, second_sum;
        const char* log;
    } rows[] = {
        {"observe", [](CPUState* c) { g_log += "a" + std::to_string(c->r[4]); },
         [](CPUState* c) { g_log += "b" + std::to_string(c->r[5]); }, nullptr, MODHOOKS_ADD(2, 3), MODHOOKS_ADD(10, 20),
         "a2b3a10b20"},
        {"replace", [](CPUState* c) {
             c->r[2] = 100;
             EXPECT_EQ(psx_mod_finish_function(c), 1);
             g_log += "a";
         },
         [](CPUState*) { g_log += "b"; }, nullptr, 100, 100, "aa"},
        {"skip one call", nullptr, nullptr,
         [](CPUState* c) {
             if (c->r[4] != 2) return 0;
             c->r[2] = 7;
             return 1;
         },
         7, MODHOOKS_ADD(10, 20), ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        mod_clear_plugins_for_tests();
        g_log.clear();
        g_entry_a = row.a;
        g_entry_b = row.b;
        g_filter = row.filter;
        if (row.a) psx_mod_register_function_entry_plugin("a", g_add, entry_a);
        if (row.b) psx_mod_register_function_entry_plugin("b", g_add, entry_b);
        if (row.filter) psx_mod_register_function_filter_plugin("f", g_add | 0x80000000u, filter);
        use_plan({"a", "b", "f"});
        mod_runtime_activate_plugins();
        const std::vector<uint32_t> out = run_modhooks();
        EXPECT_EQ(out[MODHOOKS_SUM], row.sum);
        EXPECT_EQ(out[MODHOOKS_SECOND_SUM], row.second_sum);
        EXPECT_EQ(g_log, row.log);
    }
}

TEST_F(Hooks, ThrowingCallbackIsStoppedAtTheHookAndItsPluginSwitchedOff) {
    g_entry_a = [](CPUState* c) {
        c->r[4] = 0xBAD;
        g_log += "a";
        runtime_mods().function_finished = true;
        throw std::runtime_error("broken plugin");
    };
    g_entry_b = [](CPUState*) { g_log += "b"; };
    psx_mod_register_function_entry_plugin("a", g_add, entry_a);
    psx_mod_register_function_entry_plugin("b", g_add, entry_b);
    use_plan({"a", "b"});
    mod_runtime_activate_plugins();
    testing::internal::CaptureStderr();
    const std::vector<uint32_t> out = run_modhooks();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("mod plugin a (pkg.a) failed: broken plugin"), std::string::npos) << err;
    EXPECT_EQ(g_log, "abb") << "a ran once, b kept running";
    EXPECT_EQ(out[MODHOOKS_SUM], MODHOOKS_ADD(2, 3)) << "the registers a changed are put back";
    EXPECT_EQ(out[MODHOOKS_SECOND_SUM], MODHOOKS_ADD(10, 20));
    EXPECT_EQ(psx_mod_function_entry_active(), 0);
    EXPECT_STREQ(current_plugin_id(), "none");
    mod_runtime_activate_plugins();
    g_log.clear();
    run_modhooks();
    EXPECT_EQ(g_log, "abb") << "a new session runs the plugin again";
}

TEST_F(Hooks, FinishingIsRefusedOutsideAnEntryHook) {
    static int refused = -1;
    psx_mod_register_instruction_plugin("i", g_add, psx_mod_read_word(g_add), [](CPUState* c, uint32_t) {
        refused = psx_mod_finish_function(c);
        g_log += "i";
    });
    use_plan({"i"});
    mod_runtime_activate_plugins();
    const std::vector<uint32_t> out = run_modhooks();
    EXPECT_EQ(refused, 0);
    EXPECT_EQ(g_log, "ii");
    EXPECT_EQ(out[MODHOOKS_SUM], MODHOOKS_ADD(2, 3));
    g_log.clear();
    const uint32_t word = psx_mod_read_word(g_add);
    psx_mod_write_code_word(g_add, word ^ 1u);
    psx_mod_instruction(&cpu, g_add, word);
    EXPECT_EQ(g_log, "") << "code overwritten: the hook stays silent";
}

TEST_F(Hooks, MemoryAddressHooksChainAndRefuseMisalignedResults) {
    constexpr uint32_t kAt = 0x80030000u, kLw = 0x8C820000u;
    psx_write_word(kAt, kLw);
    static uint32_t seen = 0;
    psx_mod_register_memory_address_plugin("two", kAt, kLw,
                                           [](const CPUState*, uint32_t, uint32_t, uint32_t e) { return e + 2; });
    psx_mod_register_memory_address_plugin("four", kAt, kLw,
                                           [](const CPUState*, uint32_t, uint32_t, uint32_t e) { return e + 4; });
    psx_mod_register_memory_address_plugin("last", kAt, kLw, [](const CPUState*, uint32_t, uint32_t, uint32_t e) {
        seen = e;
        return e;
    });
    use_plan({"two", "four", "last"});
    mod_runtime_activate_plugins();
    EXPECT_EQ(psx_mod_memory_address(&cpu, kAt, kLw, 0x80100000u), 0x80100004u);
    EXPECT_EQ(seen, 0x80100004u);
    uint64_t counts[1];
    const char* names[1];
    ASSERT_EQ(psx_mod_counters_snapshot(names, counts, nullptr, 1, nullptr), 1);
    EXPECT_STREQ(names[0], "mod.memory_address.bad_alignment");
    EXPECT_EQ(counts[0], 1u);
    EXPECT_EQ(psx_mod_memory_address(&cpu, kAt, kLw | 1u, 0x80100000u), 0x80100000u) << "another word";
}

uint32_t g_load_delta = 0, g_store_delta = 0;

TEST_F(Hooks, MemoryAddressHooksRedirectTheGuestsLoadAndStore) {
    const std::vector<uint32_t> stock = stock_run();
    const uint32_t copy = stock[MODHOOKS_COPY_ADDR];
    const uint32_t load = psx_mod_read_word(copy), store = psx_mod_read_word(copy + 8);
    ASSERT_EQ(load >> 26, 0x23u) << "lw";
    ASSERT_EQ(store >> 26, 0x2Bu) << "sw";
    const struct Row {
        const char* label;
        uint32_t load_delta, store_delta;
        uint32_t copied, copied_next;
        uint64_t bad_alignment;
    } rows[] = {
        {"hooks return the address they get", 0, 0, MODHOOKS_COPY_FIRST, 0, 0},
        {"load +4", 4, 0, MODHOOKS_COPY_SECOND, 0, 0},
        {"store +4", 0, 4, 0, MODHOOKS_COPY_FIRST, 0},
        {"both +4", 4, 4, 0, MODHOOKS_COPY_SECOND, 0},
        {"+2 is ignored", 2, 2, MODHOOKS_COPY_FIRST, 0, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        mod_clear_plugins_for_tests();
        mod_counters_clear_for_tests();
        g_load_delta = row.load_delta;
        g_store_delta = row.store_delta;
        psx_mod_register_memory_address_plugin("load", copy, load,
                                               [](const CPUState*, uint32_t, uint32_t, uint32_t e) { return e + g_load_delta; });
        psx_mod_register_memory_address_plugin("store", copy + 8, store, [](const CPUState*, uint32_t, uint32_t, uint32_t e) {
            return e + g_store_delta;
        });
        use_plan({"load", "store"});
        mod_runtime_activate_plugins();
        std::vector<uint32_t> out = run_modhooks();
        EXPECT_EQ(out[MODHOOKS_COPIED], row.copied);
        EXPECT_EQ(out[MODHOOKS_COPIED_NEXT], row.copied_next);
        uint64_t counts[1] = {0};
        const char* names[1];
        psx_mod_counters_snapshot(names, counts, nullptr, 1, nullptr);
        EXPECT_EQ(counts[0], row.bad_alignment);
        if (row.copied == MODHOOKS_COPY_FIRST) { EXPECT_EQ(out, stock) << "the run is the stock run"; }
    }
    mod_clear_plugins_for_tests();
    mod_runtime_activate_plugins();
    EXPECT_EQ(g_psx_mod_instruction_hooks, 0u);
    EXPECT_EQ(run_modhooks(), stock) << "no hooks armed";
}

TEST_F(Hooks, GuestCallKeepsTheCallersRegisters) {
    const uint32_t clobber = stock_run()[MODHOOKS_CLOBBER_ADDR];
    static PsxBiosImage image{};
    static PsxBiosBackend backend{};
    backend.image = &image;
    backend.dispatch_call = psx_interp_backend_dispatch_call;
    ASSERT_EQ(psx_bios_activate(&backend), 1);
    CPUState before;
    for (uint32_t i = 1; i < 32; ++i) cpu.r[i] = 0x1000u + i;
    cpu.r[29] = 0x801FF000u;
    cpu.pc = 0x80012345u;
    cpu.hi = 0xAAAA;
    cpu.lo = 0xBBBB;
    std::memcpy(&before, &cpu, sizeof cpu);
    EXPECT_EQ(psx_mod_call_guest(&cpu, clobber, 0x80000100u, 20, 3, 0, 0), 43u);
    EXPECT_EQ(std::memcmp(cpu.r, before.r, sizeof cpu.r), 0);
    EXPECT_EQ(cpu.pc, before.pc);
    EXPECT_EQ(cpu.hi, before.hi);
    EXPECT_EQ(cpu.lo, before.lo);

    runtime_mods().netplay_view = true;
    ++g_mod_host_output_depth;
    EXPECT_EQ(psx_mod_call_guest(&cpu, clobber, 0x80000100u, 20, 3, 0, 0), 0u) << "host-output scope";
    --g_mod_host_output_depth;
}

TEST_F(Hooks, FunctionReplacementTable) {
    const auto handled = [](CPUState* c, uint32_t) -> int32_t {
        c->r[2] = 55;
        return 1;
    };
    EXPECT_EQ(psx_mod_set_function_replacement(0, handled), 0);
    EXPECT_EQ(psx_mod_set_function_replacement(g_add + 2, handled), 0);
    EXPECT_EQ(psx_mod_set_function_replacement(g_add, handled), 1);
    const std::vector<uint32_t> out = run_modhooks();
    EXPECT_EQ(out[MODHOOKS_SUM], 55u);
    EXPECT_EQ(psx_mod_set_function_replacement(g_add, nullptr), 1);
    EXPECT_EQ(run_modhooks()[MODHOOKS_SUM], MODHOOKS_ADD(2, 3));
    for (uint32_t i = 0; i < 64; ++i) EXPECT_EQ(psx_mod_set_function_replacement(0x80020000u + 4 * i, handled), 1);
    EXPECT_EQ(psx_mod_set_function_replacement(0x80030000u, handled), 0) << "table full";
    psx_mod_clear_function_replacements();
}

int g_replacement_calls = 0;

TEST_F(Hooks, ThrowingReplacementLeavesTheCpuAndLetsTheOriginalRun) {
    g_replacement_calls = 0;
    psx_mod_register_activation_plugin("r", [] {
        psx_mod_set_function_replacement(g_add, [](CPUState* c, uint32_t) -> int32_t {
            ++g_replacement_calls;
            c->r[2] = 0xBAD;
            c->r[31] = 0;
            throw std::runtime_error("broken replacement");
        });
    });
    use_plan({"r"});
    mod_runtime_activate_plugins();
    testing::internal::CaptureStderr();
    EXPECT_EQ(run_modhooks()[MODHOOKS_SUM], MODHOOKS_ADD(2, 3)) << "the original function ran";
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("mod plugin r (pkg.r) failed: broken replacement"), std::string::npos) << err;
    EXPECT_EQ(psx_mod_function_replacement_depth(), 0);
    EXPECT_EQ(run_modhooks()[MODHOOKS_SUM], MODHOOKS_ADD(2, 3));
    EXPECT_EQ(g_replacement_calls, 1) << "its plugin is switched off";
    psx_mod_clear_function_replacements();
}

TEST_F(Hooks, HostOutputScopeReadsPeekAndDropsWrites) {
    psx_write_word(0x80040000u, 0x11223344u);
    runtime_mods().netplay_view = true;
    ++g_mod_host_output_depth;
    EXPECT_EQ(psx_mod_read_half(0x80040002u), 0x1122u);
    EXPECT_EQ(psx_mod_read_word(0x1F801070u), 0u) << "MMIO is not read";
    psx_mod_write_word(0x80040000u, 0);
    --g_mod_host_output_depth;
    EXPECT_EQ(psx_read_word(0x80040000u), 0x11223344u);
    runtime_mods().netplay_view = false;
    psx_mod_write_word(0x80040000u, 5);
    EXPECT_EQ(psx_read_word(0x80040000u), 5u);
}

}  // namespace

}  // namespace guest_hooks_test
